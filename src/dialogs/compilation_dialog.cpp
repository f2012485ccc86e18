/*
 * Collects the choices for a compilation and displays its result, while the work itself is left to
 * actions_. Prepare() fills the lists, dates and titles and must run before the dialog is used,
 * because it also sets today_, the upper limit of the free date choice. Form() then gives the
 * choices as one value, and ShowSummary() and ShowJournalTable() put results into two grids. The
 * grids are also the store: SummaryRows() and JournalRows() read the texts back from their cells.
 * The two date pickers push each other so that the first day does not pass the last.
 */
#include "dialogs/compilation_dialog.h"

#include "dialogs/modal_result.h"
#include "journal/figures/compilation.h"
#include "ui_compilation.h"

#include <QHeaderView>

namespace resbok {

namespace {

// Positions in PeriodTexts(). Items from 2 up are fixed spans whose days come from PeriodDays(),
// so reordering the texts changes what a choice means.
constexpr int kDatesBelow = 0;
constexpr int kAll = 1;
// The first day either picker accepts in the open ranges, and the start of the period when
// everything is chosen.
const QDate kEarliest(2007, 1, 1);

std::vector<QStringList> rowsOf(const QTableWidget& grid)
{
    std::vector<QStringList> rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList row;
        // A cell that was never filled has no item; it becomes an empty text, so every row gets as
        // many texts as the grid has columns.
        for (int c = 0; c < grid.columnCount(); ++c)
            row << (grid.item(r, c) ? grid.item(r, c)->text() : QString());
        rows.push_back(row);
    }
    return rows;
}

void setText(QTableWidget& grid, int row, int column, const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    // The grid takes ownership and deletes the item that was in the cell, so refilling does not
    // leak.
    grid.setItem(row, column, item);
}

} // namespace

// Only a reference to actions is kept, so it must outlive the dialog.
TForm32::TForm32(CompilationActions& actions, QWidget* parent)
    : ResbokDialog(parent), actions_(actions), ui_(std::make_unique<Ui::TForm32>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm32"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui_->ComboBox2->addItems(PeriodTexts());
    // Prepare() and ShowSummary() loop over this row count and not over their lists, so a longer
    // list of titles or values is cut at 22.
    ui_->Grid1->setRowCount(22);
    ui_->Grid1->setColumnCount(2);
    ui_->Grid1->horizontalHeader()->hide();
    ui_->Grid1->verticalHeader()->hide();
    ui_->Grid1->setAlternatingRowColors(true);
    ui_->Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_->Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_->Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_->Grid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Grid2 is kept out of sight and serves as storage for the rows that JournalRows() returns.
    ui_->Grid2->hide();
    // One switch toggles two buttons, so the handler runs twice; it reads the buttons' state
    // itself and does not depend on which one sent the signal.
    for (QRadioButton* b : {ui_->RadioButton1, ui_->RadioButton2, ui_->RadioButton3})
        connect(b, &QRadioButton::toggled, this, &TForm32::RadioButtonChange);
    connect(ui_->ComboBox2, &QComboBox::activated, this, &TForm32::ComboBox2Change);
    // These signals also come when code sets a date or a new range clamps one, so the handlers
    // take part in Prepare() and ComboBox2Change() too.
    connect(ui_->DatePicker1, &QDateEdit::userDateChanged, this, &TForm32::DatePicker1DateSelected);
    connect(ui_->DatePicker2, &QDateEdit::userDateChanged, this, &TForm32::DatePicker2DateSelected);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] {
        actions_.Compilation();
        // Brings the dialog back to the front in case another window was raised during the work.
        raise();
        activateWindow();
    });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { actions_.SaveSummaryXls(); });
    connect(ui_->Button4, &QPushButton::clicked, this, [this] { actions_.SaveJournalsXls(); });
    connect(ui_->Button3, &QPushButton::clicked, this, [this] { done(mr::Close); });
}

// Placed here because unique_ptr needs the full Ui::TForm32, which the header only declares.
TForm32::~TForm32() = default;

QStringList TForm32::PeriodTexts()
{
    // The order is fixed: the index is stored in Form().period and passed on to PeriodDays().
    return {tr("Datum nedan"), tr("Allt tillgängligt"), tr("Denna månaden"), tr("Detta kvartalet"),
            tr("Detta halvåret"), tr("Detta året"), tr("Förra månaden"), tr("Förra kvartalet"),
            tr("Förra halvåret"), tr("Förra året")};
}

QStringList TForm32::SummaryTitles()
{
    return CompilationSummaryTitles();
}

void TForm32::Prepare(const CompilationSetup& setup)
{
    // Set first, as the date ranges below and ComboBox2Change() both use it.
    today_ = setup.today;
    ui_->Button2->setText(tr("Exportera sammanställning till .XLS-fil"));
    ui_->Button4->setText(tr("Exportera separerad data till .XLS-fil"));
    ui_->Button2->setVisible(true);
    ui_->Button4->setVisible(true);
    // Both exports start closed and stay so until SetExportsEnabled() opens them.
    SetExportsEnabled(false, false);

    ui_->ComboBox1->clear();
    // Takes row 0, so the first entry of setup.groups is row 1 in Form().groupRow.
    ui_->ComboBox1->addItem(tr("Standard grupp, (går ej att ta bort)"));
    ui_->ComboBox1->addItems(setup.groups);
    ui_->ComboBox1->setCurrentIndex(0);
    ui_->ComboBox3->clear();
    ui_->ComboBox3->addItems(setup.journals);
    // With -1 no journal is selected, and Form().journal is then -1 as well.
    ui_->ComboBox3->setCurrentIndex(setup.currentJournal);

    ui_->CheckBox1->setChecked(setup.business);
    ui_->CheckBox2->setChecked(setup.privateTrips);
    ui_->CheckBox3->setChecked(setup.commute);
    // The ranges come before the dates, since a date outside the current range is clamped to it.
    ui_->DatePicker1->setDateRange(kEarliest, today_);
    ui_->DatePicker2->setDateRange(kEarliest, today_);
    // First day, then last. With the pickers on days 1 and 5 and a new period of 10 to 20, setting
    // 10 pushes the last day to 10, and the next line moves it to 20.
    ui_->DatePicker1->setDate(setup.from);
    ui_->DatePicker2->setDate(setup.to);

    const QStringList titles = SummaryTitles();
    for (int r = 0; r < ui_->Grid1->rowCount(); ++r)
        setText(*ui_->Grid1, r, 0, titles.value(r));
    ui_->Grid1->setColumnWidth(0, 300);
    ui_->Grid1->setColumnWidth(1, 300);
    // An empty list blanks the value column, so no earlier result remains beside the titles.
    ShowSummary({});

    ui_->ComboBox2->setCurrentIndex(kDatesBelow);
    // The combo box is connected through activated, which only a user's choice sends, so the
    // pickers have to be updated by hand here.
    ComboBox2Change();
    ui_->Button3->setFocus();
}

CompilationForm TForm32::Form() const
{
    CompilationForm f;
    // All is the fallback: it applies whenever neither of the other two buttons is checked.
    f.selection = ui_->RadioButton2->isChecked()   ? CompilationForm::One
                  : ui_->RadioButton3->isChecked() ? CompilationForm::Group
                                                   : CompilationForm::All;
    f.journal = ui_->ComboBox3->currentIndex();
    // No selection gives -1, which is turned into row 0, the standard group.
    f.groupRow = std::max(0, ui_->ComboBox1->currentIndex());
    f.groupName = ui_->ComboBox1->currentText();
    f.business = ui_->CheckBox1->isChecked();
    f.privateTrips = ui_->CheckBox2->isChecked();
    f.commute = ui_->CheckBox3->isChecked();
    f.period = ui_->ComboBox2->currentIndex();
    f.from = ui_->DatePicker1->date();
    f.to = ui_->DatePicker2->date();
    return f;
}

void TForm32::ShowSummary(const QStringList& values)
{
    // value(r) gives an empty text past the end of the list: three values fill rows 0 to 2 and
    // blank rows 3 to 21.
    for (int r = 0; r < ui_->Grid1->rowCount(); ++r)
        setText(*ui_->Grid1, r, 1, values.value(r));
}

void TForm32::ShowJournalTable(const std::vector<QStringList>& table)
{
    QTableWidget& grid = *ui_->Grid2;
    grid.clear();
    grid.setRowCount(int(table.size()));
    // The first row decides the width, so it must be the widest. Shorter rows leave cells without
    // items, which read back as empty texts.
    grid.setColumnCount(table.empty() ? 0 : int(table.front().size()));
    for (int r = 0; r < int(table.size()); ++r)
        for (int c = 0; c < table[std::size_t(r)].size(); ++c)
            setText(grid, r, c, table[std::size_t(r)][c]);
    grid.resizeColumnsToContents();
}

void TForm32::SetExportsEnabled(bool summary, bool journals)
{
    ui_->Button2->setEnabled(summary);
    ui_->Button4->setEnabled(journals);
}

std::vector<QStringList> TForm32::SummaryRows() const
{
    return rowsOf(*ui_->Grid1);
}

std::vector<QStringList> TForm32::JournalRows() const
{
    return rowsOf(*ui_->Grid2);
}

void TForm32::RadioButtonChange()
{
    ui_->ComboBox3->setEnabled(ui_->RadioButton2->isChecked());
    ui_->ComboBox1->setEnabled(ui_->RadioButton3->isChecked());
}

void TForm32::ComboBox2Change()
{
    const int item = ui_->ComboBox2->currentIndex();
    QDateEdit* first = ui_->DatePicker1;
    QDateEdit* last = ui_->DatePicker2;
    if (item == kDatesBelow) {
        // Saved before the ranges change, because a new range can clamp one date and the handlers
        // then push the other. Putting both back keeps the shown days where the open range allows
        // it: with today on day 15, a span that ended on day 31 ends on 15.
        const QDate from = first->date(), to = last->date();
        first->setDateRange(kEarliest, today_);
        last->setDateRange(kEarliest, today_);
        first->setDate(from);
        last->setDate(to);
        first->setEnabled(true);
        last->setEnabled(true);
        return;
    }
    first->setEnabled(false);
    last->setEnabled(false);
    if (item == kAll) {
        first->setDateRange(kEarliest, today_);
        last->setDateRange(kEarliest, today_);
        first->setDate(kEarliest);
        last->setDate(today_);
        return;
    }
    // The range is narrowed to the span itself. It has to come before the dates: going from days
    // 1-31 to 40-60, setting day 40 first would clamp it to 31.
    const auto [from, to] = actions_.PeriodDays(item);
    first->setDateRange(from, to);
    last->setDateRange(from, to);
    first->setDate(from);
    last->setDate(to);
}

void TForm32::ShowPeriod(const QDate& from, const QDate& to)
{
    // An invalid date leaves its picker as it was. A closed picker is still changed, since
    // disabling stops only the user.
    if (from.isValid())
        ui_->DatePicker1->setDate(from);
    if (to.isValid())
        ui_->DatePicker2->setDate(to);
}

void TForm32::DatePicker1DateSelected(const QDate& date)
{
    // The other picker follows instead of the choice being refused: with the last day on 10,
    // choosing 20 moves it to 20. Its own handler then finds the two equal and stops, so the calls
    // do not go round.
    if (date > ui_->DatePicker2->date())
        ui_->DatePicker2->setDate(date);
}

void TForm32::DatePicker2DateSelected(const QDate& date)
{
    if (ui_->DatePicker1->date() > date)
        ui_->DatePicker1->setDate(date);
}

} // namespace resbok
