#include "journal/records/date_time.h"

#include <cmath>

namespace resbok {

// 1899-12-30 by its Julian day: a constant, so that date-times are right also in other files'
// static initialisers (a day count from a not yet constructed date would be millions of days off).
static constexpr QDate kEpoch = QDate::fromJulianDay(2415019);

// Day numbers of 0001-01-01 and 9999-12-31, the calendar a stored date-time can name. A value
// outside it (a damaged file, a table's "for ever") is no date; it is checked before it is
// converted, as a huge double does not fit the integer day count.
static constexpr qint64 kFirstDay = -693593;
static constexpr qint64 kLastDay = 2958465;

DaySplit splitDateTime(double dt)
{
    if (!std::isfinite(dt) || dt <= double(kFirstDay - 1) || dt >= double(kLastDay + 1))
        return {};
    // Negative values follow the stored format's rule: the integer part counts days back and the
    // fraction is the time of day, whatever its sign.
    const double whole = std::trunc(dt);
    qint64 days = static_cast<qint64>(whole);
    qint64 ms = std::llround(std::fabs(dt - whole) * kMsPerDay);
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        days += dt < 0 ? -1 : 1;
    }
    if (days < kFirstDay || days > kLastDay)
        return {};
    return {kEpoch.addDays(days), static_cast<int>(ms)};
}

QDateTime toQDateTime(double dt)
{
    const DaySplit s = splitDateTime(dt);
    if (!s.date.isValid())
        return {};
    return QDateTime(s.date, QTime::fromMSecsSinceStartOfDay(s.msOfDay), Qt::LocalTime);
}

double fromDate(const QDate& d)
{
    return static_cast<double>(kEpoch.daysTo(d));
}

double fromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const QDateTime local = dt.toLocalTime();
    const double days = fromDate(local.date());
    const double frac = local.time().msecsSinceStartOfDay() / kMsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

double encodeDateTime(int y, int m, int d, int h, int min, int s, int ms)
{
    const double days = fromDate(QDate(y, m, d));
    const double frac = (((h * 60.0 + min) * 60.0 + s) * 1000.0 + ms) / kMsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

double nowDateTime()
{
    return fromQDateTime(QDateTime::currentDateTime());
}

qint64 msBetween(double a, double b)
{
    return std::llround((b - a) * kMsPerDay);
}

QString LongTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out.append(c);
    }
    return out.trimmed();
}

} // namespace resbok
