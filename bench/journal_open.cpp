// Opening a fleet car's 50,000-trip journal the whole way (lock, read, validation, calculation
// chain) with a 20,000-place register and the pay-station tables in the data folder, against
// merely reading it (inflate and parse); and the chain step by step with each step's share.
//   bench_journal_open --benchmark_counters_tabular=true
//
// BM_ReadOnly        inflate and parse: the yardstick.
// BM_OpenWithChain   LoadResbokDataFromDisc as the window calls it, register and tables held
//                    from start-up; first_open_ms is the first open, which also adds the places
//                    for the trip ends no place covered (new_places).
// BM_ChainSteps      validation and each chain step over the read records, timed one by one;
//                    the iteration time is the chain alone (validation not included), and the
//                    *_pct counters are the steps' shares of it.

#include "fleet_data.h"
#include "fleet_folder.h"
#include "journal/chain/calculation_chain.h"
#include "journal/records/journal_check.h"
#include "journal/records/journal_file.h"
#include "journal/chain/journal_loading.h"
#include "journal/places/places_file.h"
#include "journal/places/places_register.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>

using namespace resbok;

namespace {

constexpr quint64 kId = 0x00000000BE7C0002ull;
constexpr int kTrips = 50000;
constexpr int kPlaces = 20000;
const QString kMe = QStringLiteral("bench.user");

// Fixed, so the trips of the journal (up to September 2026) stay in the past whenever it runs.
double benchNow()
{
    return encodeDateTime(2027, 1, 1);
}

struct Fixture {
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    std::unique_ptr<PlacesRegister> places;
    ResbokHeaderStructVer1 header {};
    std::vector<ResbokStruct> read;  // as read from the file, before validation
    double firstOpenMs = 0;
    std::uint32_t newPlaces = 0;
    QString error;

    Fixture()
    {
        const PlacesArray fleet = benchdata::makePlaces(
            {.count = kPlaces, .homeWorkTowns = 3, .firstTown = benchdata::kGothenburg});
        const PayTables tables = benchdata::makePayTables();
        const std::vector<ResbokStruct> journal = benchdata::makeFleetJournal(fleet, tables, kTrips);
        if (!benchdata::writeFleetFolder(folder, fleet, tables, journal, kId)) {
            error = QStringLiteral("the data folder could not be written");
            return;
        }
        places = std::make_unique<PlacesRegister>(folder, kMe);
        if (places->PlacesProcess() != PlacesStep::Loaded || places->Places().size() != kPlaces) {
            error = QStringLiteral("the places register did not load");
            return;
        }

        QString fileError;
        auto stream = IsOkResbokFile(folder.filePath(JournalFileName(kId)), fileError);
        if (!stream) {
            error = fileError;
            return;
        }
        header = stream->header;
        LoadResbokStruct(std::move(*stream), read, nullptr, true);

        // The first open names the new places; every later open finds them.
        JournalState first;
        QElapsedTimer timer;
        timer.start();
        if (open(first) != LoadOutcome::Loaded)
            error = QStringLiteral("the journal did not open");
        firstOpenMs = double(timer.nsecsElapsed()) / 1e6;
        newPlaces = places->Places().size() - kPlaces;
        DeleteLogLock(folder, first.LogLock);
    }

    LoadOutcome open(JournalState& journal)
    {
        journal.ActiveUnit = kId;
        LoadContext context;
        context.folder = &folder;
        context.computerAndUser = kMe;
        context.now = benchNow();
        context.places = places.get();
        const LoadOutcome outcome = LoadResbokDataFromDisc(journal, context, ui, false);
        return journal.ResbokData.size() == std::size_t(kTrips) ? outcome : LoadOutcome::NotRead;
    }

    benchdata::QuietLoadUi ui;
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

void BM_ReadOnly(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    std::vector<ResbokStruct> records;  // kept between reads, as the open journal's records are
    for (auto _ : state) {
        QString error;
        auto stream = IsOkResbokFile(f.folder.filePath(JournalFileName(kId)), error);
        LoadResbokStruct(std::move(*stream), records, nullptr, true);
        benchmark::DoNotOptimize(records.data());
    }
}

void BM_OpenWithChain(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    JournalState journal;  // kept between opens, as the window keeps it: the tables stay loaded
    for (auto _ : state) {
        if (f.open(journal) != LoadOutcome::Loaded)
            state.SkipWithError("the journal did not open");
        benchmark::DoNotOptimize(journal.ResbokData.data());
    }
    DeleteLogLock(f.folder, journal.LogLock);
    state.counters["passages"] = double(journal.PayData.size());
    state.counters["journeys"] = double(journal.Trakt.size());
    state.counters["first_open_ms"] = f.firstOpenMs;
    state.counters["new_places"] = f.newPlaces;
}

void BM_ChainSteps(benchmark::State& state)
{
    if (!fixtureReady(state))
        return;
    Fixture& f = fixture();
    JournalState journal;
    journal.ActiveUnit = kId;
    journal.lhs = f.header;
    const ChainContext context {.status = nullptr, .now = benchNow(), .rules = {}, .places = f.places.get(),
                                .homePath = f.folder.homePath()};
    NullStatusSink quiet;

    enum Step { Validate, NewPlaces, Names, Scaling, Rules, PerDiem, Pay, kSteps };
    static constexpr const char* kNames[kSteps] = {"validate", "new_places", "names", "scaling",
                                                   "rules", "per_diem", "pay"};
    std::array<double, kSteps> total {};
    int added = 0;
    using Clock = std::chrono::steady_clock;
    auto timed = [&](Step step, auto&& run) {
        const auto start = Clock::now();
        run();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total[step] += seconds;
        return seconds;
    };
    for (auto _ : state) {
        journal.ResbokData = f.read;  // outside the measured time
        timed(Validate, [&] { CheckResbokStruct(journal.ResbokData, quiet, benchNow()); });
        // The chain's own order (RunCalculationChain, ChainKind::Load; the fuel step is not built).
        double chain = 0;
        chain += timed(NewPlaces, [&] {
            const int n = AddNewPlacesToPlaceEditor(journal, context);
            if (n > 0)
                UpdatePlaceEditorWithNames(journal, context);
            added += n;
        });
        chain += timed(Names, [&] { AddNamesAndRulesToResbok(journal, context); });
        chain += timed(Scaling, [&] { ScalefactorHandler(journal, context); });
        chain += timed(Rules, [&] { RulesHandler(journal, context); });
        chain += timed(PerDiem, [&] { Traktamente(journal, context); });
        chain += timed(Pay, [&] { PayCalc(journal, context); });
        state.SetIterationTime(chain);
    }
    if (journal.ResbokData.size() != std::size_t(kTrips) || added != 0)
        state.SkipWithError("validation dropped trips, or the places were not all known");

    double chainTotal = 0;
    for (int s = NewPlaces; s < kSteps; ++s)
        chainTotal += total[std::size_t(s)];
    const double n = double(state.iterations());
    for (int s = 0; s < kSteps; ++s) {
        state.counters[std::string(kNames[s]) + "_ms"] = total[std::size_t(s)] * 1000 / n;
        if (s != Validate)
            state.counters[std::string(kNames[s]) + "_pct"] = 100 * total[std::size_t(s)] / chainTotal;
    }
    state.counters["chain_ms"] = chainTotal * 1000 / n;
}

} // namespace

BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenWithChain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChainSteps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_MAIN();
