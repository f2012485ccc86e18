#include "journal/records/date_time.h"
#include "journal/rules/rules_handler.h"
#include "journal/rules/work_days.h"

#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace rules_handler_test {

using namespace resbok;

namespace {

// Trips of half an hour, one an hour, from Monday 4 March 2024 08:00 unless a start is given.
struct Trip {
    t_type start = t_ask;
    t_type slut = t_ask;
    t_source source = t_places;
    t_type type = t_ask;        // travel_type (the user's choice for manual trips)
    t_type recorder = t_ask;    // o_travel_type
    std::initializer_list<int> bits = {};
    double at = 0;
};

std::vector<ResbokStruct> journal(std::initializer_list<Trip> trips)
{
    std::vector<ResbokStruct> out;
    double t = encodeDateTime(2024, 3, 4, 8, 0);
    for (const Trip& s : trips) {
        ResbokStruct r = newResbokRecord();
        r.start_travel_type = s.start;
        r.slut_travel_type = s.slut;
        r.travel_type_source = s.source;
        r.travel_type = s.type;
        r.o_travel_type = s.recorder;
        for (int b : s.bits)
            r.flags.SetBit(b, true);
        r.o_start_date_time = s.at ? s.at : t;
        r.o_slut_date_time = r.o_start_date_time + 0.5 / 24;
        t = r.o_start_date_time + 1.0 / 24;
        out.push_back(r);
    }
    return out;
}

std::vector<t_type> types(const std::vector<ResbokStruct>& j)
{
    std::vector<t_type> out;
    for (const ResbokStruct& r : j)
        out.push_back(r.travel_type);
    return out;
}

// "0" for a merge start, "1" for a merge end, "01" for both, "-" for neither, per trip.
std::string marks(const std::vector<ResbokStruct>& j)
{
    std::string out;
    for (const ResbokStruct& r : j) {
        if (!out.empty())
            out += ' ';
        const bool s = r.flags.GetBit(rflag::MergeStart), e = r.flags.GetBit(rflag::MergeEnd);
        out += s && e ? "01" : s ? "0" : e ? "1" : "-";
    }
    return out;
}

const WorkDaysStruct kDefaultHours = SetDefaultWorkDays();

void classify(std::vector<ResbokStruct>& j, bool autoMerge = true)
{
    RulesHandler(j, kDefaultHours, RulesOptions {autoMerge});
}

} // namespace

TEST(RulesHandler, HomeThroughIgnoredPlaceToWorkIsOneCommuteAndMergesByTheSetting)
{
    auto j = journal({{t_home, t_ignore}, {t_ignore, t_work}});
    classify(j);
    EXPECT_EQ(types(j), (std::vector<t_type> {t_tax, t_tax}));
    EXPECT_EQ(marks(j), "0 1");

    classify(j);  // running again changes nothing
    EXPECT_EQ(types(j), (std::vector<t_type> {t_tax, t_tax}));
    EXPECT_EQ(marks(j), "0 1");

    classify(j, false);
    EXPECT_EQ(types(j), (std::vector<t_type> {t_tax, t_tax}));
    EXPECT_EQ(marks(j), "- -");

    // A longer chain inside a journal: only the chain is merged, the rest keeps its own types.
    auto k = journal({{t_work, t_home}, {t_home, t_ignore}, {t_ignore, t_ignore}, {t_ignore, t_work}, {t_work, t_private}});
    classify(k);
    EXPECT_EQ(types(k), (std::vector<t_type> {t_tax, t_tax, t_tax, t_tax, t_private}));
    EXPECT_EQ(marks(k), "- 0 - 1 -");
}

TEST(RulesHandler, IgnoredTailStaysUndecided)
{
    // From an ignored place through ignored places to the end of the journal: nothing decides
    // the run, so it is left for the user ("Fråga"), never silently ignored.
    auto j = journal({{t_ignore, t_ignore}, {t_ignore, t_ignore}, {t_ignore, t_ignore}});
    classify(j);
    EXPECT_EQ(types(j), (std::vector<t_type> {t_ask, t_ask, t_ask}));
    EXPECT_EQ(marks(j), "0 - 1");

    // From home the open tail resolves to private.
    auto k = journal({{t_home, t_ignore}, {t_ignore, t_ignore}});
    classify(k);
    EXPECT_EQ(types(k), (std::vector<t_type> {t_private, t_private}));

    // A single trip ending at an ignored place after a real one is undecided too.
    auto l = journal({{t_work, t_home}, {t_home, t_ignore}});
    classify(l);
    EXPECT_EQ(types(l), (std::vector<t_type> {t_tax, t_ask}));
    auto m = journal({{t_ignore, t_ignore}});
    classify(m);
    EXPECT_EQ(types(m), (std::vector<t_type> {t_ask}));
}

TEST(RulesHandler, PassageRecordsFollowTheirTrip)
{
    // A recorder-typed trip ending at a pay station, then the passage record.
    auto j = journal({{t_ask, t_ignore, t_unit, t_ask, t_buisness, {rflag::PassageEnd}},
                      {t_ignore, t_home, t_places, t_ask, t_private, {rflag::Passage}}});
    classify(j);
    EXPECT_EQ(j[1].travel_type_source, t_unit);
    EXPECT_EQ(j[1].o_travel_type, t_buisness);
    EXPECT_EQ(j[1].travel_type, t_buisness);
    EXPECT_EQ(j[1].start_travel_type, t_ignore);  // the passage point stays an ignored place
    EXPECT_EQ(j[0].slut_travel_type, t_ignore);

    // A passage record that opens the journal has no trip to follow.
    auto k = journal({{t_ignore, t_home, t_places, t_buisness, t_buisness, {rflag::Passage}}});
    classify(k);
    EXPECT_EQ(k[0].travel_type, t_ask);
}

TEST(RulesHandler, ManualTypeSpreadsOverItsPassagesAndTheChain)
{
    // The user called the trip to the pay station private; the passage record and the trip on
    // through the petrol station to work follow it.
    auto j = journal({{t_home, t_ignore, t_manual, t_private, t_ask, {rflag::PassageEnd}},
                      {t_ignore, t_ignore, t_places, t_ask, t_ask, {rflag::Passage}},
                      {t_ignore, t_work}});
    classify(j);
    EXPECT_EQ(types(j), (std::vector<t_type> {t_private, t_private, t_private}));
    EXPECT_EQ(j[1].travel_type_source, t_manual);

    // Without the user's choice the same journal is a commute.
    auto k = journal({{t_home, t_ignore, t_places, t_ask, t_ask, {rflag::PassageEnd}},
                      {t_ignore, t_ignore, t_places, t_ask, t_ask, {rflag::Passage}},
                      {t_ignore, t_work}});
    classify(k);
    EXPECT_EQ(types(k), (std::vector<t_type> {t_tax, t_tax, t_tax}));
}

TEST(RulesHandler, AutoPlacesFollowTheWorkingHours)
{
    struct Case { const char* when; double at; t_type start; t_type trip; };
    const Case cases[] = {
        {"Saturday", encodeDateTime(2024, 3, 9, 10, 0), t_private, t_private},
        {"Monday morning", encodeDateTime(2024, 3, 4, 10, 0), t_buisness, t_buisness},
        {"Monday evening", encodeDateTime(2024, 3, 4, 18, 0), t_private, t_private},
        {"Good Friday", encodeDateTime(2024, 3, 29, 10, 0), t_private, t_private},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        auto j = journal({{t_auto, t_home, t_places, t_ask, t_ask, {}, c.at}});
        classify(j);
        EXPECT_EQ(j[0].start_travel_type, c.start);
        EXPECT_EQ(j[0].travel_type, c.trip);
    }
}

TEST(RulesHandler, UnpairedMergeMarksAreRemovedAndPairedChainsShareAType)
{
    auto j = journal({{t_home, t_work, t_places, t_ask, t_ask, {rflag::MergeStart}},
                      {t_work, t_work},
                      {t_work, t_home, t_places, t_ask, t_ask, {rflag::MergeEnd}},
                      {t_home, t_home, t_places, t_ask, t_ask, {rflag::MergeEnd}},
                      {t_home, t_work, t_places, t_ask, t_ask, {rflag::MergeStart}},
                      {t_work, t_home}});
    classify(j, false);
    EXPECT_EQ(marks(j), "0 - 1 - - -");
    // The chain home .. home is private in its first two trips; its last keeps its own type.
    EXPECT_EQ(types(j), (std::vector<t_type> {t_private, t_private, t_tax, t_private, t_tax, t_tax}));
}

TEST(RulesHandler, ChainInsideAMergedRowGetsNoMarksOfItsOwn)
{
    // The user merged home .. home; a stop at an ignored place inside it must not open a second,
    // nested merge.
    auto j = journal({{t_home, t_work, t_places, t_ask, t_ask, {rflag::MergeStart}},
                      {t_work, t_ignore},
                      {t_ignore, t_work},
                      {t_work, t_home, t_places, t_ask, t_ask, {rflag::MergeEnd}}});
    classify(j);
    EXPECT_EQ(marks(j), "0 - - 1");
    EXPECT_EQ(j[0].travel_type, t_private);
    EXPECT_EQ(j[1].travel_type, t_buisness);
    EXPECT_EQ(j[2].travel_type, t_buisness);
}

TEST(RulesHandler, EmptyJournalIsLeftAlone)
{
    std::vector<ResbokStruct> none;
    classify(none);
    EXPECT_TRUE(none.empty());
    qint64 s = 3, e = 5;
    ExpandSpanOverPassages(none, s, e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 5);
    EXPECT_FALSE(SetManualTravelType(none, 0, 0, t_buisness));
}

TEST(TravelTypeCommands, SpanWidensOverPassageRecords)
{
    // 0 plain, 1 ends at a passage, 2 passage record that ends at another, 3 passage record, 4 plain.
    const auto j = journal({{}, {t_ask, t_ignore, t_places, t_ask, t_ask, {rflag::PassageEnd}},
                            {t_ignore, t_ignore, t_places, t_ask, t_ask, {rflag::Passage, rflag::PassageEnd}},
                            {t_ignore, t_home, t_places, t_ask, t_ask, {rflag::Passage}}, {}});
    struct Case { qint64 start, slut, wantStart, wantSlut; };
    const Case cases[] = {
        {0, 0, 0, 0}, {1, 1, 1, 3}, {2, 2, 1, 3}, {3, 3, 1, 3}, {4, 4, 4, 4},
        {0, 99, 0, 4},  // cut to the last trip
        {4, 2, 1, 3},   // slut below start
    };
    for (const Case& c : cases) {
        qint64 s = c.start, e = c.slut;
        ExpandSpanOverPassages(j, s, e);
        EXPECT_EQ(s, c.wantStart) << c.start << ".." << c.slut;
        EXPECT_EQ(e, c.wantSlut) << c.start << ".." << c.slut;
    }
}

TEST(TravelTypeCommands, ManualTypeCoversThePassagesAndSurvivesClassification)
{
    auto j = journal({{t_home, t_ignore, t_places, t_ask, t_ask, {rflag::PassageEnd, rflag::StartNameLocked}},
                      {t_ignore, t_home, t_places, t_ask, t_ask, {rflag::Passage}},
                      {t_home, t_work}});
    const auto span = SetManualTravelType(j, 0, 0, t_buisness);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->start, 0);
    EXPECT_EQ(span->slut, 1);
    classify(j);
    EXPECT_EQ(types(j), (std::vector<t_type> {t_buisness, t_buisness, t_tax}));
    EXPECT_EQ(j[1].travel_type_source, t_manual);
    EXPECT_EQ(j[2].travel_type_source, t_places);

    // Back to the places: the span loses its name locks and the places decide again.
    const auto back = SetPlacesTravelType(j, 1, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->start, 0);
    EXPECT_FALSE(j[0].flags.GetBit(rflag::StartNameLocked));
    EXPECT_EQ(j[0].travel_type_source, t_places);
    // The manual type had taken the places' types; the names pass copies them back.
    EXPECT_EQ(j[0].start_travel_type, t_buisness);
    EXPECT_EQ(j[1].slut_travel_type, t_buisness);
    j[0].start_travel_type = t_home;
    j[1].slut_travel_type = t_home;
    classify(j);
    EXPECT_EQ(j[0].travel_type, t_private);  // home to the passage, then home
}

}  // namespace rules_handler_test
