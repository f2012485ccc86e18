/*
 * Runs CheckResbokStruct on small journals and looks at what it gives back: the records, which it
 * edits in place, the lines it sends to the sink, and its return value. That value is false where
 * a record is dropped or a passage flag cleared, and true where the journal is clean or only a
 * distance is repaired. The first tests pin down single rules and their limits with hand-made
 * trips. The later ones validate a journal and pass the result to expectStable, which demands that
 * a second validation has nothing left to do.
 */
#include "journal/records/journal_check.h"
#include "journal/records/date_time.h"
#include "journal/records/resbok_struct.h"

#include <gtest/gtest.h>

#include <cstring>

#include <limits>
#include <random>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace journal_check_test {

using namespace resbok;

namespace {

struct RecordingSink : StatusSink {
    QStringList lines, status;
    void SyncStatus(const QString& t) override { status << t; }
    void SyncMemo(const QString& l) override { lines << l; }
};

// A fixed present, so the checks for dates in the future don't depend on the day the tests run.
const double kNow = encodeDateTime(2026, 12, 12, 12);

// A plain 2.5 km trip of 20 minutes starting `hour` hours into 2024-03-04.
ResbokStruct trip(double hour, float lat = 57.70f, float lon = 11.97f)
{
    ResbokStruct r = newResbokRecord();
    r.o_start_lat = lat;
    r.o_start_lon = lon;
    // With the default position the end is about 1.1 km north and 1.2 km east, some 1.6 km in a
    // straight line. That is less than the 2500 m driven, so an unspoiled trip passes the distance
    // check.
    r.o_slut_lat = lat + 0.01f;
    r.o_slut_lon = lon + 0.02f;
    r.o_distance = 2500;
    // Times are counted in days, so hours are divided by 24 and minutes by 1440: trip(8) runs from
    // 08:00 to 08:20.
    r.o_start_date_time = encodeDateTime(2024, 3, 4) + hour / 24.0;
    r.o_slut_date_time = r.o_start_date_time + 20.0 / 1440.0;
    return r;
}

} // namespace

TEST(JournalCheck, SingleRecordFindingsGiveTheirLinesAndDropTheRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(ResbokStruct&)> spoil;
        QStringList lines;
    };
    // Each case spoils one thing and expects exactly one line, so it also shows which checks stay
    // silent. A start at 0.5, 0.5 lies thousands of km from the end, yet only the bad coordinate
    // is reported. In the straight-line case 0.045 degrees of latitude is about 5.0 km against 1.0
    // km driven. The distance limits are tried from the rejected side: exactly 25 m fails here,
    // while 25.01 m passes in the next test.
    const std::vector<Case> cases = {
        {"start latitude", [](ResbokStruct& r) { r.o_start_lat = 91; }, {"Ogiltig start latitud (91,00000) på post 1"}},
        {"end longitude NaN", [&](ResbokStruct& r) { r.o_slut_lon = nan; }, {"Ogiltig slut longitud (NAN) på post 1"}},
        {"start near 0,0 skips the straight line",
         [](ResbokStruct& r) { r.o_start_lat = 0.5f; r.o_start_lon = 0.5f; },
         {"Ogiltig start koordinat (lat: 0,50000 lon: 0,50000) på post 1"}},
        {"zero distance", [](ResbokStruct& r) { r.o_distance = 0; }, {"körsträcka på post 1 noll."}},
        {"negative distance", [](ResbokStruct& r) { r.o_distance = -5; }, {"körsträcka på post 1 är negativ."}},
        {"exactly 25 m", [](ResbokStruct& r) { r.o_distance = 25; }, {"körsträcka på post 1 är mindre än 25 meter."}},
        {"infinite distance", [](ResbokStruct& r) { r.o_distance = std::numeric_limits<float>::infinity(); },
         {"körsträcka på post 1 är ogiltigt."}},
        {"NaN distance", [&](ResbokStruct& r) { r.o_distance = nan; }, {"körsträcka på post 1 är ogiltigt."}},
        {"longer than once round the Earth", [](ResbokStruct& r) { r.o_distance = 3e38f; },
         {"körsträcka på post 1 är orimligt lång."}},
        {"just over the longest trip", [](ResbokStruct& r) { r.o_distance = 40'000'100.0f; },
         {"körsträcka på post 1 är orimligt lång."}},
        {"straight line far longer than the trip",
         [](ResbokStruct& r) { r.o_slut_lat = r.o_start_lat + 0.045f; r.o_slut_lon = r.o_start_lon; r.o_distance = 1000; },
         {"körsträcka på post 1 är 1,00km, men avståndet fågelvägen mellan startpunkt och slutpunkt är 5,00km."}},
        {"the maker's test trip",
         [](ResbokStruct& r) { r.o_start_lat = 57.7021f; r.o_start_lon = 11.9777f; r.o_slut_lat = 57.93f; r.o_slut_lon = 12.5329f; r.o_distance = 50000; },
         {"Testdata funnen och raderad"}},
        {"start before 2007", [](ResbokStruct& r) { r.o_start_date_time = encodeDateTime(2006, 12, 31); },
         {"Ogiltigt start datum på post 1"}},
        {"end more than a day in the future", [](ResbokStruct& r) { r.o_slut_date_time = kNow + 1.01; }, {"Ogiltigt slut datum på post 1"}},
        {"start after end", [](ResbokStruct& r) { r.o_slut_date_time = r.o_start_date_time - 0.01; },
         {"Start tid är senare än slut tid på post 1"}},
        {"five seconds long", [](ResbokStruct& r) { r.o_slut_date_time = r.o_start_date_time + 5.0 / 86400; },
         {"Mindre än 10 sekunder lång resa på post 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The spoiled trip has a good one on each side, and its index 1 is the "post 1" in the
        // lines, which count from zero.
        std::vector<ResbokStruct> records = {trip(8), trip(10), trip(12)};
        c.spoil(records[1]);
        RecordingSink sink;
        EXPECT_FALSE(CheckResbokStruct(records, sink, kNow));
        // The single line also shows that a dropped trip is no reference for the next: the one
        // ending after kNow would otherwise put the trip at 12:00 out of order.
        EXPECT_EQ(sink.lines, c.lines);
        ASSERT_EQ(records.size(), 2u);
        // The old third trip has moved up to index 1, so the middle one was removed and not merely
        // the last.
        EXPECT_EQ(records[1].o_start_date_time, trip(12).o_start_date_time);
        EXPECT_EQ(sink.status, QStringList {"Kontrollerar körjournal..."});
    }
}

TEST(JournalCheck, CleanJournalsAndEdgesThatPass)
{
    std::vector<ResbokStruct> records = {trip(8), trip(10), trip(12)};
    records[1].o_distance = 25.01f;
    records[1].o_slut_lat = records[1].o_start_lat + 0.0001f;  // about 11 m away
    records[1].o_slut_lon = records[1].o_start_lon;
    // A start equal to the previous end is still in order; only an earlier one overlaps.
    records[2].o_start_date_time = records[1].o_slut_date_time;  // back to back
    records[2].o_slut_date_time = records[2].o_start_date_time + 0.01;
    RecordingSink sink;
    // A computer clock running hours slow sees the last trip ahead of it; it is kept.
    EXPECT_TRUE(CheckResbokStruct(records, sink, records[2].o_slut_date_time - 0.5));
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_EQ(records.size(), 3u);

    // Without records there is no first or last trip to look at, and the journal counts as valid.
    std::vector<ResbokStruct> empty;
    EXPECT_TRUE(CheckResbokStruct(empty, sink, kNow));
}

TEST(JournalCheck, LostTrackIsRepairedFromTheStraightLine)
{
    std::vector<ResbokStruct> records = {trip(8)};
    records[0].o_slut_lat = records[0].o_start_lat + 0.054f;  // about 6 km north
    records[0].o_slut_lon = records[0].o_start_lon;
    records[0].o_distance = 4000;
    RecordingSink sink;
    EXPECT_TRUE(CheckResbokStruct(records, sink, kNow));
    ASSERT_EQ(records.size(), 1u);
    // 0.054 degrees is about 6005 m, more than the 4000 m recorded, so the distance becomes 6005 *
    // 1.3, about 7807 m. The trip is kept and the result stays true, unlike the 1 km trip with 5
    // km between its ends, which is dropped.
    EXPECT_NEAR(records[0].o_distance, 6005 * 1.3, 15);
}

TEST(JournalCheck, TimeOrderIsJudgedAgainstTheLastKeptTrip)
{
    std::vector<ResbokStruct> records = {trip(8), trip(7.9), trip(10), trip(10)};
    records[0].o_start_date_time = encodeDateTime(2007, 1, 1);  // equals both starting references
    records[0].o_slut_date_time = records[0].o_start_date_time + 0.01;
    RecordingSink sink;
    EXPECT_FALSE(CheckResbokStruct(records, sink, kNow));
    // The lines use positions from before any removal: the last trip is still post 3 although post
    // 0 is gone. It repeats the trip before it but is reported as out of order, since it starts at
    // 10:00 and the kept trip ends at 10:20.
    EXPECT_EQ(sink.lines, QStringList({"Dublett resa med samma start och sluttid på post 0",
                                      "Ej kronologisk följd i körjournalen på post 3"}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].o_start_date_time, trip(7.9).o_start_date_time);
}

TEST(JournalCheck, ShortTripBeforeAPassageIsKeptAndPassagesMustJoin)
{
    auto passageAfter = [](const ResbokStruct& prev, float metresOff, double secondsOff) {
        ResbokStruct p = trip(0);
        // 111226 is metres per degree of latitude. A float near 57.7 moves in steps of about 0.4
        // m, so an offset of 1.5 m is rounded but not lost.
        p.o_start_lat = prev.o_slut_lat + metresOff / 111226.0f;
        p.o_start_lon = prev.o_slut_lon;
        p.o_start_date_time = prev.o_slut_date_time + secondsOff / 86400.0;
        p.o_slut_date_time = p.o_start_date_time + 0.01;
        p.flags.SetBit(rflag::Passage, true);
        return p;
    };

    // Five seconds is too short for an ordinary trip, as the first test shows. Here the passage
    // that follows starts at the same place and time, so the trip must stay or the passage would
    // have nothing to join.
    std::vector<ResbokStruct> records = {trip(8)};
    records[0].o_slut_date_time = records[0].o_start_date_time + 5.0 / 86400;
    records[0].flags.SetBit(rflag::PassageEnd, true);
    records.push_back(passageAfter(records[0], 0, 0));
    RecordingSink sink;
    EXPECT_TRUE(CheckResbokStruct(records, sink, kNow));
    EXPECT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[1].flags.GetBit(rflag::Passage));

    records = {trip(8)};
    records[0].flags.SetBit(rflag::PassageEnd, true);
    records.push_back(passageAfter(records[0], 1.5f, 10));
    sink.lines.clear();
    EXPECT_FALSE(CheckResbokStruct(records, sink, kNow));
    // A passage that doesn't join costs no record: both trips stay, and the flags on each side of
    // the joint are cleared together so that neither points to a partner.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(sink.lines,
              QStringList({"Betalstationens koordinat, är inte samma på slutpunkten/startpunkten för betalstationen på post 1",
                           "Betalstationens tidpunkt, är inte samma på slutpunkten/startpunkten för betalstationen på post 1"}));
    EXPECT_FALSE(records[1].flags.GetBit(rflag::Passage));
    EXPECT_FALSE(records[0].flags.GetBit(rflag::PassageEnd));

    records = {trip(8)};
    // The first trip has none before it to join, so it loses its flag and stays as an ordinary
    // trip.
    records[0].flags.SetBit(rflag::Passage, true);
    sink.lines.clear();
    EXPECT_FALSE(CheckResbokStruct(records, sink, kNow));
    EXPECT_EQ(sink.lines, QStringList {"Betalstation på index 0, då saknas en resa fram till betalstationen"});
    EXPECT_FALSE(records[0].flags.GetBit(rflag::Passage));
}

// Validating a journal that has been validated finds nothing and changes nothing: what is saved
// after an open loses nothing more at the next.
void expectStable(const std::vector<ResbokStruct>& validated)
{
    // The check edits its argument, so it works on a copy and the validated journal remains for
    // comparison.
    std::vector<ResbokStruct> again = validated;
    RecordingSink sink;
    EXPECT_TRUE(CheckResbokStruct(again, sink, kNow)) << sink.lines.join('\n').toStdString();
    ASSERT_EQ(again.size(), validated.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        // Records are compared in their encoded form, which is what a saved journal would hold, so
        // even a changed flag or a last-bit change in a time counts.
        unsigned char a[kResbokStructSize], b[kResbokStructSize];
        encodeResbokStruct(again[i], a);
        encodeResbokStruct(validated[i], b);
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "record " << i;
    }
}

TEST(JournalCheck, AShortPassageAtTheStartIsSettledInOneValidation)
{
    struct Case { const char* what; std::vector<ResbokStruct> records; std::size_t kept; };
    ResbokStruct shortPassage = trip(8);
    shortPassage.o_slut_date_time = shortPassage.o_start_date_time + 6.0 / 86400;
    shortPassage.flags.SetBit(rflag::Passage, true);
    ResbokStruct shortBeforeLoosePassage = trip(8);  // kept only for the passage after it
    shortBeforeLoosePassage.o_slut_date_time = shortBeforeLoosePassage.o_start_date_time + 6.0 / 86400;
    ResbokStruct loosePassage = trip(9);  // an hour later: it does not join the trip before it
    loosePassage.flags.SetBit(rflag::Passage, true);
    // In both cases one finding leads to another. The passage at index 0 loses its flag and is
    // then just a 6-second trip; the short trip in the second case loses the passage it was kept
    // for. Both must go in the same run, leaving 1 of 2 and 2 of 3 records.
    const Case cases[] = {
        {"6-second passage at index 0", {shortPassage, trip(9)}, 1},
        {"6-second trip before a passage that does not join it", {trip(7), shortBeforeLoosePassage, loosePassage}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ResbokStruct> records = c.records;
        RecordingSink sink;
        EXPECT_FALSE(CheckResbokStruct(records, sink, kNow));
        // The short trip is reported last because it becomes removable only after the passage has
        // been judged.
        EXPECT_TRUE(sink.lines.last().startsWith("Mindre än 10 sekunder lång resa")) << sink.lines.join('\n').toStdString();
        EXPECT_EQ(records.size(), c.kept);
        expectStable(records);
    }
}

TEST(JournalCheck, ASecondValidationOfRandomJournalsFindsNothing)
{
    // Journals built to meet the checks' edges: short trips, passages that join or not, equal
    // and overlapping times, short and lost-track distances, positions near zero.
    std::mt19937 random(20261212);
    // chance(p) is true with probability p, and pick(n) gives 0 to n - 1.
    auto chance = [&](double p) { return std::uniform_real_distribution<>(0, 1)(random) < p; };
    auto pick = [&](int n) { return std::uniform_int_distribution<>(0, n - 1)(random); };
    const double seconds = 1.0 / 86400;
    for (int journal = 0; journal < 400; ++journal) {
        SCOPED_TRACE(journal);
        std::vector<ResbokStruct> records;
        double t = encodeDateTime(2024, 3, 4, 8);
        const int count = 1 + pick(30);
        for (int i = 0; i < count; ++i) {
            ResbokStruct r = trip(0);
            const ResbokStruct* prev = records.empty() ? nullptr : &records.back();
            const bool passage = chance(0.3);
            if (passage && prev && chance(0.7)) {
                // Joins the trip before it, or misses by a little.
                r.o_start_lat = prev->o_slut_lat + (chance(0.3) ? 1.5f / 111226.0f : 0.0f);
                r.o_start_lon = prev->o_slut_lon;
                // Most joining passages start 0 to 2 s after the previous end, the others 10 to 14
                // s after it, the size of gap that the passage test above sees rejected.
                t = prev->o_slut_date_time + (chance(0.3) ? 10 + pick(5) : pick(3)) * seconds;
            } else {
                // One time in twenty the clock goes back by up to 599 s, which can make this trip
                // overlap the one before it.
                t += (chance(0.05) ? -pick(600) : pick(3600)) * seconds;
            }
            r.flags.SetBit(rflag::Passage, passage);
            r.flags.SetBit(rflag::PassageEnd, chance(0.3));
            r.o_start_date_time = chance(0.02) ? encodeDateTime(2006, 6, 1) : t;
            // A quarter of the trips last 0 to 14 s, on both sides of the 10-second limit; the
            // rest last at least 15 s.
            r.o_slut_date_time = r.o_start_date_time + (chance(0.25) ? pick(15) : 15 + pick(3600)) * seconds;
            // 0.2 degrees is about 22 km, far more than the usual 2500 m, while 18000 and 20000 m
            // come close enough to try the lost-track repair.
            r.o_slut_lat = r.o_start_lat + (chance(0.1) ? 0.2f : 0.01f);
            r.o_slut_lon = r.o_start_lon + 0.01f;
            const float distances[] = {25.0f, 26.0f, 0.0f, 3000.0f, 20000.0f, 18000.0f};
            r.o_distance = chance(0.7) ? 2500.0f : distances[pick(6)];
            if (chance(0.03))
                r.o_start_lat = r.o_start_lon = 0.5f;
            // The copy goes in before the new trip, so the two equal records are neighbours; in an
            // empty journal the new trip itself is added twice.
            if (chance(0.1))
                records.push_back(records.empty() ? r : records.back());  // a duplicate
            records.push_back(r);
            t = r.o_slut_date_time;
        }
        RecordingSink sink;
        // The result is ignored, as a random journal may be good or bad; only the second
        // validation is judged.
        CheckResbokStruct(records, sink, kNow);
        expectStable(records);
        // A failed ASSERT in expectStable leaves only that function, so the loop has to stop
        // itself at the first bad journal.
        if (HasFatalFailure())
            return;
    }
}

TEST(JournalCheck, AJournalOfOnlyBadRecordsEndsEmpty)
{
    std::vector<ResbokStruct> records = {trip(8), trip(9)};
    records[0].o_distance = 0;
    records[1].o_distance = 0;
    RecordingSink sink;
    EXPECT_FALSE(CheckResbokStruct(records, sink, kNow));
    // With both trips dropped, no kept trip is left to compare with, and the vector must end up
    // empty rather than hold on to a last record.
    EXPECT_TRUE(records.empty());
}

}  // namespace journal_check_test
