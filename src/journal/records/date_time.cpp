#include "journal/records/date_time.h"

#include <cmath>
#include <vector>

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

namespace {

// A date or time format taken apart once: literal text and numeric fields. A format with
// anything else in it (names of days or months, AM/PM, milliseconds, zones) is not taken apart.
struct CompiledFormat {
    enum Field : char { Literal, Day, Month, Year, Hour, Minute, Second };
    struct Piece {
        Field field = Literal;
        int width = 0;  // 1: no leading zero; 2 or 4: padded; Year 2: the last two digits
        QString text;
    };
    std::vector<Piece> pieces;
    bool ok = false;
};

CompiledFormat compileFormat(const QString& format, bool date)
{
    CompiledFormat out;
    auto literal = [&](const QString& text) {
        if (out.pieces.empty() || out.pieces.back().field != CompiledFormat::Literal)
            out.pieces.push_back({});
        out.pieces.back().text += text;
    };
    const int n = int(format.size());
    for (int i = 0; i < n;) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            const int close = int(format.indexOf(QLatin1Char('\''), i + 1));
            if (close < 0)
                return {};
            literal(close == i + 1 ? QStringLiteral("'") : format.mid(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        if (!c.isLetter() || c.unicode() > 127) {
            literal(QString(c));
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < n && format[i + run] == c)
            ++run;
        CompiledFormat::Field field;
        switch (c.unicode()) {
        case 'd': field = CompiledFormat::Day; break;
        case 'M': field = CompiledFormat::Month; break;
        case 'y': field = CompiledFormat::Year; break;
        case 'H':
        case 'h': field = CompiledFormat::Hour; break;
        case 'm': field = CompiledFormat::Minute; break;
        case 's': field = CompiledFormat::Second; break;
        default: return {};
        }
        const bool dateField = field == CompiledFormat::Day || field == CompiledFormat::Month || field == CompiledFormat::Year;
        const bool widthOk = field == CompiledFormat::Year ? run == 2 || run == 4 : run <= 2;
        if (dateField != date || !widthOk)
            return {};
        out.pieces.push_back({field, run, {}});
        i += run;
    }
    out.ok = true;
    return out;
}

void putNumber(QString& out, int value, int width)
{
    QChar digits[12];
    QChar* const end = digits + 12;
    QChar* p = end;
    do {
        *--p = QLatin1Char(char('0' + value % 10));
        value /= 10;
    } while (value > 0);
    while (end - p < width && p > digits)
        *--p = QLatin1Char('0');
    out.append(p, end - p);
}

void appendFormatted(QString& out, const CompiledFormat& format, int a, int b, int c)
{
    for (const CompiledFormat::Piece& p : format.pieces) {
        switch (p.field) {
        case CompiledFormat::Literal: out += p.text; break;
        case CompiledFormat::Year: putNumber(out, p.width == 2 ? a % 100 : a, p.width); break;
        case CompiledFormat::Hour: putNumber(out, a, p.width); break;
        case CompiledFormat::Month:
        case CompiledFormat::Minute: putNumber(out, b, p.width); break;
        case CompiledFormat::Day:
        case CompiledFormat::Second: putNumber(out, c, p.width); break;
        }
    }
}

QString formatted(const CompiledFormat& format, int a, int b, int c)
{
    QString out;
    out.reserve(24);
    appendFormatted(out, format, a, b, c);
    return out;
}

} // namespace

// The default locale's two formats, taken apart once per locale, and checked against the
// locale's own texts for a few dates and times before they are used.
struct detail::StampFormats {
    QLocale locale;
    QString timeFormat;
    CompiledFormat date;
    CompiledFormat time;
};

namespace {

using detail::StampFormats;

StampFormats stampFormatsOf(const QLocale& locale)
{
    StampFormats f;
    f.locale = locale;
    f.timeFormat = LongTimeFormat(locale);
    if (locale.zeroDigit() != QLatin1String("0"))
        return f;
    f.date = compileFormat(locale.dateFormat(QLocale::ShortFormat), true);
    f.time = compileFormat(f.timeFormat, false);
    for (const QDate d : {QDate(2009, 3, 4), QDate(1999, 12, 31), QDate(1, 1, 1), QDate(9999, 10, 9)})
        if (f.date.ok && formatted(f.date, d.year(), d.month(), d.day()) != locale.toString(d, QLocale::ShortFormat))
            f.date.ok = false;
    for (const QTime t : {QTime(1, 2, 3), QTime(23, 45, 59), QTime(12, 0, 0), QTime(0, 0, 0)})
        if (f.time.ok && formatted(f.time, t.hour(), t.minute(), t.second()) != locale.toString(t, f.timeFormat))
            f.time.ok = false;
    return f;
}

const StampFormats& stampFormats()
{
    thread_local QLocale seen {QLocale::c()};
    thread_local StampFormats cached = stampFormatsOf(seen);
    const QLocale current;
    if (current != seen) {
        seen = current;
        cached = stampFormatsOf(current);
    }
    return cached;
}

} // namespace

StampTextForm StampTextForm::current()
{
    return StampTextForm(stampFormats());
}

void AppendShortDate(QString& out, const QDate& date)
{
    StampTextForm::current().appendShortDate(out, date);
}

void AppendLongTime(QString& out, int msOfDay)
{
    StampTextForm::current().appendLongTime(out, msOfDay);
}

void StampTextForm::appendShortDate(QString& out, const QDate& date) const
{
    const StampFormats& f = *f_;
    if (!f.date.ok || !date.isValid() || date.toJulianDay() < 1721426) {  // before 0001-01-01
        out += f.locale.toString(date, QLocale::ShortFormat);
        return;
    }
    // Year, month and day of the proleptic Gregorian calendar QDate counts in, from the day
    // number directly (days from 0000-03-01, so that the leap day ends each 400-year era's year).
    const qint64 z = date.toJulianDay() - 1721120;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
    appendFormatted(out, f.date, y, m, d);
}

void StampTextForm::appendLongTime(QString& out, int msOfDay) const
{
    const StampFormats& f = *f_;
    const QTime time = QTime::fromMSecsSinceStartOfDay(msOfDay);
    if (!f.time.ok || !time.isValid()) {
        out += f.locale.toString(time, f.timeFormat);
        return;
    }
    const int seconds = msOfDay / 1000;
    appendFormatted(out, f.time, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString ShortDateText(const QDate& date)
{
    QString out;
    out.reserve(12);
    AppendShortDate(out, date);
    return out;
}

QString LongTimeText(int msOfDay)
{
    QString out;
    out.reserve(10);
    AppendLongTime(out, msOfDay);
    return out;
}

} // namespace resbok
