// Odometer scaling and per diem over a 50,000-trip journal with a 20,000-place register, against
// merely decoding the same records.
//   bench_per_diem_odometer --benchmark_counters_tabular=true

#include "journal/figures/odometer.h"
#include "journal/figures/per_diem.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/text_field.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

using namespace resbok;

namespace {

// Builds one set of places, trips and encoded trips on first use and runs each pass over it.
// BM_DecodeOnly fills a vector of its own from the bytes, while the two handlers are given the
// fixture's records directly, Traktamente together with the places. The trips include regular
// odometer locks and long journeys away, so that both handlers have something to work on.
constexpr int kTrips = 50000;
constexpr int kPlaces = 20000;

struct Fixture {
    std::vector<ResbokStruct> records;
    std::vector<PlacesStruct> places;
    QByteArray bytes;

    Fixture()
    {
        // Places spread over southern Sweden, one in twenty of them a home or a workplace.
        for (int k = 0; k < kPlaces; ++k) {
            PlacesStruct p {};
            p.lat = 55.5f + (k % 211) * 0.02f;
            p.lon = 11.5f + (k % 197) * 0.04f;
            p.radius = 150;
            // Place 40 is a home and place 60 a workplace, giving 500 of each.
            p.travel_type = k % 20 == 0 ? (k % 40 == 0 ? t_home : t_work) : t_buisness;
            StrToWchar(p.place_name, QStringLiteral("Plats %1").arg(k));
            places.push_back(p);
        }
        // Five trips a day from home; every tenth week a three-day journey far to the north.
        records.reserve(kTrips);
        double day = 45000.0;  // 2023
        for (int i = 0; i < kTrips; ++i) {
            const int inDay = i % 5;
            // The day's position in a 70-day cycle; days 0 to 2 are the journey away.
            const int block = (i / 5) % 70;
            const bool away = block < 3;
            // An away journey leaves home on its first trip and returns on its fifteenth: trip 4
            // still ends in the north, trip 14 ends at home.
            const bool leaves = inDay == 0 && (!away || block == 0);
            const bool returns = inDay == 4 && (!away || block == 2);
            ResbokStruct r = newResbokRecord();
            // The day's trips start at 07:12 and then every 2 hours 24 minutes, each lasting under
            // an hour, so they never overlap.
            r.o_start_date_time = day + 0.3 + inDay * 0.1;
            r.o_slut_date_time = r.o_start_date_time + 0.04;
            r.o_start_lat = away && !leaves ? 63.0f : 55.5f;
            r.o_slut_lat = away && !returns ? 63.0f : 55.5f;
            r.o_start_lon = 11.5f;
            r.o_slut_lon = 11.5f;
            r.o_distance = r.distance = 20000.0f + (i % 100);
            r.scalefactor = 1;
            r.travel_type = i % 7 == 0 ? t_private : t_buisness;
            r.travel_type_source = i % 3 == 0 ? t_unit : t_places;
            r.start_travel_type = leaves ? t_home : t_buisness;
            r.slut_travel_type = returns ? t_home : t_buisness;
            StrToWchar(r.start_name, QStringLiteral("Plats %1").arg(i % kPlaces));
            StrToWchar(r.slut_name, QStringLiteral("Plats %1").arg((i + 1) % kPlaces));
            if (i % 500 == 0) {
                r.flags.SetBit(rflag::TripInLocked, true);
                // Between two locks trip_in grows by 10,500,000 while the logged distances add up
                // to 10,024,750, so the two differ by nearly 5%.
                r.trip_in = 1000000.0f + i * 21000.0f;
            }
            records.push_back(r);
            if (inDay == 4)
                day += 1;
        }
        // Widened before multiplying, so the byte count is not computed in int.
        bytes.resize(static_cast<qsizetype>(kResbokStructSize) * kTrips);
        for (int i = 0; i < kTrips; ++i)
            encodeResbokStruct(records[i], reinterpret_cast<unsigned char*>(bytes.data()) + kResbokStructSize * i);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_DecodeOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    // Allocated once outside the loop, so only decoding is timed.
    std::vector<ResbokStruct> out(kTrips);
    for (auto _ : state) {
        const auto* in = reinterpret_cast<const unsigned char*>(f.bytes.constData());
        for (int i = 0; i < kTrips; ++i)
            out[i] = decodeResbokStruct(in + kResbokStructSize * i);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_ScalefactorHandler(benchmark::State& state)
{
    Fixture& f = fixture();
    NullStatusSink quiet;
    for (auto _ : state) {
        const OdometerScaling r = ScalefactorHandler(f.records, quiet);
        benchmark::DoNotOptimize(r.locks);
    }
}
BENCHMARK(BM_ScalefactorHandler)->Unit(benchmark::kMillisecond);

void BM_Traktamente(benchmark::State& state)
{
    Fixture& f = fixture();
    NullStatusSink quiet;
    std::size_t journeys = 0;
    for (auto _ : state) {
        const auto trakt = Traktamente(f.records, f.places, quiet);
        // For comparison, the 10,000 generated days hold 143 three-day journeys.
        journeys = trakt.size();
        benchmark::DoNotOptimize(trakt.data());
    }
    state.counters["journeys"] = static_cast<double>(journeys);
}
BENCHMARK(BM_Traktamente)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
