// The recorder in the window: the device poll on Timer1 (attach, identify, open the recorder's
// journal, detach; the port's work on a worker), the device operations on a worker (fetch,
// information, erase), and the read-out that turns the recorder's trips into journal records.

#include "mainwindow/main_form.h"

#include "device/serial/serial_port_search.h"
#include "dialogs/device_dialogs.h"
#include "dialogs/journal_dialogs.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "journal/chain/calculation_chain.h"
#include "journal/records/date_time.h"
#include "journal/journals/journal_merge.h"
#include "journal/places/place_matching.h"
#include "journal/records/text_field.h"
#include "mainwindow/device/device_op_guards.h"
#include "mainwindow/device/device_rules.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/support/support_tools.h"
#include "mainwindow/unread_journal.h"
#include "server/connection_log.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <exception>
#include <typeinfo>

namespace resbok {

namespace {

// The dialog with this object name, made on first use and kept until the window closes.
template <class D>
D& deviceDialog(QWidget* owner, const char* name)
{
    if (D* d = owner->findChild<D*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
        return *d;
    return *new D(owner);
}

constexpr std::array<const char*, 6> kDeviceCommands {"Hmtafrnenhet1", "Raderakrjournaldataienhet1", "UpdateDatabase",
                                                      "UpdateFirmware", "ChangeUnitSettings", "InfoUnit"};

} // namespace

// --- Device poll ------------------------------------------------------------------------------

void TForm1::DevicePoll()
{
    // A device operation holds the recorder; the poll neither connects nor looks at the port.
    if (FOpBusy)
        return;
    switch (ConnectStatus.load()) {
    case Connected:
        if (!ab->IsAttached(true))
            recorderDetached();
        return;
    case NoResbok:
        if (!ab->IsAttached(true)) {
            NoUnitconnected();
            NoUnitSelected();
            ConnectStatus = Disconnected;
            MakeResbokList();
            ComboBox1->setEditText(tr("Ingen apparat ansluten"));
            closeSupportWindow();
        }
        return;
    case Disconnected:
        break;
    }
    // A recorder that would replace a journal whose changes could not be written waits until
    // they are (the automatic save tries again every minute).
    if (attachWaitsForSave_) {
        if (Journal.MustSaveResbokData)
            return;
        attachWaitsForSave_ = false;
        StatusText3->clear();
    }
    // No port to try: the search says so at once. A port is opened, and the recorder behind it
    // identified, as device work on a worker (the line waits for the recorder's answers); the
    // attach goes on when it has ended.
    if (!device::findRecorderPort(options_.serial).found()) {
        // What a connect that finds no port leaves behind; the connect itself is not called, as
        // a port that appears meanwhile would be opened here, on the main thread.
        ab->Error = device::ErrPortNotOpened;
        ab->GeneralAttachError = device::TVexcom::NoPortFound;
        connectFailed();
        return;
    }
    auto connected = std::make_shared<bool>(false);
    pollDeviceWork([this, connected] { *connected = ab->Connect(true, true, true); },
                   [this, connected] {
                       if (*connected)
                           recorderAttached();
                       else
                           connectFailed();
                   });
}

void TForm1::connectFailed()
{
    if (FirstLoad)
        noRecorderAtFirstLoad();
    QString text;
    if (ab->Error == device::ErrPortNotOpened)
        text = AttachErrorText(ab->GeneralAttachError);
    if (!(text.isEmpty() && StatusText3->text().isEmpty())) {
        StatusText3->setText(text);
        AdjustStatusBar();
    }
}

void TForm1::recorderDetached()
{
    SyncStatus(tr("Kopplar från apparat..."));
    if (Journal.MustSaveResbokData && Journal.ActiveUnit != 0) {
        // The changes are written on a worker and the detach goes on once the write has ended;
        // the tick holds the busy flag meanwhile.
        tickContinues_ = true;
        saveInBackground([this](const SaveOutcome& outcome) {
            tickStep([&] {
                if (outcome.result == SaveResult::Failed)
                    reportSaveFailure(outcome);
                recorderDetachedAfterSave();
            });
        });
        return;
    }
    recorderDetachedAfterSave();
}

void TForm1::recorderDetachedAfterSave()
{
    NoUnitconnected();
    MakeResbokList();
    // A journal stays open for viewing, and so does one whose changes could not be written.
    if (!Journal.ResbokData.empty() || Journal.MustSaveResbokData) {
        UpdateComboBox(Journal.ActiveUnit);  // its entry, so that a suspend still closes it
        ComboBox1->setEditText(Journal.ResbokName);
        UnitSelected();
    } else {
        ComboBox1->setEditText(tr("Ingen apparat ansluten"));
        DeleteLogLock(Folder, Journal.LogLock);
        ClearJournal(Journal, Folder, this);
        NoUnitSelected();
    }
    closeSupportWindow();
    ConnectStatus = Disconnected;
}

// The support window's recorder tools belong to the recorder that was there when it opened.
void TForm1::closeSupportWindow()
{
    if (support_)
        support_->RecorderDetached();
}

void TForm1::recorderAttached()
{
    SyncStatus(tr("Ansluter apparat..."));
    commitTripEdit();  // what is typed in a trip cell belongs to the open journal
    ComboBox1->setEnabled(false);
    if (Journal.MustSaveResbokData && !FirstLoad && Journal.ActiveUnit != 0) {
        // The open journal's changes are written first, on a worker; the attach goes on once the
        // write has ended. The recorder stays connected meanwhile.
        tickContinues_ = true;
        saveInBackground([this](const SaveOutcome& outcome) {
            tickStep([&] {
                const bool failed = outcome.result == SaveResult::Failed;
                if (failed)
                    reportSaveFailure(outcome);
                recorderAttachedAfterSave(failed);
            });
        });
        return;
    }
    recorderAttachedAfterSave(false);
}

void TForm1::recorderAttachedAfterSave(bool saveFailed)
{
    const bool firstFamily = ab->IsZentravox;
    const quint64 id = ab->GetSerial().value_or(0);
    const QString serial = SerialText(id, firstFamily);
    if (FirstLoad && ResbokCmdStream && ResbokCmdStream->header.ID_number != id) {
        ResbokCmdStream.reset();
        ShowWarningDialog(tr("Den anslutna apparaten har ett annat serienummer än filen som du vill öppna, filen kan "
                             "ej läsas in"));
    }
    const bool invalid = InvalidUnitId(id);
    if (ab->IsResbok && !invalid)
        identifiedRecorder_ = IdentifiedRecorder {id, firstFamily ? Zentravox : ab->IsGPRS ? KavlonGPRS : Kavlon};

    // The recorder would close the open journal, whose changes could not be written: the journal
    // stays open and the recorder is attached once it has been saved.
    if (saveFailed && Journal.ActiveUnit != 0 && (!ab->IsResbok || invalid || id != Journal.ActiveUnit)) {
        attachWaitsForSave_ = true;
        pollDeviceWork([this] { ab->Disconnect(); },
                       [this] {
                           ComboBox1->setEnabled(true);
                           StatusText3->setText(tr("Körjournalen kunde inte sparas, apparaten ansluts när den har sparats"));
                           AdjustStatusBar();
                       });
        return;
    }

    if (firstFamily)
        repairZentravoxConfig();

    if (!ab->IsResbok || invalid) {
        ComboBox1->setEditText(invalid ? tr("Ogiltigt ID-nummer") : tr("Apparat utan körjournal"));
        NoUnitconnected();
        NoUnitSelected();
        ConnectStatus = NoResbok;
        Journal.ActiveUnit = 0;
        for (const char* name : {"UpdateDatabase", "UpdateFirmware"})
            if (QAction* a = action(name))
                a->setEnabled(true);
        StatusText3->setText(QStringLiteral("(") + ab->Portname + QStringLiteral(") ") + ab->UnitNameString
                             + QLatin1Char(' ') + ab->UnitVersionString);
        AdjustStatusBar();
        DeleteLogLock(Folder, Journal.LogLock);
        ClearJournal(Journal, Folder, this);
        ResbokCmdStream.reset();
        UpdateResbokStringGrid(false);
    } else {
        UnitMemoryUsage = ab->ResbokUsage();
        UnitDaysLeft = ab->ResbokDaysLeft;
        if (id != Journal.ActiveUnit) {
            Journal.ResbokData.clear();
            ClearDerivedData(Journal);
            DeleteLogLock(Folder, Journal.LogLock);
            Journal.ActiveUnit = id;
            Journal.ResbokName = ProvisionalJournalName(id, firstFamily);
            auto cmdRecords = std::make_shared<std::vector<ResbokStruct>>();
            const bool fromCmd = FirstLoad && ResbokCmdStream && ResbokCmdStream->header.NumRecords > 0;
            if (fromCmd)
                LoadResbokStruct(std::move(*ResbokCmdStream), *cmdRecords, this, false);
            ResbokCmdStream.reset();
            // The recorder's journal is read, checked and calculated on a worker; the attach goes
            // on when it is the window's.
            loadInBackground(false, [this, id, serial, fromCmd, cmdRecords](LoadOutcome opened) {
                if (!IsOpen(opened)) {
                    Journal.ActiveUnit = 0;  // a locked or unreadable journal gets nothing
                } else {
                    // The list may have just gained a new journal: the combo is filled from it again.
                    UpdateComboBox(id);
                    if (fromCmd) {
                        MergeData(Journal, std::move(*cmdRecords), *this);
                        showWholeJournalAfterChain();
                    }
                }
                attachedJournalOpen(serial, IsOpen(opened), opened == LoadOutcome::NewJournal);
            });
            return;
        }
        // The journal open already was opened from its file, or is one kept for viewing.
        attachedJournalOpen(serial, true, false);
        return;
    }
    attachClosePort(serial);
}

void TForm1::attachedJournalOpen(const QString& serial, bool open, bool newJournal)
{
    // The immediate read-out and the new-journal question only into an open journal. A stored
    // journal without trips is not new: its start odometer was given when it was made, and the
    // question, which starts at 0, would write over it.
    if (open) {
        const bool hasTrips = !Journal.ResbokData.empty();
        const double lastEnd = hasTrips ? Journal.ResbokData.back().o_slut_date_time : 0;
        if (ReadoutDue(ab->LatestLogg, hasTrips, lastEnd))
            readoutAfterPoll_ = true;
        else if (!hasTrips && newJournal)
            newJournalDialog(serial);
    }
    UnitConnected();
    UnitSelected();
    attachClosePort(serial);
}

void TForm1::attachClosePort(const QString& serial)
{
    // The port is closed until the next operation (device work: the recorder is given time to
    // leave command mode), then the connection log line.
    const QString text = QString::fromUtf8(kVersionCaption) + QLatin1Char(' ') + ab->OperatingSystem + QLatin1Char(' ')
        + ab->ComputerName + QLatin1Char(' ') + ab->UserName + QLatin1Char(' ') + serial;
    pollDeviceWork([this] { ab->Disconnect(); }, [this, text] { attachFinished(text); });
}

void TForm1::attachFinished(QString text)
{
    text += QLatin1Char(' ') + ab->UnitNameString + QLatin1Char(' ') + ab->UnitVersionString + QLatin1Char(' ')
        + ab->MemoryTypeString + QLatin1Char(' ') + ab->Portname;
    sendConnectionLog(text);

    if (readoutAfterPoll_) {
        // The read-out runs as a device operation, so the window keeps answering while it lasts.
        readoutAfterPoll_ = false;
        QTimer::singleShot(0, this, [this] { Guarded([this] { Hmtafrnenhet1Click(); }); });
    }
}

void TForm1::repairZentravoxConfig()
{
    std::array<std::uint8_t, device::CFG::Size> bytes {};
    if (!ab->ReadFlash(0, device::CFG::Size, bytes.data()))
        return;
    device::CFG cfg = device::CFG::decode(bytes.data());
    if (ZentravoxConfigUnusable(cfg, ab->VerHi)) {
        cfg.MaxPos = 0;
        cfg.encode(bytes.data());
        ab->ProgramFlash(0, device::CFG::Size, bytes.data(), true);
        ShowWarningDialog(tr("Ogiltig databas i Zentravox, du bör ladda om databasen"));
    }
    ab->Zentravox_Config = cfg;
    if (cfg.Hi_Trigger.getBit(1) && ab->IsResbok)
        ShowWarningDialog(tr("Körjournalfunktionen är avstängd i din Zentravox, kontrollera inställningarna"));
}

void TForm1::newJournalDialog(const QString& serial)
{
    CloseSplash();
    TForm45& dialog = deviceDialog<TForm45>(this, "TForm45");
    dialog.Fill(Journal.ResbokName, serial, !ab->IsZentravox);
    if (ExecModal(dialog) != mr::OK)
        return;
    ResbokHeaderStructVer1& lhs = Journal.lhs;
    lhs.in_odo = static_cast<float>(dialog.StartOdometerKm());
    if (!dialog.RegNumber().isEmpty())
        StrToWchar(lhs.regplate, dialog.RegNumber());
    const QString name = dialog.JournalName();
    if (!name.isEmpty() && name != Journal.ResbokName) {
        Journal.ResbokName = name;
        ComboBox1->setEditText(name);
        StrToWchar(lhs.name, name);
    }
    Journal.MustSaveResbokData = true;
}

// No recorder answered at the first tick: the command-line journal, or the only journal there is.
void TForm1::noRecorderAtFirstLoad()
{
    NoUnitconnected();
    MakeResbokList();
    if (ResbokCmdStream) {
        openCommandLineJournal(options_.arguments.value(0));
    } else if (ComboBox1->count() == 1) {
        const quint64 id = LoggList.entries().front().ID;
        Journal.ActiveUnit = id;
        Journal.ResbokName = QStringLiteral("Okänd");
        // Read, checked and calculated on a worker; the tick goes on when it is the window's.
        loadInBackground(true, [this, id](LoadOutcome outcome) {
            if (IsOpen(outcome))
                ComboBox1->setCurrentIndex(0);
            else if (OfferedJournalUnread(*this, id, outcome))
                DropUnreadJournal(*this, id, outcome);
            UnitSelected();
        });
    } else {
        ComboBox1->setEditText(QString());
        NoUnitSelected();
        Journal.lhs_loaded = false;
    }
}

// The journal named on the command line, with no recorder attached: its trips go into the stored
// journal of its ID, or into a new journal made from its header. A stored journal that cannot be
// opened (another computer holds it, or it does not read) takes none: they could never be saved,
// and a journal that cannot be saved is not shown as if it could.
void TForm1::openCommandLineJournal(const QString& file)
{
    ResbokFileStream stream = std::move(*ResbokCmdStream);
    ResbokCmdStream.reset();
    const ResbokHeaderStructVer1 header = stream.header;
    const quint64 id = header.ID_number;
    const std::optional<WorkDaysStruct> ownHours = stream.workDays;
    std::vector<ResbokStruct> records;
    if (header.NumRecords > 0)
        LoadResbokStruct(std::move(stream), records, this, false);
    const QString notTaken = tr("Resorna i %1 har inte lästs in, eftersom körjournalen med samma ID-nummer inte kunde "
                                "öppnas.")
                                 .arg(file);

    Journal.ActiveUnit = id;
    Journal.ResbokName = QStringLiteral("Okänd");
    // A journal file the list could not read counts as stored too: a new journal made from the
    // command line's header would later be saved over it.
    if (LoggList.indexOf(id) >= 0 || QFileInfo::exists(Folder.filePath(JournalFileName(id)))) {
        ComboBox1->setCurrentIndex(LoggList.indexOf(id));
        // Read, checked and calculated on a worker as the first load is; the trips go in when the
        // journal is the window's.
        auto taken = std::make_shared<std::vector<ResbokStruct>>(std::move(records));
        loadInBackground(false, [this, taken, notTaken](LoadOutcome outcome) {
            if (!IsOpen(outcome)) {
                NoUnitSelected();
                ShowErrorDialog(notTaken);
                return;
            }
            commandLineTripsIn(std::move(*taken));
        });
        return;
    } else {
        // A new journal is taken under its lock before anything is set up, as any load does.
        const LockCheck lock = AcquireJournalLock(Folder, id, ComputerAndUser);
        if (lock.kind == LockCheck::Foreign || lock.kind == LockCheck::Failed) {
            ClearJournal(Journal, Folder, this);
            NoUnitSelected();
            ComboBox1->setEditText(QString());
            ShowErrorDialog((lock.kind == LockCheck::Foreign
                                 ? LockedMessage(lock.foreignName, ComputerAndUser)
                                 : LockFailedMessage(Folder.filePath(LogLockName(id, ComputerAndUser)), lock.reason))
                            + QStringLiteral("\r\n\r\n") + notTaken);
            return;
        }
        Journal.LogLock = LogLockName(id, ComputerAndUser);
        Journal.lhs = header;
        Journal.lhs_loaded = true;
        if (Journal.lhs.flags.GetBit(hflag::OwnWorkDays) && ownHours) {
            Journal.WorkDays = *ownHours;
            Journal.OwnWorkDays = true;
        } else {
            LoadWorkDays(Journal);
        }
        if (!records.empty()) {
            Journal.ResbokName = WcharToStr(header.name);
            AddToLoggList(Journal.ResbokName, WcharToStr(header.regplate), header.Category, id, false, true);
        }
    }
    commandLineTripsIn(std::move(records));
}

void TForm1::commandLineTripsIn(std::vector<ResbokStruct> records)
{
    if (!records.empty()) {
        MergeData(Journal, std::move(records), *this);
        showWholeJournalAfterChain();
    }
    UnitSelected();
}

// The period to the whole journal after the chain, the grid to its last line.
void TForm1::showWholeJournalAfterChain()
{
    const ChainContext context = chainContext();
    AddNamesAndRulesToResbok(Journal, context);
    ScalefactorHandler(Journal, context);
    RulesHandler(Journal, context);
    Traktamente(Journal, context);
    PayCalc(Journal, context);
    ComboBox6->setCurrentIndex(0);
    SetFullFilterDate(false);
    UpdateResbokStringGrid(true);
}

void TForm1::sendConnectionLog(const QString& text)
{
    if (!DSRestConnection1)
        return;
    // The server call waits on the network: a worker sends it, and its failure is of no concern.
    if (connectionLog_.valid())
        connectionLog_.wait();
    const server::RestConnection* rest = DSRestConnection1.get();
    connectionLog_ = std::async(std::launch::async, [rest, text] { server::PostConnectionLog(*rest, text); });
}

void TForm1::UnitConnected()
{
    ConnectStatus = Connected;
    for (const char* name : kDeviceCommands)
        if (QAction* a = action(name))
            a->setEnabled(true);
    StatusText3->setText(QStringLiteral("(") + ab->Portname + QStringLiteral(") ") + ab->UnitNameString
                         + QLatin1Char(' ') + ab->UnitVersionString + UnitMemoryStatusText());
    AdjustStatusBar();
    firmwareAdvisory();
}

void TForm1::firmwareAdvisory()
{
    FirmwareFacts facts;
    facts.firstFamily = ab->IsZentravox;
    facts.major = ab->VerHi;
    facts.minor = ab->VerLo;
    facts.updateable = ab->IsFirmwareUpdateable;
    facts.versionLetter = static_cast<char>(ab->KavlonEE.BV_char);
    if (facts.firstFamily)
        facts.indexVersion = Server->GetIniInt(QStringLiteral("ZENTRAVOX_FW"));
    else
        facts.indexVersion = Server->GetIniInt(ab->IsGPRS ? QStringLiteral("KAVLON_GPRS_FW") : QStringLiteral("KAVLON_FW"));
    if (facts.firstFamily) {
        showFirmwareAdvisory(facts);
        return;
    }
    // The second family asks the server, whose answer alone decides when it gives one. The
    // question waits on the network, so a worker asks it and the advisory follows the answer.
    prepareMaintenance();  // the device object's way to the server
    const device::TZentravoxKavlon::FirmwareQuestion question = ab->KavlonFirmwareQuestion();
    device::ServerAccess* server = ab->Server;
    if (firmwareCheck_.valid())
        firmwareCheck_.wait();
    firmwareCheck_ = std::async(std::launch::async, [this, server, question, facts]() mutable {
        facts.serverAnswer = device::TZentravoxKavlon::CheckKavlonFirmwareVersion(server, question);
        UIQueue([self = QPointer<TForm1>(this), facts] {
            // Only for the recorder that is still attached.
            if (self && self->ConnectStatus == Connected && !self->closed_ && !self->terminating_)
                self->showFirmwareAdvisory(facts);
        });
    });
}

void TForm1::showFirmwareAdvisory(const FirmwareFacts& facts)
{
    if (!FirmwareAdvisoryDue(facts))
        return;
    ShowInfoDialog(facts.firstFamily
                       ? tr("Nyare firmware finns tillgänglig till din Zentravox, vi rekommenderar att ni uppdaterar "
                            "firmware, under menyvalet Verktyg")
                       : tr("Nyare firmware finns tillgänglig till din Kavlon, vi rekommenderar att ni uppdaterar "
                            "firmware, under menyvalet Verktyg"));
}

QString TForm1::UnitMemoryStatusText() const
{
    return resbok::UnitMemoryStatusText(UnitMemoryUsage, UnitDaysLeft);
}

void TForm1::NoUnitconnected()
{
    for (const char* name : kDeviceCommands)
        if (QAction* a = action(name))
            a->setEnabled(false);
    StatusText3->clear();
    AdjustStatusBar();
}

// --- Device operations ------------------------------------------------------------------------

void TForm1::RunDeviceOp(std::function<void()> work)
{
    if (FOpBusy.exchange(true))
        return;
    ab->Cancelled = false;
    if (deviceOp_.valid())
        deviceOp_.wait();  // the last one has ended: only its queued clearing may still be pending
    deviceOp_ = std::async(std::launch::async, [this, work = std::move(work), poll = pollWork_] {
        try {
            if (poll.valid())
                poll.wait();  // the poll's last device work (closing the port) has ended
            work();
        } catch (const std::exception& e) {
            try {
                DisplayStatusError(UnexpectedErrorText(e), false);
            } catch (...) {
            }
        } catch (...) {
        }
        UIQueue([self = QPointer<TForm1>(this)] {
            if (self)
                self->FOpBusy = false;
        });
    });
}

void TForm1::SetTimer1(bool enable)
{
    UI([&] {
        if (!enable)
            Timer1->stop();
        else if (!closed_ && !terminating_)
            Timer1->start();
    });
}

void TForm1::waitForDeviceWork()
{
    // Events keep flowing: the worker may be waiting for the main thread.
    waitWhile([this] {
        return (deviceOp_.valid() && deviceOp_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            || (pollWork_.valid() && pollWork_.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    });
    if (connectionLog_.valid())
        connectionLog_.wait();
    if (firmwareCheck_.valid())
        firmwareCheck_.wait();
}

bool TForm1::recorderOfOpenJournal() const
{
    return ab->IsResbok && ab->GetSerial().value_or(0) == Journal.ActiveUnit;
}

void TForm1::Hmtafrnenhet1Click()
{
    if (ConnectStatus != Connected)
        return;
    RunDeviceOp([this] {
        device::RecorderConnection connection(*ab);
        if (!connection || !recorderOfOpenJournal())
            return;
        Timer1Paused paused(*this);
        UI([this] { SetBusyCursor(); });
        struct Cursor {
            TForm1* form;
            ~Cursor()
            {
                try {
                    UI([this] { form->RestoreCursor(); });
                } catch (...) {
                }
            }
        } cursor {this};
        ReadResbok();
    });
}

void TForm1::ReadResbok()
{
    EnableStatusWindow(true);
    if (Journal.ActiveUnit == 0) {
        // No journal is open (locked, unreadable or refused): nothing may be read into it.
        DisplayStatusError(tr("Ingen körjournal är öppen, utläsningen avbröts"), false);
        return;
    }
    if (!OkToShowLog()) {
        DisplayStatusError(tr("Fel pinkod angiven, utläsning av körjournalen är blockerad"), false);
        return;
    }
    DisplayStatus(tr("Hämtar data från ansluten körjournal"));
    const int n = ab->DownloadResbok(false);
    if (n > 0) {
        DisplayStatus(QString::number(n) + tr(" Positioner inlästa"));
        const ReadoutClaim claim(*this);
        if (!claim)
            return;   // the window is going away: nothing is read in (the recorder still holds the trips)
        readoutMerge(n);
        readoutProcess();
    } else if (n == device::DownloadDateFault) {
        DisplayStatusError(tr("Ogiltiga datumstämplar funna körjournalen, kan ej läsa ut, gå till menyn Hjälp.Felsupport "
                              "och klicka på justera datumstämplar"),
                           false);
    } else if (!ab->IsAttached(true)) {
        DisplayStatusError(tr("Apparaten kopplades från under utläsningen, körjournalen är oförändrad (felkod (")
                               + QString::number(n) + QStringLiteral("))"),
                           false);
    } else {
        DisplayStatusError(tr("Ingen data fanns att hämta, felkod (") + QString::number(n) + QLatin1Char(')'), false);
    }
}

// Worker: the busy flag for the rest of the read-out, so nothing changes the journal while its
// trips are read here and replaced on the window thread, and no save, switch, attach or close runs
// in between. Waits for a tick or a command that holds it (the attach's automatic save). The main
// menu is off meanwhile: some of its commands change the journal without asking for the flag.
TForm1::ReadoutClaim::ReadoutClaim(TForm1& form) : form_(form)
{
    for (;;) {
        bool goingAway = false;
        UI([&] {
            goingAway = form_.closed_ || form_.terminating_ || form_.tearingDown_;
            if (!goingAway && form_.TryBeginChange()) {
                claimed_ = true;
                form_.SetMainMenuEnabled(false);
            }
        });
        if (claimed_ || goingAway)
            return;
        QThread::msleep(10);
    }
}

TForm1::ReadoutClaim::~ReadoutClaim()
{
    if (!claimed_)
        return;
    try {
        UI([this] {
            form_.SetMainMenuEnabled(true);
            form_.ChangeInProgress = false;
        });
    } catch (...) {
    }
}

// Worker, under the read-out's claim: the downloaded trips converted and merged into a copy of
// the journal's trips, the new trips' places added to the register and named, and the names and
// rules of the places put on the trips, all here; the window thread only puts the copy in place.
// The journal's old trips are freed here too.
void TForm1::readoutMerge(int n)
{
    float startOdometer = 0;
    bool empty = false;
    ChainContext context;
    JournalPlaceScope scope;
    UI([&] {
        startOdometer = Journal.lhs.in_odo;
        empty = Journal.ResbokData.empty();
        context = chainContext();
        scope = {Journal.lhs.Category, Journal.ActiveUnit};
    });
    std::vector<ResbokStruct> records = ConvertReadout(ab->LogData, static_cast<std::size_t>(n), startOdometer, empty);
    ab->LogData.clear();
    ab->LogData.shrink_to_fit();
    const ResbokStruct first = records.empty() ? ResbokStruct {} : records.front();
    MergeResult merged = MergeIntoCopy(Journal.ResbokData, std::move(records), *this);
    std::vector<ResbokStruct> trips = merged.added > 0 ? std::move(merged.records) : Journal.ResbokData;
    bool changed = merged.added > 0;
    // The typed start odometer stays in the header until a trip carrying it is in the journal.
    const bool odometerTaken = StartOdometerTaken(trips, first);
    if (context.places)
        AddNewPlacesToPlaceEditor(*context.places, trips, scope, context.status);
    UpdatePlaceEditorWithNames(Journal, context);
    DisplayStatus(tr("Initierar restyper för ny data..."));
    if (context.places)
        AddNamesAndRulesToResbok(*context.places, trips, false, scope, changed, context.status);
    UI([&] {
        Journal.ResbokData.swap(trips);
        if (changed)
            Journal.MustSaveResbokData = true;
        if (odometerTaken)
            Journal.lhs.in_odo = 0;
    });
}

// The rest of the chain, one step per hand-over to the window thread (the journal arrays are
// changed only there), then the grids: their pass runs here, as only the window thread reads the
// journal meanwhile, and the window thread shows the result.
void TForm1::readoutProcess()
{
    ChainContext context;
    UI([&] { context = chainContext(); });
    DisplayStatus(tr("Initierar skalfaktor och mätarställningar..."));
    UI([&] { ScalefactorHandler(Journal, context); });
    DisplayStatus(tr("Räknar ut restyper..."));
    UI([&] { RulesHandler(Journal, context); });
    UI([&] { Traktamente(Journal, context); });
    UI([&] { PayCalc(Journal, context); });
    DisplayStatus(tr("Uppdaterar tabell..."));
    TripFilter filter;
    GridOptions options;
    UI([&] {
        // The places the read-out added and named.
        UpdatePlacesStringGrid();
        ComboBox6->setCurrentIndex(0);
        SetFullFilterDate(false);
        filter = FilterState();
        options = GridSettings(true);
    });
    GridBuild build = BuildGrids(Journal, filter, options);
    UI([&] {
        ShowGridBuild(std::make_shared<const GridBuild>(std::move(build)));
        CloseStatus(true);
        Journal.lhs.LastReadout = fromQDateTime(Now());
    });
}

void TForm1::InfoUnitClick()
{
    if (ConnectStatus != Connected)
        return;
    RunDeviceOp([this] {
        DeviceInfo info;
        {
            device::RecorderConnection connection(*ab);
            if (!connection)
                return;
            Timer1Paused paused(*this);
            UI([this] { MainLayout->setEnabled(false); });
            struct Layout {
                TForm1* form;
                ~Layout()
                {
                    try {
                        UI([this] { form->MainLayout->setEnabled(true); });
                    } catch (...) {
                    }
                }
            } layout {this};
            EnableStatusWindow(true);
            DisplayStatus(tr("Läser information..."));
            info.idText = SerialText(ab->GetSerial().value_or(0), ab->IsZentravox);
            DisplayStatus(tr("Identifierar GPS modul..."));
            ab->IdentifyGPS();
            info.model = ab->UnitNameString;
            info.version = ab->UnitVersionString;
            info.memoryType = ab->MemoryTypeString;
            info.gps = ab->GPSInfoString;
        }
        UI([this, &info] {
            info.memoryUsage = UnitMemoryUsage;
            info.daysLeft = UnitDaysLeft;
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(info.idText);
            TForm24& dialog = deviceDialog<TForm24>(this, "TForm24");
            dialog.Fill(info);
            CloseStatus(true);
            ExecModal(dialog);
        });
    });
}

void TForm1::Raderakrjournaldataienhet1Click()
{
    if (ConnectStatus != Connected || FOpBusy)
        return;
    // Device work: the recorder is connected, asked and erased on a worker; the question and the
    // outcome are shown on the main thread.
    RunDeviceOp([this] {
        device::RecorderConnection connection(*ab);
        if (!connection || !recorderOfOpenJournal())
            return;
        Timer1Paused paused(*this);
        bool erase = false;
        UI([&] {
            TForm6& dialog = deviceDialog<TForm6>(this, "TForm6");
            dialog.Prepare();
            Status(tr("Radera körjournal datan i den anslutna apparaten?"));
            MainLayout->setEnabled(false);
            erase = ExecModal(dialog) == mr::Yes;
            if (erase)
                Status(tr("Raderar..."));
        });
        struct Layout {
            TForm1* form;
            ~Layout()
            {
                try {
                    UI([this] {
                        form->UnitConnected();
                        form->MainLayout->setEnabled(true);
                    });
                } catch (...) {
                }
            }
        } layout {this};
        if (!erase)
            return;
        if (ab->DeleteResbokData()) {
            UI([this] {
                Status(tr("Apparatens körjournal är nu raderad"));
                UnitMemoryUsage = 0;
                UnitDaysLeft = -1;
            });
        } else {
            DisplayStatusError(tr("Körjournalen i apparaten kunde inte raderas") + QStringLiteral(" (")
                                   + ab->ErrorString + QLatin1Char(')'),
                               true);
        }
    });
}

// --- Driver problem ---------------------------------------------------------------------------

void TForm1::ShowDriverProblem()
{
    TForm15& dialog = deviceDialog<TForm15>(this, "TForm15");
    dialog.SetDiagnosis(device::diagnoseRecorderDriver(options_.serial).lines());
    ExecModal(dialog);
}

} // namespace resbok
