/*
 * Checks the price calculation on tables that are built as raw record bytes and put through
 * DecodePayTables, so the tests price decoded records and not hand-filled structs. One helper
 * decodes the shared sample set, the other wraps a few definitions in a single schedule, which
 * lets a test vary one condition at a time. The tests then give CalcPrice a schedule index and a
 * time as a day number and compare whole prices. The rounding rule is checked apart from the
 * tables, and no state passes between tests.
 */
#include "journal/pay/pay_price.h"
#include "journal/pay/pay_tables.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/pay_fixture/pay_bytes.h"
#include "support/pay_fixture/sample_tables.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace pay_price_test {

using namespace resbok;
using fixture::days;

namespace {

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. A failed
// decode is thus reported, and the caller goes on with whatever the tables hold.
PayTables sample()
{
    const fixture::SampleTables t = fixture::sampleTables();
    PayTables tables;
    EXPECT_TRUE(DecodePayTables(t.stations, t.schedules, t.defs, tables).ok);
    return tables;
}

// One schedule with the given definitions.
PayTables oneSchedule(const std::vector<fixture::DefSpec>& defs)
{
    // The schedule refers to its definitions by index, so definition i gets slot i and the search
    // order is the order of the argument. The test of the first fitting definition depends on
    // this.
    fixture::ScheduleSpec s {"S", 0, {}};
    QByteArray d;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        s.defs.push_back(static_cast<std::int16_t>(i));
        d += fixture::defBytes(defs[i]);
    }
    PayTables tables;
    // No test prices by station here. The one station is needed because an empty station table
    // does not decode.
    EXPECT_TRUE(DecodePayTables(fixture::stationBytes({"A", 1, 1, 1, 1, 0}), fixture::scheduleBytes(s), d, tables).ok);
    return tables;
}

// The schedule is a signed index, so a case can also ask for -1 or a number past the table. The
// time is a day number with the clock time as its fraction.
struct PriceCase {
    const char* what;
    int schedule;
    double when;
    int price;
};

} // namespace

TEST(PayPrice, SampleSchedulesAtTheirEdges)
{
    const PayTables t = sample();
    using namespace fixture;
    // Pairs one second apart pin the window edges: 08:29:59 still costs 16 and 08:30:00 already 9,
    // so a price holds through the last second of a minute. Half days are free in the Gothenburg
    // schedule but cost 35 in the Stockholm one on 30 April, so that rule must stay tied to the
    // schedule. The closing cases expect 0 instead of a failure; NaN needs its own row because it
    // compares false with every limit.
    const PriceCase cases[] = {
        // Gothenburg type, an ordinary Monday.
        {"gbg 06:59:59", kGothenburg, days(2024, 3, 4, 6, 59, 59), 16},
        {"gbg 07:00:00", kGothenburg, days(2024, 3, 4, 7, 0, 0), 22},
        {"gbg 08:29:59", kGothenburg, days(2024, 3, 4, 8, 29, 59), 16},
        {"gbg 08:30:00", kGothenburg, days(2024, 3, 4, 8, 30, 0), 9},
        {"gbg after hours", kGothenburg, days(2024, 3, 4, 18, 30, 0), 0},
        {"gbg saturday", kGothenburg, days(2024, 3, 9, 8, 0, 0), 0},
        {"gbg maundy thursday half day", kGothenburg, days(2024, 3, 28, 8, 0, 0), 0},
        {"gbg eve of ascension half day", kGothenburg, days(2024, 5, 8, 7, 30, 0), 0},
        {"gbg july", kGothenburg, days(2024, 7, 10, 7, 30, 0), 0},
        {"gbg 30 june", kGothenburg, days(2025, 6, 30, 7, 30, 0), 22},
        {"gbg 1 august", kGothenburg, days(2024, 8, 1, 7, 30, 0), 22},
        {"gbg new year's day", kGothenburg, days(2024, 1, 1, 7, 30, 0), 0},
        // Stockholm type from 2020: seasons.
        {"sthlm high 06:59:59", kStockholm, days(2024, 4, 9, 6, 59, 59), 25},
        {"sthlm high 07:00:00", kStockholm, days(2024, 4, 9, 7, 0, 0), 35},
        {"sthlm high 08:29:59", kStockholm, days(2024, 4, 9, 8, 29, 59), 35},
        {"sthlm high 08:30:00", kStockholm, days(2024, 4, 9, 8, 30, 0), 25},
        {"sthlm low 07:00", kStockholm, days(2024, 12, 3, 7, 0, 0), 30},
        {"sthlm low 08:30", kStockholm, days(2024, 12, 3, 8, 30, 0), 11},
        {"sthlm saturday", kStockholm, days(2024, 4, 13, 7, 30, 0), 0},
        {"sthlm half day before 1 may", kStockholm, days(2024, 4, 30, 7, 30, 0), 35},
        {"sthlm good friday", kStockholm, days(2024, 3, 29, 7, 30, 0), 0},
        {"sthlm first july week is low", kStockholm, days(2024, 7, 3, 7, 30, 0), 30},
        {"sthlm mid july is no season", kStockholm, days(2024, 7, 10, 7, 30, 0), 0},
        {"sthlm june high before midsummer", kStockholm, days(2025, 6, 19, 7, 30, 0), 35},
        {"sthlm june low after midsummer", kStockholm, days(2025, 6, 23, 7, 30, 0), 30},
        // Stockholm type before 2020: weekdays outside July.
        {"sthlm 2019", kStockholm, days(2019, 3, 4, 7, 30, 0), 20},
        {"sthlm 2019 july", kStockholm, days(2019, 7, 10, 7, 30, 0), 0},
        // Bridge: a one-minute window, day and night.
        {"bridge noon minute", kBridge, days(2024, 3, 9, 12, 0, 30), 24},      // 23.5 -> 24
        {"bridge 12:01", kBridge, days(2024, 3, 9, 12, 1, 0), 22},             // 22.5 -> 22
        {"bridge 06:29:59", kBridge, days(2024, 3, 9, 6, 29, 59), 11},
        {"bridge 06:30", kBridge, days(2024, 3, 9, 6, 30, 0), 22},
        {"bridge before midnight", kBridge, days(2024, 3, 9, 23, 15, 0), 11},
        {"bridge after midnight", kBridge, days(2024, 3, 10, 0, 5, 0), 11},
        // Free schedule, indexes outside the tables.
        {"free", kFree, days(2024, 3, 4, 7, 30, 0), 0},
        {"bad definition indexes skipped", kSkipping, days(2024, 3, 4, 7, 30, 0), 10},
        {"schedule outside the table", kMissingSchedule, days(2024, 3, 4, 7, 30, 0), 0},
        {"negative schedule", -1, days(2024, 3, 4, 7, 30, 0), 0},
        {"non-finite time", kBridge, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const PriceCase& c : cases) {
        // The cases share one EXPECT line, so only this label tells which of them failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CalcPrice(t, c.schedule, c.when), c.price);
    }
}

TEST(PayPrice, YearlyPeriodsValidityAndLeapDays)
{
    using fixture::hm;
    // Validity spans every date tried with these definitions, which leaves the yearly period as
    // the only date limit that can reject.
    const double allTime0 = days(2000, 1, 1), allTime1 = days(2099, 12, 31);
    // Day code 0 and the window 00:00 to 23:59 let any day and hour through, so a price of 7 or 0
    // depends on p0 and p1 alone.
    auto def = [&](double p0, double p1) {
        return fixture::DefSpec {"P", 0, allTime0, allTime1, p0, p1, hm(0, 0), hm(23, 59), 7};
    };
    // Only month and day of a yearly period count: this one is written with the year 2000 and must
    // still match 1 September 2021.
    const PayTables autumn = oneSchedule({def(days(2000, 8, 15), days(2000, 11, 30))});
    const PayTables winter = oneSchedule({def(days(2000, 12, 1), days(2001, 2, 28))});
    const PayTables leap = oneSchedule({def(days(2019, 12, 1), days(2020, 2, 29))});
    const PayTables leapStart = oneSchedule({def(days(2020, 2, 29), days(2020, 3, 31))});
    // The reverse set-up: the yearly period covers the whole year, so the validity dates decide.
    const PayTables lastDay = oneSchedule({{"V", 0, days(2021, 1, 1), days(2021, 6, 30), days(2000, 1, 1),
                                            days(2000, 12, 31), hm(0, 0), hm(23, 59), 7}});
    // The end date carries no time of day. At 17:00 on 30 November the time is already past that
    // value, so the last day fits only if whole days are compared.
    const PriceCase cases[] = {
        {"autumn inside", 0, days(2021, 9, 1, 12, 0, 0), 7},
        {"autumn last day, afternoon", 0, days(2021, 11, 30, 17, 0, 0), 7},
        {"autumn after", 0, days(2021, 12, 1, 12, 0, 0), 0},
        {"autumn before", 0, days(2021, 8, 14, 12, 0, 0), 0},
    };
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CalcPrice(autumn, c.schedule, c.when), c.price);
    }
    // Over a new year: the start moves back a year in January, the end forward in December.
    EXPECT_EQ(CalcPrice(winter, 0, days(2021, 1, 10, 8, 0, 0)), 7);
    // In 2021 the end, 28 February, lies before the start, 1 December. For this date the period
    // therefore runs to 28 February 2022, while for 10 January it began on 1 December 2020.
    EXPECT_EQ(CalcPrice(winter, 0, days(2021, 12, 1, 8, 0, 0)), 7);
    // The days just outside the period on both sides. A check that accepted a date for passing
    // either limit alone would wrongly price these.
    EXPECT_EQ(CalcPrice(winter, 0, days(2021, 3, 1, 8, 0, 0)), 0);
    EXPECT_EQ(CalcPrice(winter, 0, days(2021, 11, 30, 8, 0, 0)), 0);
    // 29 February in a common year is 28 February.
    EXPECT_EQ(CalcPrice(leap, 0, days(2021, 2, 28, 8, 0, 0)), 7);
    EXPECT_EQ(CalcPrice(leap, 0, days(2021, 3, 1, 8, 0, 0)), 0);
    // In a leap year the day itself must still fit, so the end may not be cut to 28 February every
    // year.
    EXPECT_EQ(CalcPrice(leap, 0, days(2024, 2, 29, 8, 0, 0)), 7);
    // The same rule for a start date: 28 February becomes the first day of the period and 27
    // February stays outside.
    EXPECT_EQ(CalcPrice(leapStart, 0, days(2021, 2, 28, 8, 0, 0)), 7);
    EXPECT_EQ(CalcPrice(leapStart, 0, days(2021, 2, 27, 8, 0, 0)), 0);
    // The last day of validity counts all day.
    EXPECT_EQ(CalcPrice(lastDay, 0, days(2021, 6, 30, 16, 0, 0)), 7);
    // The two nearest misses: midnight as 1 July begins, and the last minute before the validity
    // starts.
    EXPECT_EQ(CalcPrice(lastDay, 0, days(2021, 7, 1, 0, 0, 0)), 0);
    EXPECT_EQ(CalcPrice(lastDay, 0, days(2020, 12, 31, 23, 59, 0)), 0);
}

TEST(PayPrice, FirstFittingDefinitionWinsAndDayCodesFilter)
{
    using fixture::hm;
    const double a = days(2000, 1, 1), b = days(2099, 12, 31);
    // All three share dates and hours, so only day code and order can separate them, and the price
    // tells which one won. Monday fits all three and must give 1; a search that kept the last
    // match would give 3.
    const PayTables t = oneSchedule({
        {"weekday", 1, a, b, a, days(2000, 12, 31), hm(7, 0), hm(7, 59), 1},
        {"not sunday", 2, a, b, a, days(2000, 12, 31), hm(7, 0), hm(7, 59), 2},
        {"every day", 0, a, b, a, days(2000, 12, 31), hm(7, 0), hm(7, 59), 3},
    });
    EXPECT_EQ(CalcPrice(t, 0, days(2024, 3, 4, 7, 30, 0)), 1);   // Monday
    EXPECT_EQ(CalcPrice(t, 0, days(2024, 3, 9, 7, 30, 0)), 2);   // Saturday
    EXPECT_EQ(CalcPrice(t, 0, days(2024, 12, 24, 7, 30, 0)), 2); // Christmas Eve counts as Saturday
    EXPECT_EQ(CalcPrice(t, 0, days(2024, 3, 10, 7, 30, 0)), 3);  // Sunday
    EXPECT_EQ(CalcPrice(t, 0, days(2024, 12, 25, 7, 30, 0)), 3); // Christmas Day
}

TEST(PayPrice, RoundsHalvesToEven)
{
    struct Case { double in, out; };
    // Halves such as 22.5 and 23.5 are exact in binary, so they are true ties, and 2.4999 and
    // 2.5001 check that near misses round the ordinary way. For -0.5 a result of negative zero
    // would also pass, since it compares equal to 0.
    for (const Case& c : {Case {22.5, 22}, Case {23.5, 24}, Case {0.5, 0}, Case {1.5, 2}, Case {2.4999, 2},
                          Case {2.5001, 3}, Case {-0.5, 0}, Case {-1.5, -2}, Case {-2.6, -3}, Case {17, 17}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RoundHalfEven(c.in), c.out);
    }
    // Converting NaN or infinity to an integer is undefined in C++, so the rounding has to settle
    // on a finite number for them.
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::infinity()), 0);
}

}  // namespace pay_price_test
