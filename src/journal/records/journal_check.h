#pragma once
// Validation of a loaded journal before any calculation sees it: drops records with impossible
// positions, distances or dates, records out of time order and the maker's test trip, repairs
// one kind of implausible distance, and unmarks passage records that do not join the previous
// trip. Each finding is one Swedish line in the status memo.

#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"

#include <vector>

namespace resbok {

// How far ahead of the computer's clock a date may lie and still count as "not after now": a
// recorder's clock, or another computer's, may run a little ahead of this one's. The one
// allowance for every date judged against now (validation, the period pickers, the support
// check, a header's last read-out time, the recorder download's week-rollover repair).
inline constexpr double kClockSlackDays = 1.0;

// The longest distance one trip can have: once round the Earth. A trip is one drive between two
// stops, so anything longer is a broken record, not a long drive; a distance repaired from the
// straight line (at most 1.3 times half the circumference) stays below it.
inline constexpr double kMaxTripDistance = 40'000'000.0;  // metres

// A journal date: from 2007-01-01 00:00 up to now + kClockSlackDays (now 0: the current time).
bool ValidResbokDate(double dateTime, double now = 0);

// True when nothing at all was found (also for an empty journal). Records are replaced by the
// kept ones when any are dropped.
bool CheckResbokStruct(std::vector<ResbokStruct>& records, StatusSink& sink, double now = 0);

} // namespace resbok
