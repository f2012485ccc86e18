// The fuel pass and the merge of the drivers' app reports on a fleet car's 50,000-trip journal,
// against merely reading that journal (inflate and parse).
//   bench_fuel_reports --benchmark_counters_tabular=true
//
// BM_ReadOnly        inflate and parse: the yardstick.
// BM_FuelPass        the fuel pass over the read journal, a fill-up every 40 trips.
// BM_MergeReports/N  N reports spread over the journal (reading, fill-up, purpose, place name),
//                    merged into a fresh copy; the complexity fit shows how it grows with N.

#include "fleet_data.h"
#include "journal/figures/fuel_fillups.h"
#include "journal/records/journal_file.h"
#include "journal/figures/server_reports.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace resbok;

namespace {

constexpr quint64 kId = 0x00000000BE7C0003ull;
constexpr int kTrips = 50000;

struct Fixture {
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    std::vector<ResbokStruct> journal;
    bool ok = false;

    Fixture()
    {
        const PlacesArray places = benchdata::makePlaces({.count = 2000, .homeWorkTowns = 3, .firstTown = benchdata::kGothenburg});
        journal = benchdata::makeFleetJournal(places, benchdata::makePayTables(), kTrips);
        for (std::size_t i = 0; i < journal.size(); ++i) {
            ResbokStruct& r = journal[i];
            r.fuel_amount = r.fuel_cost = -1;
            if (i % 40 == 20)
                SetFillUp(r, diesel, 40 + double(i % 7), 19.5);
        }
        ok = SaveResbokData(folder, BuildSaveHeader({}, kId, journal.size(), QStringLiteral("Bench"), Kavlon), journal,
                            nullptr)
                 .result != SaveResult::Failed;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReadOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<ResbokStruct> records;
    for (auto _ : state) {
        QString error;
        auto stream = IsOkResbokFile(f.folder.filePath(JournalFileName(kId)), error);
        if (!stream) {
            state.SkipWithError("the journal could not be read");
            return;
        }
        LoadResbokStruct(std::move(*stream), records, nullptr, true);
        benchmark::DoNotOptimize(records.data());
    }
}

void BM_FuelPass(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<ResbokStruct> records = f.journal;
    NullStatusSink quiet;
    int fillUps = 0;
    for (auto _ : state) {
        fillUps = FuelHandler(records, quiet).NumFuelings;
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["fill_ups"] = fillUps;
}

void BM_MergeReports(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<FtpReporterStruct2> reports;
    const std::size_t step = f.journal.size() / count;
    for (std::size_t k = 0; k < count; ++k) {
        const ResbokStruct& trip = f.journal[k * step + 1];
        FtpReporterStruct2 r;
        r.TimeStamp = trip.o_start_date_time + 1.0 / 1440;
        r.fuel = diesel;
        r.fuel_amount = 42;
        r.fuel_cost = 19.9f;
        r.HaveFuel = true;
        r.purpose = QStringLiteral("Kundbesök");
        r.name = QStringLiteral("Mack");
        reports.push_back(r);
    }
    NullStatusSink quiet;
    std::vector<ResbokStruct> records;
    for (auto _ : state) {
        state.PauseTiming();
        records = f.journal;
        state.ResumeTiming();
        const ReportMerge m = MergeReports(records, reports, quiet);
        benchmark::DoNotOptimize(m.merged);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FuelPass)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MergeReports)->Unit(benchmark::kMillisecond)->RangeMultiplier(2)->Range(250, 4000)->Complexity();
BENCHMARK_MAIN();
