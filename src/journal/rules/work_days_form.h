#pragma once
// The working-hours dialog's rows back into working hours. Its time edits show hours and minutes
// only: a time left as shown keeps the stored value to the millisecond, so accepting an untouched
// dialog changes nothing; a changed start begins at hh:mm:00.000 and a changed end runs to
// hh:mm:59.999, so the whole shown minute is inside.

#include "journal/rules/work_days.h"

namespace resbok {

struct ShownTime {
    int hour = 0;
    int minute = 0;
    bool operator==(const ShownTime&) const = default;
};

ShownTime ShownTimeOf(double stored);
double TimeFromEdit(double stored, ShownTime shown, bool isEnd);
WorkDayEntry WorkDayFromRow(const WorkDayEntry& stored, WorkDayChoice choice, ShownTime start, ShownTime end);

} // namespace resbok
