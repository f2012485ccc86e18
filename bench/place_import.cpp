// Importing a place list of 20,000 lines (and a places export of 20,000 records) into a register
// of 20,000, and the place grid's fill of it, against the cost of merely reading that register
// from its file (Arg 1: the register with every text filled). Every line is looked
// up against the register through its spatial index before it is appended and queued.
//   bench_place_import --benchmark_counters_tabular=true

#include "fleet_data.h"
#include "journal/places/place_editor.h"
#include "journal/places/place_import.h"
#include "journal/places/places_file.h"
#include "journal/places/places_register.h"
#include "journal/records/text_field.h"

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

// The register with every text of the place grid filled, as a fleet's named places have them.
const PlacesArray& namedPlaces()
{
    static const PlacesArray places = [] {
        PlacesArray out;
        const PlacesArray& plain = registerPlaces();
        for (std::uint32_t i = 0; i < plain.size(); ++i) {
            PlacesStruct p = plain[i];
            StrToWchar(p.description, QStringLiteral("Kund %1, lastkaj %2").arg(i).arg(i % 17));
            StrToWchar(p.address, QStringLiteral("Industrigatan %1").arg(i % 300 + 1));
            StrToWchar(p.zip, QStringLiteral("%1 %2").arg(400 + i % 500).arg(10 + i % 90));
            StrToWchar(p.city, i % 3 ? QStringLiteral("Göteborg") : QStringLiteral("Kungsbacka"));
            StrToWchar(p.country, QStringLiteral("Sverige"));
            StrToWchar(p.purpose, i % 4 ? QString() : QStringLiteral("Leverans"));
            out.append(p);
        }
        return out;
    }();
    return places;
}

// The place grid's fill on the window thread: the rows taken from the register, without and with
// the search for the few cells per column that its fit to the whole register measures (each
// character's advance is asked once; the window asks its font, a few dozen characters here).
void BM_PlaceGridFill(benchmark::State& state)
{
    const bool widest = state.range(0) != 0;
    const PlacesArray& places = namedPlaces();
    const PlaceValidityNames names;
    const auto advance = [](char16_t c) { return 5.0 + double(c % 7); };
    for (auto _ : state) {
        PlaceGridRows rows(places.records(), names);
        if (widest)
            benchmark::DoNotOptimize(rows.widestRows(advance, 8));
        benchmark::DoNotOptimize(rows.size());
    }
    state.counters["places"] = double(places.size());
}
BENCHMARK(BM_PlaceGridFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: inflate and parse the register from its file.
void BM_ReadRegister(benchmark::State& state)
{
    QTemporaryDir dir;
    WorkingFolder folder(dir.path());
    SavePlaces(folder, state.range(0) ? namedPlaces() : registerPlaces());
    const QString path = folder.filePath(kPlacesFileName);
    PlacesArray target;
    for (auto _ : state) {
        ReadPlacesFile(path, target, {});
        benchmark::DoNotOptimize(target.size());
    }
    state.counters["places"] = target.size();
}
BENCHMARK(BM_ReadRegister)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
