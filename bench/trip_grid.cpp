// The main window's grid build pass over a fleet car's 50,000-trip journal, against merely
// reading the same journal (inflate and parse).
//   bench_trip_grid --benchmark_counters_tabular=true
//
// BM_ReadOnly      inflate and parse: the yardstick.
// BM_BuildPass     the whole pass (trip rows, work, pay-station, per-diem and fill-up rows,
//                  totals, selection) with every trip shown.
// BM_FilterChange  a filter change: the name text and the travel-type boxes alternate, each
//                  change one pass.
// BM_PeriodChange  a period change: the period item sets the pickers, then one pass.
// BM_ScreenOfCells the text and colours of one screen of trip rows, as the model formats them.
// The window's side, on real table views on the offscreen platform:
// BM_ModelResetSelection  the five models take a new build result, the trip grid selects its last
//                  row and scrolls to it, and one screen of it is painted.
// BM_WholeRebuild  the build pass and the above together: what a rebuild costs the window.
// BM_ScrollScreen  a screen of trip rows further on painted (cells formatted lazily).
// BM_StatisticsChange  the statistics tab recomputed for an input change (the passages of the
//                  whole journal, the memo text).
// BM_XlsExport     the trip grid as shown written to a .xls file (every cell formatted, the
//                  workbook built and written); x_rebuild is its time over BM_WholeRebuild's.
//                  cells_ms: the texts alone, as the writer asks for them; workbook_ms: the
//                  whole workbook in memory, texts included; formatter_ms: the texts one string
//                  per cell through GridCellText.
// Each reports pct_of_read: its time as a percentage of BM_ReadOnly's (read once in the fixture).

#include "fleet_data.h"
#include "fleet_folder.h"
#include "journal/records/journal_file.h"
#include "journal/chain/journal_loading.h"
#include "journal/places/places_file.h"
#include "journal/places/places_register.h"
#include "journal/figures/trip_statistics.h"
#include "mainwindow/grid/grid_cells.h"
#include "mainwindow/grid/grid_models.h"
#include "mainwindow/grid/grid_period.h"
#include "mainwindow/grid/trip_grid_build.h"
#include "mainwindow/export/displayed_grid.h"
#include "mainwindow/export/grid_export.h"
#include "platform/xls_workbook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>

using namespace resbok;

namespace {

constexpr quint64 kId = 0x00000000BE7C0003ull;
constexpr int kTrips = 50000;
constexpr int kPlaces = 20000;
const QString kMe = QStringLiteral("bench.user");

double benchNow() { return encodeDateTime(2027, 1, 1); }

void readJournal(const WorkingFolder& folder, std::vector<ResbokStruct>& records)
{
    QString error;
    auto stream = IsOkResbokFile(folder.filePath(JournalFileName(kId)), error);
    if (stream)
        LoadResbokStruct(std::move(*stream), records, nullptr, true);
}

struct Fixture {
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    JournalState journal;  // opened with the whole calculation chain, as the window holds it
    TripFilter everything;
    double readMs = 0;
    QString error;

    Fixture()
    {
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        const PlacesArray fleet = benchdata::makePlaces(
            {.count = kPlaces, .homeWorkTowns = 3, .firstTown = benchdata::kGothenburg});
        const PayTables tables = benchdata::makePayTables();
        std::vector<ResbokStruct> trips = benchdata::makeFleetJournal(fleet, tables, kTrips);
        // A fill-up every 40 trips and a merged pair every 25, as a kept journal has them.
        for (std::size_t i = 0; i + 1 < trips.size(); ++i) {
            if (i % 40 == 5) {
                trips[i].flags.SetBit(rflag::FillUp, true);
                trips[i].fuel = diesel;
                trips[i].fuel_amount = 45;
                trips[i].fuel_cost = 19.2f;
            }
            if (i % 25 == 10 && !trips[i + 1].flags.GetBit(rflag::Passage)) {
                trips[i].flags.SetBit(rflag::MergeStart, true);
                trips[i + 1].flags.SetBit(rflag::MergeEnd, true);
            }
        }
        if (!benchdata::writeFleetFolder(folder, fleet, tables, trips, kId)) {
            error = QStringLiteral("the data folder could not be written");
            return;
        }
        PlacesRegister places(folder, kMe);
        if (places.PlacesProcess() != PlacesStep::Loaded) {
            error = QStringLiteral("the places register did not load");
            return;
        }
        journal.ActiveUnit = kId;
        LoadContext context;
        context.folder = &folder;
        context.computerAndUser = kMe;
        context.now = benchNow();
        context.places = &places;
        benchdata::QuietLoadUi ui;
        if (LoadResbokDataFromDisc(journal, context, ui, false) != LoadOutcome::Loaded
            || journal.ResbokData.size() != std::size_t(kTrips)) {
            error = QStringLiteral("the journal did not open");
            return;
        }
        DeleteLogLock(folder, journal.LogLock);

        DatePickerState start, slut;
        SetFullFilterDate(journal.ResbokData, start, slut, false, benchNow());
        everything.from = start.date;
        everything.to = slut.date;

        // The yardstick, best of three.
        std::vector<ResbokStruct> records;
        readMs = 1e9;
        for (int k = 0; k < 3; ++k) {
            QElapsedTimer t;
            t.start();
            readJournal(folder, records);
            readMs = std::min(readMs, double(t.nsecsElapsed()) / 1e6);
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

bool fixtureReady(benchmark::State& state)
{
    return benchdata::skipOnError(state, fixture().error);
}

void reportShare(benchmark::State& state, double totalSeconds)
{
    const double ms = totalSeconds * 1000 / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["read_ms"] = fixture().readMs;
    state.counters["pct_of_read"] = 100 * ms / fixture().readMs;
}

void BM_ReadOnly(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    std::vector<ResbokStruct> records;  // kept between reads, as the open journal's records are
    for (auto _ : state) {
        readJournal(fixture().folder, records);
        benchmark::DoNotOptimize(records.data());
    }
}

void BM_BuildPass(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    GridOptions options;
    options.currentLineDateTime = f.journal.ResbokData[kTrips / 2].o_start_date_time;
    QElapsedTimer t;
    t.start();
    GridBuild build;
    for (auto _ : state) {
        build = BuildGrids(f.journal, f.everything, options);
        benchmark::DoNotOptimize(build.ResbokIndex.data());
    }
    reportShare(state, double(t.nsecsElapsed()) / 1e9);
    state.counters["trip_rows"] = double(build.ResbokIndex.size());
    state.counters["work_rows"] = double(build.workRows.size());
    state.counters["pay_rows"] = double(build.payRows.size());
    state.counters["trakt_rows"] = double(build.traktRows.size());
    state.counters["fuel_rows"] = double(build.fuelRows.size());
}

void BM_FilterChange(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    TripFilter named = f.everything;
    named.nameText = QStringLiteral("gatan 12");
    named.matchStart = true;
    TripFilter noBusiness = f.everything;
    noBusiness.showBusiness = false;
    const TripFilter* filters[] = {&named, &noBusiness};
    int k = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        const GridBuild build = BuildGrids(f.journal, *filters[k++ % 2], {});
        benchmark::DoNotOptimize(build.ResbokIndex.data());
    }
    reportShare(state, double(t.nsecsElapsed()) / 1e9);
}

void BM_PeriodChange(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    const PeriodItem items[] = {PeriodItem::All, PeriodItem::LastYear};
    // "Förra året" from a day in 2020 shows the trips of 2019.
    const double now = encodeDateTime(2020, 6, 15, 12, 0);
    DatePickerState start, slut;
    int k = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        UpdateDateRange(f.journal.ResbokData, items[k++ % 2], start, slut, false, now);
        TripFilter filter = f.everything;
        filter.from = start.date;
        filter.to = slut.date;
        const GridBuild build = BuildGrids(f.journal, filter, {});
        benchmark::DoNotOptimize(build.ResbokIndex.data());
    }
    reportShare(state, double(t.nsecsElapsed()) / 1e9);
}

void BM_ScreenOfCells(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    const GridBuild build = BuildGrids(f.journal, f.everything, {});
    constexpr int kScreenRows = 40;
    int top = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        top = (top + 997) % int(build.ResbokIndex.size() - kScreenRows);
        for (int r = top; r < top + kScreenRows; ++r) {
            for (int c = 0; c < 9; ++c) {
                benchmark::DoNotOptimize(GridCellText(GridKind::Trip, build, f.journal, r, c));
                benchmark::DoNotOptimize(GridCellBackground(GridKind::Trip, build, r, c));
                benchmark::DoNotOptimize(GridCellForeground(GridKind::Trip, build, f.journal, r, c));
            }
        }
    }
    reportShare(state, double(t.nsecsElapsed()) / 1e9);
}

// The five grids as the window shows them, the trip grid on screen.
struct Grids {
    std::array<GridModel, 5> models {GridModel(GridKind::Trip), GridModel(GridKind::Work), GridModel(GridKind::Pay),
                                     GridModel(GridKind::Trakt), GridModel(GridKind::Fuel)};
    std::array<QTableView, 5> views;

    Grids()
    {
        for (std::size_t g = 0; g < views.size(); ++g) {
            views[g].setModel(&models[g]);
            views[g].verticalHeader()->hide();
            views[g].setSelectionBehavior(QAbstractItemView::SelectRows);
        }
        views[0].resize(1400, 560);
        views[0].show();
    }

    // What the window does with a build result: reset, select, scroll, paint.
    void show(const std::shared_ptr<const GridBuild>& build, const JournalState& journal)
    {
        for (GridModel& m : models)
            m.setBuild(build, &journal);
        if (build->selectedRow > 0) {
            const QModelIndex row = models[0].index(build->selectedRow - 1, 0);
            views[0].selectionModel()->setCurrentIndex(row,
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            if (build->scrollToEnd)
                views[0].scrollToBottom();
            else
                views[0].scrollTo(row);
        }
        benchmark::DoNotOptimize(views[0].grab().cacheKey());
    }
};

void BM_ModelResetSelection(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    GridOptions options;
    options.gotoLastLine = true;
    const auto build = std::make_shared<const GridBuild>(BuildGrids(f.journal, f.everything, options));
    Grids grids;
    QElapsedTimer t;
    t.start();
    for (auto _ : state)
        grids.show(build, f.journal);
    reportShare(state, double(t.nsecsElapsed()) / 1e9);
    state.counters["trip_rows"] = double(build->ResbokIndex.size());
}

void BM_WholeRebuild(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    GridOptions options;
    options.gotoLastLine = true;
    Grids grids;
    QElapsedTimer t;
    t.start();
    for (auto _ : state)
        grids.show(std::make_shared<const GridBuild>(BuildGrids(f.journal, f.everything, options)), f.journal);
    reportShare(state, double(t.nsecsElapsed()) / 1e9);
}

void BM_ScrollScreen(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    const auto build = std::make_shared<const GridBuild>(BuildGrids(f.journal, f.everything, {}));
    Grids grids;
    grids.show(build, f.journal);
    const int rows = grids.models[0].rowCount();
    int k = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        grids.views[0].scrollTo(grids.models[0].index((k += 997) % rows, 0));
        benchmark::DoNotOptimize(grids.views[0].grab().cacheKey());
    }
    reportShare(state, double(t.nsecsElapsed()) / 1e9);
}

void BM_StatisticsChange(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    const GridBuild build = BuildGrids(f.journal, f.everything, {});
    StatisticsInput in;
    in.records = f.journal.ResbokData.size();
    in.from = QDate(2013, 1, 1);
    in.to = QDate(2022, 12, 31);
    in.distance_t = build.distance_t;
    in.distance_p = build.distance_p;
    in.distance_w = build.distance_w;
    in.distance_f = build.distance_f;
    in.passages = f.journal.PayData;
    in.marketValue = QStringLiteral("12345,00");
    QElapsedTimer t;
    t.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(CalcStatistics(in).lines.size());
    reportShare(state, double(t.nsecsElapsed()) / 1e9);
    state.counters["passages"] = double(f.journal.PayData.size());
}

void BM_XlsExport(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    GridOptions options;
    options.gotoLastLine = true;
    Grids grids;
    // The rebuild it is measured against, best of three.
    double rebuildMs = 1e9;
    for (int k = 0; k < 3; ++k) {
        QElapsedTimer r;
        r.start();
        grids.show(std::make_shared<const GridBuild>(BuildGrids(f.journal, f.everything, options)), f.journal);
        rebuildMs = std::min(rebuildMs, double(r.nsecsElapsed()) / 1e6);
    }
    const QString path = f.dir.filePath(QStringLiteral("export.xls"));
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        const DisplayedGrid shown = DisplayedGrid::OfView(grids.views[0]);
        const bool ok = bool(platform::WriteXlsWorkbook(path, {GridSheet(shown, QStringLiteral("Körjournal"))}));
        benchmark::DoNotOptimize(ok);
    }
    reportShare(state, double(t.nsecsElapsed()) / 1e9);
    state.counters["rebuild_ms"] = rebuildMs;
    state.counters["x_rebuild"] = state.counters["ms"] / rebuildMs;
    state.counters["file_mb"] = double(QFileInfo(path).size()) / 1e6;
    // Where the time goes: the cells' texts alone (as the writer asks for them, one after
    // another), and the whole workbook in memory (texts, planning, records, container), no file.
    const DisplayedGrid shown = DisplayedGrid::OfView(grids.views[0]);
    QElapsedTimer c;
    c.start();
    QString scratch;
    for (int r = 0; r < shown.rowCount(); ++r) {
        for (int col = 0; col < shown.columnCount(); ++col) {
            scratch.clear();
            shown.appendText(r, col, scratch);
            benchmark::DoNotOptimize(scratch.size());
        }
    }
    state.counters["cells_ms"] = double(c.nsecsElapsed()) / 1e6;
    c.restart();
    benchmark::DoNotOptimize(platform::XlsWorkbookBytes({GridSheet(shown, QStringLiteral("Körjournal"))}).size());
    state.counters["workbook_ms"] = double(c.nsecsElapsed()) / 1e6;
    // The same texts one string per cell, as the window's model forms them.
    const auto& build = *grids.models[0].build();
    c.restart();
    for (int r = 0; r < GridRowCount(GridKind::Trip, build); ++r)
        for (int col = 0; col < 9; ++col)
            benchmark::DoNotOptimize(GridCellText(GridKind::Trip, build, f.journal, r, col).size());
    state.counters["formatter_ms"] = double(c.nsecsElapsed()) / 1e6;
}

} // namespace

BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildPass)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PeriodChange)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScreenOfCells)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ModelResetSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The table views need an application; they draw on the offscreen platform.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
