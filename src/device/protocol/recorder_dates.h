#pragma once
// Recorder dates: two-digit UTC years from GPS time, whose week counter wraps every 1024
// weeks. A date that lies 1024 weeks or more in the past is moved forward in whole wraps.

#include <QDate>
#include <QDateTime>

namespace resbok::device {

inline constexpr int kRolloverDays = 7168; // 1024 weeks

// Under 80 means 20xx, else 19xx.
inline int fullYear(int twoDigitYear) { return twoDigitYear < 80 ? twoDigitYear + 2000 : twoDigitYear + 1900; }

// Moves `date` forward by 7168 days while it is not after `today` - 7168 days.
QDate correctRollover(QDate date, QDate today);
// The same for a time: moved while it is not after midnight of `today` - 7168 days (local).
QDateTime correctRollover(const QDateTime& time, QDate today);

// A recorder's UTC date-time as local time; invalid when a field is out of range.
QDateTime recorderUtcToLocal(int twoDigitYear, int month, int day, int hour, int minute, int second);

// The time the program uses for "no journal time known".
QDateTime noJournalTime();

// Milliseconds since 1970 of a UTC date and time.
inline qint64 utcMsecs(QDate date, QTime time)
{
    return (date.toJulianDay() - 2440588) * qint64(86400000) + time.msecsSinceStartOfDay();
}

// This computer's clock as the date repair needs it, read once per download.
struct RecorderClock {
    qint64 nowMs = 0;
    qint64 windowStartMs = 0; // 1024 weeks before now
    QDate today, windowStartDate; // local
    static RecorderClock current();
};

} // namespace resbok::device
