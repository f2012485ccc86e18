#pragma once
// A realistic month for a demonstration: a driver in Gothenburg who commutes between home and
// work through the congestion-tax stations, visits customers on some afternoons and drives
// privately at weekends. The trips end the day before `endYear-endMonth-endDay` (UTC).

#include "support/recorder_sim/sim_records.h"

#include <vector>

namespace resbok::sim {

class RecorderSim;

std::vector<SimPoint> demoMonthPoints(int endYear, int endMonth, int endDay);

// The recorder the demo plugs in, as a unit comes from the maker: a small position database (the
// stand-in server's three cameras, so the flash-structure check passes and a database update has
// something to replace) and a journal area that matches its settings block. With `monthOfTrips`
// a second-family unit holds demoMonthPoints up to the given day; otherwise nothing is stored
// yet, which the program meets as a new recorder.
void installDemoRecorder(RecorderSim& sim, bool monthOfTrips, int endYear, int endMonth, int endDay);

} // namespace resbok::sim
