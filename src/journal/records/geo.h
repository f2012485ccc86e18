#pragma once
// Great-circle distance and the position test, used by validation, place matching, pay stations
// and the recorder link alike.

namespace resbok {

inline constexpr float kEarthRadius = 6372797.5f;

// Haversine on a sphere, in single precision, in metres; 0 for equal points. Non-finite input or
// a step outside the domain of sqrt/asin gives kEarthRadius.
float CalcDistance(float lat1, float lon1, float lat2, float lon2);

// False for NaN, out-of-range values, and positions with both coordinates within 1 degree of 0.
bool GoodLatLon(float lat, float lon);

} // namespace resbok
