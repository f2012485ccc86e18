/*
 * Checks how Traktamente finds journeys with nights away from home, prices their days and writes
 * marks and types back into the trips it is given. Small helpers turn coordinates and times into
 * PlacesStruct and ResbokStruct lists; a test passes these on with a RecordingSink and then
 * compares the returned journeys, the altered records and the recorded status. Because the trips
 * are changed in place, each case builds a fresh list. The last test instead compares two ways of
 * asking whether a point is near a home or work place.
 */
#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/figures/per_diem.h"
#include "journal/records/text_field.h"
#include "journal/recording_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace per_diem_test {

using namespace resbok;

namespace {

struct Point {
    float lat, lon;
};

// Work is about 5 km from home, while the hotel in Stockholm is hundreds of kilometres away, so
// nights there are far beyond the 50 km limit.
const Point kHome {57.70f, 11.97f};
const Point kWork {57.72f, 12.05f};
const Point kStockholm {59.33f, 18.07f};
const Point kCustomer {59.40f, 17.95f};

PlacesStruct place(Point at, t_type type, const QString& name, int radius = 200)
{
    PlacesStruct p {};
    p.lat = at.lat;
    p.lon = at.lon;
    p.radius = radius;
    p.travel_type = type;
    StrToWchar(p.place_name, name);
    return p;
}

const std::vector<PlacesStruct> kPlaces = {place(kHome, t_home, "Hem"), place(kWork, t_work, "Kontoret"),
                                           place(kStockholm, t_buisness, "Hotellet")};

// Filled by position, so the member order matters to the calls below. The defaults describe a
// business trip typed by the places, which lets a trip in the middle of a journey stop after the
// distance.
struct Leg {
    double start, end;  // date-times
    Point from, to;
    float metres;
    t_type type = t_buisness;
    t_type startType = t_buisness, endType = t_buisness;
    t_source source = t_places;
};

ResbokStruct trip(const Leg& l)
{
    ResbokStruct r = newResbokRecord();
    r.o_start_date_time = l.start;
    r.o_slut_date_time = l.end;
    r.o_start_lat = l.from.lat;
    r.o_start_lon = l.from.lon;
    r.o_slut_lat = l.to.lat;
    r.o_slut_lon = l.to.lon;
    r.o_distance = r.distance = l.metres;
    r.travel_type = l.type;
    r.travel_type_source = l.source;
    r.start_travel_type = l.startType;
    r.slut_travel_type = l.endType;
    return r;
}

double at(int y, int m, int d, int h, int min = 0) { return encodeDateTime(y, m, d, h, min); }

// Leaves home on one day, works in Stockholm on the days between and comes home on the last.
std::vector<ResbokStruct> businessJourney(double leave, double back, float outMetres = 400000,
                                          float middleMetres = 30000, t_type middleType = t_buisness)
{
    // Index 0 is a commute on the day before, which must stay outside the journey, so the journey
    // starts at index 1. For 3 to 5 March this gives four trips, and the last three add up to
    // 400000 + 30000 + 400000 = 830000 metres.
    std::vector<ResbokStruct> r;
    r.push_back(trip({leave - 1.0, leave - 1.0 + 0.02, kHome, kWork, 9000, t_tax, t_home, t_work}));
    r.push_back(trip({leave, leave + 0.2, kHome, kStockholm, outMetres, t_buisness, t_home, t_buisness}));
    // Date-times count in days, so floor() gives the day and the loop takes the days strictly
    // between departure and return.
    for (double day = std::floor(leave) + 1; day < std::floor(back); ++day)
        r.push_back(trip({day + 0.4, day + 0.45, kStockholm, kCustomer, middleMetres, middleType}));
    r.push_back(trip({back - 0.2, back, kStockholm, kHome, outMetres, t_buisness, t_buisness, t_home}));
    return r;
}

} // namespace

// A departure before 12:00 or a return at 19:00 or later makes that day full; otherwise it is a
// half day at 145 kronor. Leaving at 12:00 and returning at 18:59 gives 145 + 290 + 145 = 580, and
// one minute more at the return gives 725.
TEST(PerDiem, DaysAroundNoonAndSevenInTheEvening)
{
    struct Case {
        int leaveHour, leaveMinute, backHour, backMinute;
        int full, half;
        float cost;
    };
    // Monday 3 March 2025 to Wednesday 5 March 2025: 290 kronor a full day.
    const std::vector<Case> cases = {
        {7, 30, 20, 15, 3, 0, 870},
        {12, 0, 18, 59, 1, 2, 580},
        {11, 59, 19, 0, 3, 0, 870},
        {12, 0, 19, 0, 2, 1, 725},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leaveHour << ":" << c.leaveMinute << " - " << c.backHour << ":"
                                        << c.backMinute);
        auto records = businessJourney(at(2025, 3, 3, c.leaveHour, c.leaveMinute),
                                       at(2025, 3, 5, c.backHour, c.backMinute));
        RecordingSink sink;
        const auto trakt = Traktamente(records, kPlaces, sink);
        ASSERT_EQ(trakt.size(), 1u);
        EXPECT_EQ(trakt[0].ResbokIndex, 1u);
        EXPECT_EQ(trakt[0].start_tid, at(2025, 3, 3, c.leaveHour, c.leaveMinute));
        EXPECT_EQ(trakt[0].slut_tid, at(2025, 3, 5, c.backHour, c.backMinute));
        EXPECT_EQ(trakt[0].fullday, c.full);
        EXPECT_EQ(trakt[0].halfday, c.half);
        EXPECT_EQ(trakt[0].cost, c.cost);
        EXPECT_EQ(trakt[0].distance_t, 830000.0f);
        EXPECT_EQ(trakt[0].andel, 100.0f);
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].flags.GetBit(rflag::PerDiemStart), i == 1) << "trip " << i;
        EXPECT_EQ(sink.status, QStringList {"Beräknar trakamente..."});
    }
}

// Leaving at 08:00 and returning at 20:00 makes four full days. The sum is 1130; with 30 December
// at 2023's rate it would be 1100, so the test settles which year the departure day follows.
TEST(PerDiem, JourneyOverNewYearTakesEachDaysRate)
{
    auto records = businessJourney(at(2023, 12, 30, 8), at(2024, 1, 2, 20));
    RecordingSink sink;
    const auto trakt = Traktamente(records, kPlaces, sink);
    ASSERT_EQ(trakt.size(), 1u);
    EXPECT_EQ(trakt[0].fullday, 4);
    EXPECT_EQ(trakt[0].halfday, 0);
    // Departure day at the return year's rate, 31 December at 2023's, 1 January and the return
    // day at 2024's.
    EXPECT_EQ(trakt[0].cost, 290.0f + 260.0f + 290.0f + 290.0f);
    EXPECT_EQ(TraktamenteHalfDay(2023), 130.0f);
    EXPECT_EQ(TraktamenteFullDay(2007), 200.0f);
    EXPECT_EQ(TraktamenteFullDay(2026), 300.0f);
}

// The private trip in the middle is weighed against the two business legs. 2 x 37000 = 74000 of
// 100000 metres is 74 % and gives nothing; 2 x 37500 = 75000 of 100000 is exactly 75 % and counts,
// so the limit itself is included.
TEST(PerDiem, BusinessShareOfThreeQuartersIsNeeded)
{
    struct Case {
        float outMetres, privateMetres;
        bool counts;
    };
    for (const Case& c : std::vector<Case> {{37000, 26000, false}, {37500, 25000, true}}) {
        SCOPED_TRACE(c.privateMetres);
        auto records = businessJourney(at(2025, 3, 3, 8), at(2025, 3, 5, 20), c.outMetres, c.privateMetres, t_private);
        records[0].flags.SetBit(rflag::PerDiemStart, true);  // an old mark
        RecordingSink sink;
        const auto trakt = Traktamente(records, kPlaces, sink);
        ASSERT_EQ(trakt.size(), c.counts ? 1u : 0u);
        // The old mark on the commute must go in both cases, also when no journey is found;
        // otherwise it would point at a journey that does not exist.
        EXPECT_FALSE(records[0].flags.GetBit(rflag::PerDiemStart));
        EXPECT_EQ(records[1].flags.GetBit(rflag::PerDiemStart), c.counts);
        if (c.counts) {
            EXPECT_EQ(trakt[0].andel, 75.0f);
            EXPECT_EQ(trakt[0].distance_t, 75000.0f);
            EXPECT_EQ(trakt[0].distance_p, 25000.0f);
        }
    }
}

TEST(PerDiem, ANightWithinFiftyKilometresOfHomeIsNoNightAway)
{
    // A hotel due south of home (away from work); "50.0 km" is the first latitude that measures
    // 50 km, "just inside" the one before it.
    auto pointAt = [](double metres) {
        // Metres divided by the radius is an angle in radians, here turned into degrees: 50 km is
        // about 0.45 degrees of latitude. Rounding to float shifts the point slightly, so this is
        // a first guess for the loops below.
        return Point {static_cast<float>(kHome.lat - metres / kEarthRadius * 180.0 / M_PI), kHome.lon};
    };
    Point fifty = pointAt(50000);
    // Steps north, towards home, until the distance is below 50 km; the next loop then steps south
    // to the first latitude that measures 50 km or more. Without this loop, a guess already past
    // the limit would stay where it is, perhaps several steps beyond the edge.
    while (CalcDistance(fifty.lat, fifty.lon, kHome.lat, kHome.lon) >= 50000.0f)
        fifty.lat = std::nextafter(fifty.lat, 90.0f);
    while (CalcDistance(fifty.lat, fifty.lon, kHome.lat, kHome.lon) < 50000.0f)
        fifty.lat = std::nextafter(fifty.lat, -90.0f);
    Point justInside = fifty;
    // The second loop has moved at least once, so one step back north is a latitude it measured as
    // below 50 km.
    justInside.lat = std::nextafter(fifty.lat, 90.0f);

    struct Case {
        const char* what;
        Point hotel;
        bool away;
    };
    for (const Case& c : std::vector<Case> {{"49.9 km", pointAt(49900), false},
                                            {"just inside 50 km", justInside, false},
                                            {"50.0 km", fifty, true}}) {
        SCOPED_TRACE(c.what);
        std::vector<ResbokStruct> records = {
            trip({at(2025, 3, 3, 8), at(2025, 3, 3, 9), kHome, c.hotel, 52000, t_buisness, t_home, t_buisness}),
            trip({at(2025, 3, 4, 10), at(2025, 3, 4, 11), c.hotel, kHome, 52000, t_buisness, t_buisness, t_home}),
        };
        RecordingSink sink;
        const auto trakt = Traktamente(records, kPlaces, sink);
        ASSERT_EQ(trakt.size(), c.away ? 1u : 0u);
        if (c.away) {
            EXPECT_EQ(trakt[0].fullday, 1);
            EXPECT_EQ(trakt[0].halfday, 1);
            EXPECT_EQ(trakt[0].cost, 435.0f);
        }
    }
}

// The day counts show which trips open and close the journey. Counted from the neighbour it would
// run from Monday 13:00 to Wednesday 15:00, with two half days; from home it is 07:00 to 19:30 and
// three full days.
TEST(PerDiem, JourneyRunsFromLeavingHomeToComingHome)
{
    // Monday: home to a neighbour 10 km away, on to Stockholm; Tuesday a customer; Wednesday
    // back to the neighbour and home at 19:30. The journey takes in the trips near home on both
    // days because they lead from and to the home place.
    const Point neighbour {kHome.lat + 0.09f, kHome.lon};
    std::vector<ResbokStruct> records = {
        trip({at(2025, 3, 2, 10), at(2025, 3, 2, 10, 30), kHome, kWork, 9000, t_private, t_home, t_work}),
        trip({at(2025, 3, 3, 7), at(2025, 3, 3, 7, 20), kHome, neighbour, 10000, t_buisness, t_home, t_buisness}),
        trip({at(2025, 3, 3, 13), at(2025, 3, 3, 17), neighbour, kStockholm, 400000}),
        trip({at(2025, 3, 4, 9), at(2025, 3, 4, 9, 20), kStockholm, kCustomer, 9000}),
        trip({at(2025, 3, 5, 9), at(2025, 3, 5, 15), kCustomer, neighbour, 400000}),
        trip({at(2025, 3, 5, 19), at(2025, 3, 5, 19, 30), neighbour, kHome, 10000, t_buisness, t_buisness, t_home}),
    };
    RecordingSink sink;
    const auto trakt = Traktamente(records, kPlaces, sink);
    ASSERT_EQ(trakt.size(), 1u);
    EXPECT_EQ(trakt[0].ResbokIndex, 1u);
    EXPECT_EQ(trakt[0].start_tid, at(2025, 3, 3, 7));
    EXPECT_EQ(trakt[0].slut_tid, at(2025, 3, 5, 19, 30));
    EXPECT_EQ(trakt[0].fullday, 3);
    EXPECT_EQ(trakt[0].halfday, 0);
    EXPECT_EQ(trakt[0].distance_t, 829000.0f);
}

// Without a home or work place there is nothing to be away from. Old marks are still cleared, but
// the trip types stay as they were and no status is shown.
TEST(PerDiem, WithoutHomeOrWorkPlacesNothingIsFoundOrChanged)
{
    for (const std::vector<PlacesStruct>& places :
         {std::vector<PlacesStruct> {}, std::vector<PlacesStruct> {place(kStockholm, t_buisness, "Hotellet")}}) {
        auto records = businessJourney(at(2025, 3, 3, 8), at(2025, 3, 5, 20));
        for (ResbokStruct& r : records)
            r.flags.SetBit(rflag::PerDiemStart, true);
        const auto before = records;
        RecordingSink sink;
        EXPECT_TRUE(Traktamente(records, places, sink).empty());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_FALSE(records[i].flags.GetBit(rflag::PerDiemStart));
            EXPECT_EQ(records[i].travel_type, before[i].travel_type);
            EXPECT_EQ(records[i].start_travel_type, before[i].start_travel_type);
        }
        EXPECT_TRUE(sink.status.isEmpty());
    }
}

// The private trip back becomes business when at least half the metres are business, the stop is
// shorter than twice the driving time and the type was not set by hand. 59900 of 120000 metres is
// just short of half. Two hours of driving put the limit at four hours, so a stop of exactly four
// fails.
TEST(PerDiem, ShortRoundTripsThatAreMainlyBusinessBecomeBusiness)
{
    struct Case {
        const char* what;
        float business, privat;
        double stopHours;
        t_source backSource;
        t_type backAfter;
    };
    const std::vector<Case> cases = {
        {"two thirds business", 80000, 40000, 2, t_places, t_buisness},
        {"exactly half", 60000, 60000, 2, t_places, t_buisness},
        {"just under half", 59900, 60100, 2, t_places, t_private},
        {"stop longer than twice the driving", 80000, 40000, 4, t_places, t_private},
        {"a manual type stays", 80000, 40000, 2, t_manual, t_private},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One hour out, one hour back: a stop below four hours counts.
        const double out = at(2025, 3, 3, 8);
        const double back = out + (1 + c.stopHours) / 24.0;
        std::vector<ResbokStruct> records = {
            trip({out, out + 1 / 24.0, kHome, kCustomer, c.business, t_buisness, t_home, t_buisness}),
            trip({back, back + 1 / 24.0, kCustomer, kHome, c.privat, t_private, t_buisness, t_home, c.backSource}),
        };
        RecordingSink sink;
        Traktamente(records, kPlaces, sink);
        EXPECT_EQ(records[0].travel_type, t_buisness);
        EXPECT_EQ(records[1].travel_type, c.backAfter);
    }
    // A single trip is no round trip.
    std::vector<ResbokStruct> single = {
        trip({at(2025, 3, 3, 8), at(2025, 3, 3, 9), kHome, kHome, 20000, t_private, t_home, t_home})};
    RecordingSink sink;
    Traktamente(single, kPlaces, sink);
    EXPECT_EQ(single[0].travel_type, t_private);
}

// A trip end takes a place's type when the names are equal, the point is within the 200 metre
// radius and the trip was not typed by the places. The first two cases meet these conditions, and
// the other three break one each.
TEST(PerDiem, HomeAndWorkEndsOfTripsTypedElsewhereTakeThePlaceType)
{
    struct Case {
        const char* what;
        t_source source;
        QString name;
        Point end;
        t_type after;
    };
    const Point kBesideHome {kHome.lat + 0.001f, kHome.lon};  // about 110 m away
    const Point kOutsideHome {kHome.lat + 0.003f, kHome.lon};  // about 330 m away
    const std::vector<Case> cases = {
        {"recorder type at home", t_unit, "Hem", kBesideHome, t_home},
        {"manual type at home", t_manual, "Hem", kBesideHome, t_home},
        {"another name", t_unit, "Hemma", kBesideHome, t_private},
        {"outside the radius", t_unit, "Hem", kOutsideHome, t_private},
        {"typed by the places", t_places, "Hem", kBesideHome, t_private},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ResbokStruct> records = {
            trip({at(2025, 3, 3, 8), at(2025, 3, 3, 9), kCustomer, c.end, 20000, t_private, t_private, t_private,
                  c.source})};
        StrToWchar(records[0].slut_name, c.name);
        RecordingSink sink;
        Traktamente(records, kPlaces, sink);
        EXPECT_EQ(records[0].slut_travel_type, c.after);
        EXPECT_EQ(records[0].start_travel_type, t_private);
    }
}

// A fault here may show as a run that hangs rather than as a failed expectation.
TEST(PerDiem, TripTimesOutOfOrderCannotHoldTheSearch)
{
    // The second trip ends a day before it starts (an edited journal): the search still ends.
    std::vector<ResbokStruct> records = {
        trip({at(2025, 3, 3, 8), at(2025, 3, 3, 9), kHome, kWork, 9000, t_tax, t_home, t_work}),
        trip({at(2025, 3, 5, 8), at(2025, 3, 4, 9), kWork, kHome, 9000, t_tax, t_work, t_home}),
    };
    RecordingSink sink;
    EXPECT_TRUE(Traktamente(records, kPlaces, sink).empty());
}

TEST(PerDiem, LatitudeIndexAnswersAsMeasuringEveryPlace)
{
    // The fixed seed makes a failure repeatable; braces evaluate the latitude before the
    // longitude, so the order of the draws is fixed too.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> lat(55.0f, 60.0f), lon(11.0f, 19.0f);
    std::vector<PlacesStruct> places;
    for (int k = 0; k < 300; ++k)
        places.push_back(place({lat(random), lon(random)}, k % 3 == 0 ? t_buisness : (k % 3 == 1 ? t_home : t_work),
                               "P"));
    places.push_back(place({NAN, 12.0f}, t_home, "Trasig"));
    places.push_back(place({400.0f, 12.0f}, t_home, "Utanför"));
    const auto index = homeWorkPlaces(places);
    const HomeWorkAnchors anchors(places, index);
    // 0.6 degrees of latitude is about 67 km, so these points fall on both sides of the 50 km
    // limit.
    std::uniform_real_distribution<float> near(-0.6f, 0.6f);
    for (int k = 0; k < 20000; ++k) {
        // Half of the points close to a place, where the 50 km edge lies.
        const PlacesStruct& p = places[static_cast<std::size_t>(k) % 300];
        const Point q = k % 2 ? Point {lat(random), lon(random)} : Point {p.lat + near(random), p.lon + near(random)};
        ASSERT_EQ(anchors.near(q.lat, q.lon), NearHomeWork(places, index, q.lat, q.lon)) << q.lat << " " << q.lon;
    }
    EXPECT_EQ(anchors.near(40.0f, 12.0f), NearHomeWork(places, index, 40.0f, 12.0f));
    // Comparisons with NaN are false, so a position without a latitude must count as near nothing.
    EXPECT_FALSE(anchors.near(NAN, 12.0f));
}

}  // namespace per_diem_test
