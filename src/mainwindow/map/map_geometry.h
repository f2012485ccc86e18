#pragma once
// Map geometry without widgets: positions, the Web Mercator projection the map draws in, the
// views the map presenter asks for (bounds with margins around what it drew), the zoom that
// frames a bounds view, and the scale bar.

#include <QSizeF>
#include <QString>

#include <span>

namespace resbok {

struct MapCoordinate {
    double Latitude = 0;
    double Longitude = 0;
    friend bool operator==(const MapCoordinate&, const MapCoordinate&) = default;
};

// The projection shows latitudes up to atan(sinh(pi)) north and south.
inline constexpr double kMaxMercatorLatitude = 85.05112877980659;
inline constexpr int kMinMapZoom = 0;
inline constexpr int kMaxMapZoom = 19;
inline constexpr double kTileSize = 256;  // pixels of one tile, and of the whole world at zoom 0

// A position the map can draw: finite, latitude within +-90 and longitude within +-180. Journal
// records and places may hold unset or damaged positions.
bool IsDrawablePosition(double lat, double lon);
inline bool IsDrawablePosition(const MapCoordinate& c) { return IsDrawablePosition(c.Latitude, c.Longitude); }

// Web Mercator scaled to the unit square: x 0..1 from west to east, y 0..1 from north to south.
// Latitudes beyond the projection's range are taken at its edge.
struct MercatorPoint {
    double x = 0;
    double y = 0;
};
MercatorPoint ToMercator(const MapCoordinate& c);
MapCoordinate FromMercator(const MercatorPoint& p);

// Pixels across the whole world at a zoom level.
inline double WorldPixels(int zoom) { return kTileSize * double(1u << unsigned(zoom)); }
// Ground metres per pixel at a latitude and zoom level.
double MetresPerPixel(double latitude, int zoom);

// A bounds view: north-east and south-west corners.
struct MapBounds {
    MapCoordinate NE;
    MapCoordinate SW;
};

// The smallest and largest latitude and longitude of the points, widened on each side by a
// quarter of the span, at least 0.002 degrees. The points must be drawable and not empty.
MapBounds RouteBounds(std::span<const MapCoordinate> points);
// A circle of radius metres around a centre, widened by a fifth, at least 0.002 degrees each
// way; the longitude margin uses the latitude's cosine, at least 0.01. A radius that is
// negative or not finite counts as 0.
MapBounds CircleBounds(const MapCoordinate& centre, double radius);
// The corners moved into the latitudes the projection can show; longitudes stay.
MapBounds ClampToProjection(const MapBounds& bounds);

// The largest whole zoom level at which the bounds fit into a viewport of that size, within
// kMinMapZoom..kMaxMapZoom; -1 when the bounds or the size are not usable.
int FitZoom(const MapBounds& bounds, const QSizeF& viewport);

// A scale bar: a round ground length ("500 m", "2 km") and its length in pixels, at most
// maxPixels long.
struct ScaleBar {
    double pixels = 0;
    QString label;
};
ScaleBar ScaleBarFor(double metresPerPixel, double maxPixels);

} // namespace resbok
