// Place matching over a fleet-sized register: names and rules for a 50,000-trip journal against
// 20,000 places, through the spatial index and through a plain scan of the array, against the
// cost of merely reading the same register from its file. Also the merge of queued changes into
// a fresh read of the file (the first write after an older-layout register was converted queues
// every place).
//   bench_place_matching --benchmark_counters_tabular=true
// BM_ReadPeakInFreshProcess reads the register in a new process of this program (--peak-read)
// and reports what the read added to that process's high-water mark against the entry's unpacked
// size (peak_over_unpacked).

#include "fleet_data.h"
#include "journal/places/place_matching.h"
#include "journal/places/place_merge.h"
#include "journal/places/places_file.h"
#include "journal/places/places_register.h"

#include "bench_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// The passes split the trips over the process's cores; pieces:1 runs them on one thread.
void namesAndRules(benchmark::State& state, PlaceLookupMethod method, unsigned pieces)
{
    Data& d = data();
    bool mustSave = false;
    ApplyPlacesToTrips(d.places, d.trips, 0, d.trips.size() - 1, false, {}, mustSave);  // builds the index
    for (auto _ : state) {
        ApplyPlacesToTrips(d.places, d.trips, 0, d.trips.size() - 1, false, {}, mustSave, method, pieces);
        benchmark::DoNotOptimize(mustSave);
    }
    state.counters["lookups"] = 2.0 * kTrips;
}

void BM_NamesAndRulesIndexed(benchmark::State& state)
{
    namesAndRules(state, PlaceLookupMethod::Indexed, unsigned(state.range(0)));
}
BENCHMARK(BM_NamesAndRulesIndexed)->ArgName("pieces")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NamesAndRulesLinearScan(benchmark::State& state)
{
    namesAndRules(state, PlaceLookupMethod::Linear, 0);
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
        benchmark::DoNotOptimize(AddNewPlacesToPlaceEditor(reg, d.trips, {}, nullptr, unsigned(state.range(0))));
    state.counters["places"] = reg.Places().size();
}
BENCHMARK(BM_AddNewPlacesSteadyState)->ArgName("pieces")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The --peak-read helper: reads one register and prints the resident size before the read, the
// high-water mark after it (kB) and the number of places.
int peakRead(const char* path)
{
    const long before = benchdata::statusKb("VmRSS");
    PlacesArray target;
    if (!ReadPlacesFile(QString::fromLocal8Bit(path), target, {}).ok())
        return 1;
    benchmark::DoNotOptimize(target.size());
    std::printf("%ld %ld %u\n", before, benchdata::statusKb("VmHWM"), target.size());
    return 0;
}

void BM_ReadPeakInFreshProcess(benchmark::State& state)
{
    Data& d = data();
    QTemporaryDir dir;
    WorkingFolder folder(dir.path());
    SavePlaces(folder, d.places);
    const QString path = folder.filePath(kPlacesFileName);
    const double unpackedKb = (kPlacesHeaderSize + double(d.places.size()) * kPlacesStructSize) / 1024.0;
    double ratio = 0;
    for (auto _ : state) {
        const std::string command = "'" + QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().toStdString()
            + "' --peak-read '" + path.toStdString() + "'";
        FILE* helper = popen(command.c_str(), "r");
        long before = 0, peak = 0;
        unsigned count = 0;
        const bool read = helper && std::fscanf(helper, "%ld %ld %u", &before, &peak, &count) == 3;
        if (helper)
            pclose(helper);
        if (!read || count != d.places.size()) {
            state.SkipWithError("the read helper failed");
            return;
        }
        ratio = (peak - before) / unpackedKb;
    }
    state.counters["peak_over_unpacked"] = ratio;
    state.counters["unpacked_mb"] = unpackedKb / 1024.0;
    state.counters["file_mb"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_ReadPeakInFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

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

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-read") == 0)
        return peakRead(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
