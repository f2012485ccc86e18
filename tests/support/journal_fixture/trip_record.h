#pragma once
// A plausible trip record in memory (valid positions, 2.5 km) between two local date-times,
// for tests that hand records straight to the program.

#include "journal/records/resbok_struct.h"

namespace fixture {

inline resbok::ResbokStruct tripRecord(double start, double end, std::uint32_t flags = 0)
{
    resbok::ResbokStruct r {};
    r.o_start_lat = 57.70f;
    r.o_start_lon = 11.97f;
    r.o_slut_lat = 57.71f;
    r.o_slut_lon = 12.00f;
    r.o_distance = 2500.0f;
    r.scalefactor = 1.0f;
    r.o_start_date_time = start;
    r.o_slut_date_time = end;
    r.flags.Data = flags;
    return r;
}

} // namespace fixture
