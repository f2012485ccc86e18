/*
 * Checks how locked odometer readings decide the readings, factors and distances of a whole
 * journal. The tests on scaling build trips from logged lengths, lock some readings and let
 * ScalefactorHandler rewrite the records in place; setOdometerLock changes one lock and runs the
 * same scaling again. o_distance keeps the logged length, while distance is that length times the
 * factor, so a new run can start over from what was logged. Readings and lengths in the records
 * are metres, but the messages and the header's start odometer use kilometres.
 */
#include "journal/figures/odometer.h"
#include "journal/records/resbok_struct.h"
#include "journal/recording_sink.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace resbok;

namespace {

// Logged and scaled length start out equal, which is the state of a trip with factor 1.
std::vector<ResbokStruct> journal(std::vector<float> logged)
{
    std::vector<ResbokStruct> records;
    for (float d : logged) {
        ResbokStruct r = newResbokRecord();
        r.o_distance = d;
        r.distance = d;
        records.push_back(r);
    }
    return records;
}

// The bit is what makes a reading an anchor; a value without it is overwritten by the next
// scaling.
void lockIn(ResbokStruct& r, float metres)
{
    r.trip_in = metres;
    r.flags.SetBit(rflag::TripInLocked, true);
}

void lockOut(ResbokStruct& r, float metres)
{
    r.trip_out = metres;
    r.flags.SetBit(rflag::TripOutLocked, true);
}

// Every trip starts where the previous one ended and ends at its start plus its distance.
void expectChained(const std::vector<ResbokStruct>& records)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The tolerance grows with the reading because floats get coarser: near 12,000,000 m they
        // step by 1 m, and the allowance there is about 3 m.
        EXPECT_NEAR(records[i].trip_out - records[i].trip_in, records[i].distance, 0.02 + 2.5e-7 * std::fabs(records[i].trip_out)) << "trip " << i;
        if (i > 0) {
            // Compared exactly, since both sides of a stop must hold the same float and not two
            // separately rounded sums.
            EXPECT_EQ(records[i].trip_in, records[i - 1].trip_out) << "trip " << i;
        }
    }
}

} // namespace

TEST(Odometer, WithoutLocksTheOdometerStartsAtZeroAndEveryFactorIsOne)
{
    auto records = journal({1000, 2500, 400});
    // Left over from an earlier stretch, 2500 times 1.7 being 4250. With no lock to justify it,
    // the scaling must return to the logged length.
    records[1].scalefactor = 1.7f;
    records[1].distance = 4250;
    // Not locked, so it must not serve as the start of the journal.
    records[0].trip_in = 777;
    RecordingSink sink;
    const OdometerScaling r = ScalefactorHandler(records, sink);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.locks, 0);
    EXPECT_FALSE(r.largestStretch.has_value());
    EXPECT_EQ(sink.status, QStringList {"Töjningshantering..."});
    EXPECT_EQ(records[0].trip_in, 0.0f);
    EXPECT_EQ(records[2].trip_out, 3900.0f);
    for (const ResbokStruct& t : records) {
        EXPECT_EQ(t.scalefactor, 1.0f);
        EXPECT_EQ(t.distance, t.o_distance);
    }
    expectChained(records);
}

TEST(Odometer, OneLockedReadingCountsBackwardAndForwardFromIt)
{
    auto records = journal({1000, 1000, 1000, 1000, 1000, 2000, 3000});
    // Floats hold whole metres exactly up to 16,777,216, so the readings below can be compared
    // without a tolerance.
    lockIn(records[5], 12000000);
    RecordingSink sink;
    const OdometerScaling r = ScalefactorHandler(records, sink);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.locks, 1);
    // Five trips of 1000 m lie before the lock: 12,000,000 less 5000. After it come 2000 and 3000
    // m, which give 12,005,000.
    EXPECT_EQ(records[0].trip_in, 11995000.0f);
    EXPECT_EQ(records[5].trip_in, 12000000.0f);
    EXPECT_EQ(records[6].trip_out, 12005000.0f);
    expectChained(records);
}

TEST(Odometer, TwoLockedReadingsStretchTheTripsBetweenAndBeyond)
{
    // A trip before the first lock and one after the last take the neighbouring span's factor.
    auto records = journal({4000, 4000, 4000, 4000});
    // From the start of trip 1 to the end of trip 2 there are 8000 m logged and 10,000 m entered,
    // so the factor is 1.25.
    lockIn(records[1], 100000);
    lockOut(records[2], 110000);
    RecordingSink sink;
    const OdometerScaling r = ScalefactorHandler(records, sink);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.locks, 2);
    for (const ResbokStruct& t : records) {
        EXPECT_EQ(t.scalefactor, 1.25f);
        EXPECT_EQ(t.distance, 5000.0f);
    }
    // Trip 0 is counted back from the lock with its stretched length of 5000 m, not the logged
    // 4000.
    EXPECT_EQ(records[0].trip_in, 95000.0f);
    EXPECT_EQ(records[1].trip_out, 105000.0f);
    EXPECT_EQ(records[2].trip_in, 105000.0f);
    EXPECT_EQ(records[2].trip_out, 110000.0f);
    EXPECT_EQ(records[3].trip_out, 115000.0f);
    ASSERT_TRUE(r.largestStretch && r.smallestStretch);
    EXPECT_EQ(stretchText(*r.largestStretch), "25,0%");
    EXPECT_EQ(stretchText(*r.smallestStretch), "0,0%");
}

TEST(Odometer, StretchBeyondTheLimitFailsWithItsMessageAndIsAppliedAllTheSame)
{
    auto records = journal({4000, 4000});
    lockIn(records[0], 100000);
    // 20,000 m entered over 8000 m logged is a factor of 2.5, or 150 % stretch.
    lockOut(records[1], 120000);
    RecordingSink sink;
    const OdometerScaling r = ScalefactorHandler(records, sink);
    EXPECT_FALSE(r.ok);
    // The allowed distances follow from the 8 km logged: 8 times 1.75 is 14 km and 8 times 0.25 is
    // 2 km. The points are numbered from 1 in the order of the locks, not by trip.
    EXPECT_EQ(r.error,
              "Töjningsfel mellan låst mätarställningspunkt 1 och 2.\r\n"
              "Maximal töjning är 75,0%,\r\n"
              "loggad körsträcka mellan dessa punkter: 8,0km,\r\n"
              "körsträcka enligt inskriven trippmätare: 20,0km,\r\n"
              "maximalt tillåten körsträcka med max töjning: 14,0km,\r\n"
              "minimalt tillåten körsträcka med minimal töjning: 2,0km.");
    // The factor is applied although the result is a failure, so the readings still meet both
    // locks: 100,000 plus 4000 times 2.5 is 110,000.
    EXPECT_EQ(records[0].scalefactor, 2.5f);
    EXPECT_EQ(records[1].distance, 10000.0f);
    EXPECT_EQ(records[0].trip_out, 110000.0f);
}

TEST(Odometer, LimitsAndReadingsThatDoNotGoForward)
{
    struct Case {
        const char* what;
        float second;       // the second locked reading
        bool sameStop;      // locked at the end of trip 0 and the start of trip 1 (no distance between)
        bool ok;
        QString error;      // empty: not checked beyond ok
        float factor;       // of trip 0
    };
    // Without sameStop the span is 8000 m logged, so 14,000 m gives exactly 1.75 and 2000 m
    // exactly 0.25, both still allowed. 1990 m gives 0.24875, which fails but is applied. Where
    // the readings do not rise over a logged distance the factor stays 1, as 0 or less would wipe
    // out or reverse the trips.
    const std::vector<Case> cases = {
        {"stretch exactly +75 %", 100000 + 14000, false, true, "", 1.75f},
        {"stretch exactly -75 %", 100000 + 2000, false, true, "", 0.25f},
        {"just beyond -75 %", 100000 + 1990, false, false, "", 0.24875f},
        {"equal readings over logged distance", 100000, false, false, "Mätarställning räknar bakåt", 1.0f},
        {"reading going down over logged distance", 90000, false, false, "Mätarställning räknar bakåt", 1.0f},
        {"equal readings at one stop", 100000, true, true, "", 1.0f},
        {"a jump at one stop keeps factor 1", 100500, true, true, "", 1.0f},
        {"reading going down at one stop", 99000, true, false, "Mätarställning räknar bakåt", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto records = journal({4000, 4000});
        // The two locks sit on either side of one stop, so no logged distance lies between them. A
        // rise there, such as 500 m, is accepted without being spread over the trips.
        if (c.sameStop) {
            lockOut(records[0], 100000);
            lockIn(records[1], c.second);
        } else {
            lockIn(records[0], 100000);
            lockOut(records[1], c.second);
        }
        RecordingSink sink;
        const OdometerScaling r = ScalefactorHandler(records, sink);
        EXPECT_EQ(r.ok, c.ok);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(r.error, c.error);
        }
        // A failure has to bring a message, and a success must not leave one behind.
        EXPECT_EQ(r.error.isEmpty(), c.ok);
        EXPECT_FLOAT_EQ(records[0].scalefactor, c.factor);
        for (const ResbokStruct& t : records)
            EXPECT_GT(t.distance, 0.0f);
    }
}

TEST(Odometer, LockedReadingThatIsNoNumberAnchorsNothing)
{
    // A damaged journal file: one locked reading is NaN or infinite. Chaining from it would put
    // non-finite readings into every trip.
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        // With alone set, the first good lock is released and the bad reading has only the lock at
        // the end of trip 2 for company; otherwise it stands between two good ones.
        for (const bool alone : {true, false}) {
            auto records = journal({4000, 4000, 4000});
            lockIn(records[0], 100000);
            lockOut(records[2], 110000);
            if (alone)
                records[0].flags.SetBit(rflag::TripInLocked, false);
            records[1].trip_in = bad;
            // The bit is set on purpose, since an unlocked reading would be overwritten anyway and
            // test nothing.
            records[1].flags.SetBit(rflag::TripInLocked, true);
            RecordingSink sink;
            const OdometerScaling r = ScalefactorHandler(records, sink);
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.error.isEmpty());
            for (const ResbokStruct& t : records) {
                EXPECT_TRUE(std::isfinite(t.trip_in) && std::isfinite(t.trip_out));
                EXPECT_TRUE(std::isfinite(t.distance) && std::isfinite(t.scalefactor));
            }
            // Holds only if the bad reading itself was replaced, because trip 1 must start at the
            // very value where trip 0 ended.
            expectChained(records);
            // The good lock at the end keeps its reading in both rounds.
            EXPECT_FLOAT_EQ(records[2].trip_out, 110000);
        }
    }
}

TEST(Odometer, ReadingsThatWouldGoBelowZeroBeforeTheFirstLockFail)
{
    auto records = journal({5000, 1000, 1000});
    // The locked span itself is right, 2000 m logged and 2000 m entered. The fault lies before it:
    // trip 0 is 5000 m long and would have to start at 1000 less 5000, that is -4000.
    lockIn(records[1], 1000);
    lockOut(records[2], 3000);
    RecordingSink sink;
    const OdometerScaling r = ScalefactorHandler(records, sink);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Negativ mätarställning upptäckt");
    // No stretch figures come with this failure, even though two readings are locked.
    EXPECT_FALSE(r.largestStretch.has_value());
}

TEST(Odometer, LongJournalMeetsItsLockedReadingWithoutDrift)
{
    // 30 000 trips and a 10 % stretch: a float running sum would drift by kilometres.
    const std::size_t n = 30000;
    auto records = journal(std::vector<float>(n, 12345.6f));
    // Uses the float constant, as the records do, but multiplies in double, so the expected sum
    // carries no rounding of its own beyond that of one trip.
    const double logged = 12345.6f * static_cast<double>(n);
    lockIn(records[0], 5000000);
    // About 412 million metres, where neighbouring floats are 32 m apart. That is why the checks
    // below allow 64 m, two such steps.
    lockOut(records[n - 1], static_cast<float>(5000000 + logged * 1.1));
    RecordingSink sink;
    ASSERT_TRUE(ScalefactorHandler(records, sink).ok);
    // The locked reading itself must come out unchanged, with no tolerance.
    EXPECT_EQ(records[n - 1].trip_out, static_cast<float>(5000000 + logged * 1.1));
    EXPECT_NEAR(records[n / 2].trip_in, 5000000 + logged * 1.1 / 2, 64.0);
    EXPECT_NEAR(records[n - 1].trip_in, records[n - 1].trip_out - records[n - 1].distance, 64.0);
    expectChained(records);
}

TEST(Odometer, LockAndReleaseCommandsSetTheBitAndRescale)
{
    auto records = journal({4000, 4000, 4000});
    lockIn(records[0], 100000);
    RecordingSink sink;
    ScalefactorHandler(records, sink);
    // Must be written before the lock is set, as setOdometerLock is given only the trip and the
    // end and takes the reading from the record.
    records[1].trip_out = 110000;  // as typed into the grid
    auto r = setOdometerLock(records, 1, OdometerEnd::End, true, sink);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->ok);
    EXPECT_EQ(r->locks, 2);
    EXPECT_TRUE(records[1].flags.GetBit(rflag::TripOutLocked));
    // 10,000 m entered over 8000 m logged. Trip 2 lies after the last lock and takes the same
    // factor.
    EXPECT_EQ(records[2].scalefactor, 1.25f);

    r = setOdometerLock(records, 1, OdometerEnd::End, false, sink);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->locks, 1);
    EXPECT_FALSE(records[1].flags.GetBit(rflag::TripOutLocked));
    EXPECT_EQ(records[2].scalefactor, 1.0f);
    // The typed 110,000 is lost on release: with one lock left the reading is counted from it
    // again, 100,000 plus two trips of 4000.
    EXPECT_EQ(records[1].trip_out, 108000.0f);

    // Three records have the indexes 0 to 2; an index past them gives no result instead of a
    // failed scaling.
    EXPECT_FALSE(setOdometerLock(records, 3, OdometerEnd::Start, true, sink).has_value());
}

// Each wrong span is listed with its own message and its two locked points; a lock beside it
// brings about no fault of its own, a lock inside it two new ones.
TEST(Odometer, FaultsNameTheirSpansAndOnlyNewOnesCountAsMade)
{
    auto records = journal({4000, 4000, 4000, 4000});
    lockIn(records[0], 100000);
    lockOut(records[1], 120000);  // 8 km logged, 20 km entered: out of limits
    lockOut(records[3], 128000);  // 8 km, 8 km: right
    RecordingSink sink;
    const OdometerScaling before = ScalefactorHandler(records, sink);
    ASSERT_EQ(before.faults.size(), 1u);
    // Points count both ends of the trips from 0, the start of trip i being 2i and its end 2i + 1.
    // The end of trip 1 is therefore 3, while the message numbers only the locked points.
    EXPECT_EQ(before.faults[0].first, 0u);
    EXPECT_EQ(before.faults[0].second, 3u);
    EXPECT_TRUE(before.faults[0].error.startsWith("Töjningsfel mellan låst mätarställningspunkt 1 och 2."));

    // Works on a copy, so that the second lock further down starts from the same records as
    // before.
    auto beside = records;
    const auto lockedBeside = setOdometerLock(beside, 2, OdometerEnd::End, true, sink);
    // Still a failure because of the old fault. The new lock takes the computed reading 124,000,
    // which splits the right span into two right halves.
    EXPECT_FALSE(lockedBeside->ok);
    EXPECT_TRUE(NewOdometerFaults(before, *lockedBeside).empty());

    auto inside = records;
    // Trip 0 ends at the computed 110,000, so both halves have 4 km logged and 10 km entered. The
    // old span 0 to 3 is replaced by 0 to 1 and 1 to 3, and both count as new.
    const auto lockedInside = setOdometerLock(inside, 0, OdometerEnd::End, true, sink);
    const std::vector<OdometerFault> made = NewOdometerFaults(before, *lockedInside);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].first, 1u);
    EXPECT_EQ(made[1].second, 3u);
    EXPECT_TRUE(made[1].error.startsWith("Töjningsfel mellan låst mätarställningspunkt 2 och 3."));
}

TEST(Odometer, StartOdometerOfANewJournalLocksTheFirstTrip)
{
    struct Case {
        float inOdo;
        bool empty;
        bool applied;
    };
    // Only a positive, finite value for an empty journal is applied; the other rows each break one
    // of these conditions.
    for (const Case& c : std::vector<Case> {{1234.5f, true, true}, {1234.5f, false, false}, {0, true, false},
                                            {-3, true, false}, {INFINITY, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.inOdo << " empty " << c.empty);
        ResbokHeaderStructVer1 h;
        h.in_odo = c.inOdo;
        ResbokStruct first = newResbokRecord();
        EXPECT_EQ(applyStartOdometer(h, first, c.empty), c.applied);
        EXPECT_EQ(first.flags.GetBit(rflag::TripInLocked), c.applied);
        // The header holds kilometres and the record metres: 1234.5 becomes 1,234,500.
        EXPECT_EQ(first.trip_in, c.applied ? 1234500.0f : 0.0f);
        // Cleared once it is used, and since 0 is refused it cannot be applied a second time. A
        // refused value stays in the header.
        EXPECT_EQ(h.in_odo, c.applied ? 0.0f : c.inOdo);
    }
}
