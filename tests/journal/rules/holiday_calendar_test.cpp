#include "journal/rules/holiday_calendar.h"

#include <gtest/gtest.h>

using namespace resbok;

namespace {

struct DayCase {
    QDate date;
    int cls;            // class with half days counted as class 6
    int clsKeepHalf;    // class with half days keeping their weekday class
    const char* name;   // name without simple naming
    bool half;
};

} // namespace

TEST(HolidayCalendar, DayClassNameAndHalfDayMark)
{
    const DayCase cases[] = {
        // Plain days.
        {QDate(2024, 3, 4), 1, 1, "Mån", false},
        {QDate(2024, 3, 9), 6, 6, "Lör", false},
        {QDate(2024, 3, 10), 0, 0, "Sön", false},
        // Easter 2024 (31 March) and the days hanging on it.
        {QDate(2024, 2, 13), 2, 2, "Fettisdagen", false},
        {QDate(2024, 3, 24), 0, 0, "Palmsöndagen", false},
        {QDate(2024, 3, 28), 6, 4, "Skärtorsdagen", true},
        {QDate(2024, 3, 29), 0, 0, "Långfredagen", false},
        {QDate(2024, 3, 30), 6, 6, "Påskafton", false},
        {QDate(2024, 3, 31), 0, 0, "Påskdagen", false},
        {QDate(2024, 4, 1), 0, 0, "Annandag påsk", false},
        {QDate(2024, 5, 8), 6, 3, "Ons", true},  // the day before Ascension: half day, no name
        {QDate(2024, 5, 9), 0, 0, "Kristihimmelfärdsdag", false},
        {QDate(2024, 5, 18), 6, 6, "Pingstafton", false},
        {QDate(2024, 5, 19), 0, 0, "Pingstdagen", false},
        // Easter 2025 is 20 April: Good Friday in April, Ascension on 29 May over "Veterandagen".
        {QDate(2025, 4, 18), 0, 0, "Långfredagen", false},
        {QDate(2025, 4, 21), 0, 0, "Annandag påsk", false},
        {QDate(2025, 5, 29), 0, 0, "Kristihimmelfärdsdag", false},
        {QDate(2024, 5, 29), 3, 3, "Veterandagen", false},
        // Spring and summer.
        {QDate(2024, 4, 30), 6, 2, "Valborgsmässoafton", true},
        {QDate(2022, 4, 30), 6, 6, "Valborgsmässoafton", false},  // a Saturday: name only
        {QDate(2024, 5, 1), 0, 0, "Valborg", false},
        {QDate(2024, 5, 26), 0, 0, "Morsdag", false},
        {QDate(2024, 6, 5), 6, 3, "Ons", true},
        {QDate(2022, 6, 5), 0, 0, "Pingstdagen", false},  // a Sunday: no half day
        {QDate(2024, 6, 6), 0, 0, "Nationaldagen", false},
        {QDate(2025, 6, 20), 6, 6, "Midsommarafton", false},
        {QDate(2025, 6, 21), 0, 0, "Midsommardagen", false},
        {QDate(2026, 6, 19), 6, 6, "Midsommarafton", false},
        {QDate(2026, 6, 20), 0, 0, "Midsommardagen", false},
        {QDate(2025, 6, 27), 5, 5, "Fre", false},
        // All Saints' Eve on the 30th or 31st of October or early in November.
        {QDate(2023, 11, 3), 6, 5, "Alla helgons afton", true},
        {QDate(2023, 11, 4), 0, 0, "Alla helgons dag", false},
        {QDate(2025, 10, 31), 6, 5, "Alla helgons afton", true},
        {QDate(2025, 11, 1), 0, 0, "Alla helgons dag", false},
        {QDate(2026, 10, 30), 6, 5, "Alla helgons afton", true},
        {QDate(2026, 10, 31), 0, 0, "Alla helgons dag", false},
        {QDate(2024, 10, 31), 4, 4, "Halloween", false},
        {QDate(2023, 11, 1), 3, 3, "Allhelgonadagen", false},
        {QDate(2024, 11, 1), 6, 5, "Alla helgons afton", true},
        // Autumn Sundays and shopping days.
        {QDate(2023, 11, 12), 0, 0, "Farsdag", false},
        {QDate(2024, 11, 29), 5, 5, "Black Friday", false},
        {QDate(2025, 11, 30), 0, 0, "1:a advent", false},
        {QDate(2024, 12, 1), 0, 0, "1:a advent", false},
        {QDate(2024, 12, 2), 1, 1, "Cyber Monday", false},
        {QDate(2024, 12, 8), 0, 0, "2:a advent", false},
        {QDate(2024, 12, 15), 0, 0, "3:e advent", false},
        {QDate(2024, 12, 22), 0, 0, "4:e advent", false},
        {QDate(2023, 12, 10), 0, 0, "Nobeldagen", false},  // a Sunday that is also a named day
        {QDate(2024, 12, 13), 5, 5, "Lucia", false},
        // Christmas and New Year.
        {QDate(2024, 12, 24), 6, 6, "Julafton", false},
        {QDate(2023, 12, 24), 0, 0, "Julafton", false},  // an eve on a Sunday stays a Sunday
        {QDate(2024, 12, 25), 0, 0, "Juldagen", false},
        {QDate(2024, 12, 26), 0, 0, "Annandag jul", false},
        {QDate(2027, 12, 31), 6, 6, "Nyårsafton", false},
        {QDate(2028, 1, 1), 0, 0, "Nyårsdagen", false},
        // Twelfth Night and its eve.
        {QDate(2024, 1, 5), 6, 6, "Trettondagsafton", false},
        {QDate(2025, 1, 5), 0, 0, "Trettondagsafton", false},
        {QDate(2026, 1, 5), 6, 6, "Trettondagsafton", false},
        {QDate(2026, 1, 6), 0, 0, "Trettondagen", false},
    };
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const SpecialDay named = GetDayOfWeekSpecial(c.date, false);
        EXPECT_EQ(named.dow, c.cls);
        EXPECT_EQ(named.dayname, QString::fromUtf8(c.name));
        EXPECT_EQ(named.HalfDay, c.half);
        EXPECT_EQ(named.PayException, c.half);

        const SpecialDay keepHalf = GetDayOfWeekSpecial(c.date, false, true);
        EXPECT_EQ(keepHalf.dow, c.clsKeepHalf);
        EXPECT_EQ(keepHalf.HalfDay, c.half);

        // Simple naming changes the name only.
        static const char* const shortNames[] = {"Sön", "Mån", "Tis", "Ons", "Tor", "Fre", "Lör"};
        const SpecialDay simple = GetDayOfWeekSpecial(c.date, true);
        EXPECT_EQ(simple.dow, c.cls);
        EXPECT_EQ(simple.dayname, QString::fromUtf8(shortNames[c.date.dayOfWeek() % 7]));
        EXPECT_EQ(simple.PayException, c.half);
    }
}

TEST(HolidayCalendar, AnswerDoesNotDependOnTheCallBefore)
{
    // A working-hours test (half days keep their class) followed by a pricing call on the same
    // eve must still give the pricing call the eve's class.
    const QDate maundyThursday(2024, 3, 28);
    EXPECT_EQ(GetDayOfWeekSpecial(maundyThursday, true, true).dow, 4);
    EXPECT_EQ(GetDayOfWeekSpecial(maundyThursday, true).dow, 6);
    EXPECT_EQ(GetDayOfWeekSpecial(maundyThursday, true, true).dow, 4);
    // And a half day does not leave its mark on the next date asked about.
    EXPECT_TRUE(GetDayOfWeekSpecial(maundyThursday, true).PayException);
    EXPECT_FALSE(GetDayOfWeekSpecial(QDate(2024, 3, 27), true).PayException);
}

TEST(HolidayCalendar, EasterSundayIncludingTheTwoExceptions)
{
    const std::pair<int, QDate> cases[] = {
        {2008, QDate(2008, 3, 23)}, {2011, QDate(2011, 4, 24)}, {2024, QDate(2024, 3, 31)},
        {2025, QDate(2025, 4, 20)}, {2026, QDate(2026, 4, 5)},  {2038, QDate(2038, 4, 25)},
        {1981, QDate(1981, 4, 19)},  // would be 26 April
        {2049, QDate(2049, 4, 18)},  // would be 25 April
        {1954, QDate(1954, 4, 18)},
    };
    for (const auto& [year, easter] : cases)
        EXPECT_EQ(EasterSunday(year), easter) << year;
}

TEST(HolidayCalendar, Seasons)
{
    enum S { None, High, Low };
    const std::pair<QDate, S> cases[] = {
        {QDate(2025, 1, 15), Low},  {QDate(2025, 2, 28), Low},   {QDate(2025, 12, 31), Low},
        {QDate(2025, 3, 1), High},  {QDate(2025, 5, 31), High},  {QDate(2025, 9, 1), High},
        {QDate(2025, 11, 30), High},
        {QDate(2025, 6, 17), High}, {QDate(2025, 6, 19), High},  {QDate(2025, 6, 20), Low},
        {QDate(2024, 6, 20), High}, {QDate(2024, 6, 21), Low},   {QDate(2026, 6, 18), High},
        {QDate(2026, 6, 19), Low},  {QDate(2025, 6, 25), Low},   {QDate(2025, 6, 30), Low},
        {QDate(2025, 7, 4), Low},   {QDate(2025, 7, 5), None},   {QDate(2025, 7, 6), None},
        {QDate(2025, 7, 7), Low},   {QDate(2025, 7, 8), None},   {QDate(2025, 7, 31), None},
        {QDate(2025, 8, 14), Low},  {QDate(2025, 8, 15), High},  {QDate(2025, 8, 31), High},
    };
    for (const auto& [date, expected] : cases) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        const Season s = GetSeason(date);
        EXPECT_EQ(s.HighSeason, expected == High);
        EXPECT_EQ(s.LowSeason, expected == Low);
    }
}
