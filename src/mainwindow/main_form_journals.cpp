// The journal list and the journal combo, switching journals on a worker thread, journal groups,
// the journal password and the recorder PIN: TForm1's side. The rules live in
// journal/journals/journal_list.h, journal_groups.h and journal_password.h.

#include "mainwindow/main_form.h"

#include "dialogs/group_dialogs.h"
#include "dialogs/journal_dialogs.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/password_dialogs.h"
#include "journal/journals/journal_password.h"
#include "journal/records/text_field.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/grid/grid_view.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/unread_journal.h"
#include "platform/settings_store.h"

#include <QAction>
#include <QFileInfo>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace resbok {

namespace {

// Commands that need an open journal.
const char* const kJournalActions[] = {
    "ImportAlog", "PrintResbok", "PrintWork", "ShowGoogleEarth", "ArchiveResbokDataToFile", "ExportResbokDataToFile",
    "EraseFromProgram1", "UnitNames1", "ExportExcel", "ExportWorkToExcel", "ExportPayStationToExcel",
    "ExportTraktToExcel", "ExportFuelingToExcel", "AddFuelingMenu", "SaveResbokXLS", "SavePlacesXLS", "SaveWorkXLS",
    "SavePayXLS", "SaveTraktXLS", "SaveFuelXLS",
};
// Filter controls of the trip grid that need an open journal.
const char* const kJournalFilterWidgets[] = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "DatePicker1", "DatePicker2"};

// The dialog with this object name, made on first use and kept until the window closes.
template <class D, class... Args>
D& keptDialog(QWidget* owner, const QString& name, Args&&... args)
{
    if (D* d = owner->findChild<D*>(name, Qt::FindDirectChildrenOnly))
        return *d;
    return *new D(std::forward<Args>(args)..., owner);
}

// Sets ChangeInProgress for the scope and gives back what it was: the combo's change handler
// ignores what the program itself does to the combo.
class ChangeHeld {
public:
    explicit ChangeHeld(std::atomic<bool>& flag) : flag_(flag), was_(flag.exchange(true)) {}
    ~ChangeHeld() { flag_ = was_; }

private:
    std::atomic<bool>& flag_;
    bool was_;
};

// Gives back a busy flag claimed with TryBeginChange.
struct ClearOnExit {
    std::atomic<bool>& flag;
    ~ClearOnExit() { flag = false; }
};

} // namespace

void TForm1::wireJournals()
{
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { ComboBox1Change(); }); });
    NoUnitSelected();  // no journal is open yet
}

ResbokFileOptions TForm1::fileOptions() const
{
    ResbokFileOptions o;
    // While Category.dat cannot be read the groups are unknown, not unused: each journal keeps
    // the group its header holds.
    o.categoriesInUse = CategoryList.CategoriesIsUsed() || !CategoryList.exists();
    return o;
}

// --- The journal list -------------------------------------------------------------------------

void TForm1::LoadLoggList(bool updateCombo)
{
    SyncStatus(tr("Läser körjournaler från disk..."));
    LoggList.assign(ReadLoggList(Folder, fileOptions(), &LoggList.refused()));
    SortLoggList();
    if (updateCombo)
        UpdateComboBox(0);
}

void TForm1::AddToLoggList(const QString& name, const QString& regNumber, quint8 category, quint64 id, bool updateLhs,
                           bool updateCombo)
{
    if (!LoggList.exists())
        LoadLoggList(false);
    resbok::AddToLoggList(LoggList, Folder, name, regNumber, category, id, &CategoryList);
    if (updateLhs) {
        StrToWchar(Journal.lhs.name, name);
        StrToWchar(Journal.lhs.regplate, regNumber);
        Journal.lhs.Category = category;
        Journal.lhs.ID_number = id;
    }
    if (updateCombo)
        UpdateComboBox(id);
}

// JournalLoadUi: the journal being opened has no file yet.
void TForm1::AddToLoggList(JournalState& state)
{
    // `state` is the journal a background load has not handed to the window yet, or Journal.
    UI([&] {
        AddToLoggList(state.ResbokName, QString(), 0, state.ActiveUnit, false, false);
        StrToWchar(state.lhs.name, state.ResbokName);
        StrToWchar(state.lhs.regplate, QString());
        state.lhs.Category = 0;
        state.lhs.ID_number = state.ActiveUnit;
    });
}

void TForm1::SortLoggList()
{
    resbok::SortLoggList(LoggList.entries(), &CategoryList);
}

// Fills the combo from the journal list and selects journal `id`; 0 selects none. The open
// journal not listed yet (a new one, before its first save) shows its name.
void TForm1::UpdateComboBox(quint64 id)
{
    ChangeHeld held(ChangeInProgress);
    ComboBox1->clear();
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    for (const LoggListStruct& e : LoggList.entries())
        ComboBox1->addItem(e.Name);
    ComboBox1->setCurrentIndex(id != 0 ? LoggList.indexOf(id) : -1);
    if (ComboBox1->currentIndex() < 0)
        ComboBox1->setEditText(id != 0 && id == Journal.ActiveUnit ? Journal.ResbokName : QString());
}

void TForm1::MakeResbokList()
{
    LoadLoggList(true);
    SyncStatus(tr("Skapar lista med körjournaler..."));
    ComboBox1->setEnabled(ComboBox1->count() > 0);
}

QString TForm1::ResbokNameForID(quint64 id)
{
    if (!LoggList.exists())
        LoadLoggList(false);
    return resbok::ResbokNameForID(LoggList, id);
}

// --- Switching and closing --------------------------------------------------------------------

void TForm1::ComboBox1Change()
{
    if (ChangeInProgress || FilterChanging || !ComboBox1->isEnabled() || ConnectStatus != Disconnected)
        return;
    const int index = ComboBox1->currentIndex();

    if (index < 0) {
        // Closing the journal.
        if (!TryBeginChange())
            return;
        const ClearOnExit release {ChangeInProgress};
        commitTripEdit();  // what is typed in a trip cell belongs to this journal
        if (Journal.MustSaveResbokData) {
            // Written on a worker while the window paints; nothing may change the journal meanwhile.
            struct Disabled {
                TForm1* form;
                ~Disabled()
                {
                    form->MainLayout->setEnabled(true);
                    form->SetMainMenuEnabled(true);
                    form->ComboBox1->setEnabled(true);
                }
            } disabled {this};
            ComboBox1->setEnabled(false);
            MainLayout->setEnabled(false);
            SetMainMenuEnabled(false);
            const SaveOutcome saved = saveWhileWindowTurns();
            if (saved.result == SaveResult::Failed) {
                keepOpenJournal(tr("Körjournalen kunde inte sparas och har därför inte stängts."), saved.error);
                return;
            }
        }
        Journal.ResbokData.clear();
        ClearDerivedData(Journal);
        CancelMapRequest();
        DeleteLogLock(Folder, Journal.LogLock);
        UpdateResbokStringGrid(false);
        NoUnitSelected();
        ConnectStatus = NoResbok;
        ClearJournal(Journal, Folder, this);
        return;
    }

    if (index >= LoggList.NumLoggList())
        return;
    const quint64 id = LoggList.entries()[static_cast<std::size_t>(index)].ID;
    if (id == Journal.ActiveUnit)
        return;
    if (!TryBeginChange())
        return;
    commitTripEdit();  // what is typed in a trip cell belongs to the journal being left
    ComboBox1->setEnabled(false);
    FResbokSwitching = true;
    MainLayout->setEnabled(false);
    SetMainMenuEnabled(false);
    CancelMapRequest();
    Status(tr("Byter vald körjournal..."));
    SetBusyCursor();
    QThread* thread = QThread::create([this, id] { switchJournal(id); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TForm1::switchJournal(quint64 id)
{
    try {
        bool saved = true;
        if (Journal.MustSaveResbokData) {
            const SaveOutcome outcome = saveJournal();
            if (outcome.result == SaveResult::Failed) {
                saved = false;
                UI([&] {
                    keepOpenJournal(tr("Körjournalen kunde inte sparas, därför byttes inte körjournal. Den öppna "
                                       "körjournalen är kvar med sina ändringar."),
                                    outcome.error);
                });
            }
        }
        if (saved) {
            UI([this] {
                Journal.ResbokData.clear();
                ClearDerivedData(Journal);
                UpdateResbokStringGrid(false);
                CancelMapRequest();
            });
            DeleteLogLock(Folder, Journal.LogLock);
            Journal.ActiveUnit = id;
            Journal.ResbokName = QStringLiteral("Okänd");
            const LoadOutcome outcome = LoadResbokDataFromDisc(true);
            if (OfferedJournalUnread(*this, id, outcome))
                UI([this, id, outcome] { DropUnreadJournal(*this, id, outcome); });
            UI([this] { UnitSelected(); });
        }
    } catch (...) {
        AppException(std::current_exception());
    }
    try {
        UI([this] { endSwitch(); });
    } catch (...) {
        AppException(std::current_exception());
    }
}

bool OfferedJournalUnread(const TForm1& form, quint64 id, LoadOutcome outcome)
{
    return outcome == LoadOutcome::NotRead && !form.Journal.FileError.isEmpty()
        && form.Journal.FileError != QStringLiteral("Filen saknas")
        && QFileInfo::exists(form.Folder.filePath(JournalFileName(id)));
}

void DropUnreadJournal(TForm1& form, quint64 id, LoadOutcome outcome)
{
    form.LoggList.refuse(id);
    form.UpdateComboBox(0);
    ChangeHeld held(form.ChangeInProgress);
    form.ComboBox1->setEditText(JournalComboText(outcome, form.Journal));
    form.ComboBox1->setEnabled(form.ComboBox1->count() > 0);
}

void TForm1::endSwitch()
{
    ChangeInProgress = false;
    ComboBox1->setEnabled(true);
    FResbokSwitching = false;
    MainLayout->setEnabled(true);
    SetMainMenuEnabled(true);
    RestoreCursor();
}

void TForm1::keepOpenJournal(const QString& why, const QString& error)
{
    {
        ChangeHeld held(ChangeInProgress);
        ComboBox1->setCurrentIndex(LoggList.indexOf(Journal.ActiveUnit));
        ComboBox1->setEditText(Journal.ResbokName);
    }
    ComboBox1->setEnabled(true);
    ShowErrorDialog(why + QStringLiteral("\r\n\r\n") + error);
}

void TForm1::PowerSuspendDetected()
{
    if (ComboBox1->currentIndex() < 0)
        return;
    {
        ChangeHeld held(ChangeInProgress);
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setEditText(QString());
    }
    ComboBox1Change();
}

void TForm1::UnitSelected()
{
    setJournalCommands(Journal.ActiveUnit != 0);
}

void TForm1::NoUnitSelected()
{
    setJournalCommands(false);
}

void TForm1::setJournalCommands(bool open)
{
    for (const char* name : kJournalActions)
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(open);
    // The server reports exist for the second family only; the journal download from the
    // server for recorders with a mobile-data link, and its command stays hidden.
    const quint32 model = open ? static_cast<quint32>(Journal.lhs.Model) : 0u;
    if (auto* a = findChild<QAction*>(QStringLiteral("GetTripMeterFromServer"))) {
        a->setVisible(model != 0);
        a->setEnabled(model != 0);
    }
    if (auto* a = findChild<QAction*>(QStringLiteral("GetLogsFromServer"))) {
        a->setEnabled(model == 2);
        if (!open)
            a->setVisible(false);
    }
    for (const char* name : kJournalFilterWidgets)
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            w->setEnabled(qobject_cast<QDateEdit*>(w) ? PeriodPickersOpen(open, ComboBox6->currentIndex()) : open);
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Från Datum") || label->text() == QStringLiteral("Till Datum"))
            label->setEnabled(open);
}

// --- Journal configuration --------------------------------------------------------------------

void TForm1::UnitNames1Click()
{
    if (Journal.ActiveUnit == 0)
        return;
    // The dialog's event loop must not let a tick switch or save the journal under it.
    if (!TryBeginChange())
        return;
    struct Restore {
        TForm1* form;
        ~Restore()
        {
            form->MainLayout->setEnabled(true);
            form->ChangeInProgress = false;
        }
    } restore {this};
    MainLayout->setEnabled(false);
    if (!LoggList.exists())
        LoadLoggList(false);

    ResbokHeaderStructVer1& lhs = Journal.lhs;
    JournalConfig config;
    config.name = Journal.ResbokName;
    config.regNumber = WcharToStr(lhs.regplate);
    // A new journal's header gets its recorder's model at the first save: the ID is shown as that
    // save will file it, so a second-family ID is hexadecimal from the start.
    config.idText = RecorderIdText(Journal.ActiveUnit, recorderModel().value_or(lhs.Model));
    QGuiApplication::clipboard()->setText(config.idText);
    config.password = WcharToStr(lhs.Password);
    LoadCategory();
    config.groups = CategoryList.names();
    // Without any group there is nothing to choose, as for the other group commands.
    config.groupsExist = CategoryList.exists() && !config.groups.isEmpty();
    if (lhs.Category != 0)
        config.groupIndex = static_cast<int>(config.groups.indexOf(CategoryList.CategoryToString(lhs.Category))) + 1;
    config.serviceMode = serviceMode();

    TForm8& dialog = keptDialog<TForm8>(this, QStringLiteral("TForm8"));
    dialog.Fill(config);
    if (ExecModal(dialog) != mr::Yes)
        return;

    const JournalConfig result = dialog.Result();
    Journal.ResbokName = result.name;
    StrToWchar(lhs.regplate, result.regNumber);
    // A removed or shorter password leaves nothing of the old one behind in the file.
    lhs.Password.fill(0);
    StrToWchar(lhs.Password, result.password);
    StrToWchar(lhs.name, Journal.ResbokName);
    // Without a readable group table the dialog offers no group: the journal keeps its own.
    quint8 group = CategoryList.exists() ? 0 : lhs.Category;
    if (result.groupIndex > 0 && result.groupIndex <= result.groups.size())
        if (const CategoryListStruct* g = CategoryList.find(result.groups[result.groupIndex - 1]))
            group = g->Category;
    lhs.Category = group;
    const int entry = LoggList.indexOf(Journal.ActiveUnit);
    if (entry >= 0) {
        LoggListStruct& e = LoggList.entries()[static_cast<std::size_t>(entry)];
        e.Name = Journal.ResbokName;
        e.RegNumber = WcharToStr(lhs.regplate);
        e.Category = group;
    }
    SortLoggList();
    UpdateComboBox(Journal.ActiveUnit);
    ComboBox1->setEditText(Journal.ResbokName);
    Journal.MustSaveResbokData = true;
}

// --- Groups -----------------------------------------------------------------------------------

bool TForm1::LoadCategory()
{
    const CategoryLoad loaded = resbok::LoadCategory(CategoryList, Folder);
    if (!loaded.ok)
        ShowErrorDialog(tr("Grupperna kunde inte läsas in.") + QStringLiteral("\r\n\r\n") + loaded.error);
    return loaded.ok;
}

void TForm1::SaveCategory()
{
    const SaveOutcome saved = resbok::SaveCategory(CategoryList, Folder);
    if (saved.result == SaveResult::Failed)
        ShowErrorDialog(tr("Grupperna kunde inte sparas.") + QStringLiteral("\r\n\r\n") + saved.error);
}

void TForm1::CategoryMenuClick()
{
    // The dialog holds journal-list rows: no tick may switch the journal or rebuild the list.
    if (!TryBeginChange())
        return;
    const ClearOnExit release {ChangeInProgress};
    if (!LoggList.exists())
        LoadLoggList(false);
    // Without the group table the dialog could only move journals out of their groups.
    if (!LoadCategory())
        return;
    TForm30& dialog = keptDialog<TForm30>(this, QStringLiteral("TForm30"), static_cast<GroupActions&>(*this));
    dialog.Prepare();
    ExecModal(dialog);
    UpdateComboBox(Journal.ActiveUnit);
    if (Journal.ActiveUnit != 0 && LoggList.indexOf(Journal.ActiveUnit) < 0) {
        ChangeHeld held(ChangeInProgress);
        ComboBox1->setEditText(Journal.ResbokName);
    }
}

QStringList TForm1::GroupNames()
{
    return CategoryList.names();
}

QStringList TForm1::JournalLines()
{
    SortLoggList();
    QStringList lines;
    for (const LoggListStruct& e : LoggList.entries())
        lines << JournalListLine(e, &CategoryList);
    return lines;
}

bool TForm1::AddCategory(const QString& name)
{
    return CategoryList.AddCategory(name);
}

bool TForm1::DeleteCategory(const QString& name)
{
    return CategoryList.DeleteCategory(name, LoggList.entries());
}

bool TForm1::MoveLoggToCategory(int loggIndex, int groupRow, const QString& groupName)
{
    MoveContext context;
    context.folder = &Folder;
    context.computerAndUser = ComputerAndUser;
    context.open = &Journal;
    context.fileOptions = fileOptions();
    const std::optional<QString> group = groupRow == 0 ? std::nullopt : std::optional<QString>(groupName);
    const MoveOutcome moved = resbok::MoveLoggToCategory(LoggList, loggIndex, group, CategoryList, context);
    if (moved)
        return true;
    const QString name = loggIndex >= 0 && loggIndex < LoggList.NumLoggList()
        ? LoggList.entries()[static_cast<std::size_t>(loggIndex)].Name
        : QString();
    switch (moved.kind) {
    case MoveOutcome::Locked:
        ShowErrorDialog(tr("Körjournalen %1 används från en annan dator och kan därför ej flyttas till en annan grupp (%2).")
                            .arg(name, moved.detail));
        break;
    case MoveOutcome::Unreadable:
        ShowErrorDialog(tr("Körjournalen %1 kunde inte läsas och har inte flyttats.").arg(name)
                        + QStringLiteral("\r\n\r\n") + moved.detail);
        break;
    case MoveOutcome::WriteFailed:
        ShowErrorDialog(tr("Körjournalen %1 kunde inte sparas och har inte flyttats.").arg(name)
                        + QStringLiteral("\r\n\r\n") + moved.detail);
        break;
    case MoveOutcome::NoSuchGroup:
    case MoveOutcome::Moved:
        break;
    }
    return false;
}

QString TForm1::ClipboardList()
{
    return JournalClipboardList(LoggList.entries(), &CategoryList);
}

// --- Password and PIN -------------------------------------------------------------------------

bool TForm1::PasswordChecker(bool askPassword, const ResbokHeaderStructVer1& header)
{
    const QString password = WcharToStr(header.Password);
    const quint64 loading = loadingUnit_;
    const quint64 id = loading != 0 ? loading : Journal.ActiveUnit;
    QString remembered;
    if (askPassword && !password.isEmpty()) {
        const platform::SettingsStore settings;
        remembered = RememberedPassword(settings, id);
    }
    if (CheckPassword(askPassword, header, remembered) == PasswordStep::Open)
        return true;
    UI([&] { AskResbokPassword(remembered, password, id); });
    return PasswordCheckerResult;
}

void TForm1::AskResbokPassword(const QString& regPassword, const QString& password, quint64 id)
{
    CloseSplash();
    PasswordCheckerResult = false;
    TForm29& dialog = keptDialog<TForm29>(this, QStringLiteral("TForm29"));
    dialog.PrepareForPassword(regPassword, password, serviceMode());
    if (ExecModal(dialog) != mr::OK || dialog.Typed() != password)
        return;
    if (dialog.Remember()) {
        platform::SettingsStore settings;
        if (!RememberPassword(settings, id, dialog.Typed()))
            ShowWarningDialog(tr("Lösenordet kunde inte sparas på den här datorn."));
    }
    PasswordCheckerResult = true;
}

bool TForm1::OkToShowLog()
{
    if (!ab || !ab->IsKavlon || !ab->KavlonEE.flags8.getBit(5))
        return true;
    const QString pin = PinText(ab->KavlonEE.pin);
    bool ok = false;
    UI([&] {
        CloseSplash();
        TForm29& dialog = keptDialog<TForm29>(this, QStringLiteral("TForm29"));
        dialog.PrepareForPin(pin, serviceMode());
        ok = ExecModal(dialog) == mr::OK && dialog.Typed() == pin;
    });
    return ok;
}

} // namespace resbok
