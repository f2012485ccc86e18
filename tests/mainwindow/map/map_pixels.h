#pragma once
// Pixel checks of the map tests.

#include <QRgb>

#include <cstdlib>

namespace resbok::test {

inline constexpr QRgb kRed = 0xFFFF0000;

// Colours within a tolerance per channel (antialiased edges, blending).
inline bool Near(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace resbok::test
