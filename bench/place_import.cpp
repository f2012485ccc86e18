// Importing a place list of 20,000 lines (and a places export of 20,000 records) into a register
// of 20,000, against the cost of merely reading that register from its file. Every line is looked
// up against the register through its spatial index before it is appended and queued.
//   bench_place_import --benchmark_counters_tabular=true

#include "fleet_data.h"
#include "journal/places/place_import.h"
#include "journal/places/places_file.h"
#include "journal/places/places_register.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace resbok;

namespace {

constexpr int kPlaces = 20000;

const PlacesArray& registerPlaces()
{
    static const PlacesArray places = [] {
        benchdata::PlacesMix mix;
        mix.count = kPlaces;
        return benchdata::makePlaces(mix);
    }();
    return places;
}

// The same towns, a few hundred metres off: most lines are new places, some fall inside old ones.
const std::vector<std::pair<int, QString>>& importLines()
{
    static const std::vector<std::pair<int, QString>> lines = [] {
        std::vector<std::pair<int, QString>> out;
        const PlacesArray& places = registerPlaces();
        for (std::uint32_t i = 0; i < places.size(); ++i) {
            const PlacesStruct& p = places[i];
            out.emplace_back(static_cast<int>(i) + 1, QStringLiteral("%1;Importerad %1;Lista;%2;%3;%4;%5")
                                                          .arg(i)
                                                          .arg(p.lat + 0.004, 0, 'f', 5)
                                                          .arg(p.lon - 0.003, 0, 'f', 5)
                                                          .arg(std::max(p.radius / 2, 50))
                                                          .arg(i % 5));
        }
        return out;
    }();
    return lines;
}

struct Register {
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    PlacesRegister reg {folder, QStringLiteral("bench.user")};
    Register()
    {
        reg.PlacesProcess();
        const PlacesArray& places = registerPlaces();
        for (std::uint32_t i = 0; i < places.size(); ++i)
            reg.Places().append(places[i]);
    }
};

void BM_ImportPlaceLines(benchmark::State& state)
{
    const auto& lines = importLines();
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto r = std::make_unique<Register>();
        state.ResumeTiming();
        added = ImportPlaceLines(r->reg, lines, 45000.0).added;
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = added;
}
BENCHMARK(BM_ImportPlaceLines)->Unit(benchmark::kMillisecond);

void BM_ImportPlacesExport(benchmark::State& state)
{
    std::vector<PlacesStruct> incoming;
    const PlacesArray& places = registerPlaces();
    for (std::uint32_t i = 0; i < places.size(); ++i) {
        PlacesStruct p = places[i];
        p.lat += 0.004f;
        incoming.push_back(p);
    }
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto r = std::make_unique<Register>();
        state.ResumeTiming();
        added = ImportPlacesRecords(r->reg, incoming).added;
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = added;
}
BENCHMARK(BM_ImportPlacesExport)->Unit(benchmark::kMillisecond);

// The reference: inflate and parse the register from its file.
void BM_ReadRegister(benchmark::State& state)
{
    QTemporaryDir dir;
    WorkingFolder folder(dir.path());
    SavePlaces(folder, registerPlaces());
    const QString path = folder.filePath(kPlacesFileName);
    PlacesArray target;
    for (auto _ : state) {
        ReadPlacesFile(path, target, {});
        benchmark::DoNotOptimize(target.size());
    }
    state.counters["places"] = target.size();
}
BENCHMARK(BM_ReadRegister)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
