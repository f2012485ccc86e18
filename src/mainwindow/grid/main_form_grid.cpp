// The trip grid and its four derived grids in the window: the rebuild that hands the build
// pass's result to the models, the filter group box and period pickers, the time-format and
// pay-station menu items, and the derived grids' handlers. The rules themselves are in
// trip_grid_build.h, grid_cells.h and grid_period.h.

#include "mainwindow/main_form.h"

#include "journal/chain/calculation_chain.h"
#include "journal/records/date_time.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/grid/grid_view.h"
#include "mainwindow/grid/grid_models.h"
#include "mainwindow/grid/key_command.h"
#include "mainwindow/main_thread.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

template <typename F>
auto guarded(F f)
{
    return [f](auto&&...) { Guarded(f); };
}

void showLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// Fits the given columns of a grid to their widest shown cell and title, 5 pixels to spare.
std::vector<int> fitColumns(QTableView* grid, std::initializer_list<int> columns)
{
    std::vector<int> widths;
    for (int column : columns) {
        if (column >= grid->model()->columnCount())
            continue;
        grid->resizeColumnToContents(column);
        grid->setColumnWidth(column, grid->columnWidth(column) + 5);
        widths.push_back(grid->columnWidth(column));
    }
    return widths;
}

// Fits two columns and gives both the wider width.
void fitPair(QTableView* grid, int column, int pair)
{
    const std::vector<int> w = fitColumns(grid, {column, pair});
    if (w.size() != 2)
        return;
    const int widest = std::max(w[0], w[1]);
    grid->setColumnWidth(column, widest);
    grid->setColumnWidth(pair, widest);
}

} // namespace

void TForm1::connectWidgets()
{
    connect(PageControl1, &QTabWidget::currentChanged, this, guarded([this] { PageControl1Change(); }));
    connect(CheckBox1, &QCheckBox::toggled, this, guarded([this] { CheckBox1Change(); }));
    connect(CheckBox2, &QCheckBox::toggled, this, guarded([this] { CheckBox2Change(); }));
    connect(CheckBox3, &QCheckBox::toggled, this, guarded([this] { CheckBox3Change(); }));
    connect(CheckBox6, &QCheckBox::toggled, this, guarded([this] { CheckBox6Change(); }));
    connect(CheckBox7, &QCheckBox::toggled, this, guarded([this] { CheckBox7Change(); }));
    connect(Edit2, &QLineEdit::textChanged, this, guarded([this] { Edit2Change(); }));
    connect(ComboBox6, &QComboBox::currentIndexChanged, this, guarded([this] { ComboBox6Change(); }));
    connect(DatePicker1, &QDateEdit::dateChanged, this,
            [this](const QDate& d) { Guarded([this, d] { DatePicker1DateSelected(d); }); });
    connect(DatePicker2, &QDateEdit::dateChanged, this,
            [this](const QDate& d) { Guarded([this, d] { DatePicker2DateSelected(d); }); });
    connect(CheckBox4, &QCheckBox::toggled, this, guarded([this] {
                autoMerge_ = CheckBox4->isChecked();
                CheckBox4Change();
            }));

    connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { Guarded([this, c] { StringGrid1CellClick(c); }); });
    connect(StringGrid3->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { Guarded([this, c] { StringGrid3CellClick(c); }); });
    connect(StringGrid4->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { Guarded([this, c] { StringGrid4CellClick(c); }); });
    connect(StringGrid5->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { Guarded([this, c] { StringGrid5CellClick(c); }); });
    connect(StringGrid3, &QTableView::pressed, this, [this] { CurrentPage = 2; });
    // Ctrl+C over several work rows copies them; one row and Ctrl+A are the grid's own.
    new KeyCommand(StringGrid3, Qt::Key_C, Qt::ControlModifier, [this] {
        if (StringGrid3->selectionModel()->selectedRows().size() < 2)
            return false;
        GridToClipboard(StringGrid3, true);
        return true;
    });
    connect(StringGrid4, &QTableView::pressed, this, [this] { CurrentPage = 3; });
    connect(StringGrid5, &QTableView::pressed, this, [this] { CurrentPage = 4; });
    connect(StringGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { Guarded([this, i] { StringGrid3SelectCell(i.row() + 1); }); });
    connect(StringGrid4->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { Guarded([this, i] { StringGrid4SelectCell(i.row() + 1); }); });

    connect(CheckBox5, &QCheckBox::toggled, this, guarded([this] { StatisticsInputChange(); }));
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Guarded([this] { StatisticsInputChange(); });
        });
    connect(Edit1, &QLineEdit::textChanged, this, guarded([this] {
                if (!Edit1_Inhibit)
                    StatisticsInputChange();
            }));
}

const std::vector<ResbokIndexStruct>& TForm1::ResbokIndex() const
{
    static const std::vector<ResbokIndexStruct> none;
    return Grids ? Grids->ResbokIndex : none;
}

// --- The rebuild ------------------------------------------------------------------------------

namespace {

// Fits one column and queues the next. A column measures up to a thousand of its cells (the
// view's resize precision); all columns of the five grids at once held the window thread for
// a few hundred milliseconds after a 50,000-trip journal's first load.
void fitColumnsFrom(const QPointer<QTableView>& grid, int column)
{
    if (!grid || !grid->model() || column >= grid->horizontalHeader()->count())
        return;
    grid->resizeColumnToContents(column);
    QTimer::singleShot(0, grid, [grid, column] { fitColumnsFrom(grid, column + 1); });
}

// A cell is drawn one pixel narrower than its column when the grid lines are shown: the line
// between two columns takes it (the view's own fit to contents counts it as well).
int gridLine(const QTableView& grid)
{
    return grid.showGrid() ? 1 : 0;
}

QStringList TravelTypeTexts()
{
    QStringList texts;
    for (t_type t : {t_buisness, t_private, t_ignore, t_ask, t_auto, t_home, t_work, t_tax})
        texts << TravelTypeText(t);
    return texts;
}

} // namespace

int ColumnWidthForTexts(const QTableView& grid, int column, const QStringList& texts)
{
    // The item delegate's margins around a cell's text, in a cell the grid line narrows.
    const int margin = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1)
        + gridLine(grid);
    // Measured as the style lays a cell's text out, in fractions of a pixel rounded up.
    const QFontMetricsF metrics(grid.font());
    int need = column < grid.horizontalHeader()->count() ? grid.horizontalHeader()->sectionSizeHint(column) : 0;
    for (const QString& text : texts)
        need = std::max(need, int(std::ceil(metrics.horizontalAdvance(text))) + margin);
    return std::min(need, kWidenCap);
}

void WidenToTexts(QTableView* grid, int column, const QStringList& texts)
{
    const int need = ColumnWidthForTexts(*grid, column, texts);
    if (column < grid->horizontalHeader()->count() && grid->columnWidth(column) < need)
        grid->setColumnWidth(column, need);
}

void FitColumnsOnce(QTableView* grid)
{
    if (!grid->model())
        return;
    if (!grid->property(kColumnsFitted).toBool() && grid->model()->rowCount() > 0) {
        grid->setProperty(kColumnsFitted, true);
        fitColumnsFrom(grid, 0);
    }
    WidenToShownTexts(grid);
}

void WidenToShownTexts(QTableView* grid)
{
    const QAbstractItemModel* model = grid->model();
    if (!model)
        return;
    const QHeaderView* header = grid->horizontalHeader();
    const int rows = model->rowCount();
    const int top = std::max(0, grid->rowAt(0));
    int bottom = grid->rowAt(grid->viewport()->height() - 1);
    if (bottom < 0)
        bottom = rows - 1;
    bottom = std::min(bottom, top + kWidenRows - 1);
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        int need = header->sectionSizeHint(c);
        for (int r = top; r <= bottom; ++r)
            need = std::max(need, grid->sizeHintForIndex(model->index(r, c)).width() + gridLine(*grid));
        need = std::min(need, kWidenCap);
        if (grid->columnWidth(c) < need)
            grid->setColumnWidth(c, need);
    }
}

void TForm1::UpdateResbokStringGrid(bool gotoLastLine)
{
    rebuildGrids([&] { return std::make_shared<const GridBuild>(BuildGrids(Journal, FilterState(), GridSettings(gotoLastLine))); });
}

void TForm1::ShowGridBuild(std::shared_ptr<const GridBuild> build)
{
    rebuildGrids([&] { return std::move(build); });
}

void TForm1::rebuildGrids(const std::function<std::shared_ptr<const GridBuild>()>& pass)
{
    // A rebuild asked for while one runs (a handler of the rebuild's own widget changes, or a
    // chain's status call processing events) is dropped: the running one shows the journal.
    if (StringGrid1IsUpdating)
        return;
    {
        std::lock_guard hold(Lock);
        StringGrid1IsUpdating = true;
    }
    struct End {
        TForm1* form;
        ~End() { form->StringGrid1IsUpdating = false; }
    } end {this};

    Status(tr("Uppdaterar körjournal..."));
    std::shared_ptr<const GridBuild> build = pass();
    Grids = build;
    for (GridModel* model : gridModels_)
        model->setBuild(build, &Journal);
    // Each grid's columns fit its content the first time it has rows; after that (and when
    // stored widths took their place) they keep what the user made of them, widened only where
    // a title or a text in view would be cut.
    if (columnsFitted_)
        StringGrid1->setProperty(kColumnsFitted, true);
    for (QTableView* grid : {StringGrid1, StringGrid3, StringGrid4, StringGrid5, StringGrid6})
        FitColumnsOnce(grid);

    if (QAction* erase = action("EraseFromProgram1"))
        erase->setEnabled(!Journal.ResbokData.empty());
    if (QAction* print = action("PrintResbok"))
        print->setEnabled(!build->ResbokIndex.empty());

    if (build->selectedRow > 0) {
        const QModelIndex row = gridModels_[0]->index(build->selectedRow - 1, 0);
        StringGrid1->selectionModel()->setCurrentIndex(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (build->scrollToEnd)
            StringGrid1->scrollToBottom();
        else
            StringGrid1->scrollTo(row);
    } else {
        SelectionSummary();  // no row: nothing of the last selection stays in the status bar
    }
    WidenToShownTexts(StringGrid1);  // the rows the scroll brought into view
    // Any trip's type may be changed to any other: the type columns show the longest whole.
    WidenToTexts(StringGrid1, 0, TravelTypeTexts());
    WidenToTexts(StringGrid4, 0, TravelTypeTexts());

    const PeriodLabels labels = PeriodLabelTexts(*build);
    showLabel(Label5, labels.business);
    showLabel(Label6, labels.privateTrips);
    showLabel(Label7, labels.commute);
    showLabel(Label8, labels.undetermined);
    showLabel(Label9, labels.total);

    setSheetVisible(WorkSheet, build->workVisible);
    setSheetVisible(PaySheet, build->payVisible);
    setSheetVisible(TraktamenteSheet, build->traktVisible);
    setSheetVisible(FuelSheet, build->fuelVisible);

    CalcStatistics(build->statisticsFuelCost());

    MapFollowsTripSelection(*this);
}

void TForm1::ClearGrids()
{
    for (GridModel* model : gridModels_)
        model->setBuild(nullptr, nullptr);
    Grids.reset();
}

TripFilter TForm1::FilterState() const
{
    TripFilter f;
    f.showBusiness = CheckBox1->isChecked();
    f.showPrivate = CheckBox2->isChecked();
    f.showCommute = CheckBox3->isChecked();
    f.nameText = Edit2->text();
    f.matchEnd = CheckBox6->isChecked();
    f.matchStart = CheckBox7->isChecked();
    f.from = PickerState(DatePicker1).date;
    f.to = PickerState(DatePicker2).date;
    return f;
}

GridOptions TForm1::GridSettings(bool gotoLastLine) const
{
    GridOptions o;
    o.stampFormat = StampFormat;
    o.showSignPrice = Journal.ShowSignPrice;
    o.ignoreFreePassage = action("IgnoreFreePayStations")->isChecked();
    o.gotoLastLine = gotoLastLine;
    o.currentLineDateTime = Journal.CurrentLineDateTime;
    return o;
}

// --- Period pickers ---------------------------------------------------------------------------

// The start picker stands for its day from 00:00, the end picker for its day to 23:59:59.999.
DatePickerState TForm1::PickerState(const QDateEdit* picker) const
{
    const bool end = picker == DatePicker2;
    auto day = [end](const QDate& d) { return end ? EndOfPickedDay(fromDate(d)) : fromDate(d); };
    DatePickerState s;
    s.date = day(picker->date());
    s.minDate = fromDate(picker->minimumDate());
    s.maxDate = day(picker->maximumDate());
    s.enabled = picker->isEnabled();
    return s;
}

void TForm1::SetPickerState(QDateEdit* picker, const DatePickerState& state)
{
    const QSignalBlocker quiet(picker);
    picker->setDateRange(toQDateTime(state.minDate).date(), toQDateTime(state.maxDate).date());
    picker->setDate(toQDateTime(state.date).date());
    picker->setEnabled(PeriodPickersOpen(Journal.ActiveUnit != 0, ComboBox6->currentIndex()));
}

// Before any journal the pickers span the period of no chosen item, 2007-01-01 to today, and
// stay open for the user.
void TForm1::ResetPeriodPickers()
{
    DatePickerState start = PickerState(DatePicker1);
    DatePickerState slut = PickerState(DatePicker2);
    resbok::UpdateDateRange({}, PeriodItem::None, start, slut, false, fromQDateTime(Now()));
    start.enabled = slut.enabled = true;
    SetPickerState(DatePicker1, start);
    SetPickerState(DatePicker2, slut);
}

void TForm1::UpdateDateRange()
{
    DatePickerState start = PickerState(DatePicker1);
    DatePickerState slut = PickerState(DatePicker2);
    QStringList errors;
    resbok::UpdateDateRange(Journal.ResbokData, static_cast<PeriodItem>(ComboBox6->currentIndex()), start, slut,
                            false, fromQDateTime(Now()), &errors);
    SetPickerState(DatePicker1, start);
    SetPickerState(DatePicker2, slut);
    for (const QString& error : errors)
        DisplayStatusError(error, false);
}

void TForm1::SetFullFilterDate(bool extend)
{
    DatePickerState start = PickerState(DatePicker1);
    DatePickerState slut = PickerState(DatePicker2);
    QStringList errors;
    resbok::SetFullFilterDate(Journal.ResbokData, start, slut, extend, fromQDateTime(Now()), &errors);
    SetPickerState(DatePicker1, start);
    SetPickerState(DatePicker2, slut);
    for (const QString& error : errors)
        DisplayStatusError(error, false);
}

// The records of a journal are in: the period is the journal's whole span, chosen by dates.
void TForm1::JournalRead(const JournalState& state)
{
    UI([&] {
        const bool wasChanging = FilterChanging.exchange(true);
        {
            const QSignalBlocker quiet(ComboBox6);
            ComboBox6->setCurrentIndex(static_cast<int>(PeriodItem::DatesBelow));
        }
        DatePickerState start = PickerState(DatePicker1);
        DatePickerState slut = PickerState(DatePicker2);
        const double now = fromQDateTime(Now());
        resbok::UpdateDateRange(state.ResbokData, PeriodItem::DatesBelow, start, slut, false, now);
        QStringList errors;
        resbok::SetFullFilterDate(state.ResbokData, start, slut, false, now, &errors);
        SetPickerState(DatePicker1, start);
        SetPickerState(DatePicker2, slut);
        for (const QString& error : errors)
            DisplayStatusError(error, false);
        FilterChanging = wasChanging;
    });
}

// --- Filter handlers --------------------------------------------------------------------------

void TForm1::runFilterChange(bool busyCursor, const std::function<void()>& change)
{
    if (FilterChanging)
        return;
    FilterChanging = true;
    struct End {
        TForm1* form;
        bool cursor;
        ~End()
        {
            if (cursor)
                form->RestoreCursor();
            form->FilterChanging = false;
        }
    } end {this, busyCursor};
    if (busyCursor)
        SetBusyCursor();
    change();
}

void TForm1::CheckBox1Change()
{
    runFilterChange(true, [this] { UpdateResbokStringGrid(false); });
}

void TForm1::CheckBox6Change()
{
    runFilterChange(false, [this] { UpdateResbokStringGrid(false); });
}

void TForm1::ComboBox6Change()
{
    runFilterChange(true, [this] {
        UpdateDateRange();
        UpdateResbokStringGrid(true);
    });
}

// A picked day: the other picker follows when the two would cross. The rebuild runs after the
// picker's own event has returned, so the calendar closes at once.
void TForm1::DatePicker1DateSelected(const QDate& date)
{
    pickPeriodDay(date, DatePicker2, [&] { return date > DatePicker2->date(); });
}

void TForm1::DatePicker2DateSelected(const QDate& date)
{
    pickPeriodDay(date, DatePicker1, [&] { return DatePicker1->date() > date; });
}

void TForm1::pickPeriodDay(const QDate& date, QDateEdit* other, const std::function<bool()>& crossed)
{
    if (FilterChanging)
        return;
    FilterChanging = true;
    SetBusyCursor();
    if (crossed()) {
        const QSignalBlocker quiet(other);
        other->setDateRange(std::min(other->minimumDate(), date), std::max(other->maximumDate(), date));
        other->setDate(date);
    }
    QTimer::singleShot(0, this, [this] {
        Guarded([this] {
            struct End {
                TForm1* form;
                ~End()
                {
                    form->RestoreCursor();
                    form->FilterChanging = false;
                }
            } end {this};
            UpdateResbokStringGrid(false);
        });
    });
}

// The classification, per diem and passages run again with the new merge setting.
void TForm1::rebuildAfterChain(const std::function<void()>& chain)
{
    SetBusyCursor();
    struct End {
        TForm1* form;
        ~End() { form->RestoreCursor(); }
    } end {this};
    chain();
    UpdateResbokStringGrid(false);
}

void TForm1::CheckBox4Change()
{
    if (FirstShow)
        return;
    rebuildAfterChain([this] {
        const ChainContext context = chainContext();
        RulesHandler(Journal, context);
        Traktamente(Journal, context);
        PayCalc(Journal, context);
    });
}

// --- Menu: time format and pay stations -------------------------------------------------------

void TForm1::setStampFormat(resbok::StampFormat format)
{
    StampFormat = format;
    UpdateStampFormatMenu();
    UpdateResbokStringGrid(false);
}

void TForm1::Datum1Click()
{
    setStampFormat(resbok::StampFormat::Date);
}

void TForm1::DatumTid1Click()
{
    setStampFormat(resbok::StampFormat::DateTime);
}

void TForm1::DatumTidVeckodag1Click()
{
    setStampFormat(resbok::StampFormat::DateTimeWeekday);
}

void TForm1::DatumTidVeckodag2Click()
{
    setStampFormat(resbok::StampFormat::DateTimeWeekdaySimple);
}

// The prices shown in the trip names and the pay-station grid: the sign's or the tax decision's.
void TForm1::ShowSignClick()
{
    setPriceDisplay(true);
}

void TForm1::ShowTSClick()
{
    setPriceDisplay(false);
}

void TForm1::setPriceDisplay(bool signPrice)
{
    Journal.ShowSignPrice = signPrice;
    action("ShowSign")->setChecked(signPrice);
    action("ShowTS")->setChecked(!signPrice);
    rebuildAfterChain([this] { PayCalc(Journal, chainContext()); });
}

void TForm1::IgnoreFreePayStationsClick()
{
    UpdateResbokStringGrid(false);
}

// --- Derived grids ----------------------------------------------------------------------------

// The three times ("Restid", "Arbetstid", "Total tid") are fitted together: when one of them is
// strictly the widest, the other two take its width.
void TForm1::StringGrid3CellClick(int column)
{
    if (column < 4 || column > 6) {
        fitColumns(StringGrid3, {column});
        return;
    }
    const std::vector<int> w = fitColumns(StringGrid3, {4, 5, 6});
    for (std::size_t i = 0; i < w.size() && w.size() == 3; ++i) {
        if (w[i] > w[(i + 1) % 3] && w[i] > w[(i + 2) % 3]) {
            for (int c = 4; c <= 6; ++c)
                StringGrid3->setColumnWidth(c, w[i]);
        }
    }
}

void TForm1::StringGrid4CellClick(int column)
{
    fitColumns(StringGrid4, {column});
}

// "Halvdag"/"Heldag" and "Tjänst (km)"/"Privat (km)" are sized as pairs, both the wider width.
void TForm1::StringGrid5CellClick(int column)
{
    int pair = -1;
    if (column == 2 || column == 3)
        pair = 5 - column;
    else if (column == 5 || column == 6)
        pair = 11 - column;
    if (pair < 0) {
        fitColumns(StringGrid5, {column});
        return;
    }
    fitPair(StringGrid5, column, pair);
}

// A title click fits the column over all cells; the start and end places, times and odometer
// readings are fitted as pairs.
void TForm1::StringGrid1CellClick(int column)
{
    if (StringGrid1->model()->rowCount() == 0)
        return;
    StringGrid1->setUpdatesEnabled(false);
    if (const int pair = TripColumnPair(column); pair >= 0)
        fitPair(StringGrid1, column, pair);
    else
        fitColumns(StringGrid1, {column});
    StringGrid1->setUpdatesEnabled(true);
}

// A selected work row points the map at the arrival place of its visit; a pay-station row at
// the passage. The map shows it half a second after the last selection.
void TForm1::StringGrid3SelectCell(int row)
{
    if (row <= 0)
        return;
    for (std::size_t r = 0; r < ResbokIndex().size(); ++r) {
        if (ResbokIndex()[r].Arb_index == static_cast<std::uint32_t>(row)) {
            queueMapPointOfTrip(static_cast<int>(r), true);
            return;
        }
    }
}

void TForm1::StringGrid4SelectCell(int row)
{
    if (row <= 0)
        return;
    for (std::size_t r = 0; r < ResbokIndex().size(); ++r) {
        if (ResbokIndex()[r].Betal_index == static_cast<std::uint32_t>(row)) {
            queueMapPointOfTrip(static_cast<int>(r), false);
            return;
        }
    }
}

// The end of the row's last trip (a visit's arrival) or the start of its first (a passage).
void TForm1::queueMapPointOfTrip(int tripRow, bool endPoint)
{
    const auto& index = ResbokIndex();
    if (tripRow < 0 || static_cast<std::size_t>(tripRow) >= index.size())
        return;
    const std::size_t record = endPoint ? index[tripRow].slut_index : index[tripRow].start_index;
    if (record >= Journal.ResbokData.size())
        return;
    const ResbokStruct& trip = Journal.ResbokData[record];
    if (endPoint)
        QueueMapPoint(trip.o_slut_lat, trip.o_slut_lon, QString());
    else
        QueueMapPoint(trip.o_start_lat, trip.o_start_lon, QString());
}

} // namespace resbok
