#pragma once
// A span of seconds as Swedish words, as the selection summary, the compilation and the insert
// dialog show it: "1 timmar, 2 minuter, 5 sekunder."

#include <QString>

#include <cstdint>

namespace resbok {

// Days, hours, minutes and seconds, each only when not 0, then a full stop; empty for 0.
QString TimeToString(std::uint32_t seconds);

} // namespace resbok
