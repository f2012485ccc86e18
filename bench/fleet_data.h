#pragma once
// Generated data the benchmarks share: a fleet's places register clustered around towns, the
// congestion-tax tables of two cities, trips between the places, and a whole fleet car's journal
// over both. Fixed seeds, so figures compare between runs.

#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/pay/pay_tables.h"
#include "journal/places/places_array.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/text_field.h"

#include <QDate>

#include <algorithm>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace resbok::benchdata {

inline constexpr int kTowns = 60;

struct PlacesMix {
    int count = 20000;
    // Home and work places lie in this many of the towns only (the car's own region); every
    // town when it is kTowns. Outside them the types are business, private, ignore, ask and auto.
    int homeWorkTowns = kTowns;
    // Town 0 lies here instead of at a random spot (the car's home town).
    std::optional<std::pair<float, float>> firstTown;
};

// Place i lies in town i % kTowns.
inline int townOf(std::uint32_t place) { return static_cast<int>(place % kTowns); }

// Places clustered around towns, as a fleet's register is: most within a few kilometres of a
// town centre, radii mostly 100 to 300 m, a few large areas.
inline PlacesArray makePlaces(const PlacesMix& mix = {})
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<std::pair<float, float>> towns;
    for (int i = 0; i < kTowns; ++i)
        towns.emplace_back(55.5f + unit(rng) * 12.0f, 12.0f + unit(rng) * 10.0f);
    if (mix.firstTown)
        towns[0] = *mix.firstTown;
    PlacesArray places;
    for (int i = 0; i < mix.count; ++i) {
        const int town = i % kTowns;
        const auto& t = towns[static_cast<std::size_t>(town)];
        PlacesStruct p;
        p.lat = t.first + (unit(rng) - 0.5f) * 0.15f;
        p.lon = t.second + (unit(rng) - 0.5f) * 0.3f;
        const float r = unit(rng);
        p.radius = r < 0.97f ? 100 + int(unit(rng) * 200) : 1000 + int(unit(rng) * 20000);
        p.travel_type = town < mix.homeWorkTowns ? t_type(i % 7) : t_type(i % 5);
        p.Version = 1;
        StrToWchar(p.place_name, QStringLiteral("Plats %1").arg(i));
        places.append(p);
    }
    return places;
}

// Ends of trips between places: most inside a place, the others near one.
class TripEnds {
public:
    // covered: the share of ends that lie inside their place; the others scatter around it,
    // strayNorth degrees of latitude further north (0: among the town's places, where the large
    // areas cover most of them).
    explicit TripEnds(const PlacesArray& places, unsigned seed = 2, float covered = 0.8f, float strayNorth = 0)
        : places_(places), rng_(seed), coveredShare_(covered), strayNorth_(strayNorth)
    {
    }
    // Near any place of the register.
    std::pair<float, float> next() { return near(places_[std::uint32_t(unit_(rng_) * float(places_.size() - 1))]); }
    // Near a place of one town.
    std::pair<float, float> nextIn(int town)
    {
        const std::uint32_t perTown = places_.size() / kTowns;
        return near(places_[std::uint32_t(town) + kTowns * std::min(perTown - 1, std::uint32_t(unit_(rng_) * perTown))]);
    }

private:
    std::pair<float, float> near(const PlacesStruct& p)
    {
        const bool covered = unit_(rng_) < coveredShare_;
        const float lat = p.lat + (unit_(rng_) - 0.5f) * (covered ? 0.001f : 0.05f) + (covered ? 0 : strayNorth_);
        const float lon = p.lon + (unit_(rng_) - 0.5f) * (covered ? 0.002f : 0.1f);
        return {lat, lon};
    }

    const PlacesArray& places_;
    std::mt19937 rng_;
    std::uniform_real_distribution<float> unit_ {0, 1};
    float coveredShare_;
    float strayNorth_;
};

// Trips between places, 43 minutes apart.
inline std::vector<ResbokStruct> makeTrips(const PlacesArray& places, int count)
{
    TripEnds ends(places);
    std::vector<ResbokStruct> trips;
    trips.reserve(static_cast<std::size_t>(count));
    double t = 45000.0;
    for (int i = 0; i < count; ++i) {
        ResbokStruct r = newResbokRecord();
        std::tie(r.o_start_lat, r.o_start_lon) = ends.next();
        std::tie(r.o_slut_lat, r.o_slut_lon) = ends.next();
        r.o_start_date_time = t;
        r.o_slut_date_time = t + 0.02;
        t += 0.03;
        trips.push_back(r);
    }
    return trips;
}

inline double hm(int h, int m) { return (h * 60 + m) / 1440.0; }

// Two cities' congestion-tax tables: Stockholm (daily maximum, seasons from 2020, weekdays
// outside July before that) and Gothenburg (60-minute rule and daily maximum), 60 stations,
// every definition window of the day.
inline PayTables makePayTables()
{
    struct Window { int h1, m1, h2, m2; float price; };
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
        s.paydef[static_cast<std::size_t>(slot++)] = static_cast<std::int16_t>(t.paydef.size());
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

// Gothenburg, where the second city's stations are; for PlacesMix::firstTown.
inline constexpr std::pair<float, float> kGothenburg {57.71f, 11.97f};

// A fleet car's journal as the recorder left it, before any calculation: ten trips a day from
// 2 January 2013, each starting where the last one stopped. The car lives in town 0 (give the
// register kGothenburg as its first town): its days start and end at its home place and run
// between the town's places (3 % of the ends, named by their address, lie in the countryside
// north of it, where no place covers them until the first open adds one), with
// two passages a day at the town's pay stations (the trip before ends at the station, the
// passage record starts there). One week in ten holds a three-day journey to another town with
// two nights away. One trip in 17 is typed by the recorder and one in 23 by hand; the rest by the
// places. An odometer reading is locked every 500 trips, about 2 % above the logged distance.
inline std::vector<ResbokStruct> makeFleetJournal(const PlacesArray& places, const PayTables& tables, int count)
{
    std::pair<float, float> home {places[0].lat, places[0].lon};
    for (std::uint32_t i = 0; i < places.size(); i += kTowns) {
        if (places[i].travel_type == t_home) {
            home = {places[i].lat, places[i].lon};
            break;
        }
    }
    std::vector<std::uint32_t> stations;  // those of the second city
    for (std::uint32_t s = 0; s < tables.paystation.size(); ++s) {
        if (tables.paystation[s].pay_schedule == 1)
            stations.push_back(s);
    }
    TripEnds ends(places, 3, 0.97f, 0.4f);
    std::vector<ResbokStruct> trips;
    trips.reserve(static_cast<std::size_t>(count));
    constexpr int kPerDay = 10;
    const double firstDay = fromDate(QDate(2013, 1, 2));
    std::pair<float, float> at = home;
    double odometer = 0;  // metres
    for (int i = 0; i < count; ++i) {
        const int day = i / kPerDay, k = i % kPerDay;
        const int block = day % 70;  // days 0 to 2: the journey
        const bool away = block < 3;
        const int town = away ? kTowns / 2 + (day / 70) % (kTowns / 2) : 0;
        const bool passage = !away && (k == 3 || k == 7);
        ResbokStruct r = newResbokRecord();
        r.o_start_lat = at.first;
        r.o_start_lon = at.second;
        if (passage) {
            r.o_start_date_time = trips.back().o_slut_date_time;
            r.flags.SetBit(rflag::Passage, true);
        } else {
            r.o_start_date_time = firstDay + day + hm(7, 0) + k * hm(1, 10);
        }
        r.o_slut_date_time = r.o_start_date_time + hm(0, 30);
        if (k == kPerDay - 1 && (!away || block == 2)) {
            at = home;
        } else if (!away && (k + 1 == 3 || k + 1 == 7)) {
            const paystruct& st = tables.paystation[stations[static_cast<std::size_t>(i * 7) % stations.size()]];
            at = {st.lat2 + 0.0005f, st.lon2};
        } else {
            at = ends.nextIn(town);
        }
        r.o_slut_lat = at.first;
        r.o_slut_lon = at.second;
        r.o_distance = CalcDistance(r.o_start_lat, r.o_start_lon, r.o_slut_lat, r.o_slut_lon) * 1.25f + 500.0f;
        r.distance = r.o_distance;
        r.travel_type_source = i % 17 == 0 ? t_unit : i % 23 == 0 ? t_manual : t_places;
        r.o_travel_type = i % 2 ? t_buisness : t_private;
        r.travel_type = i % 23 == 0 ? t_buisness : t_private;
        r.start_travel_type = r.slut_travel_type = t_ask;
        StrToWchar(r.start_name, QStringLiteral("Gatan %1").arg(i % 4000));
        StrToWchar(r.slut_name, QStringLiteral("Gatan %1").arg((i + 1) % 4000));
        if (i % 500 == 0) {
            r.flags.SetBit(rflag::TripInLocked, true);
            r.trip_in = static_cast<float>(odometer);
        }
        odometer += r.o_distance * 1.02;
        trips.push_back(r);
    }
    return trips;
}

} // namespace resbok::benchdata
