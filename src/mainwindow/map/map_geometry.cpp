/*
 * Turns degrees into points of the unit square and back, and derives from them the bounds, zoom
 * and scale bar a map view needs. The functions share no state, so each result depends on its
 * arguments alone. RouteBounds and CircleBounds work in plain degrees, while FitZoom projects both
 * corners through ToMercator before it compares them with the viewport.
 */
#include "mainwindow/map/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace resbok {

namespace {

constexpr double kMinMargin = 0.002;       // degrees
constexpr double kMetresPerDegree = 111320;
constexpr double kEarthCircumference = 2 * std::numbers::pi * 6378137.0;  // of the projection's sphere

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

} // namespace

bool IsDrawablePosition(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90 && std::abs(lon) <= 180;
}

MercatorPoint ToMercator(const MapCoordinate& c)
{
    // At the poles the logarithm below runs off towards infinity; the clamp keeps y within 0..1.
    // NaN passes through, which is why FitZoom tests its spans.
    const double lat = std::clamp(c.Latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude);
    const double phi = Radians(lat);
    // Latitude 0 gives tan(pi/4) = 1, whose logarithm is 0, so the equator lies at y = 0.5.
    // Longitude is neither wrapped nor clamped: 190 degrees gives x above 1.
    return {(c.Longitude + 180) / 360, 0.5 - std::log(std::tan(std::numbers::pi / 4 + phi / 2)) / (2 * std::numbers::pi)};
}

MapCoordinate FromMercator(const MercatorPoint& p)
{
    const double lat = std::atan(std::sinh(std::numbers::pi * (1 - 2 * p.y))) * 180 / std::numbers::pi;
    return {lat, p.x * 360 - 180};
}

double MetresPerPixel(double latitude, int zoom)
{
    // The clamp also keeps the cosine well above zero, so callers can divide by the result.
    const double lat = std::clamp(latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude);
    return std::cos(Radians(lat)) * kEarthCircumference / WorldPixels(zoom);
}

MapBounds RouteBounds(std::span<const MapCoordinate> points)
{
    // Starting from the first point rather than from zero keeps 0,0 out of the box. An empty span
    // has no front().
    double minLat = points.front().Latitude, maxLat = minLat;
    double minLon = points.front().Longitude, maxLon = minLon;
    for (const MapCoordinate& p : points) {
        minLat = std::min(minLat, p.Latitude);
        maxLat = std::max(maxLat, p.Latitude);
        minLon = std::min(minLon, p.Longitude);
        maxLon = std::max(maxLon, p.Longitude);
    }
    // Latitudes 60 to 61 get a margin of 0.25 and become 59.75 to 61.25. A single point has no
    // span and gets the minimum.
    const double mLat = std::max((maxLat - minLat) * 0.25, kMinMargin);
    const double mLon = std::max((maxLon - minLon) * 0.25, kMinMargin);
    return {{maxLat + mLat, maxLon + mLon}, {minLat - mLat, minLon - mLon}};
}

MapBounds CircleBounds(const MapCoordinate& centre, double radius)
{
    if (!std::isfinite(radius) || radius < 0)
        radius = 0;
    double c = std::cos(Radians(centre.Latitude));
    // Close to a pole the division below would blow the longitude margin up.
    if (std::abs(c) < 0.01)
        c = 0.01;
    const double dLat = std::max(radius / kMetresPerDegree * 1.2, kMinMargin);
    const double dLon = std::max(radius / (c * kMetresPerDegree) * 1.2, kMinMargin);
    return {{centre.Latitude + dLat, centre.Longitude + dLon}, {centre.Latitude - dLat, centre.Longitude - dLon}};
}

MapBounds ClampToProjection(const MapBounds& b)
{
    auto clampLat = [](double lat) { return std::clamp(lat, -kMaxMercatorLatitude, kMaxMercatorLatitude); };
    return {{clampLat(b.NE.Latitude), b.NE.Longitude}, {clampLat(b.SW.Latitude), b.SW.Longitude}};
}

int FitZoom(const MapBounds& bounds, const QSizeF& viewport)
{
    const MercatorPoint ne = ToMercator(bounds.NE);
    const MercatorPoint sw = ToMercator(bounds.SW);
    const double dx = std::abs(ne.x - sw.x);
    const double dy = std::abs(sw.y - ne.y);
    // Written as !(x > 0) so that a NaN size is refused along with zero and negative ones.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !(viewport.width() > 0) || !(viewport.height() > 0))
        return -1;
    // The scale that just fits, in pixels per world; a point (no span) takes the closest zoom.
    double fit = std::numeric_limits<double>::infinity();
    if (dx > 0)
        fit = viewport.width() / dx;
    if (dy > 0)
        fit = std::min(fit, viewport.height() / dy);
    if (std::isinf(fit))
        return kMaxMapZoom;
    // A span of 0.25 in a viewport 1024 pixels wide gives 4096 pixels per world, 16 tiles, so zoom
    // 4. Rounding up would push the bounds out of the viewport.
    const int zoom = int(std::floor(std::log2(fit / kTileSize)));
    return std::clamp(zoom, kMinMapZoom, kMaxMapZoom);
}

ScaleBar ScaleBarFor(double metresPerPixel, double maxPixels)
{
    if (!(metresPerPixel > 0) || !std::isfinite(metresPerPixel) || !(maxPixels > 0))
        return {};
    const double maxMetres = metresPerPixel * maxPixels;
    // At 30 metres per pixel and 100 pixels the limit is 3000 m: the power of ten is 1000, 5000 is
    // too long, 2000 fits, and the bar is "2 km" at about 67 pixels. The larger step is tried
    // first, so the longest bar wins.
    double metres = std::pow(10.0, std::floor(std::log10(maxMetres)));
    for (double step : {5.0, 2.0}) {
        if (metres * step <= maxMetres) {
            metres *= step;
            break;
        }
    }
    const QString label = metres >= 1000 ? QStringLiteral("%1 km").arg(metres / 1000)
                                         : QStringLiteral("%1 m").arg(metres);
    return {metres / metresPerPixel, label};
}

} // namespace resbok
