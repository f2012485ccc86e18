// Listing a data folder of 50 fleet journals of 50,000 trips each against reading one of them.
//   bench_journal_list --benchmark_counters_tabular=true
//
// BM_ReadOneJournal  inflate and parse one 50,000-trip journal: the yardstick.
// BM_ListFolder      the journal list of the folder (every Log_*.bin's header checked, the
//                    daily backup looked for); journals = entries listed.
//
// The folder holds 50 copies of one generated journal file under 50 recorder names: deflating
// 50 different 175 MB journals would take minutes of set-up, and the list reads the same few
// bytes of each whatever its trips are.

#include "fleet_data.h"
#include "journal/records/journal_file.h"
#include "journal/journals/journal_list.h"

#include <QFile>
#include <QTemporaryDir>
#include "bench_support.h"

#include <benchmark/benchmark.h>

using namespace resbok;

namespace {

constexpr quint64 kFirstId = 0x00000000BE7C1000ull;
constexpr int kJournals = 50;
constexpr int kTrips = 50000;

struct Fixture {
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    QString first;
    QString error;

    Fixture()
    {
        benchdata::PlacesMix mix;
        mix.count = 2000;
        const PlacesArray places = benchdata::makePlaces(mix);
        const PayTables tables = benchdata::makePayTables();
        const std::vector<ResbokStruct> journal = benchdata::makeFleetJournal(places, tables, kTrips);
        if (SaveResbokData(folder, BuildSaveHeader({}, kFirstId, journal.size(), QStringLiteral("Bench"), Kavlon), journal,
                           nullptr)
                .result
            == SaveResult::Failed) {
            error = QStringLiteral("the journal could not be written");
            return;
        }
        first = folder.filePath(JournalFileName(kFirstId));
        for (int i = 1; i < kJournals; ++i)
            if (!QFile::copy(first, folder.filePath(JournalFileName(kFirstId + i)))) {
                error = QStringLiteral("the journal could not be copied");
                return;
            }
        // The first listing makes each journal's first backup copy; the timed ones find it.
        if (ReadLoggList(folder).size() != std::size_t(kJournals))
            error = QStringLiteral("the folder did not list every journal");
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

bool ready(benchmark::State& state)
{
    return benchdata::skipOnError(state, fixture().error);
}

void BM_ReadOneJournal(benchmark::State& state)
{
    if (!ready(state))
        return;
    std::vector<ResbokStruct> records;
    for (auto _ : state) {
        QString error;
        auto stream = IsOkResbokFile(fixture().first, error);
        if (!stream || !LoadResbokStruct(std::move(*stream), records, nullptr, true)) {
            state.SkipWithError("the journal did not read");
            return;
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["trips"] = double(records.size());
}
BENCHMARK(BM_ReadOneJournal)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ListFolder(benchmark::State& state)
{
    if (!ready(state))
        return;
    std::size_t listed = 0;
    for (auto _ : state) {
        const std::vector<LoggListStruct> list = ReadLoggList(fixture().folder);
        listed = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["journals"] = double(listed);
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
