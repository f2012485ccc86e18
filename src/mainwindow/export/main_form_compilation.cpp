// The compilation over several journals: the menu command opens TForm32, whose buttons run the
// compilation (journal/figures/compilation.h) and save its two tables as .xls files.

#include "mainwindow/main_form.h"

#include "dialogs/compilation_dialog.h"
#include "dialogs/modal_runner.h"
#include "journal/figures/compilation.h"
#include "journal/records/date_time.h"
#include "journal/pay/pay_tables.h"
#include "mainwindow/export/grid_export.h"
#include "mainwindow/grid/grid_period.h"

#include <QCheckBox>
#include <QDateEdit>

namespace resbok {

namespace {

// The dialog's period items after "Datum nedan" and "Allt tillgängligt", as the main window's
// period list names them (the dialog has no week items).
PeriodItem periodItemOf(int dialogItem)
{
    // The position here is the dialog's item number, so the order must match its list: 1 is All
    // and 3 is ThisQuarter. An item outside 0 to 9, such as -1 for no selection, counts as
    // DatesBelow.
    static const PeriodItem items[] = {PeriodItem::DatesBelow,   PeriodItem::All,         PeriodItem::ThisMonth,
                                       PeriodItem::ThisQuarter,  PeriodItem::ThisHalfYear, PeriodItem::ThisYear,
                                       PeriodItem::LastMonth,    PeriodItem::LastQuarter, PeriodItem::LastHalfYear,
                                       PeriodItem::LastYear};
    return dialogItem >= 0 && dialogItem < int(std::size(items)) ? items[dialogItem] : PeriodItem::DatesBelow;
}

// The dialog's buttons reach the window through this.
class CompilationBridge final : public CompilationActions {
public:
    explicit CompilationBridge(TForm1& form) : form_(form) {}
    void Compilation() override { form_.Compilation(); }
    std::pair<QDate, QDate> PeriodDays(int item) override
    {
        // Uses the form's clock, as the compilation itself does, so the days shown and the days
        // counted rest on the same notion of today.
        const PeriodSpan span = PeriodItemSpan(periodItemOf(item), fromQDateTime(form_.Now()));
        return {toQDateTime(span.first).date(), toQDateTime(span.last).date()};
    }
    void SaveSummaryXls() override { form_.SaveCompilationXls(false); }
    void SaveJournalsXls() override { form_.SaveCompilationXls(true); }

private:
    TForm1& form_;
};

} // namespace

// Finds the dialog by object name among the form's direct children, and gives null until the menu
// command has created it.
TForm32* TForm1::compilationDialog() const
{
    return findChild<TForm32*>(QStringLiteral("TForm32"), Qt::FindDirectChildrenOnly);
}

void TForm1::StatisticsClick()
{
    // While the dialog is open no tick may switch the journal or refresh the shared pay tables.
    if (!TryBeginChange())
        return;
    MainLayout->setEnabled(false);
    // Undoes the lock taken above on every way out, exceptions included. It lives until the modal
    // dialog has closed, so the compilation and the saving started from its buttons run under the
    // same lock.
    struct Restore {
        TForm1* form;
        ~Restore()
        {
            form->MainLayout->setEnabled(true);
            form->ChangeInProgress = false;
        }
    } restore {this};
    if (!LoggList.exists())
        LoadLoggList(false);
    if (!CategoryList.exists())
        LoadCategory();

    // The dialog is created once and reused on later calls; Prepare then fills it from the
    // window's current state.
    TForm32* dialog = compilationDialog();
    if (!dialog) {
        auto* actions = new CompilationBridge(*this);
        dialog = new TForm32(*actions, this);
        // The bridge is no QObject and has no parent, yet the dialog refers to it. Deleting it on
        // destroyed keeps it alive until the dialog's own destructor has run.
        connect(dialog, &QObject::destroyed, dialog, [actions] { delete actions; });
    }

    CompilationSetup setup;
    for (const LoggListStruct& entry : LoggList.entries())
        setup.journals << entry.Name;
    // Zero means no journal is active, which is passed on as -1.
    setup.currentJournal = Journal.ActiveUnit != 0 ? LoggList.indexOf(Journal.ActiveUnit) : -1;
    setup.groups = CategoryList.exists() ? CategoryList.names() : QStringList();
    setup.business = CheckBox1->isChecked();
    setup.privateTrips = CheckBox2->isChecked();
    setup.commute = CheckBox3->isChecked();
    setup.from = DatePicker1->date();
    setup.to = DatePicker2->date();
    setup.today = Now().date();
    dialog->Prepare(setup);
    ExecModal(*dialog);
    // The dialog object survives its closing, so the table is emptied here instead of standing
    // there at the next opening.
    dialog->ShowJournalTable({});
}

void TForm1::Compilation()
{
    TForm32* dialog = compilationDialog();
    if (!dialog)
        return;
    SetBusyCursor();
    EnableStatusWindow(true);
    DisplayStatus(tr("Initierar..."));
    // Clears the earlier result first, so old figures are not on show while the new ones are being
    // counted.
    dialog->ShowSummary({});

    const CompilationForm form = dialog->Form();
    CompilationChoice choice;
    switch (form.selection) {
    case CompilationForm::All:
        choice.selection = CompilationSelection::All;
        break;
    case CompilationForm::One:
        choice.selection = CompilationSelection::One;
        // The dialog gives a position in the list, the compilation wants the journal's ID. A
        // position outside the list leaves journalId at its default.
        if (form.journal >= 0 && form.journal < LoggList.NumLoggList())
            choice.journalId = LoggList.entries()[std::size_t(form.journal)].ID;
        break;
    case CompilationForm::Group:
        choice.selection = CompilationSelection::Group;
        // Row 0 stands for category 0 and is not looked up. Other rows are found by name, and a
        // name that is not in the list leaves the group at its default.
        if (form.groupRow == 0)
            choice.group = 0;
        else if (const CategoryListStruct* group = CategoryList.exists() ? CategoryList.find(form.groupName) : nullptr)
            choice.group = group->Category;
        break;
    }
    choice.business = form.business;
    choice.privateTrips = form.privateTrips;
    choice.commute = form.commute;
    choice.from = form.from;
    choice.to = form.to;
    choice.wholeJournal = periodItemOf(form.period) == PeriodItem::All;
    choice.now = fromQDateTime(Now());

    std::vector<CompilationJournal> journals;
    for (const LoggListStruct& entry : LoggList.entries())
        journals.push_back({entry.Name, entry.Filename, entry.ID, entry.Category});
    // Must come before the compilation, which is handed these tables as an argument.
    EnsurePayTablesLoaded(Folder.homePath(), Journal.payTables);
    // The qualification is needed: inside this class the plain name means the member function, not
    // the free function that does the counting.
    const CompilationResult result = resbok::Compilation(
        journals, choice, Journal.payTables, [this](const QString& line) { DisplayStatus(line); }, fileOptions());

    // With the whole journal chosen, the dates in the dialog did not set the period, so it is
    // shown the ones the result reports.
    if (choice.wholeJournal)
        dialog->ShowPeriod(result.from, result.to);
    dialog->ShowSummary(CompilationSummaryValues(result));
    // The summary can be saved once a trip was counted; the table per journal also needs more than
    // one compiled journal, as it would otherwise only repeat the summary.
    const bool counted = result.totals.Num_Travel > 0;
    const bool several = counted && result.compiled > 1;
    dialog->SetExportsEnabled(counted, several);
    if (several)
        dialog->ShowJournalTable(CompilationJournalTable(result));
    RestoreCursor();
    // With warnings the status window is left open so that they can be read; otherwise it is
    // closed.
    if (result.warnings) {
        DisplayStatusError(tr("Sammanställning klar"), false);
    } else {
        DisplayStatus(tr("Sammanställning klar"));
        CloseStatus(true);
    }
}

void TForm1::SaveCompilationXls(bool perJournal)
{
    TForm32* dialog = compilationDialog();
    if (!dialog)
        return;
    platform::XlsSheet sheet;
    sheet.name = tr("Sammanställning");
    // The rows are those the dialog holds, not a new count, so the file matches what was compiled
    // last. Only the table per journal has a header row.
    sheet.rows = perJournal ? dialog->JournalRows() : dialog->SummaryRows();
    sheet.headerRows = perJournal ? 1 : 0;
    const QString path = chooseXlsFile();
    if (path.isEmpty())
        return;
    writeAndOpenXls(path, {sheet});
}

} // namespace resbok
