/*
 * Checks how logged passages become charges: a passage record is matched to the nearest pay
 * station, priced by the station's schedule, and then reduced by the rules for repeated passages
 * and for a day's maximum. PayCalc runs the whole path and writes station names back into the
 * trips, while ApplyPassageRules is also tried alone on entries made here. Two prices travel
 * together, price_sign as posted and price_ts after the rules. Other tests cover tables that fail
 * to load, a passage added by hand, and the calculation chain that prices an open journal.
 */
#include "journal/chain/calculation_chain.h"
#include "journal/records/geo.h"
#include "journal/pay/pay_passages.h"
#include "journal/records/text_field.h"
#include "journal/recording_sink.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/pay_fixture/sample_tables.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

using namespace resbok;
using fixture::days;

namespace {

PayTables sample()
{
    const fixture::SampleTables t = fixture::sampleTables();
    PayTables tables;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and fits only void
    // functions. Tests using these tables pass PayCalc an empty path, as there is nothing left to
    // load.
    EXPECT_TRUE(DecodePayTables(t.stations, t.schedules, t.defs, tables).ok);
    return tables;
}

// A trip ending at the passage point and the passage record that starts there, as the recorder
// logs them; `north` moves the passage away from the station's point (metres, roughly).
void addPassage(std::vector<ResbokStruct>& ld, int station, double when, t_type type = t_buisness, float north = 0)
{
    // One call adds two records that share the point and the time, so on an empty list the passage
    // records get the odd indices 1, 3, 5. A degree of latitude is taken as 111000 m, so north =
    // 100 moves the point 0.0009 degrees.
    const fixture::SampleStation& s = fixture::sampleStation(station);
    const float lat = s.lat + north / 111000.0f;
    ResbokStruct before = newResbokRecord();
    before.o_start_lat = lat - 0.05f;
    before.o_start_lon = s.lon;
    before.o_start_date_time = when - 10.0 / 1440;
    before.o_slut_lat = lat;
    before.o_slut_lon = s.lon;
    before.o_slut_date_time = when;
    before.flags.SetBit(rflag::PassageEnd, true);
    before.travel_type = type;
    // The names set here and on the passage record let a test tell whether the station's name was
    // written over them.
    StrToWchar(before.slut_name, "Vägen");
    ld.push_back(before);
    ResbokStruct p = newResbokRecord();
    p.o_start_lat = lat;
    p.o_start_lon = s.lon;
    p.o_start_date_time = when;
    p.o_slut_lat = lat + 0.05f;
    p.o_slut_lon = s.lon;
    p.o_slut_date_time = when + 10.0 / 1440;
    p.flags.SetBit(rflag::Passage, true);
    p.travel_type = type;
    StrToWchar(p.start_name, "Passage");
    ld.push_back(p);
}

// An entry as the matching makes it, for the rules alone.
PayIndexStruct entry(int schedule, double when, float price, t_type type = t_buisness)
{
    // Both prices start equal. The rules change price_ts only, so price_sign still shows the price
    // before them.
    PayIndexStruct p;
    p.pay_schedule = static_cast<std::uint8_t>(schedule);
    p.timestamp = when;
    p.price_sign = p.price_ts = price;
    p.travel_type = type;
    p.Valid = true;
    return p;
}

std::vector<float> taxPrices(const std::vector<PayIndexStruct>& e)
{
    std::vector<float> out;
    for (const PayIndexStruct& p : e)
        out.push_back(p.price_ts);
    return out;
}

void expectPrices(const std::vector<PayIndexStruct>& e, const std::vector<double>& expected)
{
    // The loop indexes both lists by the size of e, so a mismatch has to end the helper first.
    ASSERT_EQ(e.size(), expected.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(e[i].price_ts, expected[i], 1e-4);
        EXPECT_TRUE(std::isfinite(e[i].price_ts));
    }
}

} // namespace

TEST(PayPassages, MatchesTheNearestStationAndWritesNamesWithPrices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(fixture::writeSampleTables(dir.path()));
    std::vector<ResbokStruct> ld;
    addPassage(ld, fixture::kBron, days(2024, 3, 9, 12, 30, 0), t_private, 100);     // 22 kr, 100 m away
    addPassage(ld, fixture::kBron, days(2024, 3, 9, 14, 0, 0), t_private, 300);      // too far: dropped
    addPassage(ld, fixture::kFrizon, days(2024, 3, 9, 15, 0, 0), t_private);         // free
    addPassage(ld, fixture::kTrasig, days(2024, 3, 9, 16, 0, 0), t_private);         // schedule not in the table
    PayTables tables;
    std::vector<PayIndexStruct> payData;
    RecordingSink sink;
    EXPECT_TRUE(PayCalc(ld, tables, dir.path() + "/", payData, {}, &sink));
    EXPECT_EQ(sink.status.value(0), "Beräknar kostnad för passeringar vid betalstationer...");

    // Of the passages at 1, 3, 5 and 7, only 3 gives no entry. A station that is free, or whose
    // schedule is unknown, still counts as matched and gets an entry with price 0.
    ASSERT_EQ(payData.size(), 3u);
    EXPECT_EQ(payData[0].ResbokIndex, 1u);
    EXPECT_EQ(WcharToStr(payData[0].name), "  Bron ");
    EXPECT_EQ(payData[0].pay_schedule, fixture::kBridge);
    EXPECT_EQ(payData[0].price_sign, 22);
    EXPECT_EQ(payData[0].travel_type, t_private);
    EXPECT_DOUBLE_EQ(payData[0].timestamp, ld[1].o_start_date_time);
    EXPECT_TRUE(payData[0].Valid);
    EXPECT_EQ(payData[1].ResbokIndex, 5u);
    EXPECT_EQ(payData[1].price_sign, 0);
    EXPECT_EQ(payData[2].ResbokIndex, 7u);
    EXPECT_EQ(payData[2].price_sign, 0);

    // The entry keeps the table's name with its spaces, while the records get it trimmed. The
    // price is added only when above zero, and both records of the pair get the same text.
    EXPECT_EQ(WcharToStr(ld[1].start_name), "Bron 22,00kr");
    EXPECT_EQ(WcharToStr(ld[0].slut_name), "Bron 22,00kr");
    EXPECT_EQ(WcharToStr(ld[3].start_name), "Passage");  // no station near: names stay
    EXPECT_EQ(WcharToStr(ld[2].slut_name), "Vägen");
    EXPECT_EQ(WcharToStr(ld[5].start_name), "Frizon");
    EXPECT_EQ(WcharToStr(ld[7].start_name), "Trasig");
}

TEST(PayPassages, ShownPriceFollowsTheSignOrTheTaxDecision)
{
    PayTables tables = sample();
    std::vector<ResbokStruct> ld;
    addPassage(ld, fixture::kTingstad, days(2024, 3, 4, 6, 25, 0));  // 9
    addPassage(ld, fixture::kBacka, days(2024, 3, 4, 6, 45, 0));     // 16, inside the hour
    std::vector<PayIndexStruct> payData;
    PayCalc(ld, tables, {}, payData, {.ShowSignPrice = true});
    EXPECT_EQ(WcharToStr(ld[1].start_name), "Tingstadstunneln 9,00kr");
    EXPECT_EQ(WcharToStr(ld[3].start_name), "Backa 16,00kr");
    // The same records are priced again, so their names already hold a price that must be
    // replaced, not added to. The tax decision moves the hour's highest price, 16, to the first
    // passage and leaves the second 0, shown as a bare name.
    PayCalc(ld, tables, {}, payData, {.ShowSignPrice = false});
    EXPECT_EQ(WcharToStr(ld[1].start_name), "Tingstadstunneln 16,00kr");
    EXPECT_EQ(WcharToStr(ld[3].start_name), "Backa");
}

TEST(PayPassages, SixtyMinuteRuleChargesTheHighestOnTheFirstPassage)
{
    PayTables tables = sample();
    using namespace fixture;
    std::vector<ResbokStruct> ld;
    addPassage(ld, kTingstad, days(2024, 3, 4, 6, 25, 0));  // 9
    addPassage(ld, kBacka, days(2024, 3, 4, 6, 45, 0));     // 16
    addPassage(ld, kBron, days(2024, 3, 4, 7, 0, 0));       // 22, other schedule: left alone
    addPassage(ld, kTingstad, days(2024, 3, 4, 7, 15, 0));  // 22
    addPassage(ld, kBacka, days(2024, 3, 4, 7, 25, 0));     // 22, exactly 60 minutes: a new window
    addPassage(ld, kTingstad, days(2024, 3, 4, 8, 0, 0));   // 16, inside the second window
    std::vector<PayIndexStruct> payData;
    PayCalc(ld, tables, {}, payData);
    ASSERT_EQ(payData.size(), 6u);
    std::vector<float> signs;
    for (const PayIndexStruct& p : payData)
        signs.push_back(p.price_sign);
    EXPECT_EQ(signs, (std::vector<float> {9, 16, 22, 22, 22, 16}));
    // The first window opens at 6:25 and takes in 6:45 and 7:15; its highest price, 22, goes on
    // the opening passage and the others become 0. 7:25 opens the next, which takes in 8:00. The
    // 22 at index 2 is the bridge passage.
    EXPECT_EQ(taxPrices(payData), (std::vector<float> {22, 0, 22, 0, 22, 0}));
}

TEST(PayPassages, DailyMaximumIsSharedBusinessFirstThenCommuteThenPrivate)
{
    const PayTables tables = sample();
    using namespace fixture;
    auto at = [](int y, int m, int d, int h) { return days(y, m, d, h, 0, 0); };
    struct Case {
        const char* what;
        std::vector<PayIndexStruct> in;
        std::vector<double> out;
    };
    // Business is served first, whatever the time of day, then commute (t_tax), then the rest. A
    // group that asks for more than is left shares it in proportion: 130 against 105 turns 50 into
    // 40.38. With 40 for business, 65 remain, so a commute of 80 becomes 65 and private gets 0. At
    // 104.6 only 0.4 remains, and the private passage is expected to get 0, not 0.4.
    const Case cases[] = {
        {"2019: business over 105 scaled down",
         {entry(kStockholm, at(2019, 3, 4, 7), 50), entry(kStockholm, at(2019, 3, 4, 8), 50),
          entry(kStockholm, at(2019, 3, 4, 9), 30)},
         {50 * 105 / 130.0, 50 * 105 / 130.0, 30 * 105 / 130.0}},
        {"high season 2021: cap 135",
         {entry(kStockholm, at(2021, 4, 6, 7), 50), entry(kStockholm, at(2021, 4, 6, 8), 50),
          entry(kStockholm, at(2021, 4, 6, 9), 50)},
         {45, 45, 45}},
        {"low season 2021: cap 105",
         {entry(kStockholm, at(2021, 12, 6, 7), 50), entry(kStockholm, at(2021, 12, 6, 8), 50),
          entry(kStockholm, at(2021, 12, 6, 9), 50)},
         {35, 35, 35}},
        {"before 2016: cap 60",
         {entry(kStockholm, at(2015, 10, 5, 7), 40), entry(kStockholm, at(2015, 10, 5, 8), 40)}, {30, 30}},
        {"commute shares the rest, private gets nothing",
         {entry(kStockholm, at(2019, 3, 4, 7), 40, t_buisness), entry(kStockholm, at(2019, 3, 4, 8), 80, t_tax),
          entry(kStockholm, at(2019, 3, 4, 9), 20, t_private), entry(kStockholm, at(2019, 3, 4, 10), 5, t_ask)},
         {40, 65, 0, 0}},
        {"private shares what business and commute leave",
         {entry(kStockholm, at(2019, 3, 4, 7), 40, t_buisness), entry(kStockholm, at(2019, 3, 4, 8), 50, t_tax),
          entry(kStockholm, at(2019, 3, 4, 9), 40, t_private)},
         {40, 50, 15}},
        {"business takes it all",
         {entry(kStockholm, at(2019, 3, 4, 7), 60, t_tax), entry(kStockholm, at(2019, 3, 4, 8), 120, t_buisness)},
         {0, 105}},
        {"nothing left for commute: no division by zero",
         {entry(kStockholm, at(2019, 3, 4, 7), 104.6f, t_buisness), entry(kStockholm, at(2019, 3, 4, 8), 30, t_private)},
         {104.6, 0}},
        {"each day on its own; under the cap nothing changes",
         {entry(kStockholm, at(2019, 3, 4, 7), 100), entry(kStockholm, at(2019, 3, 5, 7), 100),
          entry(kStockholm, at(2019, 3, 5, 8), 10)},
         {100, 100 * 105 / 110.0, 10 * 105 / 110.0}},
        {"60-minute schedules have their own cap of 60 beside the other list",
         {entry(kGothenburg, at(2024, 3, 4, 7), 22, t_private), entry(kStockholm, at(2024, 3, 4, 8), 35, t_private),
          entry(kGothenburg, at(2024, 3, 4, 9), 22, t_private), entry(kGothenburg, at(2024, 3, 4, 10), 22, t_private)},
         {20, 35, 20, 20}},
        {"a schedule without a daily maximum is not capped",
         {entry(kBridge, at(2019, 3, 4, 7), 200)}, {200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PayIndexStruct> e = c.in;
        ApplyPassageRules(e, tables);
        expectPrices(e, c.out);
        for (std::size_t i = 0; i < e.size(); ++i)
            EXPECT_EQ(e[i].price_sign, c.in[i].price_sign);  // the sign's price is never touched
    }
    // True selects the 60-minute schedules: on the same March day they have 60 where the other
    // list has 135.
    EXPECT_EQ(DailyCap(false, QDate(2019, 12, 31)), 105);
    EXPECT_EQ(DailyCap(false, QDate(2020, 3, 2)), 135);
    EXPECT_EQ(DailyCap(true, QDate(2020, 3, 2)), 60);
}

TEST(PayPassages, CombinationAndOlderMultiPassageRules)
{
    const PayTables tables = sample();
    using namespace fixture;
    const double t0 = days(2019, 1, 1, 12, 0, 0);
    const double minute = 1.0 / 1440;
    struct Case {
        const char* what;
        std::vector<PayIndexStruct> in;
        std::vector<double> out;
    };
    // A combination station costs nothing unless a free station is passed within half an hour,
    // before or after: 20 minutes counts, 31 does not. A bridge passage between them changes
    // nothing. The old exemption includes the limit itself, as 7:00 and 7:30 both become 0, and it
    // needs one exempt and one ordinary station.
    const Case cases[] = {
        {"combination alone is free", {entry(kCombination, t0, 10)}, {0}},
        {"combination 20 minutes after a free station is charged",
         {entry(kFree, t0 - 20 * minute, 0), entry(kCombination, t0, 10)}, {0, 10}},
        {"combination 20 minutes before a free station is charged",
         {entry(kCombination, t0, 10), entry(kBridge, t0 + 5 * minute, 22), entry(kFree, t0 + 20 * minute, 0)},
         {10, 22, 0}},
        {"a free station 31 minutes away does not count",
         {entry(kFree, t0 - 31 * minute, 0), entry(kCombination, t0, 10)}, {0, 0}},
        {"before 2018-05-01 the combination rule does not apply",
         {entry(kCombination, days(2018, 4, 30, 12, 0, 0), 10)}, {10}},
        {"old exemption: both free within 30 minutes",
         {entry(kStockholm, days(2014, 3, 3, 7, 0, 0), 20), entry(kOldExempt, days(2014, 3, 3, 7, 30, 0), 10),
          entry(kBridge, days(2014, 3, 3, 9, 0, 0), 22)},
         {0, 0, 22}},
        {"old exemption: two exempt stations do not free each other",
         {entry(kOldExempt, days(2014, 3, 3, 7, 0, 0), 10), entry(kOldExempt, days(2014, 3, 3, 7, 10, 0), 10)},
         {10, 10}},
        {"old exemption ended 2015-09-07",
         {entry(kStockholm, days(2015, 9, 7, 7, 0, 0), 20), entry(kOldExempt, days(2015, 9, 7, 7, 10, 0), 10)},
         {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PayIndexStruct> e = c.in;
        ApplyPassageRules(e, tables);
        expectPrices(e, c.out);
    }
    // Stations whose schedule is not in the table take part in no rule.
    std::vector<PayIndexStruct> e = {entry(kMissingSchedule, t0, 5), entry(kCombination, t0 + minute, 10)};
    // Had the unknown schedule counted as a free neighbour, the combination passage one minute
    // later would cost 10; it is treated as alone and gets 0.
    ApplyPassageRules(e, tables);
    expectPrices(e, {5, 0});
}

TEST(PayPassages, UnloadableTablesAreReportedAndRetriedNextTime)
{
    QTemporaryDir dir;
    std::vector<ResbokStruct> ld;
    addPassage(ld, fixture::kBron, days(2024, 3, 9, 12, 30, 0));
    const std::vector<ResbokStruct> untouched = ld;
    PayTables tables;
    // Three stale entries are put in so that an empty list proves the failed run cleared them.
    std::vector<PayIndexStruct> payData(3);
    RecordingSink sink;
    EXPECT_FALSE(PayCalc(ld, tables, dir.path() + "/", payData, {}, &sink));
    EXPECT_TRUE(payData.empty());
    EXPECT_EQ(sink.status.last(), "Fel vid inläsning av betalstation data.");
    EXPECT_EQ(WcharToStr(ld[1].start_name), WcharToStr(untouched[1].start_name));

    ASSERT_TRUE(fixture::writeSampleTables(dir.path()));
    // The same tables object is used again, so a failed load must not leave it marked as loaded.
    EXPECT_TRUE(PayCalc(ld, tables, dir.path() + "/", payData, {}, &sink));
    EXPECT_EQ(payData.size(), 1u);

    std::vector<ResbokStruct> noPassages(2, newResbokRecord());
    // False here comes from having no passages to price, although the tables are loaded, and the
    // old entry is still cleared.
    EXPECT_FALSE(PayCalc(noPassages, tables, dir.path() + "/", payData));
    EXPECT_TRUE(payData.empty());
}

TEST(PayPassages, PassageAddedByHandSplitsTheTripAndKeepsItsDistance)
{
    const PayTables tables = sample();
    const fixture::SampleStation& bron = fixture::sampleStation(fixture::kBron);
    std::vector<ResbokStruct> ld(3, newResbokRecord());
    // This reference points into ld and must not be used once InsertPayStationPassage has made the
    // vector grow.
    ResbokStruct& trip = ld[1];
    trip.o_start_lat = bron.lat - 0.03f;   // about 3.3 km south of the bridge
    trip.o_start_lon = bron.lon;
    trip.o_slut_lat = bron.lat + 0.01f;    // about 1.1 km north
    trip.o_slut_lon = bron.lon;
    trip.o_start_date_time = days(2024, 3, 9, 12, 0, 0);
    trip.o_slut_date_time = days(2024, 3, 9, 12, 20, 0);
    // The two distances differ so that each can be checked to keep its own total after the split.
    trip.o_distance = 5000;
    trip.distance = 5200;
    trip.flags.SetBit(rflag::TripInLocked, true);
    trip.flags.SetBit(rflag::TripOutLocked, true);
    trip.flags.SetBit(rflag::StartNameLocked, true);
    trip.flags.SetBit(rflag::EndNameLocked, true);
    trip.travel_type = t_buisness;
    StrToWchar(trip.start_name, "Hem");
    StrToWchar(trip.slut_name, "Kontoret");
    StrToWchar(ld[2].start_name, "Nästa");

    const auto stops = FindPassedPayStations(ld, 1, tables);
    ASSERT_EQ(stops.size(), 1u);
    const InBetweenBetalStopStruct& stop = stops[0];
    EXPECT_EQ(stop.Name, "  Bron ");
    EXPECT_EQ(stop.Index, std::uint32_t(fixture::kBron));
    EXPECT_NEAR(stop.DistanceBefore, 3336, 10);
    EXPECT_NEAR(stop.DistanceAfter, 1112, 10);
    // The passing time follows the share of the straight distances: 3336 / (3336 + 1112) is 0.75,
    // so 900 of the 1200 seconds, rounded to a whole second.
    const double seconds = std::round(1200.0 * stop.DistanceBefore / (stop.DistanceBefore + stop.DistanceAfter));
    EXPECT_NEAR(stop.Tid, trip.o_start_date_time + seconds / 86400, 1e-9);

    // A shorter logged distance than the way past the station: not a candidate.
    std::vector<ResbokStruct> shortTrip = ld;
    // The way past the station is about 4448 m in straight lines. 5200 m covers it, 4000 does not;
    // only distance is changed, so that is the field compared.
    shortTrip[1].distance = 4000;
    EXPECT_TRUE(FindPassedPayStations(shortTrip, 1, tables).empty());
    EXPECT_TRUE(FindPassedPayStations(ld, 7, tables).empty());
    EXPECT_TRUE(FindPassedPayStations(ld, 1, PayTables {}).empty());

    ASSERT_TRUE(InsertPayStationPassage(ld, 1, stop, tables));
    ASSERT_EQ(ld.size(), 4u);
    const ResbokStruct& a = ld[1];
    const ResbokStruct& b = ld[2];
    EXPECT_FLOAT_EQ(a.o_distance + b.o_distance, 5000);
    EXPECT_FLOAT_EQ(a.distance + b.distance, 5200);
    EXPECT_NEAR(a.o_distance, 5000 * 0.75, 5);
    EXPECT_EQ(a.o_slut_date_time, stop.Tid);
    EXPECT_EQ(b.o_start_date_time, stop.Tid);
    // Both parts meet at the station's own coordinates, so a later match finds the station right
    // at the joint.
    EXPECT_EQ(a.o_slut_lat, bron.lat);
    EXPECT_EQ(b.o_start_lat, bron.lat);
    EXPECT_EQ(a.o_start_lat, bron.lat - 0.03f);
    EXPECT_EQ(b.o_slut_lat, bron.lat + 0.01f);
    // Flags follow the end they belong to: the lock on the start reading stays on the first part
    // and the lock on the end reading goes to the second. The new joint has no reading or name set
    // by hand, so its sides are unlocked.
    EXPECT_TRUE(a.flags.GetBit(rflag::PassageEnd));
    EXPECT_FALSE(a.flags.GetBit(rflag::TripOutLocked));
    EXPECT_FALSE(a.flags.GetBit(rflag::EndNameLocked));
    EXPECT_TRUE(a.flags.GetBit(rflag::TripInLocked));
    EXPECT_TRUE(b.flags.GetBit(rflag::Passage));
    EXPECT_TRUE(b.flags.GetBit(rflag::UserCreated));
    EXPECT_FALSE(b.flags.GetBit(rflag::TripInLocked));
    EXPECT_FALSE(b.flags.GetBit(rflag::StartNameLocked));
    EXPECT_TRUE(b.flags.GetBit(rflag::TripOutLocked));
    EXPECT_EQ(a.slut_travel_type, t_ignore);
    EXPECT_EQ(b.start_travel_type, t_ignore);
    EXPECT_EQ(WcharToStr(a.start_name), "Hem");
    EXPECT_EQ(WcharToStr(b.slut_name), "Kontoret");
    EXPECT_EQ(WcharToStr(ld[3].start_name), "Nästa");

    // The new passage is found and priced like a logged one: Saturday 12:13, the bridge's day price.
    std::vector<PayIndexStruct> payData;
    // PayCalc may load tables and so needs an object it can change.
    PayTables loaded = tables;
    PayCalc(ld, loaded, {}, payData);
    ASSERT_EQ(payData.size(), 1u);
    EXPECT_EQ(payData[0].ResbokIndex, 2u);
    EXPECT_EQ(payData[0].price_ts, 22);
    EXPECT_EQ(WcharToStr(ld[1].slut_name), "Bron 22,00kr");

    // Three refusals, none of which may change the list: a station number outside the table, zero
    // distances on both sides, which give no share to split by, and row 4, one past the last.
    InBetweenBetalStopStruct bad = stop;
    bad.Index = 999;
    EXPECT_FALSE(InsertPayStationPassage(ld, 1, bad, tables));
    bad = stop;
    bad.DistanceBefore = bad.DistanceAfter = 0;
    EXPECT_FALSE(InsertPayStationPassage(ld, 1, bad, tables));
    EXPECT_FALSE(InsertPayStationPassage(ld, 4, stop, tables));
    EXPECT_EQ(ld.size(), 4u);
}

TEST(PayPassages, LoadingChainPricesTheOpenJournal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(fixture::writeSampleTables(dir.path()));
    JournalState state;
    state.ActiveUnit = 1;
    addPassage(state.ResbokData, fixture::kTingstad, days(2024, 3, 4, 7, 10, 0));
    state.ShowSignPrice = true;
    ChainContext context;
    // The chain finds the table files through this path and takes the choice of shown price from
    // state.
    context.homePath = dir.path() + "/";
    RunCalculationChain(state, context);
    ASSERT_EQ(state.PayData.size(), 1u);
    EXPECT_EQ(state.PayData[0].price_sign, 22);
    EXPECT_TRUE(state.payTables.PayDefLoaded);
    // Writing the station's name changed the records, so the journal has to be saved.
    EXPECT_TRUE(state.MustSaveResbokData);
    EXPECT_EQ(WcharToStr(state.ResbokData[1].start_name), "Tingstadstunneln 22,00kr");

    ClearJournal(state, WorkingFolder(dir.path() + "/"));
    EXPECT_TRUE(state.PayData.empty());
    EXPECT_TRUE(state.payTables.PayDefLoaded);  // the tables serve the next journal too
}
