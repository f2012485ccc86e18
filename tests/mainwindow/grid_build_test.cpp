// The build pass behind the main window's grids, from journals made record by record.

#include "grid_journal_builder.h"
#include "journal/records/fuel_text.h"
#include "mainwindow/grid/grid_cells.h"
#include "mainwindow/grid/trip_grid_build.h"

#include <gtest/gtest.h>

#include <vector>

using namespace resbok;
using resbok::test::GridJournal;
using resbok::test::Spot;

namespace {

// A filter that shows the whole of 2026.
TripFilter year2026()
{
    TripFilter f;
    f.from = encodeDateTime(2026, 1, 1);
    // The period runs to the last millisecond of the year. The filter cases further down show that
    // a bare date or a noon stamp as the end still takes in that whole day.
    f.to = encodeDateTime(2026, 12, 31, 23, 59, 59, 999);
    return f;
}

// With the defaults nothing is filtered out of a 2026 journal. The result is a snapshot: a test
// that changes the journal afterwards has to build again to see the change.
GridBuild build(const GridJournal& j, const TripFilter& f = year2026(), const GridOptions& o = {})
{
    return BuildGrids(j.state, f, o);
}

// A build keeps record numbers rather than the texts themselves, so the text is formed from the
// build and the journal together, and both must belong to the same state. Row and column count
// from zero.
QString cell(GridKind kind, const GridBuild& b, const GridJournal& j, int row, int column)
{
    return GridCellText(kind, b, j.state, row, column);
}

// First and last record number of each trip row, both inclusive: a row joined from records 1, 2
// and 3 gives {1, 3}, a plain row repeats its own number.
std::vector<std::pair<std::uint32_t, std::uint32_t>> rowSpans(const GridBuild& b)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    for (const ResbokIndexStruct& x : b.ResbokIndex)
        spans.emplace_back(x.start_index, x.slut_index);
    return spans;
}

const QColor kGrey(0xE0, 0xE0, 0xE0);

} // namespace

// Covers both ways a row becomes merged: a run from a merge start to a later merge end, and a
// single record that carries both marks.
TEST(GridBuild, MergedRowsJoinTheirRecords)
{
    GridJournal j;
    j.trip(2026, 3, 2, 8, 0, 8, 30).names("Hem", "Mack");                                      // 0
    j.trip(2026, 3, 2, 9, 0, 9, 20).names("Kontoret", "X").flags({rflag::MergeStart}).scale(1.0f)
        .metres(1000).fuelFigures(1, 2, 0.5f);                                                  // 1
    j.trip(2026, 3, 2, 9, 30, 9, 40).scale(1.03f).metres(2000).fuelFigures(1, 2, 0);           // 2
    j.trip(2026, 3, 2, 9, 50, 10, 0).names("Y", "Kunden").purpose("Möte").scale(1.06f).metres(3000)
        .flags({rflag::MergeEnd}).fuelFigures(1, 2, 0.7f);                                      // 3
    j.trip(2026, 3, 2, 11, 0, 11, 10).flags({rflag::MergeStart, rflag::MergeEnd});             // 4
    j.trip(2026, 3, 2, 12, 0, 12, 30);                                                          // 5

    const GridBuild b = build(j);
    using Span = std::pair<std::uint32_t, std::uint32_t>;
    // Six records make four rows. Record 2 has no mark of its own and is taken in because it lies
    // between the start on 1 and the end on 3. From here on row numbers and record numbers differ:
    // record 5 is row 3.
    EXPECT_EQ(rowSpans(b), (std::vector<Span> {{0, 0}, {1, 3}, {4, 4}, {5, 5}}));

    const ResbokIndexStruct& m = b.ResbokIndex[1];
    EXPECT_TRUE(m.merged);
    EXPECT_TRUE(b.ResbokIndex[2].merged);  // merge start and end on one record
    EXPECT_FALSE(b.ResbokIndex[0].merged);
    // 1000 + 2000 + 3000 m are summed before they are turned into kilometres.
    EXPECT_EQ(cell(GridKind::Trip, b, j, 1, 1), "6,00");
    // The start name comes from the first record and the end name from the last, so the inner
    // names X and Y must not show. The purpose stands on the last record alone and still has to
    // reach the row.
    EXPECT_EQ(cell(GridKind::Trip, b, j, 1, 2), "Kontoret");
    EXPECT_EQ(cell(GridKind::Trip, b, j, 1, 4), "Kunden");
    EXPECT_EQ(cell(GridKind::Trip, b, j, 1, 8), "Möte");
    EXPECT_EQ(cell(GridKind::Trip, b, j, 1, 6), "110,0");
    EXPECT_TRUE(m.ScaleFactorUsed);
    // The factor is shown as a percentage off 1.0 and is the plain mean of the records: (1.00 +
    // 1.03 + 1.06) / 3 = 1.03, thus 3. Weighting by distance would give 1.04, thus 4. The
    // tolerance takes up float rounding.
    EXPECT_NEAR(m.ScaleFactor, 3.0, 1e-3);
    EXPECT_FALSE(b.ResbokIndex[0].ScaleFactorUsed);       // exactly 1.0
    EXPECT_FALSE(m.FuelConsumptionUsed);                  // one record has consumption 0
    EXPECT_TRUE(m.FuelUsageUsed);
    // Usage and CO2 are sums over the three records, 3 x 1 and 3 x 2. Usage stays valid although
    // the consumption figure is dropped, since each of the two is judged by its own values.
    EXPECT_FLOAT_EQ(m.FuelUsage, 3);
    EXPECT_FLOAT_EQ(m.CO2, 6);
    // The hour runs from the first record's start at 9:00 to the last one's end at 10:00, standing
    // time included. Dividing by the 40 minutes driven would give 9 km/h.
    EXPECT_NEAR(m.avg_speed, 6.0, 1e-4);  // 6 km in one hour
    // Column 0 is left out because its background tells where the trip type came from, as the
    // colour test below shows.
    for (int column = 1; column < 9; ++column)
        EXPECT_EQ(GridCellBackground(GridKind::Trip, b, 1, column), kGrey) << column;
    EXPECT_EQ(GridCellBackground(GridKind::Trip, b, 0, 1), std::nullopt);
}

// A merge start whose merge end never comes would swallow every later trip into one row.
TEST(GridBuild, MergeStartWithoutEndOpensNoMergedRow)
{
    GridJournal j;
    j.trip(2026, 3, 2, 8, 0, 8, 30);
    j.trip(2026, 3, 2, 9, 0, 9, 30).flags({rflag::MergeStart});
    j.trip(2026, 3, 2, 10, 0, 10, 30).flags({rflag::MergeEnd});
    j.trip(2026, 3, 2, 11, 0, 11, 30);
    j.trip(2026, 3, 2, 12, 0, 12, 30).flags({rflag::MergeStart});  // its merge end never comes
    j.trip(2026, 3, 2, 13, 0, 13, 30).names("C", "D");
    j.trip(2026, 3, 2, 14, 0, 14, 30);

    const GridBuild b = build(j);
    using Span = std::pair<std::uint32_t, std::uint32_t>;
    // Records 1 and 2 form a proper pair. The start on record 4 finds no end before the journal
    // runs out, so records 4, 5 and 6 each keep a row of their own.
    EXPECT_EQ(rowSpans(b), (std::vector<Span> {{0, 0}, {1, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
    EXPECT_TRUE(b.ResbokIndex[1].merged);
    EXPECT_FALSE(b.ResbokIndex[3].merged);
    EXPECT_EQ(GridCellBackground(GridKind::Trip, b, 3, 1), std::nullopt);
    // The one merged pair moves later rows up by one, so row 4 is record 5, the trip named C to D.
    EXPECT_EQ(cell(GridKind::Trip, b, j, 4, 2), "C");
}

// Backgrounds come from the marks on a record and the source of its trip type, text colours from
// the day of the week. The three trips are laid out so that each colour is met beside a case that
// must stay uncoloured.
TEST(GridBuild, CellColoursFollowMarksAndDayClass)
{
    GridJournal j;
    // Sunday 1 March 2026 and Saturday 7 March, a Monday trip between.
    j.trip(2026, 3, 1, 10, 0, 11, 0).flags({rflag::StartNameLocked, rflag::PassageEnd, rflag::TripInLocked});
    // last() reaches the record just added, so this has to stand before the next trip() call. The
    // source decides the colour of column 0: green for t_unit, yellow for t_manual, none when it
    // is left as built.
    j.last().travel_type_source = t_unit;
    j.trip(2026, 3, 2, 10, 0, 11, 0).flags({rflag::StartNameLocked, rflag::Passage, rflag::EndNameLocked,
                                            rflag::TripOutLocked});
    j.last().travel_type_source = t_manual;
    j.trip(2026, 3, 7, 10, 0, 11, 0);

    const GridBuild b = build(j);
    auto bg = [&](int row, int column) { return GridCellBackground(GridKind::Trip, b, row, column); };
    const QColor green(0xC0, 0xFF, 0xC0), yellow(0xFF, 0xFF, 0xC0), cyan(0xC0, 0xFF, 0xFF);
    EXPECT_EQ(bg(0, 0), green);
    // A locked name gives yellow in the name's own column, a passage gives green there, and a
    // locked trip figure gives cyan: column 6 for TripInLocked, column 7 for TripOutLocked. Row 0
    // has only the first of those two, so its column 7 stays plain.
    EXPECT_EQ(bg(0, 2), yellow);
    EXPECT_EQ(bg(0, 4), green);
    EXPECT_EQ(bg(0, 6), cyan);
    EXPECT_EQ(bg(0, 7), std::nullopt);
    EXPECT_EQ(bg(1, 0), yellow);
    EXPECT_EQ(bg(1, 2), green);  // a passage start wins over the lock
    EXPECT_EQ(bg(1, 4), yellow);
    EXPECT_EQ(bg(1, 7), cyan);
    EXPECT_EQ(bg(2, 0), std::nullopt);  // type from the places

    auto fg = [&](int row, int column) { return GridCellForeground(GridKind::Trip, b, j.state, row, column); };
    // Red for Sunday and blue for Saturday apply to the stamp columns 3 and 5. A weekday stamp and
    // the name column of a Saturday trip keep the default colour.
    EXPECT_EQ(fg(0, 3), QColor(0xFF, 0, 0));
    EXPECT_EQ(fg(1, 3), std::nullopt);
    EXPECT_EQ(fg(2, 5), QColor(0, 0, 0xFF));
    EXPECT_EQ(fg(2, 2), std::nullopt);
}

TEST(GridBuild, StampFormatsAndDurations)
{
    const double monday = encodeDateTime(2026, 3, 2, 8, 5, 9);
    EXPECT_EQ(StampText(monday, StampFormat::DateTimeWeekday), "2026-03-02 08:05:09, Mån");
    EXPECT_EQ(StampText(monday, StampFormat::DateTime), "2026-03-02 08:05:09");
    EXPECT_EQ(StampText(monday, StampFormat::Date), "2026-03-02");
    EXPECT_EQ(StampText(encodeDateTime(2026, 3, 2), StampFormat::DateTime), "2026-03-02");  // midnight: date only
    const double midsummerEve = encodeDateTime(2026, 6, 19, 12, 0);
    // 19 June 2026 is both a Friday and midsummer eve. The full format puts the day's own name
    // there, while the simple one keeps to the weekday, so the two texts must differ.
    EXPECT_NE(StampText(midsummerEve, StampFormat::DateTimeWeekday), StampText(midsummerEve, StampFormat::DateTimeWeekdaySimple));
    EXPECT_EQ(StampText(midsummerEve, StampFormat::DateTimeWeekdaySimple), "2026-06-19 12:00:00, Fre");

    struct Case {
        double days;
        QString text;
    };
    // Durations are fractions of a day, 1440 minutes to one. Hours are padded to two digits when
    // positive but not when negative: ten minutes short is -0:10:00. Hours past 24 go on counting,
    // so 26 h 1 min back is -26:01:00.
    for (const Case& c : std::vector<Case> {{2.5 / 24, "02:30:00"},
                                            {25.0 / 24, "25:00:00"},             // never wrapped
                                            {-10.0 / 1440, "-0:10:00"},          // the next trip began first
                                            {-(26.0 / 24 + 1.0 / 1440), "-26:01:00"},
                                            {0, "00:00:00"}})
        EXPECT_EQ(DurationText(c.days), c.text) << c.days;
}

TEST(GridBuild, FilterByTypeNameAndPeriod)
{
    // The record number is what the cases list as expected. The last trip is given no type and
    // counts as business, which is why it disappears in the case without business trips.
    GridJournal j;
    j.trip(2026, 3, 2, 8, 0, 9, 0).names("Hem", "Kiruna gruva").type(t_buisness);
    j.trip(2026, 3, 3, 8, 0, 9, 0).names("Kiruna", "Luleå").type(t_private);
    j.trip(2026, 3, 4, 8, 0, 9, 0).names("Hem", "Kontoret").type(t_tax);
    j.trip(2026, 3, 5, 8, 0, 9, 0).names("Hem", "Okänd").type(t_ask);
    j.trip(2026, 3, 6, 8, 0, 9, 0).names("Hem", "Okänd").type(t_auto);
    // 23:30 on 31 March to 00:20 on 1 April.
    j.trip(encodeDateTime(2026, 3, 31, 23, 30), encodeDateTime(2026, 4, 1, 0, 20)).names("Natt", "Dag");

    struct Case {
        const char* what;
        TripFilter filter;
        std::vector<std::uint32_t> rows;  // start records of the rows shown
    };
    // Each case starts from a fresh full-year filter and changes only what it names, so no setting
    // leaks from one case to the next.
    auto with = [](auto change) {
        TripFilter f = year2026();
        change(f);
        return f;
    };
    // Commute covers t_tax. Trips typed t_ask or t_auto have no switch and remain with all three
    // off. A name is matched as a part of the text in any case, against the end name unless told
    // otherwise; with neither end chosen a text matches nothing. A trip belongs to a period it
    // touches, so the one across midnight on 31 March is found in both March and April.
    const std::vector<Case> cases = {
        {"all", year2026(), {0, 1, 2, 3, 4, 5}},
        {"no business", with([](TripFilter& f) { f.showBusiness = false; }), {1, 2, 3, 4}},
        {"no private, no commute", with([](TripFilter& f) { f.showPrivate = f.showCommute = false; }), {0, 3, 4, 5}},
        {"none of the three", with([](TripFilter& f) { f.showBusiness = f.showPrivate = f.showCommute = false; }),
         {3, 4}},
        {"star", with([](TripFilter& f) { f.nameText = "*"; }), {0, 1, 2, 3, 4, 5}},
        {"end name, any case", with([](TripFilter& f) { f.nameText = "kiruna"; }), {0}},
        {"start name too", with([](TripFilter& f) { f.nameText = "KIRUNA"; f.matchStart = true; }), {0, 1}},
        {"start name only", with([](TripFilter& f) { f.nameText = "kiruna"; f.matchEnd = false; f.matchStart = true; }),
         {1}},
        {"neither till nor från", with([](TripFilter& f) { f.nameText = "Hem"; f.matchEnd = false; }), {}},
        {"March", with([](TripFilter& f) { f.from = encodeDateTime(2026, 3, 1); f.to = encodeDateTime(2026, 3, 31); }),
         {0, 1, 2, 3, 4, 5}},
        {"April", with([](TripFilter& f) { f.from = encodeDateTime(2026, 4, 1); f.to = encodeDateTime(2026, 4, 30); }),
         {5}},
        {"one day", with([](TripFilter& f) { f.from = f.to = encodeDateTime(2026, 3, 3, 12, 0); }), {1}},
        {"from after to", with([](TripFilter& f) { f.from = encodeDateTime(2026, 3, 5); f.to = encodeDateTime(2026, 3, 4); }),
         {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> shown;
        for (const ResbokIndexStruct& x : build(j, c.filter).ResbokIndex)
            shown.push_back(x.start_index);
        EXPECT_EQ(shown, c.rows) << c.what;
    }
    const double may1 = encodeDateTime(2026, 5, 1), may1Later = encodeDateTime(2026, 5, 1, 1, 0);
    EXPECT_TRUE(TripPassesFilter(year2026(), may1, may1Later, t_home, "a", "b"));
    // The same filter and the same two names in swapped order: only the end name is looked at, so
    // Kiruna C as the start does not pass.
    const TripFilter kirunaEnd = with([](TripFilter& f) { f.nameText = "kiruna"; });
    EXPECT_TRUE(TripPassesFilter(kirunaEnd, may1, may1Later, t_private, "Hem", "Kiruna C"));
    EXPECT_FALSE(TripPassesFilter(kirunaEnd, may1, may1Later, t_private, "Kiruna C", "Hem"));
}

// The name filter looks through passage points to where the trip really started and ended.
TEST(GridBuild, NameFilterLooksPastPassagePoints)
{
    // One journey in three legs. PassageEnd on a leg and Passage on the next mark a shared point
    // as a passage, so the real start is Hem and the real end is Kunden for all three.
    GridJournal j;
    j.trip(2026, 3, 2, 8, 0, 8, 20).names("Hem", "Tull 1").flags({rflag::PassageEnd});
    j.trip(2026, 3, 2, 8, 20, 8, 40).names("Tull 1", "Tull 2").flags({rflag::Passage, rflag::PassageEnd});
    j.trip(2026, 3, 2, 8, 40, 9, 0).names("Tull 2", "Kunden").flags({rflag::Passage});
    TripFilter f = year2026();
    f.nameText = "kunden";
    // Only the last leg has Kunden as its own end name, yet all legs are kept. The same holds
    // backwards for Hem, which only the first leg has as its start.
    EXPECT_EQ(build(j, f).ResbokIndex.size(), 3u);
    f.nameText = "hem";
    f.matchEnd = false;
    f.matchStart = true;
    EXPECT_EQ(build(j, f).ResbokIndex.size(), 3u);
}

TEST(GridBuild, PeriodTotalsAndLabels)
{
    GridJournal j;
    j.trip(2026, 3, 2, 8, 0, 9, 0).metres(12345).type(t_buisness);
    j.trip(2026, 3, 2, 10, 0, 11, 0).metres(500).type(t_private);
    j.trip(2026, 3, 2, 12, 0, 13, 0).metres(1000).type(t_buisness).fillUp(diesel, 40, 18.5f);
    j.trip(2026, 3, 2, 14, 0, 15, 0).metres(1000).type(t_private).flags({rflag::FillUp});  // -1 x -1: not a fill-up

    const GridBuild b = build(j);
    // Business is 12345 + 1000 m and private 500 + 1000 m. A fill-up does not change how its
    // trip's distance is counted.
    EXPECT_FLOAT_EQ(b.distance_t, 13345);
    EXPECT_FLOAT_EQ(b.distance_p, 1500);
    EXPECT_FLOAT_EQ(b.distance_w, 0);
    // 40 litres at 18.50 make 740. The last trip has the fill-up mark but no amount or price;
    // multiplied, its two -1 values would add a false 1.
    EXPECT_FLOAT_EQ(b.fuelCost, 740);
    const PeriodLabels labels = PeriodLabelTexts(b);
    EXPECT_EQ(labels.business, "Tjänst 13km");
    EXPECT_EQ(labels.privateTrips, "Privat 2km");  // 1.5 km: halves to even
    EXPECT_EQ(labels.commute, "");
    EXPECT_EQ(labels.undetermined, "");
    // A kind with no distance gets an empty label rather than a zero. The total is 14845 m,
    // rounded to 15 km.
    EXPECT_EQ(labels.total, "Totalt 15km");

    GridJournal small;
    small.trip(2026, 3, 2, 8, 0, 9, 0).metres(300).type(t_private);
    EXPECT_EQ(PeriodLabelTexts(build(small)).privateTrips, "Privat 0km");  // not 0, so shown

    // An empty journal must give a usable result: no selected row, hidden tabs and empty labels.
    // The fuel cost for the statistics is then -1, which keeps no fill-up apart from a cost of
    // zero.
    const GridBuild empty = build(GridJournal {});
    EXPECT_TRUE(empty.ResbokIndex.empty());
    EXPECT_EQ(empty.selectedRow, 0);
    EXPECT_FLOAT_EQ(empty.statisticsFuelCost(), -1);
    EXPECT_FALSE(empty.workVisible || empty.payVisible || empty.traktVisible || empty.fuelVisible);
    EXPECT_EQ(PeriodLabelTexts(empty).total, "");
}

// Summed in float, a fleet's kilometres drift once the total passes 16.7 million metres.
TEST(GridBuild, LongTotalsDoNotDrift)
{
    GridJournal j;
    // 20000 trips of 1234.3 m come to about 24.7 million metres, well past 2^24 = 16777216, where
    // a float can no longer hold every whole metre. At 0.01 day apart they span 200 days and so
    // stay within the filter's year.
    const int trips = 20000;
    for (int i = 0; i < trips; ++i)
        j.trip(encodeDateTime(2026, 1, 1) + i * 0.01, encodeDateTime(2026, 1, 1) + i * 0.01 + 0.005).metres(1234.3f);
    const GridBuild b = build(j);
    // The expected value is multiplied in double and narrowed to float once, at the end.
    EXPECT_FLOAT_EQ(b.distance_t, float(double(1234.3f) * trips));  // summed in float: 3.4 km short
    EXPECT_EQ(PeriodLabelTexts(b).business, "Tjänst 24686km");
}

// The selected row counts from one, unlike the rows of the build. It is the first trip that starts
// at or after the current time: noon on 3 March passes over that day's 8:00 trip and gives row 3.
// Past the last trip the last row is taken, and gotoLastLine overrides the time altogether.
TEST(GridBuild, SelectionFollowsTheCurrentTripOrTheEnd)
{
    GridJournal j;
    for (int d = 2; d <= 5; ++d)
        j.trip(2026, 3, d, 8, 0, 9, 0);
    auto selected = [&](double current, bool last) {
        GridOptions o;
        o.currentLineDateTime = current;
        o.gotoLastLine = last;
        const GridBuild b = build(j, year2026(), o);
        return std::pair(b.selectedRow, b.scrollToEnd);
    };
    EXPECT_EQ(selected(encodeDateTime(2026, 1, 1), false), std::pair(1, false));
    EXPECT_EQ(selected(encodeDateTime(2026, 3, 3, 8, 0), false), std::pair(2, false));
    EXPECT_EQ(selected(encodeDateTime(2026, 3, 3, 12, 0), false), std::pair(3, false));
    EXPECT_EQ(selected(encodeDateTime(2026, 4, 1), false), std::pair(4, false));
    EXPECT_EQ(selected(encodeDateTime(2026, 1, 1), true), std::pair(4, true));
}

namespace {

const Spot kHome {57.700f, 11.970f};
const Spot kCustomer {57.800f, 12.100f};
// This spot and the next lie on either side of the 250 m within which a next trip counts as
// leaving from the same place.
const Spot kNearCustomer {57.8005f, 12.1005f};  // about 65 m away
const Spot kFarFromCustomer {57.8036f, 12.1000f};  // about 400 m away

// Home 08:15, customer 09:00; back from 11:30, home 12:10.
GridJournal visit()
{
    // The way home is added last, so tests reach it through last() or as record 1. It starts a
    // little beside the customer, so a visit must be found by nearness and not by equal
    // coordinates.
    GridJournal j;
    j.trip(2026, 3, 2, 8, 15, 9, 0).names("Hem", "Kunden").purpose("Service").ends(t_home, t_buisness)
        .at(kHome, kCustomer).metres(30000).fuelFigures(2.1f, 5.0f).fillUp(diesel, 40, 18.5f);
    j.trip(2026, 3, 2, 11, 30, 12, 10).names("Kunden", "Hem").ends(t_buisness, t_home).at(kNearCustomer, kHome)
        .metres(29000).fuelFigures(1.9f, 4.5f);
    return j;
}

} // namespace

TEST(GridBuild, WorkRowOfAVisit)
{
    GridJournal j = visit();
    const GridBuild b = build(j);
    ASSERT_EQ(b.workRows.size(), 1u);
    EXPECT_TRUE(b.workVisible);
    EXPECT_TRUE(b.workExtraColumns);
    EXPECT_EQ(GridColumnCount(GridKind::Work, b), 10);
    // Distance is 30000 + 29000 m. Travel is 45 + 40 minutes, the stay runs from 9:00 to 11:30,
    // and the two add up to 3:55. Fuel is 2.1 + 1.9 litres at the fill-up's 18.50, thus 74.00, and
    // CO2 is 5.0 + 4.5.
    const std::vector<QString> expected = {"Kunden", "Service", "2026-03-02 09:00:00, Mån", "59,00", "01:25:00",
                                           "02:30:00", "03:55:00", "74,00", "", "9,50"};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(cell(GridKind::Work, b, j, 0, c), expected[std::size_t(c)]) << c;
    // Arb_index is a running count of the work rows made so far, so the way home still carries 1
    // though it opens no row itself.
    EXPECT_EQ(b.ResbokIndex[0].Arb_index, 1u);
    EXPECT_EQ(b.ResbokIndex[1].Arb_index, 1u);
}

TEST(GridBuild, WorkRowReturnLegPassesIgnoredEnds)
{
    GridJournal j = visit();
    // The way back now halts at an ignored place, so the return leg has to go on to the next trip,
    // which ends at home.
    j.last().slut_travel_type = t_ignore;
    j.last().fuel_usage = 0;  // no fuel cost for the visit
    j.trip(2026, 3, 2, 12, 20, 12, 40).names("Macken", "Hem").ends(t_ignore, t_home).at(kHome, kHome).metres(1000);
    // The added trip needs a CO2 figure of its own; a counted trip without one would blank the
    // whole sum checked below.
    j.last().co2 = 1;
    const GridBuild b = build(j);
    ASSERT_EQ(b.workRows.size(), 1u);
    EXPECT_EQ(cell(GridKind::Work, b, j, 0, 3), "60,00");
    // The return is timed from 11:30 to 12:40, the ten minutes at the ignored stop included. With
    // the stay of 2:30 that makes 4:25 in all.
    EXPECT_EQ(cell(GridKind::Work, b, j, 0, 4), "01:55:00");  // 45 min out, 70 min back
    EXPECT_EQ(cell(GridKind::Work, b, j, 0, 6), "04:25:00");
    EXPECT_EQ(cell(GridKind::Work, b, j, 0, 7), "");
    EXPECT_EQ(cell(GridKind::Work, b, j, 0, 9), "10,50");
}

TEST(GridBuild, WorkRowNeedsTheNextTripAtThePlace)
{
    struct Case {
        const char* what;
        Spot nextStart;
        QString nextName;
        double nextStartTime;
        std::size_t rows;
    };
    const double at1130 = encodeDateTime(2026, 3, 2, 11, 30);
    // Nearness or an equal name is enough by itself; a visit is lost only when both fail. Leaving
    // at the very minute of arrival leaves no stay and gives no row, even though place and name
    // both match.
    const std::vector<Case> cases = {
        {"within 250 m", kNearCustomer, "Annat", at1130, 1},
        {"400 m away, another name", kFarFromCustomer, "Annat", at1130, 0},
        {"400 m away, the same name", kFarFromCustomer, "Kunden", at1130, 1},
        {"leaves at the arrival time", kNearCustomer, "Kunden", encodeDateTime(2026, 3, 2, 9, 0), 0},
    };
    for (const Case& c : cases) {
        // A fresh visit for each case, since the lines below overwrite the way home in place.
        GridJournal j = visit();
        j.last().o_start_lat = c.nextStart.lat;
        j.last().o_start_lon = c.nextStart.lon;
        j.last().o_start_date_time = c.nextStartTime;
        StrToWchar(j.last().start_name, c.nextName);
        EXPECT_EQ(build(j).workRows.size(), c.rows) << c.what;
    }
}

TEST(GridBuild, WorkRowFiguresThatAreNotWhole)
{
    // A counted trip without CO2: no CO2 at all, rather than the part before it.
    GridJournal j = visit();
    j.state.ResbokData[1].co2 = 0;
    // With the usage gone from one leg the fuel cost cannot be given either. No work row then has
    // anything for the extra columns, and the grid shrinks from ten columns to seven.
    j.state.ResbokData[0].fuel_usage = 0;
    GridBuild b = build(j);
    ASSERT_EQ(b.workRows.size(), 1u);
    EXPECT_FALSE(b.workRows[0].co2Complete);
    EXPECT_EQ(cell(GridKind::Work, b, j, 0, 9), "");
    EXPECT_FALSE(b.workExtraColumns);
    EXPECT_EQ(GridColumnCount(GridKind::Work, b), 7);

    // The next trip leaves ten minutes before the visit's trip ends; the visit lasts 25 hours.
    j = visit();
    // The arrival is 9:00, so the stay comes out as minus ten minutes. The row is kept with a
    // negative duration, unlike the case of equal times above.
    j.state.ResbokData[1].o_start_date_time = encodeDateTime(2026, 3, 2, 8, 50);
    b = build(j);
    EXPECT_EQ(cell(GridKind::Work, b, j, 0, 5), "-0:10:00");
    j.state.ResbokData[1].o_start_date_time = encodeDateTime(2026, 3, 3, 10, 0);
    // The end is moved along with the start so that the way home still runs forward in time.
    j.state.ResbokData[1].o_slut_date_time = encodeDateTime(2026, 3, 3, 10, 40);
    b = build(j);
    EXPECT_EQ(cell(GridKind::Work, b, j, 0, 5), "25:00:00");
}

TEST(GridBuild, PayStationRows)
{
    GridJournal j;
    j.trip(2026, 3, 2, 7, 0, 7, 10).names("Tull Nord", "B").passage(22, 18);
    j.trip(2026, 3, 2, 9, 0, 9, 10).names("Tull Syd", "B").passage(0, 0).type(t_private);
    j.trip(2026, 3, 2, 10, 0, 10, 10);

    GridBuild b = build(j);
    ASSERT_EQ(b.payRows.size(), 2u);
    EXPECT_TRUE(b.payVisible);
    // passage() takes the sign price first and the price paid second; by default the paid one, 18,
    // is shown.
    const std::vector<QString> first = {"Tjänst", "Tull Nord", "2026-03-02 07:00:00, Mån", "18,00"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(cell(GridKind::Pay, b, j, 0, c), first[std::size_t(c)]);
    EXPECT_EQ(cell(GridKind::Pay, b, j, 1, 0), "Privat");
    // The third trip passes no station and still carries the count of pay rows up to it.
    EXPECT_EQ(b.ResbokIndex[2].Betal_index, 2u);

    GridOptions o;
    o.showSignPrice = true;
    // This drops the passage priced 0 and 0, so the running count on the third trip falls to 1 as
    // well.
    o.ignoreFreePassage = true;
    b = build(j, year2026(), o);
    ASSERT_EQ(b.payRows.size(), 1u);
    EXPECT_EQ(cell(GridKind::Pay, b, j, 0, 3), "22,00");
    EXPECT_EQ(b.ResbokIndex[2].Betal_index, 1u);
}

TEST(GridBuild, PerDiemAndFillUpRows)
{
    GridJournal j;
    TraktStruct t;
    t.start_tid = encodeDateTime(2026, 3, 7, 6, 0);
    t.slut_tid = encodeDateTime(2026, 3, 9, 20, 0);
    t.halfday = 1;
    t.fullday = 2;
    t.cost = 720;
    t.distance_t = 412300;
    t.distance_p = 1500;
    t.andel = 99.6f;
    j.trip(2026, 3, 7, 6, 0, 9, 0).journey(t).fillUp(gasoline95, 40, 18.5f);
    // The mark alone opens a row, but with no journey starting at that time there is nothing to
    // fill it with, so its cells are empty.
    j.trip(2026, 3, 9, 17, 0, 20, 0).flags({rflag::PerDiemStart});  // a start the journeys do not know

    const GridBuild b = build(j);
    ASSERT_EQ(b.traktRows.size(), 2u);
    EXPECT_TRUE(b.traktVisible);
    // Journey distances are kept in metres and shown in kilometres, 412300 as 412,30, and the
    // share of 99.6 is rounded to a whole percent.
    const std::vector<QString> journey = {"2026-03-07 06:00:00, Lör", "2026-03-09 20:00:00, Mån", "1", "2",
                                          "720,00", "412,30", "1,50", "100%"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(cell(GridKind::Trakt, b, j, 0, c), journey[std::size_t(c)]) << c;
    EXPECT_EQ(cell(GridKind::Trakt, b, j, 1, 0), "");
    EXPECT_EQ(GridCellForeground(GridKind::Trakt, b, j.state, 0, 0), QColor(0, 0, 0xFF));

    ASSERT_EQ(b.fuelRows.size(), 1u);
    EXPECT_TRUE(b.fuelVisible);
    const std::vector<QString> fill = {"2026-03-07 06:00:00, Lör", "A", "100,0", "40,00 liter", "Bensin 95 oktan",
                                       "18,50", "740,00"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(cell(GridKind::Fuel, b, j, 0, c), fill[std::size_t(c)]) << c;
    // Both are running counts: record 1 has no fill-up and keeps 1, while its own per-diem mark
    // brings the other to 2.
    EXPECT_EQ(b.ResbokIndex[1].Fuel_index, 1u);
    EXPECT_EQ(b.ResbokIndex[1].Trakt_index, 2u);

    // Without any journey the per-diem tab stays hidden.
    j.state.Trakt.clear();
    // The marks are still on the records here, so it is the journey list that decides whether the
    // tab shows.
    EXPECT_FALSE(build(j).traktVisible);
}

// Hiding business trips hides their visits, passages, journeys and fill-ups as well.
TEST(GridBuild, DerivedRowsFollowTheFilter)
{
    GridJournal j = visit();
    // Together with the visit and its fill-up, these marks give the journal something for each
    // derived grid. The empty result can then only come from the filter.
    j.state.ResbokData[0].flags.SetBit(rflag::PerDiemStart, true);
    j.state.Trakt.push_back(TraktStruct {});
    j.state.ResbokData[1].flags.SetBit(rflag::Passage, true);
    TripFilter f = year2026();
    f.showBusiness = false;
    const GridBuild b = build(j, f);
    EXPECT_TRUE(b.ResbokIndex.empty());
    EXPECT_FALSE(b.workVisible || b.payVisible || b.traktVisible || b.fuelVisible);
    EXPECT_FLOAT_EQ(b.fuelCost, 0);
}

// The model may paint once more after the journal shrank and before the rebuild.
TEST(GridBuild, CellsOfAStaleBuildShowNothing)
{
    GridJournal j = visit();
    const GridBuild b = build(j);
    // The build still holds its rows while the records they point to are gone. Each lookup has to
    // check the record number against the journal before reading.
    j.state.ResbokData.clear();
    EXPECT_EQ(cell(GridKind::Trip, b, j, 1, 2), "");
    EXPECT_EQ(cell(GridKind::Work, b, j, 0, 0), "");
    EXPECT_EQ(GridCellForeground(GridKind::Fuel, b, j.state, 0, 0), std::nullopt);
    EXPECT_EQ(cell(GridKind::Trip, b, j, 5, 0), "");  // beyond the rows
}

TEST(GridBuild, FuelNamesAndUnits)
{
    struct Case {
        std::uint32_t code;
        QString name, unit;
    };
    for (const Case& c : std::vector<Case> {{0, "Bensin 91 oktan", "liter"}, {8, "Natusgas", "kg"},
                                            {12, "", ""}, {18, "El", "kWh"}, {19, "HVO100", "liter"},
                                            {20, "", ""}}) {
        // Starts as something other than empty, so that an unknown code such as 12 or 20 is seen
        // to clear the unit and not merely leave it alone.
        QString unit = "x";
        EXPECT_EQ(FuelToStr(fuel_type(c.code), unit), c.name) << c.code;
        EXPECT_EQ(unit, c.unit) << c.code;
    }
}

// An export forms every cell one after another with one writer, which keeps the last day's text
// and name: each text must still be the cell's own, also where the day, the time's presence and
// the day's name change from one stamp to the next.
TEST(GridBuild, CellsFormedInARowAreEachCellsOwnText)
{
    GridJournal j;
    j.trip(2026, 12, 23, 23, 50, 23, 59).names("Hem", "Mack").purpose("Julklappar");
    j.trip(2026, 12, 24, 0, 0, 0, 20).names("Mack", "Mormor");  // midnight: the date alone
    j.trip(2026, 12, 24, 15, 0, 16, 0).names("Mormor", "Hem");
    j.trip(2026, 12, 26, 9, 0, 9, 30).fillUp(gasoline95, 40, 18.5f);
    j.trip(2026, 6, 19, 12, 0, 12, 5);  // midsummer eve after Christmas: the day goes back
    j.trip(2026, 6, 19, 12, 10, 13, 0).names("Åre", "Östersund");
    for (const StampFormat format : {StampFormat::DateTimeWeekday, StampFormat::DateTimeWeekdaySimple,
                                     StampFormat::DateTime, StampFormat::Date}) {
        GridOptions options;
        options.stampFormat = format;
        const GridBuild b = build(j, year2026(), options);
        // Six rows for six records means nothing is merged, so below a row number can be used as a
        // record number.
        ASSERT_EQ(b.ResbokIndex.size(), 6u);
        for (const GridKind kind : {GridKind::Trip, GridKind::Work, GridKind::Pay, GridKind::Trakt, GridKind::Fuel}) {
            // One writer goes through the whole grid, so whatever it keeps from one cell is still
            // there at the next. The comparison text is asked for cell by cell.
            GridCellWriter writer(kind, b, j.state);
            const int columns = GridColumnCount(kind, b);
            // One row past the end and one column past the last: nothing.
            for (int r = 0; r <= GridRowCount(kind, b); ++r) {
                for (int c = 0; c <= columns; ++c) {
                    // The mark in front shows that the writer only appends: replaced text would
                    // lose it, and a cell outside the grid must leave it standing alone.
                    QString out = QStringLiteral("<");
                    writer.append(out, r, c);
                    EXPECT_EQ(out, QStringLiteral("<") + cell(kind, b, j, r, c)) << int(kind) << " " << r << " " << c;
                }
            }
        }
        // The trip grid's stamps against the one-stamp form.
        GridCellWriter writer(GridKind::Trip, b, j.state);
        // Here the writer meets stamps only, start and end in turn. The end of row 0 at 23:59 is
        // followed by midnight of the next day, so day and form change between two neighbouring
        // calls.
        for (int r = 0; r < 6; ++r) {
            QString start, end;
            writer.append(start, r, 3);
            writer.append(end, r, 5);
            EXPECT_EQ(start, StampText(j.state.ResbokData[std::size_t(r)].o_start_date_time, format)) << r;
            EXPECT_EQ(end, StampText(j.state.ResbokData[std::size_t(r)].o_slut_date_time, format)) << r;
        }
    }
}
