// The period combo's items, the two date pickers they set and the journal's whole span, with a
// fixed "now".

#include "journal/records/date_time.h"
#include "journal/records/resbok_struct.h"
#include "mainwindow/grid/grid_period.h"

#include <gtest/gtest.h>

#include <vector>

using namespace resbok;

namespace {

// Text with milliseconds lets a comparison tell an end of day (23:59:59.999) from midnight
// (00:00:00.000), and a failed check prints a readable date instead of a raw double.
QString stamp(double dt) { return toQDateTime(dt).toString("yyyy-MM-dd HH:mm:ss.zzz"); }

// A trip with its start and end times set and the rest as newResbokRecord leaves it; the period
// code under test is given journals built from these.
ResbokStruct tripAt(double start, double end)
{
    ResbokStruct r = newResbokRecord();
    r.o_start_date_time = start;
    r.o_slut_date_time = end;
    return r;
}

} // namespace

// Each row fixes its own "now", so the result does not depend on the day the test runs.
TEST(GridPeriod, ItemsGiveTheirDays)
{
    struct Case {
        PeriodItem item;
        double now;
        const char* first;
        const char* last;
    };
    // Wednesday 1 April 2026; summer time began on Sunday 29 March, inside last week and last month.
    const double april1 = encodeDateTime(2026, 4, 1, 15, 20);
    // Monday 2 November 2026; winter time began on Sunday 25 October.
    const double november2 = encodeDateTime(2026, 11, 2, 7, 0);
    // The expected end has two forms: this week, this month, this year and last week end at
    // 23:59:59.999, the other items at midnight opening their last day. One shared rounding of the
    // end would fail some rows. Weeks run Monday to Sunday: from Wednesday 1 April this week
    // starts on 30 March, in the month before, and Sunday 29 March at 23:00 still belongs to the
    // week of 23 March. From February the last quarter, and from January the last month, reach
    // back into 2025.
    const std::vector<Case> cases = {
        {PeriodItem::ThisWeek, april1, "2026-03-30 00:00:00.000", "2026-04-05 23:59:59.999"},
        {PeriodItem::ThisMonth, april1, "2026-04-01 00:00:00.000", "2026-04-30 23:59:59.999"},
        {PeriodItem::ThisQuarter, april1, "2026-04-01 00:00:00.000", "2026-06-30 00:00:00.000"},
        {PeriodItem::ThisHalfYear, april1, "2026-01-01 00:00:00.000", "2026-06-30 00:00:00.000"},
        {PeriodItem::ThisYear, april1, "2026-01-01 00:00:00.000", "2026-12-31 23:59:59.999"},
        {PeriodItem::LastWeek, april1, "2026-03-23 00:00:00.000", "2026-03-29 23:59:59.999"},
        {PeriodItem::LastMonth, april1, "2026-03-01 00:00:00.000", "2026-03-31 00:00:00.000"},
        {PeriodItem::LastQuarter, april1, "2026-01-01 00:00:00.000", "2026-03-31 00:00:00.000"},
        {PeriodItem::LastHalfYear, april1, "2025-07-01 00:00:00.000", "2025-12-31 00:00:00.000"},
        {PeriodItem::LastYear, april1, "2025-01-01 00:00:00.000", "2025-12-31 00:00:00.000"},
        {PeriodItem::None, april1, "2007-01-01 00:00:00.000", "2026-04-01 00:00:00.000"},
        {PeriodItem::LastWeek, november2, "2026-10-26 00:00:00.000", "2026-11-01 23:59:59.999"},
        {PeriodItem::ThisWeek, november2, "2026-11-02 00:00:00.000", "2026-11-08 23:59:59.999"},
        {PeriodItem::LastQuarter, november2, "2026-07-01 00:00:00.000", "2026-09-30 00:00:00.000"},
        {PeriodItem::LastQuarter, encodeDateTime(2026, 2, 10), "2025-10-01 00:00:00.000", "2025-12-31 00:00:00.000"},
        {PeriodItem::LastMonth, encodeDateTime(2026, 1, 15), "2025-12-01 00:00:00.000", "2025-12-31 00:00:00.000"},
        {PeriodItem::ThisWeek, encodeDateTime(2026, 3, 29, 23, 0), "2026-03-23 00:00:00.000", "2026-03-29 23:59:59.999"},
    };
    for (const Case& c : cases) {
        const PeriodSpan span = PeriodItemSpan(c.item, c.now);
        // The item number and its "now" identify the failing row, since the same item occurs with
        // several dates.
        EXPECT_EQ(stamp(span.first), c.first) << int(c.item) << " at " << stamp(c.now).toStdString();
        EXPECT_EQ(stamp(span.last), c.last) << int(c.item) << " at " << stamp(c.now).toStdString();
    }
    EXPECT_EQ(PeriodItemTexts().size(), 12);
    // The texts are indexed by the item's value, so their order must follow the enum.
    EXPECT_EQ(PeriodItemTexts().at(int(PeriodItem::LastHalfYear)), "Förra halvåret");
}

// The three calls work on the same two pickers, so each starts from the state the one before left;
// their order matters.
TEST(GridPeriod, UpdateDateRangeSetsBothPickers)
{
    const double now = encodeDateTime(2026, 4, 1, 15, 20);
    const std::vector<ResbokStruct> journal = {tripAt(encodeDateTime(2025, 5, 2, 8, 0), encodeDateTime(2025, 5, 2, 9, 0)),
                                               tripAt(encodeDateTime(2026, 3, 30, 17, 0), encodeDateTime(2026, 3, 30, 18, 0))};
    // The limits start at 0, so the values checked later must come from the calls.
    DatePickerState start {.date = encodeDateTime(2026, 2, 1), .minDate = 0, .maxDate = 0, .enabled = true};
    DatePickerState slut {.date = encodeDateTime(2026, 2, 10), .minDate = 0, .maxDate = 0, .enabled = true};

    UpdateDateRange(journal, PeriodItem::LastMonth, start, slut, false, now);
    EXPECT_FALSE(start.enabled || slut.enabled);
    EXPECT_EQ(stamp(start.date), "2026-03-01 00:00:00.000");
    EXPECT_EQ(stamp(slut.date), "2026-03-31 00:00:00.000");
    // A fixed period also closes the outer limits on its own first and last day.
    EXPECT_EQ(start.minDate, start.date);
    EXPECT_EQ(slut.maxDate, slut.date);

    // "Datum nedan" keeps the days and opens the range from 2007 to today.
    UpdateDateRange(journal, PeriodItem::DatesBelow, start, slut, false, now);
    EXPECT_TRUE(start.enabled && slut.enabled);
    EXPECT_EQ(stamp(start.date), "2026-03-01 00:00:00.000");
    EXPECT_EQ(stamp(start.minDate), "2007-01-01 00:00:00.000");
    // The limit is today's midnight, without the 15:20 of "now".
    EXPECT_EQ(stamp(slut.maxDate), "2026-04-01 00:00:00.000");

    UpdateDateRange(journal, PeriodItem::All, start, slut, false, now);
    EXPECT_FALSE(start.enabled);
    // The first trip starts at 08:00 and the last ends at 18:00; the span is widened to whole
    // days. The end moves back from 31 to 30 March, so the journal's span replaces the earlier
    // dates.
    EXPECT_EQ(stamp(start.date), "2025-05-02 00:00:00.000");
    EXPECT_EQ(stamp(slut.date), "2026-03-30 23:59:59.999");
}

// The pickers and the error list carry over from call to call; the result is true when a date was
// rejected.
TEST(GridPeriod, FullFilterDateTakesTheJournalsSpan)
{
    const double now = encodeDateTime(2026, 4, 1, 12, 0);
    const std::vector<ResbokStruct> journal = {tripAt(encodeDateTime(2025, 5, 2, 8, 0), encodeDateTime(2025, 5, 2, 9, 0)),
                                               tripAt(encodeDateTime(2026, 3, 30, 17, 0), encodeDateTime(2026, 3, 30, 18, 0))};
    DatePickerState start, slut;
    start.date = encodeDateTime(2025, 1, 1);
    slut.date = encodeDateTime(2026, 3, 1);
    QStringList errors;

    // Widening keeps a start that is already earlier and moves only the end.
    EXPECT_FALSE(SetFullFilterDate(journal, start, slut, true, now, &errors));
    EXPECT_EQ(stamp(start.date), "2025-01-01 00:00:00.000");
    EXPECT_EQ(stamp(slut.date), "2026-03-30 23:59:59.999");
    // The limits take the trips' exact times, not rounded to days, so the doubles can be compared
    // directly.
    EXPECT_EQ(start.minDate, journal.front().o_start_date_time);
    EXPECT_EQ(slut.maxDate, journal.back().o_slut_date_time);

    // Without widening the start moves forward, from 1 January to the first trip's day.
    EXPECT_FALSE(SetFullFilterDate(journal, start, slut, false, now, &errors));
    EXPECT_EQ(stamp(start.date), "2025-05-02 00:00:00.000");
    EXPECT_TRUE(errors.isEmpty());

    // A date outside 2007..now is reported and leaves its picker as it was; the other still moves.
    const std::vector<ResbokStruct> damaged = {tripAt(encodeDateTime(2003, 1, 1, 8, 0), encodeDateTime(2003, 1, 1, 9, 0)),
                                               tripAt(encodeDateTime(2026, 3, 20, 8, 0), encodeDateTime(2026, 3, 20, 9, 0))};
    EXPECT_TRUE(SetFullFilterDate(damaged, start, slut, false, now, &errors));
    // 2 May is left from the call before; the end goes back from 30 to 20 March.
    EXPECT_EQ(stamp(start.date), "2025-05-02 00:00:00.000");
    EXPECT_EQ(stamp(slut.date), "2026-03-20 23:59:59.999");
    EXPECT_EQ(errors, QStringList {"Ogiltigt start datum i körjournal: 2003-01-01"});

    // No trips: the pickers range from 2007 to now.
    EXPECT_FALSE(SetFullFilterDate({}, start, slut, false, now, &errors));
    EXPECT_EQ(stamp(start.minDate), "2007-01-01 00:00:00.000");
    // Here the limit keeps the 12:00 of "now".
    EXPECT_EQ(slut.maxDate, now);
}

// The time of day in the picked value, 14:07, must not reach either end of the span.
TEST(GridPeriod, PickedDaysCoverWholeDays)
{
    const double picked = encodeDateTime(2026, 3, 29, 14, 7);  // the day summer time began
    EXPECT_EQ(stamp(StartOfPickedDay(picked)), "2026-03-29 00:00:00.000");
    EXPECT_EQ(stamp(EndOfPickedDay(picked)), "2026-03-29 23:59:59.999");
}
