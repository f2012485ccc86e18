/*
 * Fills one grid with trips and another with stored points from row callbacks, then keeps a map in
 * step with whichever row is current. ShowLogg has to run before there is anything to select. A
 * change of current cell goes to selectTrip or selectPoint, which read numbers back from the cell
 * texts and pass them to the map's queue callbacks.
 */
#include "dialogs/journal_viewer_dialog.h"

#include "ui_journal_viewer_dialog.h"

#include <QLocale>

namespace resbok {

namespace {

void fill(QTableWidget* grid, const TForm42::Rows& rows, const TForm42::Progress& progress)
{
    grid->clear();
    grid->setColumnCount(static_cast<int>(rows.titles.size()));
    grid->setHorizontalHeaderLabels(rows.titles);
    grid->setRowCount(static_cast<int>(rows.count));
    const auto total = static_cast<qint64>(rows.count);
    for (std::size_t r = 0; r < rows.count; ++r) {
        if (progress)
            progress(static_cast<qint64>(r), total);
        const QStringList cells = rows.row(r);
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(static_cast<int>(r), c, new QTableWidgetItem(cells[c]));
    }
    if (progress)
        progress(total, total);
    grid->resizeColumnsToContents();
}

// The numbers of a row's cells as the user's format writes them; false when one is not a number.
bool numbers(const QTableWidget* grid, int row, std::initializer_list<int> columns, double* out)
{
    // out needs room for one double per column, and on failure it may already be partly written. A
    // missing item, as for row -1, leaves ok false and ends the loop.
    for (const int c : columns) {
        const QTableWidgetItem* item = grid->item(row, c);
        bool ok = false;
        *out++ = item ? QLocale().toDouble(item->text(), &ok) : 0;
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

TForm42::TForm42(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm42>())
{
    ui_->setupUi(this);
    map_ = new DialogMap(ui_->MapPanel, this);
    ui_->Splitter1->setSizes({250, 350});
    connect(ui_->Grid1, &QTableWidget::currentCellChanged, this, [this](int row) { selectTrip(row); });
    connect(ui_->Grid2, &QTableWidget::currentCellChanged, this, [this](int row) { selectPoint(row); });
    connect(ui_->TabControl1, &QTabWidget::tabBarClicked, this, [this] { map_->Forget(); });
}

TForm42::~TForm42() = default;

void TForm42::ShowLogg(const Rows& trips, const Rows& points, const Progress& progress)
{
    fill(ui_->Grid1, trips, progress);
    // Only a grid with rows moves the bar again.
    fill(ui_->Grid2, points, points.count > 0 ? progress : Progress {});
    ui_->TabControl1->setTabVisible(1, points.count > 0);
    if (points.count > 0)
        ui_->Grid2->selectRow(0);
    // Selecting the first point above has already gone to the map. Forgetting here and selecting a
    // trip last makes the trip the final selection the map is given, matching the tab opened
    // below.
    map_->Forget();
    ui_->TabControl1->setCurrentIndex(0);
    if (trips.count > 0)
        ui_->Grid1->selectRow(0);
}

void TForm42::selectTrip(int row)
{
    map_->SelectRow(row, [this, row] {
        double v[4];
        // Without a route callback, or with a cell that is not a number, nothing is queued and
        // false tells the map so.
        if (!map_->queueRoute || !numbers(ui_->Grid1, row, {2, 3, 6, 7}, v))
            return false;
        map_->queueRoute(v[0], v[1], v[2], v[3]);
        return true;
    });
}

void TForm42::selectPoint(int row)
{
    map_->SelectRow(row, [this, row] {
        double v[2];
        if (!map_->queuePoint || !numbers(ui_->Grid2, row, {1, 2}, v))
            return false;
        map_->queuePoint(v[0], v[1]);
        return true;
    });
}

} // namespace resbok
