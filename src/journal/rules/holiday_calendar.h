#pragma once
// The Swedish calendar as the program needs it: what kind of day a date is (weekday, Saturday or
// an eve that counts like one, Sunday or a public holiday that counts like one, half days before
// holidays) with its day name, and the congestion-tax season. Pure functions: the answer depends
// on the arguments alone, so any thread may call them.

#include <QDate>
#include <QString>

namespace resbok {

struct SpecialDay {
    int dow = 0;               // day class: 0 Sunday or public holiday, 1..5 Monday..Friday, 6 Saturday or eve
    QString dayname;           // "Sön".."Lör", or the named day unless simple
    bool HalfDay = false;      // the date is a half day
    bool PayException = false; // the same mark, read by pay-station pricing
};

// halfDay true: a half day keeps its weekday class; false: it counts as class 6.
SpecialDay GetDayOfWeekSpecial(const QDate& date, bool simple, bool halfDay = false);

struct Season { bool HighSeason = false; bool LowSeason = false; };
Season GetSeason(const QDate& date);

// Easter Sunday of the year (Gauss's rule, exact for 1900..2099).
QDate EasterSunday(int year);

} // namespace resbok
