#include "device/protocol/recorder_dates.h"

#include <QTimeZone>

namespace resbok::device {

QDate correctRollover(QDate date, QDate today)
{
    if (!date.isValid() || !today.isValid())
        return date;
    const QDate limit = today.addDays(-kRolloverDays);
    while (date <= limit)
        date = date.addDays(kRolloverDays);
    return date;
}

QDateTime correctRollover(const QDateTime& time, QDate today)
{
    if (!time.isValid() || !today.isValid())
        return time;
    const QDateTime limit(today.addDays(-kRolloverDays), QTime(0, 0));
    QDateTime t = time;
    while (t <= limit)
        t = t.addDays(kRolloverDays);
    return t;
}

QDateTime recorderUtcToLocal(int twoDigitYear, int month, int day, int hour, int minute, int second)
{
    const QDate date(fullYear(twoDigitYear), month, day);
    const QTime clock(hour, minute, second);
    if (!date.isValid() || !clock.isValid())
        return {};
    return QDateTime(date, clock, QTimeZone::utc()).toLocalTime();
}

RecorderClock RecorderClock::current()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Exactly as far back as one repair step moves a date; counting local calendar days instead
    // would put the window an hour off whenever daylight saving differs between the two ends.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 windowStartMs = nowMs - qint64(kRolloverDays) * 86400000;
    return {nowMs, windowStartMs, now.date(), QDateTime::fromMSecsSinceEpoch(windowStartMs).date()};
}

QDateTime noJournalTime() { return QDateTime(QDate(1971, 8, 17), QTime(0, 0)); }

} // namespace resbok::device
