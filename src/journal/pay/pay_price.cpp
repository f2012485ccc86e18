/*
 * Finds the price of a single passage by walking a schedule's definitions in order and taking the
 * first that fits the day and the time. CalcPrice splits the timestamp once into date and minute,
 * then rejects definitions one test at a time, with the helpers judging validity, yearly period
 * and time window. Nothing is stored between calls, and 0 is the answer whenever no price applies.
 */
#include "journal/pay/pay_price.h"

#include "journal/records/date_time.h"
#include "journal/rules/holiday_calendar.h"

#include <cmath>
#include <limits>
#include <optional>

namespace resbok {

namespace {

// The same day and month in another year; 29 February becomes 28 February in a common year.
QDate inYear(const QDate& d, int year)
{
    const int days = QDate(year, d.month(), 1).daysInMonth();
    return QDate(year, d.month(), std::min(d.day(), days));
}

// Seconds are cut off, so 06:29:59 gives 389, the same as 06:29:00. A window ending at 06:29
// therefore covers that whole minute.
int minuteOfDay(double dt)
{
    return splitDateTime(dt).msOfDay / 60000;
}

// Validity and the yearly period are whole days: the last day counts all day long.
bool inValidity(const paydefstruct& d, const QDate& day)
{
    const QDate from = splitDateTime(d.fromdate).date;
    const QDate to = splitDateTime(d.todate).date;
    return from.isValid() && to.isValid() && from <= day && day <= to;
}

bool inYearlyPeriod(const paydefstruct& d, const QDate& day)
{
    const QDate start = splitDateTime(d.startdate).date;
    const QDate end = splitDateTime(d.enddate).date;
    if (!start.isValid() || !end.isValid())
        return false;
    // Only month and day of the stored dates count; their years are replaced by the passage's
    // year.
    QDate s = inYear(start, day.year());
    QDate e = inYear(end, day.year());
    // For 1 November to 31 March, a passage on 15 December 2021 moves the end to March 2022, while
    // one on 15 January 2021 moves the start to November 2020.
    if (s > e) {  // the period spans a new year
        if (s <= day)
            e = inYear(end, day.year() + 1);
        else
            s = inYear(start, day.year() - 1);
    }
    return s <= day && day <= e;
}

bool inTimeWindow(const paydefstruct& d, int t)
{
    const int s = minuteOfDay(d.starttid);
    const int e = minuteOfDay(d.endtid);
    // Equal ends mean a window of one minute, not a whole day.
    if (s == e)
        return t == s;
    if (s < e)
        return s <= t && t <= e;
    return t >= s || t <= e;  // over midnight
}

} // namespace

std::int32_t CalcPrice(const PayTables& tables, int schedule, double timestamp)
{
    const payschedulestruct* sched = tables.schedule(schedule);
    if (!sched || sched->flags.GetBit(payflag::Free))
        return 0;
    const DaySplit when = splitDateTime(timestamp);
    if (!when.date.isValid())
        return 0;
    const SpecialDay dayClass = GetDayOfWeekSpecial(when.date, true, false);
    const int c = dayClass.dow;
    const int t = when.msOfDay / 60000;
    std::optional<Season> season;  // looked up once, when a definition asks for it

    // The first fit wins, so where definitions overlap their order in the schedule decides the
    // price.
    for (const std::int16_t index : sched->paydef) {
        const paydefstruct* d = tables.definition(index);
        if (!d)
            continue;
        // Code 1 takes day classes 1 to 5 and code 2 all but 0; other codes below 3 accept any
        // day.
        if (d->day_code == 1 && (c < 1 || c > 5))
            continue;
        if (d->day_code == 2 && c == 0)
            continue;
        if (!inValidity(*d, when.date))
            continue;
        if (d->day_code < 3) {
            if (!inYearlyPeriod(*d, when.date))
                continue;
        } else {
            // From code 3 up the season replaces the yearly period. Classes 0 and 6 are refused
            // unless the day is a pay exception, and a day in neither season never fits. Code 3
            // then refuses high season and code 4 low season.
            if ((c == 0 || c == 6) && !dayClass.PayException)
                continue;
            if (!season)
                season = GetSeason(when.date);
            if (!season->HighSeason && !season->LowSeason)
                continue;
            if (d->day_code == 3 && season->HighSeason)
                continue;
            if (d->day_code == 4 && season->LowSeason)
                continue;
        }
        if (!inTimeWindow(*d, t))
            continue;
        const double price = RoundHalfEven(d->price[3]);
        // Keeps the cast within range. An oversized price gives 0 at once, without trying later
        // definitions.
        if (price <= std::numeric_limits<std::int32_t>::min() || price >= std::numeric_limits<std::int32_t>::max())
            return 0;
        return static_cast<std::int32_t>(price);
    }
    return 0;
}

} // namespace resbok
