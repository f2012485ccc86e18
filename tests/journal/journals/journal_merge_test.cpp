#include "journal/records/date_time.h"
#include "journal/journals/journal_merge.h"
#include "journal/recording_sink.h"
#include "support/journal_fixture/trip_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace journal_merge_test {

using namespace resbok;

namespace {

constexpr double kMinute = 1.0 / 1440.0;
const double kDay = encodeDateTime(2024, 3, 4);

ResbokStruct Trip(double startMinute, double endMinute)
{
    return fixture::tripRecord(kDay + startMinute * kMinute, kDay + endMinute * kMinute);
}

bool Same(const ResbokStruct& a, const ResbokStruct& b)
{
    return a.o_start_date_time == b.o_start_date_time && a.o_slut_date_time == b.o_slut_date_time;
}

// Trips in start order that do not overlap one another, on a grid of whole minutes so that
// touching and equal starts occur often.
std::vector<ResbokStruct> RandomTrips(std::mt19937& rng, int count)
{
    std::uniform_int_distribution<int> gap(0, 40), length(1, 60);
    std::vector<ResbokStruct> trips;
    double t = gap(rng);
    for (int k = 0; k < count; ++k) {
        const double end = t + length(rng);
        trips.push_back(Trip(t, end));
        t = end + gap(rng);
    }
    return trips;
}

TEST(MergeData, PropertiesOverRandomTripSets)
{
    std::mt19937 rng(20240304);
    std::uniform_int_distribution<int> count(0, 25);
    for (int round = 0; round < 500; ++round) {
        const std::vector<ResbokStruct> stored = RandomTrips(rng, count(rng));
        std::vector<ResbokStruct> incoming = RandomTrips(rng, count(rng));
        // Every other round the new trips begin at or after the last stored start, as a read-out
        // does: they may share its start, overlap it, touch it or come later.
        if (round % 2 && !stored.empty() && !incoming.empty()) {
            const double shift = stored.back().o_start_date_time - incoming.front().o_start_date_time
                                 + std::uniform_int_distribution<int>(0, 60)(rng) * kMinute;
            for (ResbokStruct& n : incoming) {
                n.o_start_date_time += shift;
                n.o_slut_date_time += shift;
            }
        }
        JournalState state;
        state.ResbokData = stored;
        RecordingSink sink;
        const MergeResult copy = MergeIntoCopy(stored, incoming, sink);
        const std::size_t added = MergeData(state, incoming, sink);

        // Expected: a new trip is added exactly when it overlaps no stored trip and shares no
        // stored trip's start.
        std::size_t expected = 0;
        for (const ResbokStruct& n : incoming) {
            bool clash = false;
            for (const ResbokStruct& s : stored)
                clash |= n.o_start_date_time == s.o_start_date_time
                         || (n.o_start_date_time < s.o_slut_date_time && s.o_start_date_time < n.o_slut_date_time);
            expected += !clash;
        }
        SCOPED_TRACE(round);
        ASSERT_EQ(added, expected);
        ASSERT_EQ(state.ResbokData.size(), stored.size() + added);
        EXPECT_EQ(state.MustSaveResbokData, added > 0);

        // Every stored trip is kept, in order; the result is in start order; no added trip
        // overlaps a stored one (touching allowed).
        std::size_t s = 0;
        for (std::size_t k = 0; k < state.ResbokData.size(); ++k) {
            const ResbokStruct& r = state.ResbokData[k];
            if (k > 0) {
                ASSERT_LE(state.ResbokData[k - 1].o_start_date_time, r.o_start_date_time);
            }
            if (s < stored.size() && Same(r, stored[s])) {
                ++s;
                continue;
            }
            for (const ResbokStruct& st : stored)
                ASSERT_FALSE(r.o_start_date_time < st.o_slut_date_time && st.o_start_date_time < r.o_slut_date_time);
        }
        ASSERT_EQ(s, stored.size());

        // The merge into a copy (the read-out's, on a worker) gives exactly these trips, byte
        // for byte, or nothing when none was added.
        ASSERT_EQ(copy.added, added);
        ASSERT_EQ(copy.records.size(), added > 0 ? state.ResbokData.size() : 0u);
        if (added > 0) {
            EXPECT_EQ(std::memcmp(copy.records.data(), state.ResbokData.data(), copy.records.size() * sizeof(ResbokStruct)), 0);
        }
    }
}

TEST(MergeData, NewTripsInsideOneLongStoredTripAreDropped)
{
    // Stored 10:00-12:00 (and a later stored trip); new 10:30-11:00 and 11:15-11:45 both lie
    // inside the first one.
    JournalState state;
    state.ResbokData = {Trip(600, 720), Trip(800, 830)};
    RecordingSink sink;
    EXPECT_EQ(MergeData(state, {Trip(630, 660), Trip(675, 705)}, sink), 0u);
    EXPECT_EQ(state.ResbokData.size(), 2u);
    EXPECT_FALSE(state.MustSaveResbokData);

    state.ResbokData = {Trip(600, 720)};
    EXPECT_EQ(MergeData(state, {Trip(630, 660), Trip(675, 705)}, sink), 0u);
    EXPECT_EQ(state.ResbokData.size(), 1u);
}

TEST(MergeData, EdgesOfTheStoredTrips)
{
    struct Case {
        const char* what;
        std::vector<ResbokStruct> stored, incoming;
        std::size_t added;
    };
    const std::vector<Case> cases = {
        {"touching before and after", {Trip(600, 660)}, {Trip(540, 600), Trip(660, 700)}, 2},
        {"same start", {Trip(600, 660)}, {Trip(600, 610)}, 0},
        {"starts while stored runs", {Trip(600, 660)}, {Trip(659, 700)}, 0},
        {"ends after next stored start", {Trip(600, 660)}, {Trip(590, 601)}, 0},
        {"into an empty journal", {}, {Trip(600, 660), Trip(700, 760)}, 2},
        {"between two stored", {Trip(600, 660), Trip(700, 760)}, {Trip(665, 695)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalState state;
        state.ResbokData = c.stored;
        RecordingSink sink;
        EXPECT_EQ(MergeData(state, c.incoming, sink), c.added);
        EXPECT_EQ(state.ResbokData.size(), c.stored.size() + c.added);
    }
}

TEST(MergeData, FaultyNewTripsAreValidatedAwayFirst)
{
    JournalState state;
    state.ResbokData = {Trip(600, 660)};
    ResbokStruct bad = Trip(700, 760);
    bad.o_distance = 0;
    RecordingSink sink;
    EXPECT_EQ(MergeData(state, {bad, Trip(800, 860)}, sink), 1u);
    ASSERT_EQ(state.ResbokData.size(), 2u);
    EXPECT_TRUE(Same(state.ResbokData[1], Trip(800, 860)));
    EXPECT_FALSE(sink.lines.isEmpty());
}

} // namespace

}  // namespace journal_merge_test
