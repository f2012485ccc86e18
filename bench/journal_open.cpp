// Opening a 50,000-trip journal the whole way (lock, read, validation, calculation chain)
// against merely reading it (inflate and parse). Each calculation step that joins the chain
// shows up in the difference.
//   bench_journal_open --benchmark_counters_tabular=true

#include "journal/journal_file.h"
#include "journal/journal_loading.h"
#include "journal/text_field.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace resbok;

namespace {

constexpr quint64 kId = 0x00000000BE7C0002ull;
constexpr int kTrips = 50000;

struct QuietUi : JournalLoadUi {
    void ClearStatusMemo() override {}
    void ShowLoadMessage(const QString&) override {}
    int AskLoadError(const QString&, const QString&) override { return 3; }
    bool PasswordChecker(bool, const ResbokHeaderStructVer1&) override { return true; }
    void ShowLoadFaults(const QString&) override {}
    void JournalRead(const JournalState&) override {}
    void AddToLoggList(JournalState&) override {}
};

struct Fixture {
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    Fixture()
    {
        std::vector<ResbokStruct> records;
        records.reserve(kTrips);
        double t = 40000.0;  // 2009: all 50,000 trips lie in the past
        for (int i = 0; i < kTrips; ++i) {
            ResbokStruct r = newResbokRecord();
            r.o_start_lat = 57.0f + (i % 997) * 0.001f;
            r.o_start_lon = 12.0f + (i % 991) * 0.001f;
            r.o_slut_lat = r.o_start_lat + 0.01f;
            r.o_slut_lon = r.o_start_lon + 0.01f;
            r.o_start_date_time = t;
            r.o_slut_date_time = t + 0.02;
            t += 0.03;
            r.o_distance = 1500.0f + (i % 100);
            r.distance = r.o_distance;
            StrToWchar(r.start_name, QStringLiteral("Storgatan %1, Göteborg").arg(i % 500));
            StrToWchar(r.slut_name, QStringLiteral("Kund %1").arg(i % 300));
            records.push_back(r);
        }
        SaveResbokData(folder, BuildSaveHeader({}, kId, records.size(), QStringLiteral("Bench"), Kavlon), records,
                       nullptr);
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
    for (auto _ : state) {
        QString error;
        auto stream = IsOkResbokFile(f.folder.filePath(JournalFileName(kId)), error);
        std::vector<ResbokStruct> records;
        LoadResbokStruct(std::move(*stream), records, nullptr, true);
        benchmark::DoNotOptimize(records.data());
    }
}

void BM_OpenWithChain(benchmark::State& state)
{
    Fixture& f = fixture();
    QuietUi ui;
    for (auto _ : state) {
        JournalState journal;
        journal.ActiveUnit = kId;
        LoadContext context;
        context.folder = &f.folder;
        context.computerAndUser = QStringLiteral("bench.user");
        const LoadOutcome outcome = LoadResbokDataFromDisc(journal, context, ui, false);
        if (outcome != LoadOutcome::Loaded || journal.ResbokData.size() != std::size_t(kTrips))
            state.SkipWithError("the journal did not open");
        DeleteLogLock(f.folder, journal.LogLock);
        benchmark::DoNotOptimize(journal.ResbokData.data());
    }
}

} // namespace

BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWithChain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
