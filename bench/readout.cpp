// A read-out of 10,000 new trips into a 50,000-trip journal: merge, the read-out's calculation
// chain and the trip-grid build together, against reading that journal from its file.
//   bench_readout --benchmark_counters_tabular=true

#include "fleet_data.h"
#include "journal/chain/calculation_chain.h"
#include "journal/records/journal_file.h"
#include "journal/journals/journal_merge.h"
#include "mainwindow/grid/trip_grid_build.h"
#include "mainwindow/main_thread.h"

#include <QCoreApplication>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <functional>
#include <atomic>
#include <chrono>
#include <thread>

using namespace resbok;

namespace {

// The sizes share one generated series of 60,000 trips: the first 50,000 become the stored journal
// and the last 10,000 the read-out.
constexpr int kStored = 50000, kNew = 10000;
// One id goes into the saved header, the file name and ActiveUnit; BM_ReadJournal finds the file
// only while these agree.
constexpr quint64 kId = 0x0123456789ABCDEFull;

struct Data {
    QTemporaryDir dir;
    std::vector<ResbokStruct> stored, readout;
    Data()
    {
        const PlacesArray places = benchdata::makePlaces();
        std::vector<ResbokStruct> all = benchdata::makeTrips(places, kStored + kNew);
        for (ResbokStruct& r : all) {
            // Computed from the trip's own end points plus 100, so the distance follows the
            // generated coordinates.
            r.o_distance = CalcDistance(r.o_start_lat, r.o_start_lon, r.o_slut_lat, r.o_slut_lon) + 100.0f;
            // Start and end move by the same 4000, which leaves each trip's duration and the order
            // of the trips unchanged.
            r.o_start_date_time -= 4000;
            r.o_slut_date_time -= 4000;
        }
        // The tail must be copied out before resize cuts it off; after the move on the line below
        // that, all is no longer usable as the full series.
        readout.assign(all.end() - kNew, all.end());
        all.resize(kStored);
        stored = std::move(all);
        SaveResbokData(WorkingFolder(dir.path() + "/"), BuildSaveHeader({}, kId, stored.size(), "Fleet", Kavlon), stored,
                       nullptr);
    }
};

Data& data()
{
    // Built once, on the first call, and shared by the benchmarks; its temporary folder therefore
    // lasts until the program exits.
    static Data d;
    return d;
}

void BM_ReadJournal(benchmark::State& state)
{
    // Calling data() here, ahead of the loop, keeps generating the trips and saving the journal
    // out of the measured time.
    const QString file = data().dir.path() + "/" + JournalFileName(kId);
    for (auto _ : state) {
        QString error;
        auto stream = IsOkResbokFile(file, error);
        std::vector<ResbokStruct> records;
        // The test for a missing stream comes first, so the dereference is never reached without
        // one.
        if (!stream || !LoadResbokStruct(std::move(*stream), records))
            state.SkipWithError("journal not read");
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_ReadJournal)->Unit(benchmark::kMillisecond);

void BM_ReadoutMergeChainRebuild(benchmark::State& state)
{
    NullStatusSink quiet;
    for (auto _ : state) {
        state.PauseTiming();
        JournalState journal;
        // The merge changes the journal, so each pass starts from a new copy, made while the clock
        // is paused. A first call of data() falls inside the pause too.
        journal.ResbokData = data().stored;
        journal.ActiveUnit = kId;
        state.ResumeTiming();
        // All 10,000 trips must count as merged; any other number marks the run as failed, since
        // the later steps would then work on a different load.
        if (MergeData(journal, data().readout, quiet) != static_cast<std::size_t>(kNew))
            state.SkipWithError("unexpected count");
        ChainContext context;
        RunCalculationChain(journal, context, ChainKind::Readout);
        GridBuild build = BuildGrids(journal, TripFilter {}, GridOptions {});
        benchmark::DoNotOptimize(&build);
    }
}
BENCHMARK(BM_ReadoutMergeChainRebuild)->Unit(benchmark::kMillisecond);

// The window thread's side of the same read-out: a worker hands the merge, each chain step and the
// grid build to the main thread, as the read-out does, while the main thread turns its event loop.
// The counter is the longest time between two turns.
void BM_LongestEventLoopGap(benchmark::State& state)
{
    // QCoreApplication keeps references to argc and argv, so they are static like the application
    // itself, which may exist only once per process.
    static int argc = 1;
    static char name[] = "bench_readout";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    NullStatusSink quiet;
    double worst = 0;
    // The longest hand-over of each kind, to show which one sets the gap.
    std::array<double, 7> step {};
    // The clock starts inside the lambda, so waiting for the main thread is not counted.
    // Everything is captured by reference, so UI has to return only after the lambda has run.
    const auto timed = [&step](std::size_t i, const std::function<void()>& f) {
        UI([&] {
            const auto t0 = std::chrono::steady_clock::now();
            f();
            step[i] = std::max(step[i], std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        });
    };
    for (auto _ : state) {
        JournalState journal;
        // Assigning to a vector keeps capacity it already has, so the room reserved here survives
        // the copy on the next line.
        journal.ResbokData.reserve(JournalRoom(data().stored.size()));  // as a loaded journal has
        journal.ResbokData = data().stored;
        journal.ActiveUnit = kId;
        std::atomic<bool> done {false};
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the download on the line
            timed(0, [&] { MergeData(journal, data().readout, quiet); });
            const ChainContext context;
            // The chain's steps are handed over one by one rather than through
            // RunCalculationChain, which lets the event loop turn between them.
            timed(1, [&] { AddNamesAndRulesToResbok(journal, context); });
            timed(2, [&] { ScalefactorHandler(journal, context); });
            timed(3, [&] { RulesHandler(journal, context); });
            timed(4, [&] { Traktamente(journal, context); });
            timed(5, [&] { PayCalc(journal, context); });
            timed(6, [&] {
                GridBuild build = BuildGrids(journal, TripFilter {}, GridOptions {});
                benchmark::DoNotOptimize(&build);
            });
            done = true;
        });
        auto last = std::chrono::steady_clock::now();
        // The loop polls without waiting for events, so an idle turn is short and a long one shows
        // work done on this thread.
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const auto now = std::chrono::steady_clock::now();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        // The worker refers to journal and done, locals of this iteration, so it must end before
        // they go out of scope.
        worker.join();
    }
    state.counters["longest_gap_ms"] = worst;
    // The order must match the indexes given to timed, 0 for the merge up to 6 for the build.
    const char* names[] = {"merge_ms", "names_ms", "scale_ms", "rules_ms", "perdiem_ms", "pay_ms", "build_ms"};
    for (std::size_t i = 0; i < step.size(); ++i)
        state.counters[names[i]] = step[i];
}
BENCHMARK(BM_LongestEventLoopGap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
