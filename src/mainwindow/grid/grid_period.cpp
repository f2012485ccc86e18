/*
 * Works out which dates a chosen period covers and sets the two date pickers accordingly. Dates
 * are doubles counted in days, split to a QDate for calendar steps and turned back at the end.
 * UpdateDateRange is the entry point: it leaves the user's dates alone, hands over to
 * SetFullFilterDate for the whole journal, or applies the span from PeriodItemSpan. The current
 * time is passed in as `now`, so results depend only on the arguments and the calendar.
 */
#include "mainwindow/grid/grid_period.h"

#include "journal/records/date_time.h"
#include "journal/records/journal_check.h"

#include <QLocale>

namespace resbok {

namespace {

const QDate kFirstJournalDay(2007, 1, 1);
constexpr double kLastMsOfDay = (kMsPerDay - 1) / kMsPerDay;  // 23:59:59.999 as a day fraction

QDate dayOf(double dt) { return splitDateTime(dt).date; }
double startOf(const QDate& d) { return fromDate(d); }
// One millisecond short of the next midnight, so the day is covered to its end without touching
// the following one.
double endOf(const QDate& d) { return fromDate(d) + kLastMsOfDay; }

// Integer division groups the months by three: August gives (8 - 1) / 3 = 2, then 2 * 3 + 1 = 7,
// so the quarter starts on 1 July.
QDate quarterStart(const QDate& d) { return QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1); }
QDate halfYearStart(const QDate& d) { return QDate(d.year(), d.month() <= 6 ? 1 : 7, 1); }
// Qt numbers Monday 1 to Sunday 7, so a Monday moves 0 days and a Sunday 6 days back, to the
// Monday before it.
QDate mondayOf(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }

} // namespace

// Twelve texts, none of them for PeriodItem::None. They run in the order dates below, everything,
// the current periods from week to year, then the previous ones.
QStringList PeriodItemTexts()
{
    return {QStringLiteral("Datum nedan"),     QStringLiteral("Allt tillgängligt"), QStringLiteral("Denna veckan"),
            QStringLiteral("Denna månaden"),   QStringLiteral("Detta kvartalet"),   QStringLiteral("Detta halvåret"),
            QStringLiteral("Detta året"),      QStringLiteral("Förra veckan"),      QStringLiteral("Förra månaden"),
            QStringLiteral("Förra kvartalet"), QStringLiteral("Förra halvåret"),    QStringLiteral("Förra året")};
}

PeriodSpan PeriodItemSpan(PeriodItem item, double now)
{
    const QDate today = dayOf(now);
    // The periods are whole calendar days; days are counted on the calendar, so a summer-time
    // change inside a period moves neither end.
    switch (item) {
    case PeriodItem::ThisWeek:
        return {startOf(mondayOf(today)), endOf(mondayOf(today).addDays(6))};
    case PeriodItem::ThisMonth: {
        // Month steps start from the first day, which every month has, so addMonths never has to
        // shorten the date. The last day is one day before the next first: 1 February 2024 leads
        // to 1 March and back to 29 February.
        const QDate first(today.year(), today.month(), 1);
        return {startOf(first), endOf(first.addMonths(1).addDays(-1))};
    }
    case PeriodItem::ThisQuarter: {
        const QDate first = quarterStart(today);
        return {startOf(first), startOf(first.addMonths(3).addDays(-1))};
    }
    case PeriodItem::ThisHalfYear: {
        const QDate first = halfYearStart(today);
        return {startOf(first), startOf(first.addMonths(6).addDays(-1))};
    }
    case PeriodItem::ThisYear:
        return {startOf(QDate(today.year(), 1, 1)), endOf(QDate(today.year(), 12, 31))};
    case PeriodItem::LastWeek: {
        const QDate first = mondayOf(today).addDays(-7);
        return {startOf(first), endOf(first.addDays(6))};
    }
    case PeriodItem::LastMonth: {
        const QDate thisMonth(today.year(), today.month(), 1);
        return {startOf(thisMonth.addMonths(-1)), startOf(thisMonth.addDays(-1))};
    }
    case PeriodItem::LastQuarter: {
        // The step back may cross the year: in February the quarter starts on 1 January, and three
        // months earlier is 1 October of the previous year.
        const QDate first = quarterStart(today).addMonths(-3);
        return {startOf(first), startOf(first.addMonths(3).addDays(-1))};
    }
    case PeriodItem::LastHalfYear: {
        const QDate first = halfYearStart(today).addMonths(-6);
        return {startOf(first), startOf(first.addMonths(6).addDays(-1))};
    }
    case PeriodItem::LastYear:
        return {startOf(QDate(today.year() - 1, 1, 1)), startOf(QDate(today.year() - 1, 12, 31))};
    case PeriodItem::None:
    case PeriodItem::DatesBelow:
    case PeriodItem::All:
        break;
    }
    // Items without a period of their own get the span from the first journal day to today.
    return {startOf(kFirstJournalDay), startOf(today)};
}

void UpdateDateRange(std::span<const ResbokStruct> data, PeriodItem item, DatePickerState& start,
                     DatePickerState& slut, bool extend, double now, QStringList* errors)
{
    // The pickers accept input only when the user is to choose the dates; otherwise they just
    // display the period.
    start.enabled = slut.enabled = item == PeriodItem::DatesBelow;
    switch (item) {
    case PeriodItem::DatesBelow:
        // Only the limits are set; the dates already picked are left as they are.
        start.minDate = slut.minDate = startOf(kFirstJournalDay);
        start.maxDate = slut.maxDate = startOf(dayOf(now));
        return;
    case PeriodItem::All:
        // The returned flag is not used here, so a caller learns of invalid journal dates only
        // through `errors`, which may be null.
        SetFullFilterDate(data, start, slut, extend, now, errors);
        return;
    default:
        break;
    }
    const PeriodSpan span = PeriodItemSpan(item, now);
    start.minDate = slut.minDate = span.first;
    start.maxDate = slut.maxDate = span.last;
    start.date = span.first;
    slut.date = span.last;
}

// Relies on the records being in time order, as only the first one's start and the last one's end
// are read. Returns true when either date is invalid, and an empty journal returns false with both
// picked dates unchanged.
bool SetFullFilterDate(std::span<const ResbokStruct> data, DatePickerState& start, DatePickerState& slut,
                       bool extend, double now, QStringList* errors)
{
    if (data.empty()) {
        start.minDate = slut.minDate = startOf(kFirstJournalDay);
        start.maxDate = slut.maxDate = now;
        return false;
    }
    const double first = data.front().o_start_date_time;
    const double last = data.back().o_slut_date_time;
    start.maxDate = slut.maxDate = last;
    start.minDate = slut.minDate = first;

    const QLocale locale;
    bool invalid = false;
    if (ValidResbokDate(first, now)) {
        // With `extend` the range can only grow. If 1 March is picked and the journal starts on 5
        // March, 1 March stays; without `extend` the start becomes 5 March.
        if (!extend || first < start.date)
            start.date = first;
        // Moved to midnight so that the whole first day is included, whichever date was kept.
        start.date = startOf(dayOf(start.date));
    } else {
        invalid = true;
        if (errors)
            errors->append(QStringLiteral("Ogiltigt start datum i körjournal: ")
                           + locale.toString(dayOf(first), QLocale::ShortFormat));
    }
    if (ValidResbokDate(last, now)) {
        if (!extend || last > slut.date)
            slut.date = last;
        // A last trip ending at 16:40 gives 23:59:59.999 of that day, so the range reaches the
        // day's end.
        slut.date = endOf(dayOf(slut.date));
    } else {
        invalid = true;
        if (errors)
            errors->append(QStringLiteral("Ogiltigt slut datum i körjournal: ")
                           + locale.toString(dayOf(last), QLocale::ShortFormat));
    }
    return invalid;
}

// The picked value's time of day is dropped, so any time on a date gives the same two bounds.
double StartOfPickedDay(double picked) { return startOf(dayOf(picked)); }
double EndOfPickedDay(double picked) { return endOf(dayOf(picked)); }

} // namespace resbok
