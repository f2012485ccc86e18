// The compilation over ten fleet cars' 50,000-trip journals, against reading them.
//   bench_compilation --benchmark_counters_tabular=true
//
// BM_ReadOne          one journal inflated and parsed: the yardstick.
// BM_CompileTen       the compilation over the ten journals (read, priced, summed); x_read is its
//                     time over ten reads.
// BM_PeakInFreshProcess  the compilation run in a new process of this program (--peak-compile);
//                     peak_over_one_journal is what it added to that process's high-water mark
//                     against what reading one journal adds (--peak-read): about 1 when only one
//                     journal's records are held at a time, about 10 if all were.

#include "fleet_data.h"
#include "fleet_folder.h"
#include "journal/figures/compilation.h"
#include "journal/records/journal_file.h"
#include "journal/pay/pay_tables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace resbok;
using benchdata::statusKb;

namespace {

constexpr int kJournals = 10;
constexpr int kTrips = 50000;
// Journal i has the id kFirstId + i, both when Fixture writes the files and when journalsIn names
// them, so the two must keep the same rule.
constexpr quint64 kFirstId = 0x00000000BE7C1000ull;

// Lists the files by name without checking that they exist. The file name is appended straight to
// folder, so folder must end with a separator, as homePath() does. The first entry is the journal
// both single-read measurements use.
std::vector<CompilationJournal> journalsIn(const QString& folder)
{
    std::vector<CompilationJournal> journals;
    for (int i = 0; i < kJournals; ++i) {
        const quint64 id = kFirstId + quint64(i);
        journals.push_back({QStringLiteral("Bil %1").arg(i), folder + JournalFileName(id), id, 0});
    }
    return journals;
}

CompilationChoice everything()
{
    CompilationChoice choice;
    choice.wholeJournal = true;
    return choice;
}

// The helpers of BM_PeakInFreshProcess: the resident size before and the high-water mark after,
// in kB.
int peakRun(const char* what, const char* folder)
{
    const QString dir = QString::fromLocal8Bit(folder);
    // The pay tables are loaded before the baseline is taken, in both modes, so their memory is
    // not counted as part of the read or the compilation.
    PayTables tables;
    EnsurePayTablesLoaded(dir, tables);
    const long before = statusKb("VmRSS");
    long trips = 0;
    if (std::strcmp(what, "--peak-read") == 0) {
        QString error;
        auto stream = IsOkResbokFile(journalsIn(dir).front().Filename, error);
        std::vector<ResbokStruct> records;
        // A journal that does not open leaves trips at 0, which the parent process takes as a
        // failed run.
        if (stream)
            LoadResbokStruct(std::move(*stream), records, nullptr, true);
        trips = long(records.size());
    } else {
        trips = Compilation(journalsIn(dir), everything(), tables).totals.Num_Travel;
    }
    // The parent parses exactly these three numbers from standard output, so nothing may be
    // printed ahead of them. The high-water mark still holds the peak although the records are
    // already freed here.
    std::printf("%ld %ld %ld\n", before, statusKb("VmHWM"), trips);
    return 0;
}

// dir is declared before folder because folder is initialised from its path. An empty error means
// that everything was written.
struct Fixture {
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    PayTables tables;
    QString error;
    // Mean milliseconds to read one journal, left by BM_ReadOne for BM_CompileTen; 0 until that
    // has run.
    double readMs = 0;

    Fixture()
    {
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        const PlacesArray fleet = benchdata::makePlaces({.count = 2000, .homeWorkTowns = 3, .firstTown = benchdata::kGothenburg});
        const PayTables made = benchdata::makePayTables();
        const std::vector<ResbokStruct> trips = benchdata::makeFleetJournal(fleet, made, kTrips);
        if (!benchdata::writeFleetFolder(folder, fleet, made, trips, kFirstId)) {
            error = QStringLiteral("the data folder could not be written");
            return;
        }
        // Starts at 1 because writeFleetFolder has already written the journal with kFirstId. All
        // ten hold the same trips under different ids, 500,000 records on disk in all.
        for (int i = 1; i < kJournals; ++i) {
            const quint64 id = kFirstId + quint64(i);
            if (SaveResbokData(folder, BuildSaveHeader({}, id, trips.size(), QStringLiteral("Bil"), Kavlon), trips, nullptr)
                    .result == SaveResult::Failed) {
                error = QStringLiteral("a journal could not be written");
                return;
            }
        }
        EnsurePayTablesLoaded(folder.homePath(), tables);
    }
};

Fixture& fixture()
{
    // Built on first use and then shared. A helper process never gets here, which keeps the
    // generated trips out of its memory figures.
    static Fixture f;
    return f;
}

bool ready(benchmark::State& state)
{
    return benchdata::skipOnError(state, fixture().error);
}

void BM_ReadOne(benchmark::State& state)
{
    if (!ready(state))
        return;
    const QString path = journalsIn(fixture().folder.homePath()).front().Filename;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        QString error;
        auto stream = IsOkResbokFile(path, error);
        std::vector<ResbokStruct> records;
        LoadResbokStruct(std::move(*stream), records, nullptr, true);
        benchmark::DoNotOptimize(records.data());
    }
    // The clock spans the whole loop, so the total is divided by the iterations: 600 ms over 3
    // gives 200 ms.
    fixture().readMs = double(t.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.counters["ms"] = fixture().readMs;
}

void BM_CompileTen(benchmark::State& state)
{
    if (!ready(state))
        return;
    const auto journals = journalsIn(fixture().folder.homePath());
    QElapsedTimer t;
    t.start();
    CompilationResult result;
    for (auto _ : state)
        result = Compilation(journals, everything(), fixture().tables);
    const double ms = double(t.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["compiled"] = result.compiled;
    state.counters["trips"] = result.totals.Num_Travel;
    // Left out when BM_ReadOne was filtered away. With 200 ms per read, a compilation of 2,400 ms
    // gives 2400 / (10 * 200) = 1.2.
    if (fixture().readMs > 0)
        state.counters["x_read"] = ms / (kJournals * fixture().readMs);
}

void BM_PeakInFreshProcess(benchmark::State& state)
{
    if (!ready(state))
        return;
    auto run = [](const char* what, long& added) {
        // The link is resolved here because popen goes through a shell, where /proc/self would
        // mean another process. The quotes keep paths with spaces whole.
        const std::string command = "'" + QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().toStdString()
            + "' " + what + " '" + fixture().folder.homePath().toStdString() + "'";
        FILE* helper = popen(command.c_str(), "r");
        long before = 0, peak = 0, trips = 0;
        const bool read = helper && std::fscanf(helper, "%ld %ld %ld", &before, &peak, &trips) == 3;
        if (helper)
            pclose(helper);
        // In kB, and meaningful only when the return value is true.
        added = peak - before;
        return read && trips > 0;
    };
    long one = 0, ten = 0;
    for (auto _ : state) {
        if (!run("--peak-read", one) || !run("--peak-compile", ten)) {
            state.SkipWithError("the helper failed");
            return;
        }
    }
    state.counters["one_journal_mb"] = one / 1024.0;
    state.counters["compilation_mb"] = ten / 1024.0;
    // Growth of 40,960 kB for one journal and 45,056 kB for the compilation gives 1.1.
    state.counters["peak_over_one_journal"] = double(ten) / double(one);
}

} // namespace

// Registered first so that readMs is set before BM_CompileTen needs it.
BENCHMARK(BM_ReadOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompileTen)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeakInFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Helper mode is handled before the benchmark library sees the arguments, since it would
    // reject these flags as unrecognized.
    if (argc == 3 && (std::strcmp(argv[1], "--peak-read") == 0 || std::strcmp(argv[1], "--peak-compile") == 0))
        return peakRun(argv[1], argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
