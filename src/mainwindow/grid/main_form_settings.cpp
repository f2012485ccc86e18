// The window's stored layout and the grids' selection: placement, display options and every
// grid's column widths (and the trip grid's column order) read at the first show and written at
// close; the splitter kept inside the window; one selected row per grid, the same trip found again
// when the user opens another tab, and the status-bar summary of the trip-grid selection. The
// rules are in grid_settings.h.

#include "mainwindow/main_form.h"

#include "journal/places/place_matching.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/grid/grid_view.h"
#include "mainwindow/grid/grid_models.h"
#include "mainwindow/map/map_widget.h"
#include "mainwindow/map/trip_routes.h"
#include "platform/data_folder.h"
#include "platform/settings_store.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

namespace resbok {

namespace {

// A view without a model counts as empty, so callers can compare rows against 0 without testing
// the model first.
int rowCount(const QTableView* grid)
{
    return grid->model() ? grid->model()->rowCount() : 0;
}

// The first and last selected rows (1-based), from the selection's ranges; {0, 0} when none.
std::pair<int, int> selectedSpan(const QTableView* grid)
{
    // Rows are counted from 1 here, which leaves 0 free to mean nothing found yet. Ranges may come
    // in any order and leave gaps: model rows 2..3 and 6 give {3, 7}, and the unselected rows
    // between them are not told apart.
    int first = 0, last = 0;
    // A view has no selection model until it has been given a model.
    if (!grid->selectionModel())
        return {0, 0};
    for (const QItemSelectionRange& range : grid->selectionModel()->selection()) {
        if (first == 0 || range.top() + 1 < first)
            first = range.top() + 1;
        last = std::max(last, range.bottom() + 1);
    }
    return {first, last};
}

} // namespace

// Loading and saving both resolve the path here, so they work on the same file; a path given in
// the options wins over the default.
QString TForm1::settingsFile() const
{
    return options_.settingsFile.isEmpty() ? platform::SettingsStore::defaultFilePath() : options_.settingsFile;
}

// --- Reading and writing the settings ---------------------------------------------------------

void TForm1::LoadRegistrySettings()
{
    // What was read is kept in storedSettings_, because SaveRegistrySettings starts from it and
    // replaces only what the window can tell at that time.
    const platform::SettingsStore store(settingsFile());
    storedSettings_ = ReadWindowSettings(store);
    const WindowSettings& s = storedSettings_;

    // An absent value leaves the check box as the form was built.
    if (s.autoMerge)
        CheckBox4->setChecked(*s.autoMerge);
    // The stored number is checked against 0..3 before the cast; a number outside it keeps the
    // current format instead of making an enum value the switches do not know.
    if (s.stampFormat && *s.stampFormat >= 0 && *s.stampFormat <= 3)
        StampFormat = static_cast<resbok::StampFormat>(*s.stampFormat);
    Journal.ShowSignPrice = s.showSignPrice;
    action("IgnoreFreePayStations")->setChecked(s.ignoreFreePassage);

    // A window without a screen falls back to its own rectangle as the permitted area.
    const QRect area = screen() ? screen()->availableGeometry() : geometry();
    // The normal rectangle is set before the window is maximized, so that leaving the maximized
    // state returns to it. SaveRegistrySettings reads the same rectangle back through
    // normalGeometry().
    setGeometry(PlaceWindow(s, geometry(), area));
    if (s.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    // The lower pane's height needs the splitter's final height: applied now and again at the
    // resizes the placement brings in the next second, unless the user moves the splitter first.
    pendingGridHeight_ = s.gridHeight.value_or(0);
    applyPaneHeights();
    // After one second the stored height stops being applied, so later resizes leave the panes as
    // they are. With the form as context object the timer does nothing once the form is gone.
    QTimer::singleShot(1000, this, [this] { pendingGridHeight_ = 0; });
    ClampSplitter();

    // A grid without stored widths starts at its design widths.
    auto widthsOf = [&s](StoredGrid grid) -> const std::vector<int>& {
        return s.widthsOf(grid).empty() ? DefaultColumnWidths(grid) : s.widthsOf(grid);
    };
    // The order comes first, then the widths; the widths of the trip grid are stored by display
    // position, while setColumnWidth takes the logical column. With tripOrder[0] = 2 and trip[0] =
    // 120, logical column 2, shown leftmost, becomes 120 wide. The loop stops at the shorter of
    // the two lists.
    SetResbokColumnOrder(s.tripOrder);
    const std::vector<int>& trip = widthsOf(StoredGrid::Resbok);
    for (std::size_t d = 0; d < trip.size() && d < s.tripOrder.size(); ++d)
        StringGrid1->setColumnWidth(s.tripOrder[d], trip[d]);
    // A stored layout takes the place of fitting the columns to the first journal.
    if (!s.widthsOf(StoredGrid::Resbok).empty()) {
        columnsFitted_ = true;
        StringGrid1->setProperty(kColumnsFitted, true);
    }
    // These grids have no stored column order, so their widths are indexed by logical column
    // directly.
    const std::array<std::pair<StoredGrid, QTableView*>, 5> others {{{StoredGrid::Place, StringGrid2},
                                                                     {StoredGrid::Work, StringGrid3},
                                                                     {StoredGrid::Pay, StringGrid4},
                                                                     {StoredGrid::Traktamente, StringGrid5},
                                                                     {StoredGrid::Fueling, StringGrid6}}};
    for (const auto& [grid, view] : others) {
        const std::vector<int>& w = widthsOf(grid);
        for (std::size_t c = 0; c < w.size(); ++c)
            view->setColumnWidth(static_cast<int>(c), w[c]);
        if (!s.widthsOf(grid).empty())
            view->setProperty(kColumnsFitted, true);
    }
    // No grid starts with a title cut, whichever widths it got.
    for (QTableView* view : {StringGrid1, StringGrid2, StringGrid3, StringGrid4, StringGrid5, StringGrid6})
        WidenToShownTexts(view);
}

void TForm1::SaveRegistrySettings()
{
    platform::SettingsStore store(settingsFile());
    // Only the default folder is handled here: its Path entry is written as empty. For another
    // folder the stored entry is left untouched.
    if (HomePath == platform::defaultDataFolder())
        store.setValue(QString::fromLatin1(platform::keys::Path), QString());

    // The copy starts from the settings read at the first show, so a value that cannot be
    // determined now goes back as it was.
    WindowSettings s = storedSettings_;
    // While maximized, geometry() is the maximized rectangle; storing it would lose the size the
    // window has when restored.
    const QRect g = isMaximized() ? normalGeometry() : geometry();
    s.left = g.x();
    s.top = g.y();
    s.width = g.width();
    s.height = g.height();
    s.maximized = isMaximized();
    // A pane that has no height at this moment stores no value rather than 0.
    s.gridHeight = LowerLayout->height() > 0 ? std::optional<int>(LowerLayout->height()) : std::nullopt;
    s.stampFormat = static_cast<int>(StampFormat);
    s.showSignPrice = Journal.ShowSignPrice;
    s.autoMerge = CheckBox4->isChecked();
    s.ignoreFreePassage = action("IgnoreFreePayStations")->isChecked();
    s.tripOrder = ResbokColumnOrder2();

    // The widths the grids show; a column a grid does not show now keeps what was read.
    auto widths = [&](StoredGrid grid, QTableView* view, bool byDisplay) {
        // The list keeps its stored length: the header may have fewer sections, for instance none
        // without a model, and the entries beyond them survive. An empty list is first filled with
        // the design widths so there is something to overwrite.
        std::vector<int> w = s.widthsOf(grid);
        if (w.empty())
            w = DefaultColumnWidths(grid);
        const QHeaderView* header = view->horizontalHeader();
        // With byDisplay, entry c is the width of the section shown at position c, which is how
        // LoadRegistrySettings reads the trip grid. If logical column 2 is shown first, w[0] gets
        // the width of section 2. Changing one side without the other would hand widths to the
        // wrong columns.
        for (int c = 0; c < static_cast<int>(w.size()) && c < header->count(); ++c)
            w[c] = header->sectionSize(byDisplay ? header->logicalIndex(c) : c);
        s.widthsOf(grid) = w;
    };
    widths(StoredGrid::Resbok, StringGrid1, true);
    widths(StoredGrid::Place, StringGrid2, false);
    widths(StoredGrid::Work, StringGrid3, false);
    widths(StoredGrid::Pay, StringGrid4, false);
    widths(StoredGrid::Traktamente, StringGrid5, false);
    widths(StoredGrid::Fueling, StringGrid6, false);

    WriteWindowSettings(store, s, isMinimized());
    store.sync();  // a write failure is not reported: the settings are only the window's layout
}

// --- Splitter ---------------------------------------------------------------------------------

void TForm1::resizeEvent(QResizeEvent* event)
{
    // The base class lays out its children first, so the splitter has its new height when the
    // panes are divided below.
    QMainWindow::resizeEvent(event);
    // Splitter1 can still be null here, and both calls below dereference it.
    if (!Splitter1)
        return;
    // The stored height is applied before the clamp, so the clamp has the last word when the two
    // disagree.
    applyPaneHeights();
    ClampSplitter();
    // The status bar's fields share its new width.
    if (StatusText1 && StatusText2 && StatusText3)
        AdjustStatusBar();
}

// Gives the lower pane the stored height for as long as it is pending; 0 means nothing is pending.
// It may run repeatedly while the window settles, since each call starts from the current splitter
// height.
void TForm1::applyPaneHeights()
{
    if (pendingGridHeight_ <= 0)
        return;
    const int free = Splitter1->height() - Splitter1->handleWidth();
    // value(1) yields 0 when the splitter does not have a second pane yet, where indexing would be
    // out of range.
    const QList<int> sizes = Splitter1->sizes();
    const PaneHeights p = SplitPanes(free, pendingGridHeight_, sizes.value(1));
    // A result without an upper height is taken as no usable split and leaves the panes alone.
    if (p.upper > 0)
        Splitter1->setSizes({p.upper, p.lower});
}

void TForm1::ClampSplitter()
{
    // The handle takes part of the height: 600 pixels with a 5 pixel handle leave 595 to share,
    // and the two sizes set below add up to that.
    const int free = Splitter1->height() - Splitter1->handleWidth();
    const QList<int> sizes = Splitter1->sizes();
    if (free <= 0 || sizes.size() != 2)
        return;
    // The namespace is needed, because inside the class the plain name finds this method and not
    // the free function that does the arithmetic.
    const int upper = resbok::ClampSplitter(sizes[0], free, UpperLayout->minimumHeight());
    if (upper != sizes[0])
        Splitter1->setSizes({upper, free - upper});
}

// --- Column order -----------------------------------------------------------------------------

ColumnOrder TForm1::ResbokColumnOrder2() const
{
    // The identity order is the answer while the header does not have exactly kTripColumns
    // sections, such as before a model is set; logicalIndex would give -1 for missing positions.
    ColumnOrder order = IdentityColumnOrder();
    const QHeaderView* header = StringGrid1->horizontalHeader();
    if (header->count() != kTripColumns)
        return order;
    // Entry d is the logical column shown at position d, the same form SetResbokColumnOrder takes.
    for (int d = 0; d < kTripColumns; ++d)
        order[d] = header->logicalIndex(d);
    return order;
}

ColumnOrder TForm1::ResbokColumnOrder() const
{
    return DisplayPositions(ResbokColumnOrder2());
}

void TForm1::ResetResbokColumnOrder()
{
    SetResbokColumnOrder(IdentityColumnOrder());
}

void TForm1::SetResbokColumnOrder(const ColumnOrder& order)
{
    QHeaderView* header = StringGrid1->horizontalHeader();
    if (header->count() != kTripColumns)
        return;
    // Positions are filled from the left. A move from a later position to d shifts only the
    // sections between them, so positions before d stay right, and visualIndex is asked anew at
    // each step because earlier moves changed it. From 0, 1, 2 to the order 2, 0, 1 the first step
    // moves section 2 to the front and the other steps find nothing to do.
    for (int d = 0; d < kTripColumns; ++d) {
        const int from = header->visualIndex(order[d]);
        if (from != d)
            header->moveSection(from, d);
    }
}

// --- Selection --------------------------------------------------------------------------------

void TForm1::connectSelection()
{
    // CurrentPage records which grid the user worked in last. CurrentTripRow uses it to decide
    // where the trip is looked up when a tab opens.
    connect(StringGrid1, &QTableView::pressed, this, [this] { CurrentPage = 0; });
    connect(StringGrid2, &QTableView::pressed, this, [this] { CurrentPage = 1; });
    connect(StringGrid6, &QTableView::pressed, this, [this] { CurrentPage = 5; });
    // These connections belong to the selection model, not to the view. Giving the view another
    // model replaces its selection model, so this must run after the model is set.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Guarded([this] { tripSelectionChanged(); }); });
    // setCurrentIndex changes the selection before it moves the current index, so at
    // selectionChanged the handler still reads the old current row. This second signal brings it
    // the new one.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Guarded([this] { tripSelectionChanged(); }); });
    // splitterMoved comes from dragging the handle and not from setSizes, so applyPaneHeights does
    // not cancel its own pending height.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { pendingGridHeight_ = 0; });
    // The sheet is recognised by its widget and not by its tab index. The handlers read
    // CurrentPage as the page the user came from, so it must not be set to the new page before
    // they run.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        Guarded([this] {
            QWidget* sheet = PageControl1->currentWidget();
            if (sheet == ResbokSheet)
                ResbokSheetClick();
            else if (sheet == PlacesSheet)
                PlacesSheetClick();
            else if (sheet == WorkSheet)
                WorkSheetClick();
            else if (sheet == PaySheet)
                PaySheetClick();
            else if (sheet == TraktamenteSheet)
                TraktamenteSheetClick();
            else if (sheet == FuelSheet)
                FuelSheetClick();
        });
    });
}

// Takes a row counted from 1 and forces it into the grid: in a grid of 10 rows, 0 selects row 1
// and 12 selects row 10. An empty grid is left alone. For the trip grid the selection signals run
// tripSelectionChanged before this returns.
void TForm1::SelectGridRow(QTableView* grid, int row, bool withUpdate)
{
    const int rows = rowCount(grid);
    if (rows == 0)
        return;
    row = std::clamp(row, 1, rows);
    // Painting is held back until the row is both selected and scrolled into view.
    if (withUpdate)
        grid->setUpdatesEnabled(false);
    // The grid is switched to single selection for the change, and the mode it had is put back
    // afterwards.
    const QAbstractItemView::SelectionMode mode = grid->selectionMode();
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cell is taken from the leftmost displayed column, so that after columns were moved
    // scrollTo does not scroll sideways to reach logical column 0. logicalIndex gives -1 for a
    // header without sections, hence the lower bound.
    const QModelIndex index = grid->model()->index(row - 1, std::max(0, grid->horizontalHeader()->logicalIndex(0)));
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index);
    grid->setSelectionMode(mode);
    if (withUpdate)
        grid->setUpdatesEnabled(true);
}

void TForm1::SelectNextRow(QTableView* grid)
{
    // Moves on only from a single selected row; a wider selection or none stays. On the last row
    // the clamp in SelectGridRow keeps that row selected.
    const auto [first, last] = selectedSpan(grid);
    if (first > 0 && first == last)
        SelectGridRow(grid, first + 1);
}

int TForm1::SelectedGridRow(const QTableView* grid) const
{
    return selectedSpan(grid).first;
}

bool TForm1::HasResbokIndex() const
{
    // Both tests are needed: a journal with records can still give no rows when the filter lets no
    // trip through.
    return !Journal.ResbokData.empty() && !ResbokIndex().empty();
}

// Translates the selection of the grid named by CurrentPage into a trip-grid row counted from 1,
// or -1 when there is none.
int TForm1::CurrentTripRow() const
{
    int row = -1;
    switch (CurrentPage) {
    case 0:
        row = SelectedGridRow(StringGrid1);
        break;
    case 2: case 3: case 4: case 5: {
        // Pages 2..5 use array entries 0..3, so page 5 reads StringGrid6.
        const std::array<QTableView*, 4> grids {StringGrid3, StringGrid4, StringGrid5, StringGrid6};
        if (Grids)
            row = TripRowOfDerivedRow(*Grids, CurrentPage, SelectedGridRow(grids[CurrentPage - 2]));
        break;
    }
    case 1:
        row = NearestTripRowOfPlace();
        break;
    default:
        break;
    }
    // Callers index ResbokIndex() with row - 1, so a row outside the current index is turned into
    // -1 here.
    return row >= 1 && row <= static_cast<int>(ResbokIndex().size()) ? row : -1;
}

int TForm1::NearestTripRowOfPlace() const
{
    const int p = SelectedGridRow(StringGrid2);
    // WaitForPlaceProcess stands last in the chain: once it succeeds the register counts as busy
    // and DecPlacesBusy has to follow, so no other test may leave the method between it and the
    // Hold below.
    if (p < 1 || !PlacesReg || !Grids || !PlacesReg->WaitForPlaceProcess(false))
        return -1;
    // The destructor gives the register back on each way out from here, exceptions included.
    struct Hold {
        PlacesRegister& reg;
        ~Hold() { reg.DecPlacesBusy(); }
    } hold {*PlacesReg};
    const PlacesArray& places = PlacesReg->Places();
    // The grid can have more rows than the register has places at this moment.
    if (p > static_cast<int>(places.size()))
        return -1;
    const PlacesStruct& place = places.records()[p - 1];
    return resbok::NearestTripRowOfPlace(*Grids, Journal.ResbokData, place.lat, place.lon, place.radius,
                                         rowCount(StringGrid1));
}

void TForm1::ResbokSheetClick()
{
    if (!HasResbokIndex() || rowCount(StringGrid1) == 0)
        return;
    // Coming from another page, the trip belonging to that page's selection is looked up. If there
    // is none, or the trip grid was already current, the trip is found by the start time that
    // tripSelectionChanged remembered.
    int row = CurrentPage == 0 ? -1 : CurrentTripRow();
    if (row < 1)
        row = TripRowAtTime(*Grids, Journal.CurrentLineDateTime);
    if (row >= 1)
        SelectGridRow(StringGrid1, row);
}

// The place at the end of the trip selected before, in the place grid (rows in array order).
void TForm1::PlacesSheetClick()
{
    // When the place grid is already the current page, the user's own selection there is kept.
    if (!HasResbokIndex() || CurrentPage == 1 || !PlacesReg || rowCount(StringGrid2) == 0)
        return;
    const int trip = CurrentTripRow();
    if (trip < 1)
        return;
    // A merged row covers several records, so the end point is taken from the row's last record
    // and not its first.
    const std::uint32_t last = ResbokIndex()[trip - 1].slut_index;
    if (last >= Journal.ResbokData.size())
        return;
    const ResbokStruct& r = Journal.ResbokData[last];
    const std::int64_t index = GetPlaceIndex(*PlacesReg, r.o_slut_lat, r.o_slut_lon, false, true, true,
                                             r.o_slut_date_time, false,
                                             JournalPlaceScope {Journal.lhs.Category, Journal.ActiveUnit}, this);
    // The index counts from 0 and grid rows from 1. A negative index means no place was found, and
    // the selection stays as it is.
    if (index >= 0)
        SelectGridRow(StringGrid2, static_cast<int>(index) + 1);
}

void TForm1::derivedSheetClick(int page, QTableView* grid)
{
    if (!HasResbokIndex() || CurrentPage == page || rowCount(grid) == 0)
        return;
    const int trip = CurrentTripRow();
    if (trip >= 1)
        SelectGridRow(grid, DerivedRowOfTrip(*Grids, page, trip));  // 0 (none before it) gives row 1
}

void TForm1::tripSelectionChanged()
{
    const auto [first, last] = selectedSpan(StringGrid1);
    const QModelIndex current = StringGrid1->selectionModel()->currentIndex();
    // The current row goes before the first selected one: extending a selection from row 3 down to
    // row 7 makes 7 the current trip, though the span is {3, 7}.
    const int row = current.isValid() ? current.row() + 1 : first;
    if (row >= 1 && row <= static_cast<int>(ResbokIndex().size())) {
        ResbokRow = row;
        Journal.CurrentLineDateTime = ResbokIndex()[row - 1].DateTime;
    }
    // The summary reads ResbokRow, so it comes after the row has been updated.
    SelectionSummary();
    // What the user selects goes to the map; the rebuild's own selection does not.
    if (first >= 1 && !StringGrid1IsUpdating)
        HandSelectionToMap(first, last);
}

void TForm1::HandSelectionToMap(int firstRow, int lastRow)
{
    if (Grids)
        QueueMapRoutes(TripGridRoutes(*Grids, Journal, firstRow, lastRow));
}

// After a rebuild the map follows the selection it left: the trip kept selected, or nothing once
// the selected trip was deleted or filtered away (the start page, when it shows, is left alone).
void MapFollowsTripSelection(TForm1& form)
{
    const auto [first, last] = selectedSpan(form.StringGrid1);
    QWidget* map = form.TMSFNCMaps1;
    const auto* stack = map ? qobject_cast<QStackedWidget*>(map->parentWidget()) : nullptr;
    // In a stacked widget the map counts as shown when it is the current page. Without a stack,
    // isHidden() is asked rather than isVisible(), because the latter is also false while a parent
    // window is not shown.
    const bool mapShown = map && (stack ? stack->currentWidget() == map : !map->isHidden());
    if (first >= 1)
        form.HandSelectionToMap(first, last);
    else if (mapShown)
        form.QueueMapRoutes({});
    else
        form.CancelMapRequest();
}

void TForm1::SelectionSummary()
{
    const auto [first, last] = selectedSpan(StringGrid1);
    // Without a grid build the text is cleared, so no summary of an earlier selection stays in the
    // status bar.
    StatusText2->setText(Grids ? resbok::SelectionSummary(*Grids, Journal.ResbokData, ResbokRow, first, last) : QString());
    AdjustStatusBar();
}

} // namespace resbok
