#pragma once
// A realistic month for a demonstration: a driver in Gothenburg who commutes between home and
// work through the congestion-tax stations, visits customers on some afternoons and drives
// privately at weekends. The trips end the day before `endYear-endMonth-endDay` (UTC).

#include "support/recorder_sim/sim_records.h"

#include <vector>

namespace resbok::sim {

std::vector<SimPoint> demoMonthPoints(int endYear, int endMonth, int endDay);

} // namespace resbok::sim
