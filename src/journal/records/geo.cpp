/*
 * Computes the distance between two points given in degrees and, independently, judges whether a
 * single position is plausible; the distance also accepts finite positions that the judgement
 * rejects.
 */
#include "journal/records/geo.h"

#include <cmath>

namespace resbok {

float CalcDistance(float lat1, float lon1, float lat2, float lon2)
{
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2))
        return kEarthRadius;
    float dlat = lat1 - lat2;
    float dlon = lon1 - lon2;
    if (dlat == 0.0f && dlon == 0.0f)
        return 0.0f;
    constexpr float k = 0.0174532924f;
    dlat = dlat * k;
    dlon = dlon * k;
    float a = static_cast<float>(std::sin(double(dlat) * 0.5));
    a = a * a;
    float b = static_cast<float>(std::sin(double(dlon) * 0.5));
    b = b * b;
    const float c = static_cast<float>(std::cos(double(lat1) * k) * std::cos(double(lat2) * k));
    const double inner = double(a) + double(c) * double(b);
    // Negated so that NaN, which huge finite inputs can produce, fails too; rounding near
    // antipodal points can lift the root above 1.
    if (!(inner >= 0.0) || std::sqrt(inner) > 1.0)
        return kEarthRadius;
    const float result = static_cast<float>(double(kEarthRadius) * 2.0 * std::asin(std::sqrt(inner)));
    return std::isfinite(result) ? result : kEarthRadius;
}

bool GoodLatLon(float lat, float lon)
{
    // NaN compares false with every bound, so the range test below would let it pass.
    if (std::isnan(lat) || std::isnan(lon))
        return false;
    if (lat < -90.0f || lat > 90.0f || lon < -180.0f || lon > 180.0f)
        return false;
    // Latitude 0.5 with longitude 30 passes.
    if (std::fabs(lat) < 1.0f && std::fabs(lon) < 1.0f)
        return false;
    return true;
}

} // namespace resbok
