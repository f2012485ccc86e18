// Merging a recorder read-out into a 50,000-trip journal: the last 500 trips read again (all
// dropped) and 200 new ones after them, against merely copying the journal once.
//   bench_journal_merge --benchmark_counters_tabular=true

#include "fleet_data.h"
#include "journal/journals/journal_merge.h"

#include <benchmark/benchmark.h>

using namespace resbok;

namespace {

constexpr int kStored = 50000;

struct Data {
    std::vector<ResbokStruct> stored, readout;
    Data()
    {
        const PlacesArray places = benchdata::makePlaces();
        std::vector<ResbokStruct> all = benchdata::makeTrips(places, kStored + 200);
        readout.assign(all.end() - 700, all.end());
        all.resize(kStored);
        stored = std::move(all);
        // A logged distance that passes validation, and dates that all lie in the past.
        for (auto* list : {&stored, &readout}) {
            for (ResbokStruct& r : *list) {
                r.o_distance = CalcDistance(r.o_start_lat, r.o_start_lon, r.o_slut_lat, r.o_slut_lon) + 100.0f;
                r.o_start_date_time -= 2000;
                r.o_slut_date_time -= 2000;
            }
        }
    }
};

const Data& data()
{
    static const Data d;
    return d;
}

void BM_CopyJournal(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<ResbokStruct> copy = data().stored;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyJournal)->Unit(benchmark::kMillisecond);

void BM_MergeTrips(benchmark::State& state)
{
    for (auto _ : state) {
        MergeResult merged = MergeTrips(data().stored, data().readout);
        benchmark::DoNotOptimize(merged.records.data());
        if (merged.added != 200)
            state.SkipWithError("unexpected count");
    }
}
BENCHMARK(BM_MergeTrips)->Unit(benchmark::kMillisecond);

void BM_MergeDataWithValidation(benchmark::State& state)
{
    NullStatusSink quiet;
    for (auto _ : state) {
        state.PauseTiming();
        JournalState journal;
        journal.ResbokData = data().stored;
        state.ResumeTiming();
        if (MergeData(journal, data().readout, quiet) != 200)
            state.SkipWithError("unexpected count");
    }
}
BENCHMARK(BM_MergeDataWithValidation)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
