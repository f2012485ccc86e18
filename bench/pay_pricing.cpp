// The pay-station pass over a 50,000-trip journal with a realistic set of tables (two cities'
// congestion-tax schedules, some 60 stations, every definition window of the day), against
// merely decoding the same records from their stored bytes.
//   bench_pay_pricing --benchmark_counters_tabular=true

#include "fleet_data.h"
#include "journal/records/date_time.h"
#include "journal/pay/pay_passages.h"
#include "journal/pay/pay_price.h"
#include "journal/records/text_field.h"

#include <benchmark/benchmark.h>

using namespace resbok;

namespace {

constexpr int kTrips = 50000;

using benchdata::hm;

// A commuter's journal: one record in three is a passage at a station, across four years.
std::vector<ResbokStruct> makeJournal(const PayTables& tables)
{
    std::vector<ResbokStruct> ld;
    ld.reserve(kTrips);
    double t = fromDate(QDate(2019, 1, 2)) + hm(6, 40);
    const t_type types[] = {t_buisness, t_tax, t_private};
    for (int i = 0; i < kTrips; ++i) {
        ResbokStruct r = newResbokRecord();
        const paystruct& st = tables.paystation[static_cast<std::size_t>((i * 7) % tables.paystation.size())];
        const bool passage = i % 3 == 1;
        r.o_start_lat = passage ? st.lat2 + 0.0005f : 57.5f + (i % 97) * 0.01f;
        r.o_start_lon = passage ? st.lon2 : 12.5f + (i % 89) * 0.01f;
        r.o_slut_lat = r.o_start_lat + 0.01f;
        r.o_slut_lon = r.o_start_lon;
        r.o_start_date_time = t;
        r.o_slut_date_time = t + hm(0, 12);
        r.o_distance = r.distance = 4000;
        r.travel_type = types[(i / 6) % 3];
        r.flags.SetBit(rflag::Passage, passage);
        r.flags.SetBit(rflag::PassageEnd, i % 3 == 0);
        StrToWchar(r.start_name, QStringLiteral("Storgatan %1").arg(i % 500));
        ld.push_back(r);
        t += (i % 12 == 11) ? 1.0 - 11 * hm(0, 40) : hm(0, 40);  // twelve records a day, then the next morning
    }
    return ld;
}

void BM_PayCalc(benchmark::State& state)
{
    PayTables tables = benchdata::makePayTables();
    std::vector<ResbokStruct> ld = makeJournal(tables);
    std::vector<PayIndexStruct> payData;
    for (auto _ : state) {
        PayCalc(ld, tables, {}, payData);
        benchmark::DoNotOptimize(payData.data());
    }
    state.counters["passages"] = static_cast<double>(payData.size());
    state.counters["trips"] = kTrips;
}
BENCHMARK(BM_PayCalc)->Unit(benchmark::kMillisecond);

// The same records decoded from their stored bytes: the cost of merely reading them.
void BM_DecodeRecords(benchmark::State& state)
{
    const PayTables tables = benchdata::makePayTables();
    const std::vector<ResbokStruct> ld = makeJournal(tables);
    std::vector<unsigned char> bytes(ld.size() * kResbokStructSize);
    for (std::size_t i = 0; i < ld.size(); ++i)
        encodeResbokStruct(ld[i], bytes.data() + i * kResbokStructSize);
    std::vector<ResbokStruct> out(ld.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = decodeResbokStruct(bytes.data() + i * kResbokStructSize);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeRecords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
