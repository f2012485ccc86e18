// Save and load of a 50,000-trip journal, against merely inflating the same file.
//   bench_journal_io --benchmark_counters_tabular=true
// Peak memory of each step is reported as the counter peak_rss_mb (the process's high-water mark
// after the step; run one benchmark at a time with --benchmark_filter to read it per step).
// BM_LoadPeakInFreshProcess loads the journal in a new process of this program (--peak-load) and
// reports what the load added to that process's high-water mark against the journal's unpacked
// size (peak_over_unpacked).

#include "journal/records/journal_check.h"
#include "journal/records/journal_file.h"
#include "journal/records/text_field.h"
#include "platform/zip_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>

using namespace resbok;
using benchdata::statusKb;

namespace {

// Times loading and saving one generated journal. The benchmarks share a fixture that is built on
// first use and writes the journal to a temporary folder, outside the timed loops. A load takes
// the stream that IsOkResbokFile opens and hands it to LoadResbokStruct; a save passes the
// fixture's header and records to SaveResbokData. BM_SaveChanged alters those shared records, and
// being registered last it leaves the journal as generated for the others. The program is also its
// own helper: BM_LoadPeakInFreshProcess starts it again and reads the three numbers peakLoad
// prints.
constexpr quint64 kId = 0x00000000BE7C0001ull;
constexpr int kTrips = 50000;

std::vector<ResbokStruct> makeJournal()
{
    std::vector<ResbokStruct> records;
    records.reserve(kTrips);
    double t = 45000.0;  // 2023
    for (int i = 0; i < kTrips; ++i) {
        ResbokStruct r = newResbokRecord();
        // 997 and 991 share no factor, so no start position recurs within the 50,000 trips: trip
        // 1000 gets the offsets 0.003 and 0.009.
        r.o_start_lat = 57.0f + (i % 997) * 0.001f;
        r.o_start_lon = 12.0f + (i % 991) * 0.001f;
        r.o_slut_lat = r.o_start_lat + 0.01f;
        r.o_slut_lon = r.o_start_lon + 0.01f;
        r.o_start_date_time = t;
        // Times count in days: a trip lasts 28.8 minutes and the next starts 43.2 minutes after
        // it, so trips are in order and never overlap.
        r.o_slut_date_time = t + 0.02;
        t += 0.03;
        r.o_distance = 1500.0f + (i % 100);
        r.distance = r.o_distance;
        StrToWchar(r.start_name, QStringLiteral("Storgatan %1, Göteborg").arg(i % 500));
        StrToWchar(r.slut_name, QStringLiteral("Kund %1").arg(i % 300));
        if (i % 4 == 0)
            StrToWchar(r.purpose, QStringLiteral("Kundbesök och leverans"));
        records.push_back(r);
    }
    return records;
}

double peakRssMb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    // Linux reports ru_maxrss in kilobytes. The mark never falls, so it also includes building the
    // fixture.
    return u.ru_maxrss / 1024.0;
}

// The --peak-load helper: loads one journal and prints the resident size before the load and the
// high-water mark after it, in kB.
int peakLoad(const char* path)
{
    // Must be read before the load allocates anything, or the growth comes out too small.
    const long before = statusKb("VmRSS");
    QString error;
    auto stream = IsOkResbokFile(QString::fromLocal8Bit(path), error);
    std::vector<ResbokStruct> records;
    // On failure nothing is printed, so the parent's fscanf cannot find its three numbers.
    if (!stream || !LoadResbokStruct(std::move(*stream), records, nullptr, true))
        return 1;
    benchmark::DoNotOptimize(records.data());
    // The order and format must match the fscanf in BM_LoadPeakInFreshProcess.
    std::printf("%ld %ld %zu\n", before, statusKb("VmHWM"), records.size());
    return 0;
}

// Member order matters: folder needs dir's path and header needs the record count. The constructor
// body then writes the file.
struct Fixture {
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    std::vector<ResbokStruct> records = makeJournal();
    ResbokHeaderStructVer1 header = BuildSaveHeader({}, kId, records.size(), QStringLiteral("Bench"), model_type::Kavlon);
    QString path() const { return folder.filePath(JournalFileName(kId)); }
    Fixture() { SaveResbokData(folder, header, records, nullptr); }
};

Fixture& fixture()
{
    // The --peak-load process never calls this, so no generated journal inflates its memory
    // figures.
    static Fixture f;
    return f;
}

void BM_InflateOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        auto zip = platform::ZipReader::openFile(f.path());
        QByteArray bytes;
        zip->read(*zip->find(u"ResbokData.bin"), bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}

void BM_Load(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QString error;
        auto stream = IsOkResbokFile(f.path(), error);
        std::vector<ResbokStruct> records;
        // The stream is moved away here, so each pass has to open the file again.
        LoadResbokStruct(std::move(*stream), records, nullptr, true);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}

void BM_LoadPeakInFreshProcess(benchmark::State& state)
{
    Fixture& f = fixture();
    // In kilobytes, to match the /proc figures it is compared with.
    const double unpackedKb = (kResbokHeaderSize + double(kTrips) * kResbokStructSize) / 1024.0;
    double ratio = 0;
    for (auto _ : state) {
        // The link is resolved here because inside the popen command /proc/self/exe would name the
        // shell.
        const std::string command = "'" + QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().toStdString()
            + "' --peak-load '" + f.path().toStdString() + "'";
        FILE* helper = popen(command.c_str(), "r");
        long before = 0, peak = 0;
        std::size_t count = 0;
        const bool read = helper && std::fscanf(helper, "%ld %ld %zu", &before, &peak, &count) == 3;
        if (helper)
            pclose(helper);
        if (!read || count != std::size_t(kTrips)) {
            state.SkipWithError("the load helper failed");
            return;
        }
        // Growth of 300,000 kB for 200,000 kB unpacked would give 1.5. The last pass's ratio is
        // the one reported.
        ratio = (peak - before) / unpackedKb;
    }
    state.counters["peak_over_unpacked"] = ratio;
    state.counters["unpacked_mb"] = unpackedKb / 1024.0;
}

void BM_LoadAndValidate(benchmark::State& state)
{
    Fixture& f = fixture();
    NullStatusSink sink;
    for (auto _ : state) {
        QString error;
        auto stream = IsOkResbokFile(f.path(), error);
        std::vector<ResbokStruct> records;
        LoadResbokStruct(std::move(*stream), records, nullptr, true);
        CheckResbokStruct(records, sink);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}

void BM_SaveChanged(benchmark::State& state)
{
    Fixture& f = fixture();
    int n = 0;
    for (auto _ : state) {
        f.records[0].o_distance = 1000.0f + float(++n);  // a real change: the file is rewritten
        SaveResbokData(f.folder, f.header, f.records, nullptr);
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}

void BM_SaveUnchanged(benchmark::State& state)
{
    Fixture& f = fixture();
    // Brings the file in line with the records first, so the first timed pass also finds nothing
    // changed.
    SaveResbokData(f.folder, f.header, f.records, nullptr);
    for (auto _ : state)
        SaveResbokData(f.folder, f.header, f.records, nullptr);
    state.counters["peak_rss_mb"] = peakRssMb();
}

} // namespace

BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
// The parent mostly waits, using little of the processor time by which the framework sizes a run,
// so the count is fixed.
BENCHMARK(BM_LoadPeakInFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadAndValidate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveChanged)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    // Checked before the framework sees the arguments, which would otherwise be rejected as
    // unrecognized.
    if (argc == 3 && std::strcmp(argv[1], "--peak-load") == 0)
        return peakLoad(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
