// Place matching over a fleet-sized register: names and rules for a 50,000-trip journal against
// 20,000 places, through the spatial index and through a plain scan of the array, against the
// cost of merely reading the same register from its file. Also the merge of queued changes into
// a fresh read of the file (the first write after an older-layout register was converted queues
// every place).
//   bench_place_matching --benchmark_counters_tabular=true

#include "fleet_data.h"
#include "journal/places/place_matching.h"
#include "journal/places/place_merge.h"
#include "journal/places/places_file.h"
#include "journal/places/places_register.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace resbok;

namespace {

constexpr int kPlaces = 20000;
constexpr int kTrips = 50000;

struct Data {
    PlacesArray places = [] {
        benchdata::PlacesMix mix;
        mix.count = kPlaces;
        return benchdata::makePlaces(mix);
    }();
    std::vector<ResbokStruct> trips = benchdata::makeTrips(places, kTrips);
};

Data& data()
{
    static Data d;
    return d;
}

void namesAndRules(benchmark::State& state, PlaceLookupMethod method)
{
    Data& d = data();
    bool mustSave = false;
    ApplyPlacesToTrips(d.places, d.trips, 0, d.trips.size() - 1, false, {}, mustSave);  // builds the index
    for (auto _ : state) {
        ApplyPlacesToTrips(d.places, d.trips, 0, d.trips.size() - 1, false, {}, mustSave, method);
        benchmark::DoNotOptimize(mustSave);
    }
    state.counters["lookups"] = 2.0 * kTrips;
}

void BM_NamesAndRulesIndexed(benchmark::State& state)
{
    namesAndRules(state, PlaceLookupMethod::Indexed);
}
BENCHMARK(BM_NamesAndRulesIndexed)->Unit(benchmark::kMillisecond);

void BM_NamesAndRulesLinearScan(benchmark::State& state)
{
    namesAndRules(state, PlaceLookupMethod::Linear);
}
BENCHMARK(BM_NamesAndRulesLinearScan)->Unit(benchmark::kMillisecond)->Iterations(2);

// New places for the uncovered ends: the first pass adds them, every later pass finds all
// covered. Runs through the register, as the loading chain does.
void BM_AddNewPlacesSteadyState(benchmark::State& state)
{
    Data& d = data();
    QTemporaryDir dir;
    WorkingFolder folder(dir.path());
    PlacesRegister reg(folder, QStringLiteral("bench.user"));
    reg.PlacesProcess();
    for (std::uint32_t i = 0; i < d.places.size(); ++i)
        reg.Places().append(d.places[i]);
    AddNewPlacesToPlaceEditor(reg, d.trips, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(AddNewPlacesToPlaceEditor(reg, d.trips, {}));
    state.counters["places"] = reg.Places().size();
}
BENCHMARK(BM_AddNewPlacesSteadyState)->Unit(benchmark::kMillisecond);

// The index is built on the first look-up after a load or an edit.
void BM_IndexBuild(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        d.places.markIndexStale();
        benchmark::DoNotOptimize(FindCoveringPlace(d.places, {60.0f, 15.0f}, {}));
    }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

// The reference: inflate and parse the same register from its file.
void BM_ReadPlacesFile(benchmark::State& state)
{
    Data& d = data();
    QTemporaryDir dir;
    WorkingFolder folder(dir.path());
    SavePlaces(folder, d.places);
    const QString path = folder.filePath(kPlacesFileName);
    PlacesArray target;
    for (auto _ : state) {
        ReadPlacesFile(path, target, {});
        benchmark::DoNotOptimize(target.size());
    }
    state.counters["places"] = target.size();
}
BENCHMARK(BM_ReadPlacesFile)->Unit(benchmark::kMillisecond);

// Merging queued changes (every place again, with a raised version) into a fresh read.
std::vector<PlacesStruct> queueOf(const PlacesArray& places, std::uint32_t n)
{
    std::vector<PlacesStruct> queue;
    for (std::uint32_t i = 0; i < n; ++i) {
        PlacesStruct p = places[(i * 7919u) % places.size()];
        ++p.Version;
        queue.push_back(p);
    }
    return queue;
}

void BM_MergeIndexed(benchmark::State& state)
{
    Data& d = data();
    const auto queue = queueOf(d.places, std::uint32_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        PlacesArray scratch;
        for (std::uint32_t i = 0; i < d.places.size(); ++i)
            scratch.append(d.places[i]);
        state.ResumeTiming();
        PlaceMerger merger(scratch);
        for (const PlacesStruct& p : queue)
            merger.merge(p);
        benchmark::DoNotOptimize(merger.changed());
    }
}
BENCHMARK(BM_MergeIndexed)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_MergeLinearScan(benchmark::State& state)
{
    Data& d = data();
    const auto queue = queueOf(d.places, std::uint32_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        PlacesArray scratch;
        for (std::uint32_t i = 0; i < d.places.size(); ++i)
            scratch.append(d.places[i]);
        state.ResumeTiming();
        for (const PlacesStruct& p : queue)
            MergePlaceLinear(p, scratch);
    }
}
BENCHMARK(BM_MergeLinearScan)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
