/*
 * Checks how places are found by position, how they are merged and how they pass to and from
 * trips. Lookups and merges run twice, once through the index and once as a plain scan, and must
 * agree. Uncovered trip ends become places in the register, after which names, types and purposes
 * go from the places into the trips; the calculation chain and the re-application run both steps
 * in that order. Random data comes from fixed seeds, so a failure repeats itself.
 */
#include "journal/chain/calculation_chain.h"
#include "journal/records/date_time.h"
#include "journal/places/place_matching.h"
#include "journal/places/place_merge.h"
#include "journal/chain/places_chain.h"
#include "journal/records/text_field.h"
#include "journal/places_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace place_matching_test {

using namespace resbok;
using namespace placestest;

namespace {

PlacesStruct place(float lat, float lon, std::int32_t radius, const QString& name = {}, t_type type = t_auto)
{
    PlacesStruct p;
    p.lat = lat;
    p.lon = lon;
    p.radius = radius;
    p.travel_type = type;
    StrToWchar(p.place_name, name);
    return p;
}

// Asks the index and the plain scan the same question, so every lookup through this helper also
// compares the two. The answer is an index in the array, or -1 when no place covers the point.
std::int64_t both(const PlacesArray& places, const PlaceQuery& q, const JournalPlaceScope& scope = {})
{
    const std::int64_t indexed = FindCoveringPlace(places, q, scope);
    EXPECT_EQ(indexed, FindCoveringPlaceLinear(places, q, scope));
    return indexed;
}

// Keeps each text in the order it was sent. A test that runs several passes must clear the lists
// itself or count the earlier texts in.
struct RecordingSink : StatusSink {
    QStringList status, memo;
    void SyncStatus(const QString& t) override { status << t; }
    void SyncMemo(const QString& l) override { memo << l; }
};

// Metres north of a latitude, in degrees.
float north(float lat, double metres)
{
    // 50 m becomes about 0.00045 degrees. A float near latitude 57 moves in steps of about 0.4 m,
    // so the point can land a little off the distance asked for.
    return lat + float(metres / 111226.0);
}

// The trip lasts 0.02 days, just under 29 minutes. Names, flags and purpose are left as a new
// record has them, for the tests to fill in.
ResbokStruct trip(float startLat, float startLon, float endLat, float endLon, double start)
{
    ResbokStruct t = newResbokRecord();
    t.o_start_lat = startLat;
    t.o_start_lon = startLon;
    t.o_slut_lat = endLat;
    t.o_slut_lon = endLon;
    t.o_start_date_time = start;
    t.o_slut_date_time = start + 0.02;
    return t;
}

} // namespace

TEST(PlaceLookup, SmallestRadiusWinsAndJustfindTakesTheFirstInArrayOrder)
{
    PlacesArray places;
    EXPECT_EQ(both(places, {57.7f, 11.97f}), -1);
    places.append(place(57.7f, 11.97f, 300));
    places.append(place(north(57.7f, 50), 11.97f, 100));
    places.append(place(57.7f, 11.97f, 200));
    places.append(place(57.7f, 11.97f, 100));   // equal radius later in the array: the earlier stays
    places.append(place(north(57.7f, 150), 11.97f, 100));  // does not reach the point

    // Places 0 to 3 cover the point, with radii 300, 100, 200 and 100. The smallest radius is
    // shared by 1 and 3, and the earlier one wins. With justfind the radii are not compared, so
    // the answer is 0.
    PlaceQuery q {57.7f, 11.97f};
    EXPECT_EQ(both(places, q), 1);
    q.justfind = true;
    EXPECT_EQ(both(places, q), 0);

    // The rim: covered while the distance is not above the radius.
    PlacesArray one;
    one.append(place(57.7f, 11.97f, 100));
    EXPECT_EQ(both(one, {north(57.7f, 99.9), 11.97f}), 0);
    EXPECT_EQ(both(one, {north(57.7f, 100.5), 11.97f}), -1);
}

TEST(PlaceLookup, ValidityPeriodAndScopeApplyOnlyWhenAsked)
{
    const double in2025 = encodeDateTime(2025, 3, 1, 12);
    struct Case {
        const char* what;
        double from, to;
        std::uint8_t validFor, category;
        std::uint64_t id;
        bool checkUser, checkDate;
        std::uint8_t journalGroup;
        std::uint64_t journalId;
        bool covers;
    };
    const double y2024a = encodeDateTime(2024, 1, 1), y2024b = encodeDateTime(2024, 12, 31);
    // ValidFor chooses what is compared: 1 sets the place's Category against the journal's group,
    // 2 its ID_Number against the journal's own, and an unknown value such as 9 restricts nothing.
    // Both dates at 0 fall under the rule that a period not ending after its start is always
    // valid.
    const Case cases[] = {
        {"period passed, dates checked", y2024a, y2024b, 0, 0, 0, true, true, 0, 0, false},
        {"period passed, dates not checked", y2024a, y2024b, 0, 0, 0, true, false, 0, 0, true},
        {"to not later than from: always valid", y2024b, y2024a, 0, 0, 0, true, true, 0, 0, true},
        {"group 3 in a group-3 journal", 0, 0, 1, 3, 0, true, true, 3, 0, true},
        {"group 3 in a group-4 journal", 0, 0, 1, 3, 0, true, true, 4, 0, false},
        {"group 3, scope not checked", 0, 0, 1, 3, 0, false, true, 4, 0, true},
        {"its own journal", 0, 0, 2, 0, 0xABCD, true, true, 0, 0xABCD, true},
        {"another journal", 0, 0, 2, 0, 0xABCD, true, true, 0, 0x1234, false},
        {"unknown scope passes", 0, 0, 9, 0, 0, true, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacesArray places;
        PlacesStruct p = place(57.7f, 11.97f, 100);
        p.ValidFrom = c.from;
        p.ValidTo = c.to;
        p.ValidFor = c.validFor;
        p.Category = c.category;
        p.ID_Number = c.id;
        places.append(p);
        const PlaceQuery q {57.7f, 11.97f, false, c.checkUser, c.checkDate, in2025};
        // The array holds a single place, so the answer can only be 0 or -1.
        EXPECT_EQ(both(places, q, {c.journalGroup, c.journalId}), c.covers ? 0 : -1);
    }
}

TEST(PlaceLookup, IndexGivesTheScanAnswerForOddPlacesAndAfterEveryKindOfChange)
{
    std::mt19937 rng(20250301);
    std::uniform_real_distribution<float> lat(55.3f, 69.0f), lon(11.0f, 24.0f), unit(0, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PlacesArray places;
    auto randomPlace = [&] {
        const float r = unit(rng);
        // Most places are small, three in ten reach up to 5 km and one in ten up to 60 km, so a
        // query can meet circles of very different sizes at once.
        const std::int32_t radius = r < 0.6f ? 20 + int(unit(rng) * 300) : r < 0.9f ? int(unit(rng) * 5000) : int(unit(rng) * 60000);
        PlacesStruct p = place(lat(rng), lon(rng), radius);
        p.ValidFor = std::uint8_t(unit(rng) < 0.2f ? 1 + int(unit(rng) * 2) : 0);
        p.Category = std::uint8_t(unit(rng) * 3);
        p.ID_Number = std::uint64_t(unit(rng) * 3);
        if (unit(rng) < 0.2f) {
            p.ValidFrom = encodeDateTime(2024, 1, 1) + unit(rng) * 600;
            // The end falls between 100 days before the start and 300 after it, so some periods
            // are reversed and must count as always valid in both methods.
            p.ValidTo = p.ValidFrom + unit(rng) * 400 - 100;
        }
        return p;
    };
    for (int i = 0; i < 3000; ++i)
        places.append(randomPlace());
    // Places that a grid cannot bound: near the pole, on the date line, invalid, huge, none.
    for (const PlacesStruct& p : {place(89.5f, 10.0f, 5000), place(-89.9f, 0.0f, 300), place(60.0f, 179.99f, 2000),
                                  place(nan, 12.0f, 7000000), place(95.0f, 12.0f, 100), place(57.7f, 11.97f, -5),
                                  place(57.7f, 11.97f, 0), place(58.0f, 15.0f, 900000), place(58.0f, 15.0f, 2147483647)})
        places.append(p);

    auto compareAll = [&](int queries) {
        int covered = 0;
        for (int i = 0; i < queries; ++i) {
            PlaceQuery q;
            if (i % 3 == 0) {   // near a place's rim
                // Every third query lands at 0.9 to 1.1 times a place's radius from its centre.
                // There a small difference in rounding or in the index's bounds would change the
                // answer, which a random point rarely shows.
                const PlacesStruct& p = places[std::uint32_t(unit(rng) * (places.size() - 1))];
                const double a = unit(rng) * 6.283, d = p.radius * (0.9 + 0.2 * unit(rng));
                q.lat = float(p.lat + d * std::cos(a) / 111139.0);
                // A degree of longitude shrinks with the cosine of the latitude; without that
                // division the point would miss the rim in every direction but north and south.
                q.lon = float(p.lon + d * std::sin(a) / (111139.0 * std::cos(p.lat * 3.14159265 / 180)));
            } else {
                q.lat = lat(rng);
                q.lon = lon(rng);
            }
            // The options switch in steps of 2, 5 and 7 and the rim queries in steps of 3. These
            // have no common factor, so 210 queries go through every combination.
            q.justfind = i % 2 == 0;
            q.checkUser = i % 5 != 0;
            q.checkDate = i % 7 != 0;
            q.date = encodeDateTime(2024, 1, 1) + unit(rng) * 900;
            const JournalPlaceScope scope {std::uint8_t(unit(rng) * 3), std::uint64_t(unit(rng) * 3)};
            covered += both(places, q, scope) >= 0;
        }
        for (const PlaceQuery& q : {PlaceQuery {nan, 12.0f}, PlaceQuery {57.7f, nan}, PlaceQuery {89.7f, 10.0f},
                                    PlaceQuery {57.7f, 11.97f}, PlaceQuery {1e30f, 1e30f}, PlaceQuery {-95.0f, 12.0f},
                                    PlaceQuery {60.0f, -179.99f}, PlaceQuery {95.0f, 12.0f, true}})
            both(places, q);
        return covered;
    };
    // Guards the comparison itself: if hardly any query hit a place, the two methods would agree
    // on -1 and prove little.
    EXPECT_GT(compareAll(4000), 500);

    // Appends go into the built index; edits and removals make it rebuild.
    for (int i = 0; i < 200; ++i)
        places.append(randomPlace());
    compareAll(1000);
    for (int i = 0; i < 200; ++i) {
        // The edits change position, radius and the erased mark in place, so an index still
        // holding the old values would answer wrongly in the comparison that follows.
        PlacesStruct& p = places.edit(std::uint32_t(unit(rng) * places.size()));
        p.lat = lat(rng);
        p.radius = int(unit(rng) * 3000);
        p.ErasedRecord = unit(rng) < 0.3f;
    }
    compareAll(1000);
    places.removeErased();
    compareAll(1000);
    places.remove(5);
    // Reversing moves every place to another index without changing any of them. Ties and justfind
    // depend on array order, so the answers must follow the new order.
    std::reverse(places.editAll().begin(), places.editAll().end());
    compareAll(1000);
}

TEST(PlaceMerge, IndexedMergeEndsWithTheSameArrayAsTheScan)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    // Both arrays start alike. One is merged into through PlaceMerger and the other by the scan,
    // with the same incoming places in the same order.
    PlacesArray a, b;
    std::vector<PlacesStruct> stored;
    for (int i = 0; i < 500; ++i) {
        PlacesStruct p = place(57.0f + unit(rng) * 0.05f, 12.0f + unit(rng) * 0.05f, 100);
        p.Version = std::uint64_t(unit(rng) * 5);
        p.ErasedRecord = unit(rng) < 0.1f;
        a.append(p);
        b.append(p);
    }
    PlaceMerger merger(a);
    for (int i = 0; i < 3000; ++i) {
        // Mostly a small move of a stored place (so within 1 m, or just beyond), sometimes new.
        const PlacesStruct& base = a[std::uint32_t(unit(rng) * (a.size() - 1))];
        PlacesStruct q = base;
        if (unit(rng) < 0.8f) {
            q.lat = north(base.lat, unit(rng) * 1.6 - 0.8);
        } else {
            q.lat = 57.0f + unit(rng) * 0.05f;
        }
        // Stored versions run from 0 to 4 and incoming ones from 0 to 7, so older, equal and newer
        // places all occur.
        q.Version = std::uint64_t(unit(rng) * 8);
        q.ErasedRecord = unit(rng) < 0.1f;
        // The running number as name shows which incoming place an entry came from, so the final
        // comparison also catches a wrong choice between two that are otherwise alike.
        StrToWchar(q.place_name, QString::number(i));
        const MergeResult r = merger.merge(q);
        // Compared after each merge because every step builds on the array so far: the first
        // difference is reported where it arises, not thousands of merges later.
        ASSERT_EQ(r, MergePlaceLinear(q, b)) << i;
    }
    ASSERT_EQ(a.size(), b.size());
    for (std::uint32_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i] == b[i]) << i;
}

class PlacesAndTripsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    Instance in {folder, "kontor.anna"};
    RecordingSink sink;
    void SetUp() override { ASSERT_EQ(in.reg->PlacesProcess(), PlacesStep::Loaded); }
    // Appends straight to the array and then queues the stored record as a change, which is why
    // places added here count in QueuedChanges. A failed assertion leaves this helper only, not
    // the test that called it.
    void add(const PlacesStruct& p)
    {
        PlacesStruct copy = p;
        ASSERT_TRUE(in.reg->Places().append(copy));
        in.reg->AddPlaceToChangeStream(in.reg->Places().edit(in.reg->Places().size() - 1), true);
    }
};

TEST_F(PlacesAndTripsTest, NewPlacesForUncoveredEndsOnceEachAndNotAtPassagePoints)
{
    // With no trips there is nothing to add, but the pass still reports its count of 0.
    EXPECT_EQ(AddNewPlacesToPlaceEditor(*in.reg, {}, {}, &sink), 0);
    EXPECT_EQ(sink.memo, QStringList({"0 nya adresser funna"}));

    add(place(57.70f, 11.97f, 200, "Hemma", t_home));
    std::vector<ResbokStruct> trips;
    trips.push_back(trip(57.70f, 11.97f, 57.75f, 12.00f, encodeDateTime(2025, 3, 1, 8)));   // covered start
    trips.push_back(trip(57.75f, 12.00f, 57.80f, 12.10f, encodeDateTime(2025, 3, 1, 9)));   // start = last end
    trips.push_back(trip(57.85f, 12.20f, 57.90f, 12.30f, encodeDateTime(2025, 3, 1, 10)));  // passage point
    trips[2].flags.SetBit(rflag::Passage, true);
    // Name and type are set at the trip's end, because a place made from that end takes both over.
    StrToWchar(trips[0].slut_name, "Kunden");
    trips[0].slut_travel_type = t_buisness;

    // Only the memo list is emptied. The status list keeps the line from the first call, so two
    // equal lines are expected further down.
    sink.memo.clear();
    // New places: end of trip 0, end of trip 2; trip 1's start is already covered by the place just
    // made, the passage start of trip 2 is skipped, and so is trip 1's end (its successor starts at
    // a passage point).
    EXPECT_EQ(AddNewPlacesToPlaceEditor(*in.reg, trips, {}, &sink), 2);
    EXPECT_EQ(sink.memo, QStringList({"2 nya adresser funna"}));
    EXPECT_EQ(sink.status, QStringList({"Adderar eventuellt nya platser till platseditorn...",
                                        "Adderar eventuellt nya platser till platseditorn..."}));
    const PlacesArray& places = in.reg->Places();
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(WcharToStr(places[1].place_name), "Kunden");
    EXPECT_EQ(places[1].travel_type, t_buisness);
    EXPECT_EQ(places[1].radius, 100);
    // A place made from a trip's end is first visited when that trip ends.
    EXPECT_EQ(places[1].first_visit, trips[0].o_slut_date_time);
    EXPECT_EQ(places[1].Version, 1u);
    EXPECT_EQ(places[2].lat, 57.90f);
    // One change from the place added by hand and two from the new ones.
    EXPECT_EQ(in.reg->QueuedChanges(), 3u);

    EXPECT_EQ(in.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(fileRows(dir.path() + "/Places.bin").size(), 3u);
}

TEST_F(PlacesAndTripsTest, NamesTypesAndPurposesGoIntoTripsAndPassagePointsAreMarked)
{
    PlacesStruct work = place(57.75f, 12.00f, 150, "Kontoret", t_work);
    StrToWchar(work.purpose, "Arbete på kontoret");
    add(place(57.70f, 11.97f, 200, "Hemma", t_home));
    add(work);

    // Home to work, back again and out once more. The second trip has a purpose of its own; the
    // third has a start name of its own and a locked end.
    std::vector<ResbokStruct> trips;
    trips.push_back(trip(57.70f, 11.97f, 57.75f, 12.00f, encodeDateTime(2025, 3, 1, 8)));
    trips.push_back(trip(57.75f, 12.00f, 57.70f, 11.97f, encodeDateTime(2025, 3, 1, 16)));
    trips.push_back(trip(57.70f, 11.97f, 57.75f, 12.00f, encodeDateTime(2025, 3, 2, 8)));
    StrToWchar(trips[1].purpose, "Eget ärende");
    StrToWchar(trips[2].start_name, "Mitt hem");
    trips[2].flags.SetBit(rflag::EndNameLocked, true);
    StrToWchar(trips[2].slut_name, "Låst namn");

    bool mustSave = false;
    // Cleared before the naming passes so that the last check of the test can show that they leave
    // the mark unset: they read the places without changing them.
    in.reg->ClearPlacesUpdated();
    AddNamesAndRulesToResbok(*in.reg, trips, true, {}, mustSave, &sink);
    EXPECT_TRUE(mustSave);
    EXPECT_EQ(WcharToStr(trips[0].start_name), "Hemma");
    EXPECT_EQ(trips[0].start_travel_type, t_home);
    EXPECT_EQ(WcharToStr(trips[0].slut_name), "Kontoret");
    EXPECT_EQ(trips[0].slut_travel_type, t_work);
    // The purpose comes from the place where the trip ends, here the office.
    EXPECT_EQ(WcharToStr(trips[0].purpose), "Arbete på kontoret");
    EXPECT_EQ(WcharToStr(trips[1].purpose), "Eget ärende") << "a purpose of its own stays";
    EXPECT_EQ(WcharToStr(trips[2].start_name), "Mitt hem") << "quick fills empty names only";
    EXPECT_EQ(WcharToStr(trips[2].slut_name), "Låst namn");
    EXPECT_EQ(trips[2].slut_travel_type, t_buisness) << "a locked end takes no place type either";

    // The full pass also replaces a name already there, as long as it isn't locked, so "Mitt hem"
    // gives way to the covering place.
    AddNamesAndRulesToResbok(*in.reg, trips, false, {}, mustSave, &sink);
    EXPECT_EQ(WcharToStr(trips[2].start_name), "Hemma");

    // The next trip starts at a pay-station passage: this one ends there.
    trips[2].flags.SetBit(rflag::EndNameLocked, false);
    ResbokStruct passage = trip(57.80f, 12.10f, 57.85f, 12.20f, encodeDateTime(2025, 3, 2, 9));
    passage.flags.SetBit(rflag::Passage, true);
    trips.push_back(passage);
    AddNamesAndRulesToResbok(*in.reg, trips, false, {}, mustSave);
    // The passage wins over Kontoret, which covers this end. What matters is the mark on the next
    // trip: that one starts at 57.80 while this one ends at 57.75.
    EXPECT_EQ(WcharToStr(trips[2].slut_name), "Betalstation");
    EXPECT_EQ(trips[2].slut_travel_type, t_ignore);
    EXPECT_TRUE(trips[2].flags.GetBit(rflag::PassageEnd));
    EXPECT_EQ(WcharToStr(trips[3].start_name), "Betalstation");
    EXPECT_EQ(trips[3].start_travel_type, t_ignore);

    // Nothing left to change: a second run leaves the journal unchanged.
    mustSave = false;
    AddNamesAndRulesToResbok(*in.reg, trips, false, {}, mustSave);
    EXPECT_FALSE(mustSave);

    // The passage trip is deleted: the end mark goes and the covering place names the end again.
    trips.pop_back();
    // The end mark was set from the trip that followed. Without that trip it no longer holds, so
    // the pass must work it out anew and not trust the stored bit.
    AddNamesAndRulesToResbok(*in.reg, trips, false, {}, mustSave);
    EXPECT_TRUE(mustSave);
    EXPECT_FALSE(trips[2].flags.GetBit(rflag::PassageEnd));
    EXPECT_EQ(WcharToStr(trips[2].slut_name), "Kontoret");
    EXPECT_EQ(trips[2].slut_travel_type, t_work);
    EXPECT_FALSE(in.reg->PlacesUpdated());
}

// The passes split the trips into pieces that threads look up at once; whatever the number of
// pieces, the trips and the new places come out exactly as on one thread. Random places (some
// scoped or dated) and trips with passages (also at the pieces' edges), locked names, names and
// purposes of their own, over the whole journal and over a span.
TEST(PlacesAndTripsInPieces, EveryNumberOfPiecesGivesTheOneThreadAnswer)
{
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<float> unit(0, 1);
    const double day = encodeDateTime(2025, 3, 1, 8);
    std::vector<PlacesStruct> register0;
    // Sixty places share an area of roughly 22 by 18 km and some reach several kilometres, so many
    // trip ends lie within more than one.
    for (int i = 0; i < 60; ++i) {
        const float r = unit(rng);
        PlacesStruct p = place(57.6f + unit(rng) * 0.2f, 11.9f + unit(rng) * 0.3f,
                               r < 0.8f ? 50 + int(unit(rng) * 400) : 1000 + int(unit(rng) * 5000),
                               QStringLiteral("Plats %1").arg(i), t_type(i % 7));
        if (unit(rng) < 0.2f)
            StrToWchar(p.purpose, QStringLiteral("Syfte %1").arg(i));
        if (unit(rng) < 0.15f)
            p.ValidFor = std::uint8_t(1 + int(unit(rng) * 2));
        if (unit(rng) < 0.15f) {
            // Periods begin within the first ten days and last five, while the trips below stretch
            // over 21 days. A dated place therefore applies to some trips and not to others.
            p.ValidFrom = day + int(unit(rng) * 10);
            p.ValidTo = p.ValidFrom + 5;
        }
        p.Category = std::uint8_t(unit(rng) * 3);
        register0.push_back(p);
    }
    std::vector<ResbokStruct> trips0;
    auto end = [&] {
        const PlacesStruct& near = register0[std::size_t(unit(rng) * float(register0.size() - 1))];
        // Seven ends in ten land within about 110 m north or south of a place's centre, which
        // often means inside it. The others spread up to 2.8 km, which leaves some uncovered and
        // gives the pass new places to make.
        const float spread = unit(rng) < 0.7f ? 0.002f : 0.05f;
        return std::pair {near.lat + (unit(rng) - 0.5f) * spread, near.lon + (unit(rng) - 0.5f) * 2 * spread};
    };
    for (int i = 0; i < 700; ++i) {
        const auto [a, b] = end();
        const auto [c, d] = end();
        ResbokStruct t = trip(a, b, c, d, day + i * 0.03);
        t.flags.SetBit(rflag::Passage, unit(rng) < 0.12f);
        // End marks are set at random, without regard to the next trip, so the pass also has stale
        // ones to clear.
        t.flags.SetBit(rflag::PassageEnd, unit(rng) < 0.1f);
        t.flags.SetBit(rflag::StartNameLocked, unit(rng) < 0.05f);
        t.flags.SetBit(rflag::EndNameLocked, unit(rng) < 0.05f);
        if (unit(rng) < 0.3f)
            StrToWchar(t.start_name, QStringLiteral("Eget %1").arg(i));
        if (unit(rng) < 0.3f)
            StrToWchar(t.slut_name, QStringLiteral("Eget slut %1").arg(i));
        if (unit(rng) < 0.2f)
            StrToWchar(t.purpose, QStringLiteral("Ärende %1").arg(i));
        t.slut_travel_type = t_type(i % 5);
        trips0.push_back(t);
    }
    const JournalPlaceScope scope {1, 0};

    // Names and rules over a plain array.
    PlacesArray places;
    for (const PlacesStruct& p : register0)
        ASSERT_TRUE(places.append(p));
    // Both ends of a span are included. The second leaves out trips at both ends of the journal,
    // so its pieces don't begin at trip 0.
    const std::vector<std::pair<std::size_t, std::size_t>> spans {{0, trips0.size() - 1}, {97, 611}};
    for (const auto& [start, slut] : spans) {
        for (const bool quick : {false, true}) {
            std::vector<ResbokStruct> one = trips0;
            bool oneChanged = false;
            ApplyPlacesToTrips(places, one, start, slut, quick, scope, oneChanged, PlaceLookupMethod::Indexed, 1);
            // If the single-thread run changed nothing, every comparison below would hold
            // trivially.
            ASSERT_TRUE(oneChanged);
            // The counts include uneven splits, more pieces than many machines have cores, and 0,
            // which must give the same answer as the others.
            for (const unsigned pieces : {2u, 3u, 7u, 64u, 0u}) {
                SCOPED_TRACE(testing::Message() << "span " << start << ".." << slut << " quick " << quick << " pieces " << pieces);
                std::vector<ResbokStruct> split = trips0;
                bool splitChanged = false;
                ApplyPlacesToTrips(places, split, start, slut, quick, scope, splitChanged, PlaceLookupMethod::Indexed, pieces);
                EXPECT_EQ(splitChanged, oneChanged);
                // Goes through the whole journal and not just the span, so a piece writing past
                // its edge is found. The records are compared byte for byte, which leaves no field
                // out.
                for (std::size_t i = 0; i < one.size(); ++i)
                    ASSERT_EQ(std::memcmp(&one[i], &split[i], sizeof(ResbokStruct)), 0) << "trip " << i;
            }
        }
    }

    // New places, through registers holding the same places: the same places added, in the same order.
    auto newPlaces = [&](unsigned pieces) {
        QTemporaryDir dir;
        WorkingFolder folder(dir.path());
        Instance in(folder, "kontor.anna");
        EXPECT_EQ(in.reg->PlacesProcess(), PlacesStep::Loaded);
        for (const PlacesStruct& p : register0)
            EXPECT_TRUE(in.reg->Places().append(p));
        const int added = AddNewPlacesToPlaceEditor(*in.reg, trips0, scope, nullptr, pieces);
        std::vector<std::tuple<float, float, double, QString, int>> made;
        // New places are appended after the ones already there, so everything from this index on
        // was made by the pass.
        for (std::uint32_t i = std::uint32_t(register0.size()); i < in.reg->Places().size(); ++i) {
            const PlacesStruct& p = in.reg->Places()[i];
            made.emplace_back(p.lat, p.lon, p.first_visit, WcharToStr(p.place_name), int(p.travel_type));
        }
        EXPECT_EQ(std::size_t(added), made.size());
        return made;
    };
    // Order matters here: a place made from one end can cover a later one, which then needs none.
    // Pieces looked up at the same time must still come to this sequential result.
    const auto oneThread = newPlaces(1);
    EXPECT_GT(oneThread.size(), 20u);
    for (const unsigned pieces : {2u, 7u, 64u})
        EXPECT_EQ(newPlaces(pieces), oneThread) << pieces << " pieces";
}

TEST_F(PlacesAndTripsTest, ReapplicationRunsItsStepsInOrderAndWaitsForTheWrite)
{
    add(place(57.70f, 11.97f, 200, "Hemma", t_home));
    std::vector<ResbokStruct> trips {trip(57.70f, 11.97f, 57.75f, 12.00f, encodeDateTime(2025, 3, 1, 8))};
    QStringList order;
    PlacesReapplySteps steps;
    steps.updatePlaceEditorWithNames = [&] { order << "names"; };
    steps.rulesHandler = [&] { order << "rules"; };
    steps.traktamente = [&] { order << "per diem"; };
    steps.payCalc = [&] { order << "pay"; };
    steps.updateGrid = [&] { order << "grid"; };
    bool mustSave = false;
    // The trip's end at 57.75 has no place, so one is made and the naming step runs. On return the
    // places are already written: the file holds Hemma and the new one.
    EXPECT_TRUE(ReapplyPlacesToJournal(*in.reg, trips, {}, mustSave, steps, &sink));
    EXPECT_EQ(order, QStringList({"names", "rules", "per diem", "pay", "grid"}));
    EXPECT_EQ(WcharToStr(trips[0].start_name), "Hemma");
    EXPECT_FALSE(in.reg->MustSavePlaces());
    EXPECT_EQ(fileRows(dir.path() + "/Places.bin").size(), 2u);

    // With nothing new, no naming step.
    order.clear();
    // The end now lies in the place made by the first run. Nothing is added, so the naming step
    // drops out while the steps after it run as before.
    EXPECT_TRUE(ReapplyPlacesToJournal(*in.reg, trips, {}, mustSave, steps, &sink));
    EXPECT_EQ(order, QStringList({"rules", "per diem", "pay", "grid"}));
}

TEST_F(PlacesAndTripsTest, TheCalculationChainAddsNewPlacesAndNamesTheTrips)
{
    add(place(57.70f, 11.97f, 200, "Hemma", t_home));
    JournalState state;
    state.ActiveUnit = 0xABCD;
    state.ResbokData = {trip(57.70f, 11.97f, 57.75f, 12.00f, encodeDateTime(2025, 3, 1, 8))};
    // The name at the trip's end goes into the new place first, and the naming pass then brings
    // the same name back. That is why it is still "Kunden" after the chain.
    StrToWchar(state.ResbokData[0].slut_name, "Kunden");

    // Without a register the place steps leave the journal alone.
    ChainContext context;
    context.status = &sink;
    // No register has been set yet, so the start name stays empty although Hemma covers the
    // position.
    RunCalculationChain(state, context);
    EXPECT_EQ(WcharToStr(state.ResbokData[0].start_name), "");

    context.places = in.reg.get();
    RunCalculationChain(state, context);
    EXPECT_EQ(in.reg->Places().size(), 2u);
    EXPECT_EQ(WcharToStr(state.ResbokData[0].start_name), "Hemma");
    EXPECT_EQ(state.ResbokData[0].start_travel_type, t_home);
    EXPECT_EQ(WcharToStr(state.ResbokData[0].slut_name), "Kunden");
    EXPECT_TRUE(state.MustSaveResbokData);
    EXPECT_TRUE(sink.memo.contains("1 nya adresser funna"));

    // The re-application after place edits runs over the same journal and waits for the write.
    {
        // The inner block ends the hold before the re-application starts. The change is queued
        // with false, where the fixture's add passes true for a new place.
        PlacesHold hold(*in.reg, true);
        PlacesStruct& home = in.reg->Places().edit(0);
        StrToWchar(home.place_name, "Villan");
        in.reg->AddPlaceToChangeStream(home, false);
    }
    int rebuilt = 0;
    // The counter stands in for rebuilding the grid, which must happen once for the whole
    // re-application.
    EXPECT_TRUE(ReapplyPlacesToJournal(*in.reg, state, context, [&] { ++rebuilt; }));
    // The trip already had the name Hemma, so the re-application replaces existing names and
    // doesn't stop at empty ones.
    EXPECT_EQ(WcharToStr(state.ResbokData[0].start_name), "Villan");
    EXPECT_EQ(rebuilt, 1);
    EXPECT_FALSE(in.reg->MustSavePlaces());
    EXPECT_EQ(names(fileRows(dir.path() + "/Places.bin")), QStringList({"Villan", "Kunden"}));
}

TEST_F(PlacesAndTripsTest, AHeldLookupShowsItsSearchOnlyWhileItRuns)
{
    add(place(57.70f, 11.97f, 200, "Hemma", t_home));
    EXPECT_EQ(GetPlaceIndex(*in.reg, 57.70f, 11.97f, false, true, true, encodeDateTime(2025, 3, 1, 8), false, {}, &sink), 0);
    // Stops the test when no text arrived, because first and last need a list that isn't empty.
    ASSERT_FALSE(sink.status.isEmpty());
    EXPECT_EQ(sink.status.first(), "Söker efter plats i platseditor...");
    EXPECT_EQ(sink.status.last(), QString()) << "the note is taken down when the search ends";
}

}  // namespace place_matching_test
