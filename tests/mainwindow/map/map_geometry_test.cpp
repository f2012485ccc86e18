// The map's projection, the zoom that frames a bounds view, and the scale bar.
#include "mainwindow/map/map_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace resbok;

// Projected x runs from 0 to 1 eastwards and y from 0 to 1 southwards, so the northern limit lands
// on y 0. Longitude -180 gives (-180 + 180) / 360 = 0.
TEST(MapGeometry, MercatorMatchesKnownPointsAndRoundTrips)
{
    struct Case {
        MapCoordinate c;
        double x, y;
    };
    for (const Case& k : {Case {{0, 0}, 0.5, 0.5}, Case {{0, -180}, 0, 0.5}, Case {{kMaxMercatorLatitude, 180}, 1, 0},
                          Case {{-kMaxMercatorLatitude, 0}, 0.5, 1}, Case {{89.9, 0}, 0.5, 0} /* beyond: the edge */}) {
        SCOPED_TRACE(k.c.Latitude);
        const MercatorPoint p = ToMercator(k.c);
        EXPECT_NEAR(p.x, k.x, 1e-12);
        EXPECT_NEAR(p.y, k.y, 1e-12);
    }
    const MapCoordinate gothenburg {57.70887, 11.97456};
    const MapCoordinate back = FromMercator(ToMercator(gothenburg));
    EXPECT_NEAR(back.Latitude, gothenburg.Latitude, 1e-9);
    EXPECT_NEAR(back.Longitude, gothenburg.Longitude, 1e-9);
}

TEST(MapGeometry, FitZoomIsTheClosestZoomThatStillFramesTheBounds)
{
    const QSizeF viewport(800, 600);
    const MapBounds town {{57.75, 12.05}, {57.65, 11.90}};
    const int zoom = FitZoom(town, viewport);
    auto spanPixels = [&](int z) {
        const MercatorPoint ne = ToMercator(town.NE), sw = ToMercator(town.SW);
        // South minus north, because y grows southwards; the other way round the height would be
        // negative and would pass the upper limit whatever the zoom.
        return QSizeF((ne.x - sw.x) * WorldPixels(z), (sw.y - ne.y) * WorldPixels(z));
    };
    EXPECT_LE(spanPixels(zoom).width(), viewport.width());
    EXPECT_LE(spanPixels(zoom).height(), viewport.height());
    // Overflow in one direction is enough to rule out the next zoom. Height is the tighter one
    // here: the town takes about 0.00052 of the world's height for 600 pixels, against 0.00042 of
    // its width for 800.
    const QSizeF closer = spanPixels(zoom + 1);
    EXPECT_TRUE(closer.width() > viewport.width() || closer.height() > viewport.height());

    // A point takes the closest zoom, the whole world the farthest; no size or a non-finite
    // corner gives no answer.
    EXPECT_EQ(FitZoom({{57.7, 11.9}, {57.7, 11.9}}, viewport), kMaxMapZoom);
    EXPECT_EQ(FitZoom({{kMaxMercatorLatitude, 540}, {-kMaxMercatorLatitude, -540}}, viewport), kMinMapZoom);
    EXPECT_EQ(FitZoom(town, QSizeF(0, 0)), -1);
    EXPECT_EQ(FitZoom({{NAN, 12}, {57, 11}}, viewport), -1);
}

TEST(MapGeometry, ScaleBarTakesARoundLengthThatFits)
{
    struct Case {
        double metresPerPixel;
        double pixels;
        const char* label;
    };
    // The longest 1, 2 or 5 times a power of ten within 100 pixels wins: at 7 m per pixel 700 m
    // would fit, so the bar is 500 m and 500 / 7 = 71.43 pixels long.
    for (const Case& c : {Case {1, 100, "100 m"}, Case {3, 66.666666, "200 m"}, Case {7, 71.428571, "500 m"},
                          Case {25, 80, "2 km"}, Case {0.3, 66.666666, "20 m"}}) {
        SCOPED_TRACE(c.label);
        const ScaleBar bar = ScaleBarFor(c.metresPerPixel, 100);
        EXPECT_EQ(bar.label, QString::fromLatin1(c.label));
        EXPECT_NEAR(bar.pixels, c.pixels, 1e-5);
    }
    EXPECT_EQ(ScaleBarFor(NAN, 100).pixels, 0);
}
