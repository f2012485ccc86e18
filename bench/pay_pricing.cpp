// The pay-station pass over a 50,000-trip journal with a realistic set of tables (two cities'
// congestion-tax schedules, some 60 stations, every definition window of the day), against
// merely decoding the same records from their stored bytes.
//   bench_pay_pricing --benchmark_counters_tabular=true

#include "journal/date_time.h"
#include "journal/pay_passages.h"
#include "journal/pay_price.h"
#include "journal/text_field.h"

#include <benchmark/benchmark.h>

using namespace resbok;

namespace {

constexpr int kTrips = 50000;

struct Window { int h1, m1, h2, m2; float price; };

double hm(int h, int m) { return (h * 60 + m) / 1440.0; }

PayTables makeTables()
{
    PayTables t;
    auto addDef = [&](payschedulestruct& s, int& slot, int dayCode, double from, double to, double p0, double p1,
                      const Window& w) {
        paydefstruct d;
        StrToWchar(d.name, QStringLiteral("Tid %1").arg(t.paydef.size()));
        d.day_code = static_cast<std::uint8_t>(dayCode);
        d.fromdate = from;
        d.todate = to;
        d.startdate = p0;
        d.enddate = p1;
        d.starttid = hm(w.h1, w.m1);
        d.endtid = hm(w.h2, w.m2);
        d.price[3] = w.price;
        s.paydef[slot++] = static_cast<std::int16_t>(t.paydef.size());
        t.paydef.push_back(d);
    };
    const double from = fromDate(QDate(2013, 1, 1)), to = fromDate(QDate(2099, 12, 31));
    const double aug1 = fromDate(QDate(2000, 8, 1)), jun30 = fromDate(QDate(2000, 6, 30));
    const Window day[] = {{6, 0, 6, 29, 15}, {6, 30, 6, 59, 25}, {7, 0, 8, 29, 35}, {8, 30, 8, 59, 25},
                          {9, 0, 9, 29, 20}, {9, 30, 14, 59, 15}, {15, 0, 15, 29, 20}, {15, 30, 15, 59, 25},
                          {16, 0, 17, 29, 35}, {17, 30, 17, 59, 25}, {18, 0, 18, 29, 15}};

    payschedulestruct sthlm;
    StrToWchar(sthlm.name, QStringLiteral("Stockholm"));
    sthlm.flags.Data = 1u << 2;
    sthlm.paydef.fill(-1);
    int slot = 0;
    for (const Window& w : day)
        addDef(sthlm, slot, 4, fromDate(QDate(2020, 1, 1)), to, 0, 0, w);
    for (Window w : day) {
        w.price -= 5;
        addDef(sthlm, slot, 3, fromDate(QDate(2020, 1, 1)), to, 0, 0, w);
    }
    for (Window w : day) {
        w.price = std::min(w.price, 20.0f);
        addDef(sthlm, slot, 1, from, fromDate(QDate(2019, 12, 31)), aug1, jun30, w);
    }
    payschedulestruct gbg;
    StrToWchar(gbg.name, QStringLiteral("Göteborg"));
    gbg.flags.Data = (1u << 1) | (1u << 2);
    gbg.paydef.fill(-1);
    slot = 0;
    for (Window w : day) {
        w.price = w.price * 22 / 35;
        addDef(gbg, slot, 1, from, to, aug1, jun30, w);
    }
    t.payschedule = {sthlm, gbg};

    for (int i = 0; i < 60; ++i) {
        paystruct s;
        const bool stockholm = i < 24;
        s.lat2 = s.lat1 = stockholm ? 59.30f + 0.01f * (i % 8) : 57.68f + 0.01f * (i % 9);
        s.lon2 = s.lon1 = stockholm ? 17.95f + 0.02f * (i / 8) : 11.90f + 0.02f * ((i - 24) / 9);
        StrToWchar(s.name, QStringLiteral("Station %1").arg(i));
        s.pay_schedule = stockholm ? 0 : 1;
        t.paystation.push_back(s);
    }
    t.PayDefLoaded = true;
    return t;
}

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
    PayTables tables = makeTables();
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
    const PayTables tables = makeTables();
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
