#pragma once
// The price of one pay-station passage from the tables.

#include "journal/records/number_text.h"
#include "journal/pay/pay_tables.h"

#include <cstdint>

namespace resbok {

// Price in whole kronor of a passage at schedule `schedule` at the local date-time `timestamp`:
// the first of the schedule's definitions whose day code, validity, yearly period, season and
// time window all fit. 0 for a free schedule, when none fits, or when the schedule is not in the
// table. Definition indexes outside the table are skipped.
std::int32_t CalcPrice(const PayTables& tables, int schedule, double timestamp);

} // namespace resbok
