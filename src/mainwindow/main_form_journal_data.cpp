// Commands on whole runs of the open journal's trips and on journal files: archive old trips to
// a file, save an extra copy, read an archive back, erase old trips, restore a journal from the
// daily backups; and the question about a journal file that does not read. The work itself is in
// journal/journals/journal_merge.h and journal/journals/journal_archive.h; these handlers ask, call and show.

#include "mainwindow/main_form.h"

#include "dialogs/journal_data_dialogs.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "journal/chain/calculation_chain.h"
#include "journal/records/date_time.h"
#include "journal/journals/journal_archive.h"
#include "journal/journals/journal_merge.h"
#include "journal/records/text_field.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/status_window.h"
#include "platform/file_chooser.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>

namespace resbok {

struct TForm1::JournalDataForms {
    explicit JournalDataForms(QWidget* parent)
        : erase(parent), archive(parent), archiveExists(parent), copyScope(parent), otherId(parent),
          loadError(parent), restore(parent)
    {
        erase.setObjectName(QStringLiteral("TForm7"));
        archive.setObjectName(QStringLiteral("TForm10"));
        archiveExists.setObjectName(QStringLiteral("TForm11"));
        copyScope.setObjectName(QStringLiteral("TForm18"));
        otherId.setObjectName(QStringLiteral("TForm23"));
        loadError.setObjectName(QStringLiteral("TForm36"));
        restore.setObjectName(QStringLiteral("TForm50"));
    }
    TForm7 erase;
    TForm10 archive;
    TForm11 archiveExists;
    TForm18 copyScope;
    TForm23 otherId;
    TForm36 loadError;
    TForm50 restore;
};

TForm1::JournalDataForms& TForm1::journalDataForms()
{
    if (!journalDataForms_)
        journalDataForms_ = std::make_shared<JournalDataForms>(this);
    return *journalDataForms_;
}

namespace {

const QString kArchiveFilter = QStringLiteral("Resbok Arkiv (*.ResbokArchive)");

QString withArchiveSuffix(const QString& path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + QLatin1String(kArchiveSuffix) : path;
}

// Holds ChangeInProgress for one command, so the device poll cannot switch the journal under its
// dialogs, and enables the main layout again on every way out. Commands on the open journal's
// trips do nothing without them.
class CommandClaim {
public:
    CommandClaim(TForm1& form, bool needsTrips)
        : form_(form),
          claimed_((!needsTrips || (form.Journal.ActiveUnit != 0 && !form.Journal.ResbokData.empty())) && form.TryBeginChange())
    {
    }
    ~CommandClaim()
    {
        if (!claimed_)
            return;
        form_.MainLayout->setEnabled(true);
        form_.ChangeInProgress = false;
    }
    CommandClaim(const CommandClaim&) = delete;
    CommandClaim& operator=(const CommandClaim&) = delete;
    explicit operator bool() const { return claimed_; }

private:
    TForm1& form_;
    const bool claimed_;
};

} // namespace

bool TForm1::recorderConnected() const
{
    return ConnectStatus != Disconnected;
}

// --- Unreadable journal file -------------------------------------------------------------------

int TForm1::AskLoadError(const QString& file, const QString& reason)
{
    int result = mr::None;
    UI([&] {
        CloseSplash();
        TForm36& dialog = journalDataForms().loadError;
        dialog.Prepare(file, reason);
        result = ExecModal(dialog);
    });
    return result;
}

// --- Archive ---------------------------------------------------------------------------------

void TForm1::ArchiveResbokDataToFileClick()
{
    const CommandClaim claim(*this, true);
    if (!claim)
        return;
    MainLayout->setEnabled(false);

    TForm10& dialog = journalDataForms().archive;
    dialog.Prepare(Journal.ResbokData.front().o_start_date_time, Journal.ResbokData.back().o_slut_date_time);
    if (ExecModal(dialog) != mr::OK)
        return;
    const QString chosen = platform::Files().SaveFileCommandAsks(this, tr("Arkivera (flytta) körjournaldata till fil"), HomePath, kArchiveFilter);
    if (chosen.isEmpty())
        return;
    const QString path = withArchiveSuffix(chosen);
    if (QFileInfo::exists(path)) {
        // Asked modally: nothing else may change the journal while the user decides.
        TForm11& exists = journalDataForms().archiveExists;
        exists.Prepare();
        ExecModal(exists);
        if (!exists.Replace)
            return;
    }
    // The journal as it stands is written first, so its daily backup holds the trips about to
    // leave it.
    if (Journal.MustSaveResbokData && !SaveResbokDataToDisc())
        return;

    const ArchiveOutcome outcome = ArchiveOldTrips(Journal, path, dialog.chosenDay(), recorderModel());
    if (outcome.kind == ArchiveOutcome::Failed) {
        DisplayStatusError(tr("Arkivfilen kunde inte skapas: ") + QDir::toNativeSeparators(path) + QStringLiteral("\r\n")
                               + outcome.error + tr("\r\nInga data har flyttats från körjournalen."),
                           true);
        return;
    }
    ClearGrids();  // they pointed at trips that have gone
    if (outcome.kind == ArchiveOutcome::NothingOld)
        DisplayStatusError(tr("Inga data fanns att arkivera inom vald tidsperiod, fil skapas ej."), true);
    if (!Journal.ResbokData.empty())
        JournalRead(Journal);
    RunJournalDataChain(Journal, chainContext());
    UpdateResbokStringGrid(true);
}

// --- Extra copy ------------------------------------------------------------------------------

void TForm1::ExportResbokDataToFileClick()
{
    const CommandClaim claim(*this, true);
    if (!claim)
        return;

    TForm18& scope = journalDataForms().copyScope;
    scope.Prepare();
    if (ExecModal(scope) != mr::OK)
        return;
    const QString chosen = platform::Files().SaveFileCommandAsks(this, tr("Spara en extra kopia av körjournaldata till fil"), HomePath, kArchiveFilter);
    if (chosen.isEmpty())
        return;
    const QString path = withArchiveSuffix(chosen);
    if (QFileInfo::exists(path)) {
        DisplayStatusError(tr("Filen finns redan, operationen avbryts..."), true);
        return;
    }
    std::vector<ResbokStruct> period;
    if (scope.periodOnly()) {
        const auto [from, to] = journalPeriod();
        period = PeriodCopy(Journal.ResbokData, from, to);
    }
    const std::vector<ResbokStruct>& copy = scope.periodOnly() ? period : Journal.ResbokData;
    if (copy.empty()) {
        DisplayStatusError(tr("Inga loggningar fanns att spara under vald period."), true);
        return;
    }
    const SaveOutcome written = WriteArchiveFile(path, Journal, copy, recorderModel());
    if (written.result == SaveResult::Failed)
        DisplayStatusError(tr("Filen kunde inte sparas: ") + QDir::toNativeSeparators(path) + QStringLiteral("\r\n")
                               + written.error,
                           true);
}

// --- Read an archive -------------------------------------------------------------------------

void TForm1::ReadArkivClick()
{
    const CommandClaim claim(*this, false);
    if (!claim)
        return;

    EnableStatusWindow(true);
    const QString path = platform::Files().OpenFile(this, tr("Läs in data från arkivfil"), HomePath, kArchiveFilter);
    if (path.isEmpty()) {
        CloseStatus(true);
        return;
    }
    QString error;
    std::optional<ResbokFileStream> stream = ReadArchiveFile(path, error);
    if (!stream) {
        DisplayStatusError(error, false);
        return;
    }
    DisplayStatus(tr("Data från körjournal: ") + WcharToStr(stream->header.name));

    const quint64 id = stream->header.ID_number;
    if (id != Journal.ActiveUnit) {
        bool ownJournal = Journal.ActiveUnit == 0;
        if (!ownJournal) {
            TForm23& question = journalDataForms().otherId;
            question.Prepare(id, Journal.ActiveUnit, recorderConnected());
            const int answer = ExecModal(question);
            if (answer == mr::Yes) {
                if (recorderConnected()) {
                    DisplayStatusError(tr("Arkivfilen innehåller data för en annan körjournal än den anslutna, kan ej fortsätta"), false);
                    return;
                }
                ownJournal = true;
            } else if (answer != mr::Continue) {
                DisplayStatusError(tr("Operationen avbruten"), false);
                return;
            }
        }
        if (ownJournal && !openArchiveAsOwnJournal(stream->header))
            return;
    }

    DisplayStatus(tr("Läser data från fil..."));
    std::vector<ResbokStruct> records;
    LoadResbokStruct(std::move(*stream), records, this, false);
    DisplayStatus(tr("Slår samman med eventuellt befintlig data..."));
    MergeData(Journal, std::move(records), *this);
    ClearGrids();
    DisplayStatus(tr("Justerar datumfiltret..."));
    JournalRead(Journal);
    const ChainContext context = chainContext();
    DisplayStatus(tr("Kontrollerar restyper och platsnamn..."));
    AddNamesAndRulesToResbok(Journal, context);
    DisplayStatus(tr("Hanterar skalfaktor och mätarställningar..."));
    ScalefactorHandler(Journal, context);
    DisplayStatus(tr("Bestämmer restyper..."));
    RulesHandler(Journal, context);
    Traktamente(Journal, context);
    PayCalc(Journal, context);
    DisplayStatus(tr("Uppdaterar tabell..."));
    UpdateResbokStringGrid(true);
    CloseStatus(true);
}

// The archive's recorder gets its own journal: its stored journal when there is one, else a new
// journal from the archive's header. False (with the reason shown) when none could be opened;
// the open journal is then either still open (its save failed) or closed.
bool TForm1::openArchiveAsOwnJournal(const ResbokHeaderStructVer1& header)
{
    const quint64 id = header.ID_number;
    if (Journal.ActiveUnit != 0 && Journal.MustSaveResbokData) {
        const SaveOutcome saved = saveJournal();
        if (saved.result == SaveResult::Failed) {
            DisplayStatusError(tr("Körjournalen kunde inte sparas, arkivfilen läses inte in."), false);
            return false;
        }
    }
    DeleteLogLock(Folder, Journal.LogLock);
    ClearJournal(Journal, Folder, this);
    UpdateResbokStringGrid(false);
    if (!LoggList.exists())
        LoadLoggList(false);
    Journal.ActiveUnit = id;
    UpdateComboBox(id);
    Journal.ResbokName = QStringLiteral("Okänd");

    // A journal file the list does not know yet (another program instance made it) counts as
    // stored too: a new journal from the archive's header would later be saved over it.
    if (LoggList.indexOf(id) >= 0 || QFileInfo::exists(Folder.filePath(JournalFileName(id)))) {
        // A stored journal that cannot be opened (another computer holds it, or it does not
        // read) takes no trips: they could never be saved, or would later overwrite it.
        if (!IsOpen(LoadResbokDataFromDisc(false))) {
            NoUnitSelected();
            DisplayStatusError(tr("Arkivfilens körjournal kunde inte öppnas, inga data har lästs in."), false);
            return false;
        }
    } else {
        // A new journal is taken under its lock before anything is set up, as any load does.
        const LockCheck lock = AcquireJournalLock(Folder, id, ComputerAndUser);
        if (lock.kind == LockCheck::Foreign || lock.kind == LockCheck::Failed) {
            Journal.ActiveUnit = 0;
            UpdateComboBox(0);
            NoUnitSelected();
            DisplayStatusError(lock.kind == LockCheck::Foreign
                                   ? LockedMessage(lock.foreignName, ComputerAndUser)
                                   : LockFailedMessage(Folder.filePath(LogLockName(id, ComputerAndUser)), lock.reason),
                               false);
            return false;
        }
        Journal.LogLock = LogLockName(id, ComputerAndUser);
        Journal.lhs = header;
        Journal.ResbokName = WcharToStr(header.name);
        Journal.lhs_loaded = true;
        AddToLoggList(Journal.ResbokName, WcharToStr(header.regplate), header.Category, id, false, true);
        // The archive's own working hours are not taken over.
        Journal.lhs.flags.SetBit(hflag::OwnWorkDays, false);
        LoadWorkDays(Journal);
    }
    UnitSelected();
    return true;
}

// --- Erase -----------------------------------------------------------------------------------

void TForm1::EraseFromProgram1Click()
{
    const CommandClaim claim(*this, true);
    if (!claim)
        return;
    MainLayout->setEnabled(false);

    TForm7& dialog = journalDataForms().erase;
    dialog.Prepare(Journal.ResbokData.size(), Journal.ResbokData.front().o_start_date_time,
                   Journal.ResbokData.back().o_slut_date_time,
                   [this](const QDate& day) { return CountTripsBefore(Journal.ResbokData, day); });
    if (ExecModal(dialog) != mr::Continue)
        return;
    EraseTripsBefore(Journal, dialog.chosenDay());
    ClearGrids();
    if (!Journal.ResbokData.empty())
        JournalRead(Journal);
    RunJournalDataChain(Journal, chainContext());
    UpdateResbokStringGrid(false);
}

// --- Restore from the daily backups ------------------------------------------------------------

void TForm1::RestoreFromBackupClick()
{
    const CommandClaim claim(*this, false);
    if (!claim)
        return;

    RestoreData data = CollectRestoreData(Folder, this);
    if (data.backups.empty())
        return;
    TForm50& dialog = journalDataForms().restore;
    dialog.Prepare(std::move(data), Journal.ActiveUnit);
    if (ExecModal(dialog) != mr::OK)
        return;
    const std::optional<RestoreStruct> backup = dialog.selectedBackup();
    const IDStruct* journal = dialog.chosenJournal();
    if (!backup || !journal)
        return;

    const bool openOne = backup->ID == Journal.ActiveUnit;
    if (openOne) {
        if (Journal.MustSaveResbokData && !SaveResbokDataToDisc())
            return;  // the journal stays open with its changes
        DeleteLogLock(Folder, Journal.LogLock);
        ClearJournal(Journal, Folder, this);
        UpdateResbokStringGrid(false);
    }
    const RestoreOutcome outcome = RestoreJournalFromBackup(Folder, *backup, journal->Filename, ComputerAndUser);
    if (outcome.kind == RestoreOutcome::Locked)
        ShowErrorDialog(LockedMessage(outcome.foreignLock, ComputerAndUser));
    else if (outcome.kind == RestoreOutcome::Failed)
        ShowErrorDialog(tr("Körjournalen kunde inte återställas från backup: ") + backup->Filename
                        + QStringLiteral("\r\n\r\n") + outcome.error);

    if (openOne) {
        // No journal is open afterwards. An attached recorder is let go as when it is unplugged:
        // it stands for the journal that was just closed, and while it counted as attached the
        // combo would open nothing. The next poll attaches it again and opens its journal, the
        // restored file; without a recorder the user chooses any journal in the combo.
        NoUnitconnected();
        if (ConnectStatus == Connected)
            ConnectStatus = Disconnected;
        MakeResbokList();
        ComboBox1->setEditText(QString());
        NoUnitSelected();
        Journal.lhs_loaded = false;
        UpdateResbokStringGrid(false);
    } else {
        MakeResbokList();
        UpdateComboBox(Journal.ActiveUnit);
    }
}

// --- The grid's period -------------------------------------------------------------------------

// The trip grid's period: the days of the two date pickers.
std::pair<QDate, QDate> TForm1::journalPeriod() const
{
    return {DatePicker1->date(), DatePicker2->date()};
}

} // namespace resbok
