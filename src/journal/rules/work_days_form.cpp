/*
 * Converts stored day fractions to hour and minute and back, using the stored value to tell an
 * edited time from an untouched one.
 */
#include "journal/rules/work_days_form.h"

#include <cmath>

namespace resbok {

namespace {
constexpr double kMsPerDay = 86400000.0;
}

ShownTime ShownTimeOf(double stored)
{
    const double frac = stored - std::floor(stored);
    // Rounds to the nearest millisecond; the modulo turns a fraction that rounds up to 86400000
    // into 00:00 instead of hour 24.
    const auto ms = static_cast<qint64>(std::floor(frac * kMsPerDay + 0.5)) % 86400000;
    return {int(ms / 3600000), int(ms / 60000 % 60)};
}

double TimeFromEdit(double stored, ShownTime shown, bool isEnd)
{
    if (ShownTimeOf(stored) == shown)
        return stored;
    return isEnd ? WorkTime(shown.hour, shown.minute, 59, 999) : WorkTime(shown.hour, shown.minute);
}

WorkDayEntry WorkDayFromRow(const WorkDayEntry& stored, WorkDayChoice choice, ShownTime start, ShownTime end)
{
    WorkDayEntry entry = stored;
    SetWorkDayChoice(entry, choice, TimeFromEdit(stored.start, start, false), TimeFromEdit(stored.end, end, true));
    return entry;
}

} // namespace resbok
