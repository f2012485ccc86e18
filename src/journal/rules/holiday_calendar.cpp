/*
 * Classifies dates for the Swedish calendar and the tax season. A day starts out with its plain
 * weekday class and short name; the table of fixed dates and weekday windows is tried first, and
 * the table of offsets from Easter Sunday runs only when the first one leaves the class open. Both
 * tables write through one DayBuilder, so a later name or class replaces an earlier one. The
 * season is worked out separately from month, day and weekday. Nothing is kept between calls.
 */
#include "journal/rules/holiday_calendar.h"

namespace resbok {

namespace {

QString shortName(int weekday)
{
    switch (weekday) {
    case 1: return QStringLiteral("Mån");
    case 2: return QStringLiteral("Tis");
    case 3: return QStringLiteral("Ons");
    case 4: return QStringLiteral("Tor");
    case 5: return QStringLiteral("Fre");
    case 6: return QStringLiteral("Lör");
    default: return QStringLiteral("Sön");
    }
}

// Done settles the day; Easter lets the Easter table run too, and its name then wins. On 14
// February 2024, 46 days before Easter, "Alla hjärtans dag" is replaced by "Askonsdagen".
enum class Next { Done, Easter };

// Builds one day's answer. The helpers mirror the kinds of named day: a holiday counts like a
// Sunday, an eve like a Saturday (a Sunday stays a Sunday), a half day like a Saturday unless the
// caller asks half days to keep their weekday class.
class DayBuilder {
public:
    // Qt numbers the days 1 Monday to 7 Sunday; the remainder by 7 turns Sunday into 0 and leaves
    // the others, which is the class numbering used here.
    DayBuilder(const QDate& date, bool simple, bool halfDayArg)
        : weekday_(date.dayOfWeek() % 7), simple_(simple), halfDayArg_(halfDayArg)
    {
        day_.dow = weekday_;
        day_.dayname = shortName(weekday_);
    }

    int weekday() const { return weekday_; }
    const SpecialDay& result() const { return day_; }

    // In simple mode only the text is held back; the callers still change the class and the
    // half-day marks.
    void name(const QString& n)
    {
        if (!simple_)
            day_.dayname = n;
    }
    Next holiday(const QString& n)
    {
        name(n);
        day_.dow = 0;
        return Next::Done;
    }
    Next eve(const QString& n)
    {
        name(n);
        day_.dow = weekday_ == 0 ? 0 : 6;
        return Next::Done;
    }
    Next halfDay(const QString& n)
    {
        // An empty name marks a half day that has no name of its own, and the short weekday name
        // stays.
        if (!n.isEmpty())
            name(n);
        day_.HalfDay = true;
        day_.PayException = true;
        day_.dow = halfDayArg_ ? weekday_ : 6;
        return Next::Done;
    }
    // Leaves the class alone and answers Easter, so a movable holiday on the same date can still
    // set it.
    Next nameOnly(const QString& n)
    {
        name(n);
        return Next::Easter;
    }
    Next nameWithClass(const QString& n, int cls)
    {
        name(n);
        day_.dow = cls;
        return Next::Done;
    }

private:
    SpecialDay day_;
    int weekday_;
    bool simple_;
    bool halfDayArg_;
};

bool isMondayToFriday(int weekday) { return weekday >= 1 && weekday <= 5; }

constexpr int kSunday = 0;
constexpr int kMonday = 1;
constexpr int kFriday = 5;
constexpr int kSaturday = 6;

Next namedDayOfMonth(const QDate& date, DayBuilder& b)
{
    const int day = date.day();
    const int wd = b.weekday();
    // Within a month the first match wins, so the order of the tests decides which name a shared
    // date gets.
    switch (date.month()) {
    case 1:
        if (day == 1) return b.holiday(QStringLiteral("Nyårsdagen"));
        if (day == 5) return b.eve(QStringLiteral("Trettondagsafton"));
        if (day == 6) return b.holiday(QStringLiteral("Trettondagen"));
        break;
    case 2:
        if (day == 14) return b.nameOnly(QStringLiteral("Alla hjärtans dag"));
        break;
    case 3:
        if (day == 8) return b.nameOnly(QStringLiteral("Internationella kvinnodagen"));
        break;
    case 4:
        if (day == 30) {
            if (isMondayToFriday(wd))
                return b.halfDay(QStringLiteral("Valborgsmässoafton"));
            return b.nameOnly(QStringLiteral("Valborgsmässoafton"));
        }
        break;
    case 5:
        if (day == 1) return b.holiday(QStringLiteral("Valborg"));
        // The last Sunday of May is the one with no Sunday a week later, 25 to 31 May. It comes
        // before the 29 May test and skips the Easter table, so 28 May 2023 is "Morsdag" although
        // it is also 49 days after Easter.
        if (wd == kSunday && day + 7 > 31) return b.nameWithClass(QStringLiteral("Morsdag"), 0);
        if (day == 29) return b.nameOnly(QStringLiteral("Veterandagen"));
        break;
    case 6:
        if (day == 5 && isMondayToFriday(wd)) return b.halfDay(QString());
        if (day == 6) return b.holiday(QStringLiteral("Nationaldagen"));
        // Each window spans seven days and so holds exactly one such weekday; the Friday window
        // starts a day earlier to give the day before this Saturday.
        if (wd == kSaturday && day >= 20 && day <= 26) return b.holiday(QStringLiteral("Midsommardagen"));
        if (wd == kFriday && day >= 19 && day <= 25) return b.nameWithClass(QStringLiteral("Midsommarafton"), 6);
        break;
    case 10:
        // The Saturday falls on 31 October to 6 November and its Friday on 30 October to 5
        // November, so both rules are split between this month and the next. They precede
        // "Halloween": Friday 31 October 2025 is a half day.
        if (wd == kFriday && day >= 30) return b.halfDay(QStringLiteral("Alla helgons afton"));
        if (wd == kSaturday && day == 31) return b.holiday(QStringLiteral("Alla helgons dag"));
        if (day == 31) return b.nameOnly(QStringLiteral("Halloween"));
        if (day == 24) return b.nameOnly(QStringLiteral("FN-dagen"));
        break;
    case 11:
        if (wd == kFriday && day <= 5) return b.halfDay(QStringLiteral("Alla helgons afton"));
        if (wd == kSaturday && day <= 6) return b.holiday(QStringLiteral("Alla helgons dag"));
        if (day == 1) return b.nameOnly(QStringLiteral("Allhelgonadagen"));
        if (day == 6) return b.nameOnly(QStringLiteral("Gustav Adolfsdagen"));
        if (wd == kSunday) {
            if (day >= 8 && day <= 14) return b.holiday(QStringLiteral("Farsdag"));
            // The first Sunday of Advent lies between 27 November and 3 December; December handles
            // the last three dates.
            if (day >= 27) return b.holiday(QStringLiteral("1:a advent"));
        }
        if (wd == kFriday && day >= 23 && day <= 29) return b.nameWithClass(QStringLiteral("Black Friday"), wd);
        // The Monday after that Friday is 26 November to 2 December, hence the second test under
        // December.
        if (wd == kMonday && day >= 26) return b.nameWithClass(QStringLiteral("Cyber Monday"), wd);
        break;
    case 12:
        if (wd == kMonday && day <= 2) return b.nameWithClass(QStringLiteral("Cyber Monday"), 1);
        if (day == 10) return b.nameOnly(QStringLiteral("Nobeldagen"));
        if (day == 13) return b.nameOnly(QStringLiteral("Lucia"));
        // Tested before the Sundays of Advent, so a Sunday 24 December is named "Julafton" and
        // keeps class 0.
        if (day == 24) return b.eve(QStringLiteral("Julafton"));
        if (wd == kSunday && day <= 24) {
            if (day <= 3) return b.holiday(QStringLiteral("1:a advent"));
            if (day <= 10) return b.holiday(QStringLiteral("2:a advent"));
            if (day <= 17) return b.holiday(QStringLiteral("3:e advent"));
            return b.holiday(QStringLiteral("4:e advent"));
        }
        if (day == 25) return b.holiday(QStringLiteral("Juldagen"));
        if (day == 26) return b.holiday(QStringLiteral("Annandag jul"));
        if (day == 31) return b.eve(QStringLiteral("Nyårsafton"));
        break;
    default:
        break;
    }
    return Next::Easter;
}

void easterRelative(const QDate& date, DayBuilder& b)
{
    // Both day numbers belong to the same year, so a leap day shifts them alike after February. In
    // 2024 Easter is day 91 and 14 February day 45, giving -46.
    const qint64 d = date.dayOfYear() - EasterSunday(date.year()).dayOfYear();
    switch (d) {
    case -49: b.nameOnly(QStringLiteral("Fastlagssöndagen")); break;
    case -48: b.nameOnly(QStringLiteral("Blåmåndagen")); break;
    case -47: b.nameOnly(QStringLiteral("Fettisdagen")); break;
    case -46: b.nameOnly(QStringLiteral("Askonsdagen")); break;
    case -7: b.nameOnly(QStringLiteral("Palmsöndagen")); break;
    case -4: b.nameOnly(QStringLiteral("Dymmelonsdagen")); break;
    case -3: b.halfDay(QStringLiteral("Skärtorsdagen")); break;
    case -2: b.holiday(QStringLiteral("Långfredagen")); break;
    case -1: b.nameWithClass(QStringLiteral("Påskafton"), 6); break;
    case 0: b.nameWithClass(QStringLiteral("Påskdagen"), 0); break;
    case 1: b.holiday(QStringLiteral("Annandag påsk")); break;
    case 38: b.halfDay(QString()); break;  // the day before Ascension Day
    case 39: b.holiday(QStringLiteral("Kristihimmelfärdsdag")); break;
    case 48: b.nameWithClass(QStringLiteral("Pingstafton"), 6); break;
    case 49: b.nameWithClass(QStringLiteral("Pingstdagen"), 0); break;
    default: break;
    }
}

} // namespace

QDate EasterSunday(int year)
{
    // g and f are day counts added to 22 March. For 2024 g is 4 and f is 5, giving 31 March; for
    // 2025 they are 23 and 6, giving 51, which is past March and becomes 20 April.
    const int g = (19 * (year % 19) + 24) % 30;
    const int f = (2 * (year % 4) + 4 * (year % 7) + 6 * g + 5) % 7;
    int march = 22 + g + f;
    if (march <= 31)
        return QDate(year, 3, march);
    int april = g + f - 9;
    // The two exceptions of the rule move the date back a week: 1981 gives 26 April and becomes
    // the 19th, 1954 gives 25 April with g 28 and f 6 and becomes the 18th.
    if (april == 26 || (april == 25 && g == 28 && f == 6 && (year % 19) > 10))
        april -= 7;
    return QDate(year, 4, april);
}

SpecialDay GetDayOfWeekSpecial(const QDate& date, bool simple, bool halfDay)
{
    // The default result has class 0, the same as a Sunday; only its empty dayname tells an
    // invalid date apart.
    if (!date.isValid())
        return SpecialDay {};
    DayBuilder b(date, simple, halfDay);
    if (namedDayOfMonth(date, b) == Next::Easter)
        easterRelative(date, b);
    return b.result();
}

Season GetSeason(const QDate& date)
{
    Season s;
    if (!date.isValid())
        return s;
    const int day = date.day();
    switch (date.month()) {
    case 12: case 1: case 2:
        s.LowSeason = true;
        break;
    case 3: case 4: case 5: case 9: case 10: case 11:
        s.HighSeason = true;
        break;
    case 6:
        if (day <= 17) {
            s.HighSeason = true;
        } else if (day <= 24) {
            // High up to and including the Thursday of 18..24 June, low after it.
            const int thursday = 18 + ((4 - QDate(date.year(), 6, 18).dayOfWeek() + 7) % 7);
            // With 18 June 2024 a Tuesday, the Thursday is 18 + (4 - 2 + 7) % 7 = 20, so the 20th
            // is high and the 21st low. Adding 7 keeps the remainder from going negative.
            if (day <= thursday)
                s.HighSeason = true;
            else
                s.LowSeason = true;
        } else {
            s.LowSeason = true;
        }
        break;
    case 7:
        // Weekends in the first week and all days from 8 July set neither flag, so a caller must
        // not take "not low" to mean high.
        if (day <= 7 && isMondayToFriday(date.dayOfWeek() % 7))
            s.LowSeason = true;
        break;
    case 8:
        if (day <= 14)
            s.LowSeason = true;
        else
            s.HighSeason = true;
        break;
    default:
        break;
    }
    return s;
}

} // namespace resbok
