// The odometer and per-diem steps of the calculation chain over the open journal.
#include "journal/chain/calculation_chain.h"
#include "journal/records/date_time.h"
#include "journal/places/places_register.h"
#include "journal/recording_sink.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace chain_steps_test {

using namespace resbok;

namespace {

// Both ends share longitude 12.0, so latitude alone tells them apart.
ResbokStruct trip(double start, double end, float fromLat, float toLat, float metres, t_type startType,
                  t_type endType)
{
    ResbokStruct r = newResbokRecord();
    r.o_start_date_time = start;
    r.o_slut_date_time = end;
    r.o_start_lat = fromLat;
    r.o_slut_lat = toLat;
    r.o_start_lon = r.o_slut_lon = 12.0f;
    r.o_distance = metres;
    r.travel_type = t_buisness;
    r.start_travel_type = startType;
    r.slut_travel_type = endType;
    return r;
}

JournalState twoDayJourney()
{
    // Home at 57.0 N; a night 4 degrees further north.
    JournalState state;
    state.ActiveUnit = 42;
    // The trips log 400000 m each, 800000 in all, between locked readings of 100000 and 1100000,
    // which are 1000000 apart. The factor is therefore 1000000 / 800000 = 1.25.
    state.ResbokData = {
        trip(encodeDateTime(2025, 3, 3, 8), encodeDateTime(2025, 3, 3, 13), 57.0f, 61.0f, 400000, t_home, t_buisness),
        trip(encodeDateTime(2025, 3, 4, 9), encodeDateTime(2025, 3, 4, 14), 61.0f, 57.0f, 400000, t_buisness, t_home),
    };
    state.ResbokData[0].trip_in = 100000;
    state.ResbokData[0].flags.SetBit(rflag::TripInLocked, true);
    state.ResbokData[1].trip_out = 1100000;
    state.ResbokData[1].flags.SetBit(rflag::TripOutLocked, true);
    // The second trip is the way back and starts no journey, so the per-diem step has to clear
    // this mark; both tests check that it does.
    state.ResbokData[1].flags.SetBit(rflag::PerDiemStart, true);  // left from an earlier run
    return state;
}

} // namespace

TEST(ChainSteps, OdometerAndPerDiemWorkOnTheOpenJournal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const WorkingFolder folder(dir.path());
    PlacesRegister places(folder, QStringLiteral("dator.användare"));
    ASSERT_EQ(places.PlacesProcess(), PlacesStep::Loaded);  // holds are given once the register is loaded
    ASSERT_TRUE(places.AddPlace(57.0f, 12.0f, 0, 200, QStringLiteral("Hem"), t_home, false));

    JournalState state = twoDayJourney();
    RecordingSink sink;
    ChainContext context;
    context.status = &sink;
    context.places = &places;
    // Scaling has to come first: the per-diem step sums the trip distances and would otherwise
    // find 800000 instead of 1000000.
    ScalefactorHandler(state, context);
    Traktamente(state, context);

    EXPECT_TRUE(state.Scaling.ok);
    EXPECT_EQ(state.Scaling.locks, 2);
    EXPECT_EQ(state.ResbokData[0].scalefactor, 1.25f);
    // The reading between the trips: 100000 + 400000 * 1.25.
    EXPECT_EQ(state.ResbokData[0].trip_out, 600000.0f);
    EXPECT_TRUE(state.MustSaveResbokData);

    ASSERT_EQ(state.Trakt.size(), 1u);
    EXPECT_EQ(state.Trakt[0].ResbokIndex, 0u);
    EXPECT_EQ(state.Trakt[0].distance_t, 1000000.0f);  // the scaled distances
    // One full day at 290 and one half day at 145: out at 08:00, back at 14:00 the day after.
    EXPECT_EQ(state.Trakt[0].cost, 290.0f + 145.0f);
    EXPECT_TRUE(state.ResbokData[0].flags.GetBit(rflag::PerDiemStart));
    EXPECT_FALSE(state.ResbokData[1].flags.GetBit(rflag::PerDiemStart));
    EXPECT_TRUE(sink.status.contains("Töjningshantering..."));
    EXPECT_TRUE(sink.status.contains("Beräknar trakamente..."));
}

TEST(ChainSteps, WithoutARegisterOldPerDiemMarksAndRowsGo)
{
    JournalState state = twoDayJourney();
    state.Trakt.resize(3);
    // The empty context brings no places register, so no journey is worked out, yet the stale rows
    // and the mark must still go. Scaling runs without a register: 400000 * 1.25 = 500000.
    RunCalculationChain(state, ChainContext {}, ChainKind::Load);
    EXPECT_TRUE(state.Trakt.empty());
    EXPECT_FALSE(state.ResbokData[1].flags.GetBit(rflag::PerDiemStart));
    EXPECT_EQ(state.ResbokData[1].distance, 500000.0f);
}

}  // namespace chain_steps_test
