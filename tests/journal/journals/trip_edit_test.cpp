/*
 * Checks the edits a user can make to a list of trips: odometer readings, renaming, connecting to
 * a neighbour, merging, deleting, inserting and splitting. Edits change the record vector in
 * place, so a test builds a small vector, calls the functions and reads the records back. Deleting
 * takes two steps, a plan that may be refused and then the deletion. Trips and places lie on one
 * meridian, which makes straight-line distances plain differences in kilometres. Records hold
 * metres and day numbers, while readings and trip lengths are entered in kilometres.
 */
#include "journal/journals/trip_edit.h"

#include "journal/records/geo.h"
#include "journal/records/date_time.h"
#include "journal/records/text_field.h"
#include "journal/recording_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace trip_edit_test {

using namespace resbok;

namespace {

// Points along a meridian: 0.009 degrees of latitude is about one kilometre.
constexpr float kLat0 = 59.0f;
float latKm(double km)
{
    return static_cast<float>(kLat0 + km * 0.0089932);
}

// Both ends share a longitude, so the straight distance is endKm - startKm, and a higher value for
// logged, in metres, makes a detour. Times count in days, hence minutes / 1440. Equal ends make a
// round trip, and zero minutes or metres are let through for the tests of division by zero.
ResbokStruct trip(double startKm, double endKm, double start, double minutes, float logged, const QString& from = {},
                  const QString& to = {})
{
    ResbokStruct r = newResbokRecord();
    r.o_start_lat = latKm(startKm);
    r.o_slut_lat = latKm(endKm);
    r.o_start_lon = r.o_slut_lon = 18.0f;
    r.o_start_date_time = start;
    r.o_slut_date_time = start + minutes / 1440.0;
    r.o_distance = r.distance = logged;
    StrToWchar(r.start_name, from);
    StrToWchar(r.slut_name, to);
    return r;
}

PlacesStruct place(const QString& name, double km, t_type type = t_auto)
{
    PlacesStruct p {};
    p.lat = latKm(km);
    p.lon = 18.0f;
    p.radius = 100;
    p.travel_type = type;
    StrToWchar(p.place_name, name);
    return p;
}

// Positive when b is the later time. Rounding to whole seconds hides the binary error in fractions
// such as 20 / 1440, so EXPECT_EQ works on the result.
double secondsBetween(double a, double b)
{
    return std::round((b - a) * 86400.0);
}

bool allFinite(const ResbokStruct& r)
{
    return std::isfinite(r.o_distance) && std::isfinite(r.o_start_date_time) && std::isfinite(r.o_slut_date_time);
}

const double kDay = encodeDateTime(2026, 3, 2);

} // namespace

TEST(TripEdit, OdometerTextIsParsedWithTheLocaleAndRefusedWhenNotANonNegativeNumber)
{
    const QLocale sv(QLocale::Swedish, QLocale::Sweden);
    std::vector<ResbokStruct> records {trip(0, 10, kDay, 20, 10000), trip(10, 20, kDay + 0.1, 20, 10000)};
    RecordingSink sink;
    OdometerScaling scaling;
    // The comma is the Swedish decimal sign, and the text is in kilometres while the record holds
    // metres: 12,5 becomes 12500. An accepted reading also locks its own end.
    EXPECT_EQ(SetOdometerReading(records, 1, ReadingEnd::Out, QStringLiteral("12,5"), scaling, sink, sv), true);
    EXPECT_FLOAT_EQ(records[1].trip_out, 12500.0f);
    EXPECT_TRUE(records[1].flags.GetBit(rflag::TripOutLocked));
    for (const char* bad : {"-1", "abc", "", "inf", "nan", "1e400"}) {
        // The copy is made anew for each text and compared byte for byte, so a stray change to a
        // flag or to the other record is caught too.
        const auto before = records;
        EXPECT_FALSE(SetOdometerReading(records, 0, ReadingEnd::In, QString::fromLatin1(bad), scaling, sink, sv))
            << bad;
        EXPECT_EQ(std::memcmp(records.data(), before.data(), sizeof(ResbokStruct) * records.size()), 0) << bad;
    }
}

TEST(TripEdit, ARefusedOdometerReadingIsUndoneAndItsMessageKept)
{
    std::vector<ResbokStruct> records {trip(0, 10, kDay, 20, 10000), trip(10, 20, kDay + 0.1, 20, 10000)};
    RecordingSink sink;
    OdometerScaling scaling;
    // In is the reading at the start of the trip. With 100 km locked there, the two 10 km trips
    // bring the odometer to 110 and then 120 km, so 50 km at the end of record 1 lies below its
    // own start.
    ASSERT_EQ(SetOdometerReading(records, 0, ReadingEnd::In, QStringLiteral("100"), scaling, sink), true);
    // The end reading before the start reading cannot be scaled.
    EXPECT_EQ(SetOdometerReading(records, 1, ReadingEnd::Out, QStringLiteral("50"), scaling, sink), false);
    EXPECT_FALSE(scaling.error.isEmpty());
    EXPECT_FALSE(records[1].flags.GetBit(rflag::TripOutLocked));
    EXPECT_TRUE(records[0].flags.GetBit(rflag::TripInLocked));
    EXPECT_FLOAT_EQ(records[0].trip_in, 100000.0f);
    EXPECT_FLOAT_EQ(records[1].trip_out, 120000.0f);
    // A locked reading gets its old value back.
    ASSERT_EQ(SetOdometerReading(records, 1, ReadingEnd::Out, QStringLiteral("120"), scaling, sink), true);
    // This time the reading was locked at 120 km before the attempt. An undo that simply cleared
    // the lock would pass the first refusal above and fail here.
    EXPECT_EQ(SetOdometerReading(records, 1, ReadingEnd::Out, QStringLiteral("50"), scaling, sink), false);
    EXPECT_FLOAT_EQ(records[1].trip_out, 120000.0f);
    EXPECT_TRUE(records[1].flags.GetBit(rflag::TripOutLocked));
}

TEST(TripEdit, RenamingAStartFollowsOnThePreviousEndThatReadTheOldName)
{
    std::vector<ResbokStruct> records {trip(0, 5, kDay, 10, 5000, "Hem", "Kontor"),
                                       trip(5, 0, kDay + 0.2, 10, 5000, "Kontor", "Hem")};
    RenameStart(records, 1, QStringLiteral("Lager"), true);
    EXPECT_EQ(WcharToStr(records[1].start_name), QStringLiteral("Lager"));
    EXPECT_TRUE(records[1].flags.GetBit(rflag::StartNameLocked));
    EXPECT_EQ(WcharToStr(records[0].slut_name), QStringLiteral("Lager"));
    EXPECT_TRUE(records[0].flags.GetBit(rflag::EndNameLocked));
    // The covering place (unlocked) names both again without a lock.
    RenameStart(records, 1, QStringLiteral("Kontor"), false);
    // Both locks were set by the first rename, so passing false has to take a lock away, not
    // merely leave it unset.
    EXPECT_FALSE(records[1].flags.GetBit(rflag::StartNameLocked));
    EXPECT_FALSE(records[0].flags.GetBit(rflag::EndNameLocked));
    // An end whose neighbour reads another name leaves the neighbour alone.
    StrToWchar(records[1].start_name, QStringLiteral("Annat"));
    RenameEnd(records, 0, QStringLiteral("Kund"), true);
    EXPECT_EQ(WcharToStr(records[1].start_name), QStringLiteral("Annat"));
    EXPECT_EQ(WcharToStr(records[0].slut_name), QStringLiteral("Kund"));
}

TEST(TripEdit, ConnectingToThePreviousEndGrowsTheTripByItsDetourFactor)
{
    // 10 km logged in 20 minutes over 8 km straight: factor 1.25; the previous end lies 1 km away.
    std::vector<ResbokStruct> records {trip(-5, -1, kDay, 10, 4000, "A", "Förra"),
                                       trip(0, 8, kDay + 1.0 / 24, 20, 10000, "B", "C")};
    const double end = records[1].o_slut_date_time;
    // The result is the distance before the change. The added kilometre is weighted by the factor,
    // so 1000 * 1.25 = 1250 m join the 10000. At the trip's own 30 km/h that takes 150 s, so 1200
    // s become 1350, counted back from the old end.
    ASSERT_EQ(ConnectToPrevious(records, 1), 10000.0f);
    EXPECT_NEAR(records[1].o_distance, 11250, 15);
    EXPECT_NEAR(secondsBetween(records[1].o_start_date_time, end), 1350, 2);
    EXPECT_EQ(WcharToStr(records[1].start_name), QStringLiteral("Förra"));
    EXPECT_EQ(records[1].o_start_lat, records[0].o_slut_lat);
    EXPECT_FALSE(ConnectToPrevious(records, 0).has_value());
}

TEST(TripEdit, ConnectingNeverWritesANonFiniteValueAndNeverCrossesTheNeighbour)
{
    struct Case {
        const char* what;
        ResbokStruct t;
    };
    // The first case makes the detour factor a division by zero, the second the speed. With no
    // distance the speed is 0 and the detour takes no finite time. The last runs at 1 km/h: the 5
    // km back to the next start, times 1.25, would take about 375 minutes, but only 120 are left
    // before that trip begins.
    const Case cases[] = {
        {"starts and ends at one point", trip(0, 0, kDay + 0.5, 20, 3000)},
        {"no duration", trip(0, 8, kDay + 0.5, 0, 10000)},
        {"no distance", trip(0, 8, kDay + 0.5, 20, 0)},
        {"slow trip, cap reached", trip(0, 8, kDay + 0.5, 600, 10000)},
    };
    for (const Case& c : cases) {
        std::vector<ResbokStruct> records {trip(-3, -2, kDay, 10, 1000), c.t, trip(3, 4, kDay + 1, 10, 1000)};
        // The result is not checked, since refusing is as good here as connecting; what counts is
        // the record afterwards.
        ConnectToPrevious(records, 1);
        EXPECT_TRUE(allFinite(records[1])) << c.what;
        EXPECT_GE(records[1].o_start_date_time, records[0].o_slut_date_time) << c.what;
        ConnectToNext(records, 1);
        EXPECT_TRUE(allFinite(records[1])) << c.what;
        EXPECT_LE(records[1].o_slut_date_time, records[2].o_start_date_time) << c.what;
        EXPECT_LE(records[1].o_start_date_time, records[1].o_slut_date_time) << c.what;
    }
}

TEST(TripEdit, UnmergingARowFindsItsOwnMergeEnd)
{
    std::vector<ResbokStruct> records(6, newResbokRecord());
    MergeRecords(records, 1, 3);
    MergeRecords(records, 4, 5);
    EXPECT_FALSE(UnMergeAt(records, 2));
    EXPECT_TRUE(UnMergeAt(records, 1));
    // The search from row 1 must stop at the first merge end, row 3. Going on to row 5 would break
    // up the merge beside it.
    EXPECT_FALSE(records[3].flags.GetBit(rflag::MergeEnd));
    EXPECT_TRUE(records[4].flags.GetBit(rflag::MergeStart));
    EXPECT_TRUE(records[5].flags.GetBit(rflag::MergeEnd));
    UnMergeAll(records);
    for (const auto& r : records)
        EXPECT_EQ(r.flags.Data, 0u);
}

TEST(TripEdit, DeletePlanCountsTheSelectedRowsOnlyAndRefusesToCutAMerge)
{
    std::vector<ResbokStruct> records;
    for (int i = 0; i < 8; ++i)
        records.push_back(trip(i, i + 1, kDay + i, 10, 1000.0f * (i + 1)));
    MergeRecords(records, 4, 5);
    // Rows 1 and 3..5 shown and selected, record 2 hidden by the filter.
    const auto plan = PlanDelete(records, {{3, 3}, {1, 1}, {4, 5}});
    // Ranges include both ends and may come out of order. Row 2 lies between the first start and
    // the last end, but its 3000 m are not in the sum.
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->count, 4u);
    EXPECT_DOUBLE_EQ(plan->distance, 2000 + 4000 + 5000 + 6000);
    EXPECT_TRUE(plan->mergedIncluded);
    EXPECT_DOUBLE_EQ(plan->firstStart, records[1].o_start_date_time);
    EXPECT_DOUBLE_EQ(plan->lastEnd, records[5].o_slut_date_time);
    DeleteRecords(records, *plan);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_FLOAT_EQ(records[1].distance, 3000);  // the hidden record stays
    std::vector<ResbokStruct> again;
    for (int i = 0; i < 8; ++i)
        again.push_back(trip(i, i + 1, kDay + i, 10, 1000));
    MergeRecords(again, 4, 6);
    // With 4..6 merged, 3..5 would leave its last row behind and 5..7 its first. 2..9 holds the
    // whole merge but runs past row 7, the last one.
    EXPECT_FALSE(PlanDelete(again, {{3, 5}}));
    EXPECT_FALSE(PlanDelete(again, {{5, 7}}));
    EXPECT_FALSE(PlanDelete(again, {{2, 9}}));
}

TEST(TripEdit, GapsAroundARecord)
{
    std::vector<ResbokStruct> records {trip(0, 1, kDay, 10, 1000), trip(3, 4, kDay + 1, 10, 1000),
                                       trip(4, 5, kDay + 2, 10, 1000)};
    EXPECT_NEAR(GapBefore(records, 1), 2000, 10);
    // Negative results are codes and not distances: -1 means no neighbour on that side, -3 that
    // the row itself is outside the list.
    EXPECT_EQ(GapBefore(records, 0), -1);
    EXPECT_EQ(GapBefore(records, 3), -3);
    EXPECT_NEAR(GapAfter(records, 1), 0, 1);
    EXPECT_EQ(GapAfter(records, 2), -1);
    // With two records left, either call answers -2. Row 1 gave 2000 from the same neighbour while
    // the list had three.
    records.pop_back();
    EXPECT_EQ(GapBefore(records, 1), -2);
    EXPECT_EQ(GapAfter(records, 0), -2);
}

TEST(TripEdit, InsertCandidatesAreSortedAroundTheReferenceAndLimited)
{
    const QLocale sv(QLocale::Swedish, QLocale::Sweden);
    std::vector<PlacesStruct> places {place("Kontor", 0), place("Långt bort", 5), place("Lager", 1.2),
                                      place("Kiosk", 0.8)};
    places.push_back(place("Borttagen", 0.1));
    places.back().ErasedRecord = true;
    // Distances count from place 0, Kontor. Långt bort at 5 km is beyond the limit of 2000 m, and
    // Borttagen, only 100 m away, is left out because it is erased.
    auto c = MakeInsertCandidates(places, {}, 0, 2000, sv);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(InsertCandidateText(c[0], sv), QStringLiteral("Kontor"));
    EXPECT_EQ(InsertCandidateText(c[1], sv), QStringLiteral("Kiosk 800m"));
    EXPECT_EQ(InsertCandidateText(c[2], sv), QStringLiteral("Lager 1,20km"));
    EXPECT_EQ(MakeInsertCandidates(places, QStringLiteral("l"), 0, -1, sv).size(), 2u);  // Lager, Långt bort
    // Without a reference place: no limit, register order, no distances.
    c = MakeInsertCandidates(places, QStringLiteral("*"), -1, 2000, sv);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1].Placename, QStringLiteral("Långt bort"));
    EXPECT_EQ(InsertCandidateText(c[1], sv), QStringLiteral("Långt bort"));
}

TEST(TripEdit, ProposedTimesFitTheGap)
{
    const double marked = encodeDateTime(2026, 3, 2, 10, 0, 0);
    struct Case {
        double km, gapMinutes, startBefore, endBefore;  // seconds before the marked trip
    } cases[] = {
        {1.5, 60, 780, 600},     // 30 km/h: 180 s plus ten minutes' slack
        {12, 15, 900, 180},      // the slack shrinks to what the gap leaves
        {60, 30, 1800, 0},       // the trip fills the gap
    };
    // 12 km take 720 s, so of a 15-minute gap 900 - 720 = 180 s are left as slack. 60 km do not
    // fit in 30 minutes at that pace, and the times are cut to the gap's limits.
    for (const Case& c : cases) {
        const TimeProposal p = SuggestDateTimes(c.km, marked - c.gapMinutes / 1440.0, marked, Placement::Before);
        EXPECT_EQ(secondsBetween(p.start, marked), c.startBefore) << c.km;
        EXPECT_EQ(secondsBetween(p.slut, marked), c.endBefore) << c.km;
    }
    const TimeProposal after = SuggestDateTimes(1.5, marked, marked + 1.0 / 24, Placement::After);
    EXPECT_EQ(secondsBetween(marked, after.start), 600);
    EXPECT_EQ(secondsBetween(marked, after.slut), 780);
}

TEST(TripEdit, AnInsertChoiceIsValidOnlyWhenConsistent)
{
    const InsertPlaceStruct a {QStringLiteral("A"), 0, 0, latKm(0), 18.0f};
    const InsertPlaceStruct b {QStringLiteral("B"), 0, 1, latKm(10), 18.0f};
    const double t = kDay + 0.5;
    InsertChoice good {Placement::Before, 12, &a, &b, t, t + 0.01, t - 0.1, t + 0.1};
    EXPECT_TRUE(InsertChoiceValid(good));
    // Each call alters a fresh copy of the valid choice in one field, so a refusal can only come
    // from that field.
    auto with = [&](auto change) {
        InsertChoice c = good;
        change(c);
        return InsertChoiceValid(c);
    };
    EXPECT_FALSE(with([](InsertChoice& c) { c.lengthKm = 8; }));  // shorter than the straight line
    EXPECT_FALSE(with([](InsertChoice& c) { c.lengthKm = 0; }));
    // NaN makes both < and > false, so a check written as lengthKm < straight would let it
    // through.
    EXPECT_FALSE(with([](InsertChoice& c) { c.lengthKm = std::nan(""); }));
    EXPECT_FALSE(with([](InsertChoice& c) { c.slutPlace = nullptr; }));
    EXPECT_FALSE(with([](InsertChoice& c) { c.placement = Placement::None; }));
    EXPECT_FALSE(with([&](InsertChoice& c) { c.slut = c.start; }));
    EXPECT_FALSE(with([&](InsertChoice& c) { c.start = c.gapMin - 0.001; }));
    EXPECT_FALSE(with([&](InsertChoice& c) { c.slut = c.gapMax + 0.001; }));
}

TEST(TripEdit, InsertedTripIsMarkedAndPlaced)
{
    std::vector<ResbokStruct> records {trip(0, 1, kDay, 10, 1000), trip(3, 4, kDay + 1, 10, 1000)};
    const InsertPlaceStruct a {QStringLiteral("A"), 0, 0, latKm(1), 18.0f};
    const InsertPlaceStruct b {QStringLiteral("B"), 0, 1, latKm(3), 18.0f};
    // The returned index is where the new trip ended up. Before row 1 it takes index 1 and pushes
    // the old row to 2; after row 2 it goes to 3.
    EXPECT_EQ(InsertTrip(records, 1, 1, Placement::Before, a, t_home, b, t_work, kDay + 0.5, kDay + 0.6, 2.6), 1u);
    EXPECT_EQ(InsertTrip(records, 2, 2, Placement::After, b, t_work, a, t_home, kDay + 1.5, kDay + 1.6, 2.6), 3u);
    ASSERT_EQ(records.size(), 4u);
    const ResbokStruct& r = records[1];
    EXPECT_FLOAT_EQ(r.o_distance, 2600);
    EXPECT_EQ(WcharToStr(r.start_name), QStringLiteral("A"));
    EXPECT_EQ(r.slut_travel_type, t_work);
    EXPECT_EQ(r.o_travel_type, t_auto);
    EXPECT_EQ(r.travel_type_source, t_places);
    EXPECT_FLOAT_EQ(r.scalefactor, 1.0f);
    for (int bit : {rflag::UserCreated, rflag::StartNameLocked, rflag::EndNameLocked})
        EXPECT_TRUE(r.flags.GetBit(bit));
}

TEST(TripEdit, StopsLieWithinTheTripsReach)
{
    const ResbokStruct t = trip(0, 10, kDay, 20, 12000);
    const std::vector<PlacesStruct> places {place("Start", 0), place("Mitt", 5), place("Sidan", 30), place("Slut", 10),
                                            place("Nära", 2)};
    // A stop counts if going by way of it fits in the 12 km logged. Mitt gives 5 + 5 and Nära 2 +
    // 8 km, while Sidan gives 30 + 20. Places 0 and 3 are the trip's own ends and are left out.
    EXPECT_EQ(FindBetweenStops(places, t, 0, 3), (std::vector<std::uint32_t> {1, 4}));
}

TEST(TripEdit, SplittingSharesDistanceTimeAndStopByTheDistanceShares)
{
    // 30 km logged in 40 minutes, the stop 10 km from the start and 20 km from the end, 6 minutes.
    std::vector<ResbokStruct> records {trip(0, 30, kDay, 40, 30000, "A", "B")};
    records[0].flags.SetBit(rflag::TripOutLocked, true);
    const double start = records[0].o_start_date_time;
    ASSERT_TRUE(SplitTrip(records, 0, place("Stopp", 10, t_work), 6));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NEAR(records[0].o_distance + records[1].o_distance, 30000, 1);
    EXPECT_NEAR(records[0].o_distance, 10000, 30);
    // A third of the way is a third of the 2400 s, so the stop is placed around 800 s. Its 360 s
    // are shared in the same 1 : 2 ratio, 120 before that point and 240 after, giving arrival at
    // 680 s and departure at 1040 s.
    EXPECT_NEAR(secondsBetween(start, records[0].o_slut_date_time), 800 - 120, 1);
    EXPECT_NEAR(secondsBetween(start, records[1].o_start_date_time), 800 + 240, 1);
    EXPECT_EQ(WcharToStr(records[0].slut_name), QStringLiteral("Stopp"));
    EXPECT_EQ(WcharToStr(records[1].start_name), QStringLiteral("Stopp"));
    EXPECT_EQ(records[1].start_travel_type, t_work);
    EXPECT_FALSE(records[0].flags.GetBit(rflag::TripOutLocked));
    EXPECT_TRUE(records[1].flags.GetBit(rflag::TripOutLocked));
    EXPECT_TRUE(records[1].flags.GetBit(rflag::UserCreated));
}

TEST(TripEdit, ASplitThatCannotBeSharedIsDropped)
{
    // A round trip whose stop is its own start and end point, and a trip without duration.
    std::vector<ResbokStruct> round {trip(0, 0, kDay, 40, 30000)};
    // Start to stop and stop to end are both zero, so the share would be 0 / 0. The second trip
    // has no time to divide.
    EXPECT_FALSE(SplitTrip(round, 0, place("Hemma", 0), 0));
    std::vector<ResbokStruct> instant {trip(0, 30, kDay, 0, 30000)};
    EXPECT_FALSE(SplitTrip(instant, 0, place("Mitt", 10), 0));
    EXPECT_EQ(round.size() + instant.size(), 2u);
}

TEST(TripEdit, AverageSpeedTextIsInvalidWithoutDistanceOrTime)
{
    // The calls below pass no locale, so the decimal comma comes from the default. That belongs to
    // the process and stays in force for tests that run later.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_EQ(AverageSpeedText(20, 1800), QStringLiteral("40,0km/t"));
    EXPECT_EQ(AverageSpeedText(20, 0), QStringLiteral("ogiltig"));
    EXPECT_EQ(AverageSpeedText(20, -60), QStringLiteral("ogiltig"));
    EXPECT_EQ(AverageSpeedText(0, 60), QStringLiteral("ogiltig"));
}

TEST(TripEdit, InsertPlacementIsProposedWhereTheGapIs)
{
    const double t = kDay;
    InsertGaps g;
    g.BeforeMin = t;
    g.BeforeMax = t + 0.1;
    g.AfterMin = t + 0.2;
    g.AfterMax = t + 0.3;
    g.prevEndPlace = 1;
    g.firstStartPlace = 2;
    g.lastEndPlace = 3;
    g.nextStartPlace = 4;
    // The length is the straight gap times 1.3, so 2000 m gives 2.6 km. Where neither side has a
    // gap, the length is 0 and the far end is -1, for no place. The numbers 1 to 4 show which ends
    // a proposal was built from.
    struct Case {
        const char* what;
        float before, after;
        std::size_t start, slut, count;
        bool beforeWindow, afterWindow;
        Placement placement;
        double km;
        std::int64_t from, to;
    } cases[] = {
        {"a 2 km gap before", 2000, 500, 3, 3, 9, true, true, Placement::Before, 2.6, 1, 2},
        {"only a gap after", 0, 1000, 3, 3, 9, true, true, Placement::After, 1.3, 3, 4},
        {"gap before without a window", 2000, 1000, 3, 3, 9, false, true, Placement::After, 1.3, 3, 4},
        {"the first trip", -1, 0, 0, 0, 9, true, true, Placement::Before, 0, -1, 2},
        {"no distances, a next trip", 0, 0, 3, 3, 9, true, true, Placement::Before, 0, -1, 2},
        {"the last trip", 0, -1, 8, 8, 9, false, true, Placement::After, 0, 3, -1},
        {"no window at all", 2000, 1000, 3, 3, 9, false, false, Placement::None, 0, -1, -1},
    };
    for (const Case& c : cases) {
        InsertGaps gaps = g;
        gaps.BeforeDistance = c.before;
        gaps.AfterDistance = c.after;
        // Equal limits make a window with no room, which rules that side out however large its
        // gap.
        if (!c.beforeWindow)
            gaps.BeforeMin = gaps.BeforeMax;
        if (!c.afterWindow)
            gaps.AfterMax = gaps.AfterMin;
        const auto p = ProposeInsert(gaps, c.start, c.slut, c.count);
        if (c.placement == Placement::None) {
            EXPECT_FALSE(p) << c.what;
            continue;
        }
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(p->placement, c.placement) << c.what;
        EXPECT_NEAR(p->lengthKm, c.km, 1e-6) << c.what;
        EXPECT_EQ(p->startIndex, c.from) << c.what;
        EXPECT_EQ(p->slutIndex, c.to) << c.what;
    }
}

}  // namespace trip_edit_test
