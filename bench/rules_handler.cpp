// Classification of a 50,000-trip journal against merely decoding the same records.
//   bench_rules_handler --benchmark_counters_tabular=true
// BM_DecodeRecords is the yardstick: the bytes of every record turned into ResbokStruct.
// BM_RulesHandler classifies a journal of mixed trips (places, recorder and manual types, chains
// through ignored places, passage records, merge marks, automatic places); BM_RulesHandlerOneChain
// one journal-long chain through ignored places, which must stay linear.

#include "journal/records/date_time.h"
#include "journal/rules/rules_handler.h"
#include "journal/rules/work_days.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace resbok;

namespace {

constexpr int kTrips = 50000;

std::vector<ResbokStruct> mixedJournal()
{
    // Each trip takes entry i % 8 as its start and the next entry as its end, so neighbouring
    // trips meet at the same type. Trip 0 runs home to ignore, trip 1 ignore to ignore and trip 2
    // ignore to work: one chain through two ignored places.
    static const t_type placeTypes[] = {t_home, t_ignore, t_ignore, t_work, t_auto, t_private, t_ignore, t_home};
    std::vector<ResbokStruct> records;
    records.reserve(kTrips);
    double t = encodeDateTime(2023, 1, 2, 7, 0);
    for (int i = 0; i < kTrips; ++i) {
        ResbokStruct r = newResbokRecord();
        r.o_start_date_time = t;
        r.o_slut_date_time = t + 0.02;
        // A trip lasts 0.02 and the next starts 0.13 after its start, leaving a gap of 0.11, so
        // trips never overlap and stay in time order.
        t += 0.13;
        r.start_travel_type = placeTypes[i % 8];
        r.slut_travel_type = placeTypes[(i + 1) % 8];
        // The test for 17 wins where both match: trip 391 (17 * 23) gets t_unit, not t_manual.
        r.travel_type_source = i % 17 == 0 ? t_unit : i % 23 == 0 ? t_manual : t_places;
        r.o_travel_type = i % 2 ? t_buisness : t_private;
        r.travel_type = t_private;
        if (i % 41 == 5) {
            r.flags.SetBit(rflag::Passage, true);
            // The current record is not yet in the vector, so back() is the trip before it. The
            // first match is i = 5, so the vector is never empty here.
            records.back().flags.SetBit(rflag::PassageEnd, true);
        }
        if (i % 97 == 0)
            r.flags.SetBit(rflag::MergeStart, true);
        // Together with the mark above, each merge spans four trips, such as 0 to 3 and 97 to 100.
        if (i % 97 == 3)
            r.flags.SetBit(rflag::MergeEnd, true);
        records.push_back(r);
    }
    return records;
}

// Both ends of every trip are ignored places, so nothing breaks the chain from the first record to
// the last.
std::vector<ResbokStruct> oneChain()
{
    std::vector<ResbokStruct> records(kTrips, newResbokRecord());
    double t = encodeDateTime(2023, 1, 2, 7, 0);
    for (ResbokStruct& r : records) {
        r.o_start_date_time = t;
        r.o_slut_date_time = t + 0.02;
        t += 0.13;
        r.start_travel_type = t_ignore;
        r.slut_travel_type = t_ignore;
        r.travel_type_source = t_places;
    }
    return records;
}

void BM_DecodeRecords(benchmark::State& state)
{
    const std::vector<ResbokStruct> records = mixedJournal();
    std::vector<unsigned char> bytes(records.size() * kResbokStructSize);
    // Encoding happens once before the loop, and out already has its full size, so the timed part
    // is decoding and storing alone.
    for (std::size_t i = 0; i < records.size(); ++i)
        encodeResbokStruct(records[i], bytes.data() + i * kResbokStructSize);
    std::vector<ResbokStruct> out(records.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = decodeResbokStruct(bytes.data() + i * kResbokStructSize);
        benchmark::DoNotOptimize(out.data());
    }
}

void runRules(benchmark::State& state, const std::vector<ResbokStruct>& source)
{
    const WorkDaysStruct hours = SetDefaultWorkDays();
    std::vector<ResbokStruct> records;
    for (auto _ : state) {
        state.PauseTiming();
        // RulesHandler works on the records in place, so every pass needs the unclassified source
        // again; the copy is left out of the time.
        records = source;
        state.ResumeTiming();
        RulesHandler(records, hours, RulesOptions {});
        benchmark::DoNotOptimize(records.data());
    }
}

void BM_RulesHandler(benchmark::State& state)
{
    runRules(state, mixedJournal());
}

// Walking the chain anew for each record would take about 50,000 * 50,000 / 2 = 1.25 billion
// steps, which would show clearly against BM_RulesHandler with its equal number of trips.
void BM_RulesHandlerOneChain(benchmark::State& state)
{
    runRules(state, oneChain());
}

} // namespace

BENCHMARK(BM_DecodeRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesHandler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesHandlerOneChain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
