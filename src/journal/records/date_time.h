#pragma once
// The records' date-time: days since 1899-12-30 with the time of day as the fraction, in local
// time. Values are rounded to the millisecond before they are split into date and time, so that
// 0.999999999 of a day never shows as 23:59:59.999 of the wrong day.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace resbok {

inline constexpr double kMsPerDay = 86400000.0;
inline constexpr double kSecondsPerDay = 86400.0;

// The date part and the milliseconds into the day. Outside the years 1 to 9999, and for NaN or
// infinity, the date is invalid.
struct DaySplit {
    QDate date;
    int msOfDay = 0;
};
DaySplit splitDateTime(double dt);

QDateTime toQDateTime(double dt);          // local time
double fromQDateTime(const QDateTime& dt); // taken as local time
double fromDate(const QDate& d);           // midnight of that day
double encodeDateTime(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0);
double nowDateTime();

// Whole milliseconds between two date-times (b - a), rounded.
qint64 msBetween(double a, double b);

// The locale's long time format without a time-zone name: the records hold wall-clock times,
// not zoned instants.
QString LongTimeFormat(const QLocale& locale);

// The date in the default locale's short format and a time of day in LongTimeFormat: the texts
// QLocale::toString gives, formed directly when the formats are digits, separators and quoted
// text, and through the locale otherwise.
QString ShortDateText(const QDate& date);
QString LongTimeText(int msOfDay);
// The same, added to the end of `out`.
void AppendShortDate(QString& out, const QDate& date);
void AppendLongTime(QString& out, int msOfDay);

// The default locale's two forms looked up once, for many texts in a row: the same texts as
// AppendShortDate and AppendLongTime. Valid until the default locale changes.
namespace detail { struct StampFormats; }
class StampTextForm {
public:
    static StampTextForm current();
    void appendShortDate(QString& out, const QDate& date) const;
    void appendLongTime(QString& out, int msOfDay) const;

private:
    explicit StampTextForm(const detail::StampFormats& formats) : f_(&formats) {}
    const detail::StampFormats* f_;
};

} // namespace resbok
