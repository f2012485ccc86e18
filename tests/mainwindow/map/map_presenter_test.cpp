// The map presenter against a recording map: what each request draws, the view it frames, the
// queued request, damaged positions, and the hover hints.
#include "recording_map.h"

#include "mainwindow/map/map_presenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace resbok;
using namespace resbok::test;

namespace {

// NaN compares false with every number, so a plain "greater than the limit" test lets it through;
// infinity does not have that property, hence both are tried.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tag makes the three hint texts tell routes apart: "a" gives "a start", "a stop" and "a
// line". Without a tag the texts are still not empty, as " start" keeps its leading space.
TMapRoute Route(double lat1, double lon1, double lat2, double lon2, const QString& tag = {})
{
    return MakeMapRoute(lat1, lon1, tag + QStringLiteral(" start"), lat2, lon2, tag + QStringLiteral(" stop"),
                        tag + QStringLiteral(" line"));
}

void ExpectBounds(const RecordingMap& map, double north, double east, double south, double west)
{
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps the lines
    // below from reading an empty optional.
    ASSERT_TRUE(map.bounds.has_value());
    EXPECT_NEAR(map.bounds->NE.Latitude, north, 1e-9);
    EXPECT_NEAR(map.bounds->NE.Longitude, east, 1e-9);
    EXPECT_NEAR(map.bounds->SW.Latitude, south, 1e-9);
    EXPECT_NEAR(map.bounds->SW.Longitude, west, 1e-9);
}

class PresenterTest : public ::testing::Test {
protected:
    // Declared before the presenter so that it outlives it: the presenter's destructor puts mouse
    // handlers back on the map.
    RecordingMap map;
    TMapPresenter presenter {map};
};

} // namespace

TEST_F(PresenterTest, OneRouteDrawsTwoPinsAndNoLineInsideOneUpdate)
{
    presenter.ShowRoutes({Route(57.70, 11.97, 57.72, 12.00, QStringLiteral("a"))});

    EXPECT_EQ(map.calls.first(), QStringLiteral("begin"));
    EXPECT_EQ(map.calls.last(), QStringLiteral("end"));
    EXPECT_EQ(map.calls.count(QStringLiteral("begin")), 1);
    EXPECT_EQ(map.depth, 0);
    // Clearing has to come before the first new pin, or it would wipe what was just drawn.
    EXPECT_LT(map.calls.indexOf(QStringLiteral("clear markers")), map.calls.indexOf(QStringLiteral("marker")));
    EXPECT_LT(map.calls.indexOf(QStringLiteral("bounds")), map.calls.indexOf(QStringLiteral("end")));

    ASSERT_EQ(map.markers.size(), 2u);
    EXPECT_TRUE(map.lines.empty());
    EXPECT_EQ(map.markers[0].icon, StartPinIcon());
    EXPECT_EQ(map.markers[0].dataText, QStringLiteral("a start"));
    EXPECT_EQ(map.markers[1].icon, StopPinIcon());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(map.markers[1].position, (MapCoordinate {57.72, 12.00}));
    // Spans 0.02 and 0.03 degrees: a quarter of each on every side.
    ExpectBounds(map, 57.725, 12.0075, 57.695, 11.9625);
}

TEST_F(PresenterTest, TwoRoutesDrawFourPinsAndTwoLinesWithTheirHints)
{
    presenter.ShowRoutes({Route(57.70, 11.97, 57.72, 12.00, QStringLiteral("a")),
                          Route(57.72, 12.00, 57.80, 12.10, QStringLiteral("b"))});

    EXPECT_EQ(map.markers.size(), 4u);
    ASSERT_EQ(map.lines.size(), 2u);
    EXPECT_EQ(map.lines[1].dataText, QStringLiteral("b line"));
    // Lines keep the order of the routes, and each runs straight from its route's start to its
    // stop.
    EXPECT_EQ(map.lines[1].points, (std::vector<MapCoordinate> {{57.72, 12.00}, {57.80, 12.10}}));
    EXPECT_EQ(map.lines[0].color, 0xFF1E90FFu);
    // The colour itself is opaque; the line's translucency is carried by the separate opacity
    // value.
    EXPECT_EQ(map.lines[0].width, 3);
    EXPECT_DOUBLE_EQ(map.lines[0].opacity, 0.7);
    // The margin comes from the span of both routes together: 0.10 degrees of latitude adds 0.025
    // and 0.13 of longitude adds 0.0325 on each side.
    ExpectBounds(map, 57.825, 12.1325, 57.675, 11.9375);
}

TEST_F(PresenterTest, ASinglePointRouteGetsTheMinimumMargin)
{
    presenter.ShowRoute(57.7, 11.9, 57.7, 11.9, QStringLiteral("in"), QStringLiteral("ut"));
    // With both ends equal a quarter of the span is zero, so the margin rises to its floor of
    // 0.002 degrees; without it the bounds would have no area.
    ExpectBounds(map, 57.702, 11.902, 57.698, 11.898);
    EXPECT_NEAR(map.defaultPosition->Latitude, 57.7, 1e-12);
}

TEST_F(PresenterTest, APointIsOneDefaultMarkerInACentreViewAtZoom15)
{
    presenter.ShowPoint(57.7, 11.9, QStringLiteral("Hemma"));

    ASSERT_EQ(map.markers.size(), 1u);
    EXPECT_TRUE(map.markers[0].icon.isEmpty());
    EXPECT_EQ(map.markers[0].dataText, QStringLiteral("Hemma"));
    EXPECT_EQ(map.centre, (MapCoordinate {57.7, 11.9}));
    EXPECT_EQ(map.zoom, 15);
    EXPECT_EQ(map.defaultZoom, 15);
    // A centre view leaves the bounds unset, so the map is never given two competing views.
    EXPECT_FALSE(map.bounds.has_value());

    // Refresh puts the same view back, as the map's initialised event asks.
    map.ResetCalls();
    // Refresh takes no arguments: the presenter itself has to remember the last view it asked for.
    presenter.Refresh();
    EXPECT_EQ(map.centre, (MapCoordinate {57.7, 11.9}));
    EXPECT_EQ(map.zoom, 15);
}

TEST_F(PresenterTest, ACircleHasItsStyleAndMarginsFromItsRadius)
{
    struct Case {
        double lat, radius, dLat, dLon;
    };
    // 100 m at 57.7: 0.00108 latitude is raised to 0.002; longitude 100/(cos*111320)*1.2.
    const double dLon100 = 100 / (std::cos(57.7 * M_PI / 180) * 111320) * 1.2;
    // At the equator the cosine is 1, so both margins are equal: 1000 / 111320 * 1.2 = 0.01078
    // degrees, well over the floor. With radius 50 both fall below it and become 0.002.
    for (const Case& c : {Case {57.7, 100, 0.002, dLon100}, Case {57.7, 50, 0.002, 0.002},
                          Case {0, 1000, 1000 / 111320.0 * 1.2, 1000 / 111320.0 * 1.2}}) {
        SCOPED_TRACE(c.radius);
        presenter.ShowCircle(c.lat, 11.9, c.radius);
        // Still one circle on later turns of the loop, so a new circle replaces the previous one.
        ASSERT_EQ(map.circles.size(), 1u);
        EXPECT_EQ(map.circles[0].radius, c.radius);
        EXPECT_EQ(map.circles[0].fillColor, 0xFF0000FFu);
        EXPECT_DOUBLE_EQ(map.circles[0].fillOpacity, 0.25);
        EXPECT_DOUBLE_EQ(map.circles[0].strokeOpacity, 0.8);
        EXPECT_TRUE(map.markers.empty());
        ExpectBounds(map, c.lat + c.dLat, 11.9 + c.dLon, c.lat - c.dLat, 11.9 - c.dLon);
    }
    // Confirms that the first case's longitude margin lies just above the 0.002 floor, so that
    // case tests the cosine formula and not the floor.
    EXPECT_NEAR(dLon100, 0.00202, 0.00001);
}

TEST_F(PresenterTest, DamagedPositionsDrawNothingAndStayOutOfTheBounds)
{
    const TMapRoute good = Route(57.70, 11.97, 57.72, 12.00, QStringLiteral("good"));
    // Besides the non-finite values, 91 and -180.5 are ordinary numbers just outside the valid
    // latitude and longitude ranges.
    for (const auto& [lat, lon] : {std::pair {kNaN, 12.0}, {57.0, kInf}, {-kInf, 12.0}, {91.0, 12.0},
                                   {57.0, -180.5}}) {
        SCOPED_TRACE(testing::Message() << lat << " " << lon);
        // A route with one bad end is left out whole; the good one alone draws no line.
        presenter.ShowRoutes({good, Route(57.71, 11.98, lat, lon, QStringLiteral("bad"))});
        ASSERT_EQ(map.markers.size(), 2u);
        EXPECT_EQ(map.markers[0].dataText, QStringLiteral("good start"));
        EXPECT_TRUE(map.lines.empty());
        ExpectBounds(map, 57.725, 12.0075, 57.695, 11.9625);

        // Nothing drawable left: the map is cleared and forgets its view, as for no routes.
        map.ResetCalls();
        presenter.ShowRoutes({Route(lat, lon, 57.7, 12.0)});
        EXPECT_TRUE(map.markers.empty());
        EXPECT_FALSE(map.bounds.has_value());
        // The good route was framed earlier in this turn; a view still remembered from it would
        // come back here.
        presenter.Refresh();
        EXPECT_FALSE(map.bounds.has_value());

        presenter.ShowPoint(lat, lon, QStringLiteral("x"));
        EXPECT_TRUE(map.markers.empty());
        EXPECT_FALSE(map.centre.has_value());
        presenter.ShowCircle(lat, lon, 100);
        EXPECT_TRUE(map.circles.empty());
        EXPECT_FALSE(map.bounds.has_value());
    }
}

TEST_F(PresenterTest, ABadRadiusDrawsNoCircleAndTakesTheMinimumMargins)
{
    // The centre is valid here, so unlike a damaged position the view still moves there. A NaN or
    // infinite radius must not reach the margins, since it would make the bounds non-finite as
    // well.
    for (double radius : {-5.0, kNaN, kInf, -kInf}) {
        SCOPED_TRACE(radius);
        presenter.ShowCircle(57.7, 11.9, radius);
        EXPECT_TRUE(map.circles.empty());
        ExpectBounds(map, 57.702, 11.902, 57.698, 11.898);
    }
}

TEST_F(PresenterTest, CornersPastTheProjectionAreClampedToIt)
{
    // At the pole the cosine is floored at 0.01, so the longitude margin is a hundred times wider.
    presenter.ShowCircle(90, 10, 1000);
    // About 1.078 degrees. The latitude margin is only 0.0108, so both 90.0108 and 89.9892 lie
    // past the projection's limit and north and south end up on the same latitude.
    const double dLon = 1000 / (0.01 * 111320) * 1.2;
    ExpectBounds(map, kMaxMercatorLatitude, 10 + dLon, kMaxMercatorLatitude, 10 - dLon);

    presenter.ShowRoutes({Route(-89.0, 0.0, 84.0, 1.0)});
    // A quarter of the 173 degree span on each side would reach 127.25 north and 132.25 south, so
    // both are cut to the limit. The longitudes keep their ordinary margin of 0.25.
    ExpectBounds(map, kMaxMercatorLatitude, 1.25, -kMaxMercatorLatitude, -0.25);
}

TEST_F(PresenterTest, OnlyTheLastQueuedRequestIsCommitted)
{
    // Committing with nothing queued must leave the map untouched, not clear it.
    presenter.Commit();
    EXPECT_TRUE(map.calls.isEmpty());

    presenter.QueueRoutes({Route(57.70, 11.97, 57.72, 12.00)});
    // There is one pending slot for all kinds of request: a point replaces queued routes, and
    // nothing is drawn until Commit.
    presenter.QueuePoint(57.7, 11.9, QStringLiteral("sist"));
    EXPECT_TRUE(map.calls.isEmpty());
    EXPECT_TRUE(presenter.HasPending());
    presenter.Commit();
    EXPECT_FALSE(presenter.HasPending());
    ASSERT_EQ(map.markers.size(), 1u);
    EXPECT_EQ(map.markers[0].dataText, QStringLiteral("sist"));

    presenter.QueueCircle(57.7, 11.9, 300);
    presenter.CancelPending();
    map.ResetCalls();
    presenter.Commit();
    EXPECT_TRUE(map.calls.isEmpty());
    EXPECT_TRUE(map.circles.empty());
}

TEST(MapHintHtml, ShowsMarkupLiterallyAndKeepsLineBreaks)
{
    // The text has to be escaped before the breaks are inserted, or the <br> tags would be escaped
    // too. "\r\n" counts as one break, while a lone "\n" or "\r" also gives one.
    EXPECT_EQ(MapHintHtml(QStringLiteral("<b>A & \"B\"</b>\r\nrad 2\nrad 3\rrad 4")),
              QStringLiteral("&lt;b&gt;A &amp; &quot;B&quot;&lt;/b&gt;<br>rad 2<br>rad 3<br>rad 4"));
}

TEST_F(PresenterTest, HoverHintsOpenAndCloseByTheirOwner)
{
    presenter.ShowRoutes({Route(57.70, 11.97, 57.72, 12.00, QStringLiteral("a")),
                          Route(57.72, 12.00, 57.80, 12.10, QStringLiteral("<b>"))});
    // Each route adds its start and stop pin in turn, so index 2 is the second route's start. The
    // copy stays valid when later drawings change the map's list.
    const MapMarker start = map.markers[2];
    // The mouse is slightly off the pin's position on purpose: the popup must take the pin's own
    // coordinate, lifted 40 pixels above it.
    map.OnMarkerMouseEnter({start.id, &start, nullptr, {57.7201, 12.0001}});
    ASSERT_EQ(map.popups.size(), 1u);
    EXPECT_EQ(map.popups[0].html, QStringLiteral("&lt;b&gt; start"));
    EXPECT_EQ(map.popups[0].position, start.position);
    EXPECT_EQ(map.popups[0].offset, QPoint(0, -40));

    // Leaving another marker keeps it; leaving its own closes it.
    map.OnMarkerMouseLeave({map.markers[0].id, nullptr, nullptr, {}});
    EXPECT_EQ(map.popups.size(), 1u);
    map.OnMarkerMouseLeave({start.id, nullptr, nullptr, {}});
    EXPECT_TRUE(map.popups.empty());
    EXPECT_FALSE(presenter.HintOpen());

    // A line's hint opens where the mouse is; a new drawing closes it.
    const MapPolyline line = map.lines[0];
    map.OnPolyElementMouseEnter({line.id, nullptr, &line, {57.71, 11.985}});
    ASSERT_EQ(map.popups.size(), 1u);
    EXPECT_EQ(map.popups[0].position, (MapCoordinate {57.71, 11.985}));
    EXPECT_EQ(map.popups[0].offset, QPoint(0, 0));
    presenter.ShowPoint(57.7, 11.9, QString());
    EXPECT_TRUE(map.popups.empty());

    // No hint for an empty text, nor with hints off.
    const MapMarker point = map.markers[0];
    map.OnMarkerMouseEnter({point.id, &point, nullptr, {}});
    EXPECT_TRUE(map.popups.empty());
    presenter.ShowRoutes({Route(57.70, 11.97, 57.72, 12.00, QStringLiteral("a"))});
    // Hints are switched off after the pin was drawn with its text, so the setting has to apply
    // when the mouse enters.
    presenter.SetShowHints(false);
    const MapMarker pin = map.markers[0];
    map.OnMarkerMouseEnter({pin.id, &pin, nullptr, {}});
    EXPECT_TRUE(map.popups.empty());
}

TEST(MapPresenterHandlers, ChainInFrontOfTheMapsOwnAndPutThemBack)
{
    RecordingMap map;
    QStringList seen;
    // A handler pairs an owner with its call; the owner's address tells who installed it, which
    // the checks below rely on.
    map.OnMarkerMouseEnter = {&seen, [&](const MapMouseEvent& e) { seen << QStringLiteral("own ") + e.id; }};
    {
        // The inner block ends the presenter's life before the handlers are checked again.
        TMapPresenter presenter(map);
        presenter.ShowRoute(57.7, 11.9, 57.8, 12.0, QStringLiteral("in"), QStringLiteral("ut"));
        const MapMarker m = map.markers[0];
        map.OnMarkerMouseEnter({m.id, &m, nullptr, {}});
        EXPECT_EQ(map.popups.size(), 1u);           // the presenter's step first,
        EXPECT_EQ(seen, QStringList {QStringLiteral("own ") + m.id});  // then the earlier handler
    }
    EXPECT_EQ(map.OnMarkerMouseEnter.owner, &seen);
    // No leave handler was set before the presenter came, so going back to the earlier state means
    // an empty one.
    EXPECT_EQ(map.OnMarkerMouseLeave.owner, nullptr);
    EXPECT_FALSE(map.OnMarkerMouseLeave.call);

    // A handler set after the presenter's stays when the presenter goes.
    auto presenter = std::make_unique<TMapPresenter>(map);
    // Replaces the presenter's handler while it is alive. On destruction it may only put back
    // handlers it still owns; restoring this one blindly would discard the newer owner's.
    map.OnPolyElementMouseEnter = {&map, {}};
    presenter.reset();
    EXPECT_EQ(map.OnPolyElementMouseEnter.owner, &map);
    EXPECT_EQ(map.OnMarkerMouseEnter.owner, &seen);
}
