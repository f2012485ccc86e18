// The map widget on the offscreen platform: where lines and pins land on its pixels, framing,
// hover hints, panning and zooming, and the plain ground with a scale bar when there are no tiles.
#include "map_pixels.h"

#include "mainwindow/map/map_painter.h"
#include "mainwindow/map/map_presenter.h"
#include "mainwindow/map/map_widget.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

using namespace resbok;
using namespace resbok::test;

namespace {

// Web Mercator in pixels, written out here apart from the program's projection.
QPointF WorldPixel(double lat, double lon, int zoom)
{
    // The world is 256 pixels wide at zoom 0 and doubles with each level: 1048576 at zoom 12.
    const double size = 256.0 * std::pow(2.0, zoom);
    const double phi = lat * M_PI / 180;
    // Longitude 0 falls at half the width. At the equator the logarithm is 0, so y is half the
    // height too, and y grows southwards as on the screen.
    return {(lon + 180) / 360 * size, (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * size};
}

class MapWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected positions below count on this size: the view's centre is at (200, 150).
        widget.resize(400, 300);
        widget.show();
        // A failed ASSERT in SetUp keeps the test body from running on a widget that never came
        // up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    QImage Grab() { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The pixel a point falls in.
    QRgb Pixel(const QImage& image, QPointF p) { return image.pixel(int(std::floor(p.x())), int(std::floor(p.y()))); }
    // A view position on the screen, worked out from the view's centre and zoom.
    QPointF Expected(double lat, double lon, const MapCoordinate& centre, int zoom)
    {
        // The distance from the centre in world pixels, moved to where the centre is on the
        // screen.
        return WorldPixel(lat, lon, zoom) - WorldPixel(centre.Latitude, centre.Longitude, zoom) + QPointF(200, 150);
    }

    MapWidget widget;
    // Must stay declared after the widget: members are initialised in order, and this refers to a
    // part of it.
    MapControl& map = widget.control();
};

} // namespace

TEST_F(MapWidgetTest, APolylineLandsOnThePixelsOfItsPositions)
{
    const MapCoordinate centre {57.70, 11.95};
    map.SetCenterCoordinate(centre);
    map.SetZoomLevel(12);
    MapPolyline line;
    line.points = {{57.72, 11.90}, {57.69, 12.00}};
    line.color = kRed;
    line.width = 3;
    map.AddPolyline(line);

    const QImage image = Grab();
    const QPointF a = Expected(57.72, 11.90, centre, 12);
    const QPointF b = Expected(57.69, 12.00, centre, 12);
    // The ends come out near (54, 41) and (346, 205). If either were outside the view, the pixel
    // reads below would mean nothing.
    ASSERT_TRUE(QRectF(0, 0, 400, 300).contains(a) && QRectF(0, 0, 400, 300).contains(b));
    const QPointF along = b - a;
    // A vector of length 1 at right angles to the line, so that the offsets below are true pixel
    // distances whatever the slope.
    const QPointF across = QPointF(-along.y(), along.x()) / std::hypot(along.x(), along.y());
    // Stops just short of both ends, where the shape of the line's cap would matter.
    for (double t : {0.02, 0.25, 0.5, 0.75, 0.98}) {
        SCOPED_TRACE(t);
        const QPointF p = a + t * along;
        EXPECT_TRUE(Near(Pixel(image, p), kRed)) << std::hex << Pixel(image, p);
        // The line is 3 wide and reaches 1.5 pixels from its middle, so 6 pixels to either side
        // must be bare ground. This catches a line that is too wide as well as one that is
        // shifted.
        EXPECT_TRUE(Near(Pixel(image, p + 6 * across), kMapGround.rgb()));
        EXPECT_TRUE(Near(Pixel(image, p - 6 * across), kMapGround.rgb()));
    }
}

TEST_F(MapWidgetTest, ZoomToBoundsFramesEveryPin)
{
    TMapPresenter presenter(map);
    const std::vector<MapCoordinate> starts {{57.70, 11.90}, {57.80, 12.20}, {57.62, 12.05}};
    const std::vector<MapCoordinate> stops {{57.75, 12.40}, {57.66, 11.80}, {57.90, 12.00}};
    TMapRouteArray routes;
    for (std::size_t i = 0; i < starts.size(); ++i)
        routes.push_back(MakeMapRoute(starts[i].Latitude, starts[i].Longitude, {}, stops[i].Latitude,
                                      stops[i].Longitude, {}, {}));
    presenter.ShowRoutes(routes);

    const QImage image = Grab();
    const MapModel& model = widget.model();
    // The presenter chose the view, so centre and zoom are read back from the model, while the pin
    // positions are still worked out by the test's own projection.
    const MapCoordinate centre = FromMercator(model.centre());
    // The pin body 9 pixels above its tip carries the pin's colour.
    auto check = [&](const MapCoordinate& c, QRgb colour) {
        const QPointF tip = Expected(c.Latitude, c.Longitude, centre, model.zoom());
        // The allowed area is x 20 to 380 and y 40 to 300. The margin is at the top and not at the
        // bottom because a pin stands above its tip.
        EXPECT_TRUE(QRectF(20, 40, 360, 260).contains(tip)) << tip.x() << "," << tip.y();
        EXPECT_TRUE(Near(Pixel(image, tip - QPointF(0, 9)), colour)) << std::hex << Pixel(image, tip - QPointF(0, 9));
    };
    for (const MapCoordinate& c : starts)
        check(c, qRgb(0, 150, 60));
    for (const MapCoordinate& c : stops)
        check(c, qRgb(210, 35, 35));
    // One level closer the same bounds would not fit.
    EXPECT_EQ(model.zoom(), FitZoom(ClampToProjection(RouteBounds([&] {
                                         std::vector<MapCoordinate> all = starts;
                                         all.insert(all.end(), stops.begin(), stops.end());
                                         return all;
                                     }())),
                                     QSizeF(400, 300)));
}

TEST_F(MapWidgetTest, HoveringAPinShowsItsHintUntilTheMouseLeaves)
{
    TMapPresenter presenter(map);
    presenter.ShowRoute(57.70, 11.90, 57.75, 12.00, QStringLiteral("Start 08:00"), QStringLiteral("Stopp 08:30"));
    const QPointF start = widget.model().toScreen(MapCoordinate {57.70, 11.90});
    // Taken before the mouse moves, to show that the spot checked for the popup was bare ground.
    const QImage before = Grab();

    // The position is at the pin's tip, so the mouse is put 20 pixels higher, on the pin itself.
    QTest::mouseMove(&widget, (start - QPointF(0, 20)).toPoint());
    EXPECT_TRUE(presenter.HintOpen());
    ASSERT_EQ(widget.model().popups().size(), 1u);
    // The popup sits above the pin: white where the ground was.
    const QPointF above = start - QPointF(0, 40 + 8 + 6);
    // 54 pixels above the tip. Without this check a white pixel there afterwards would not prove
    // that the popup drew it.
    EXPECT_TRUE(Near(Pixel(before, above), kMapGround.rgb()));
    EXPECT_TRUE(Near(Pixel(Grab(), above), qRgb(255, 255, 255), 10));

    // Still inside the widget but away from the pin: leaving the pin is enough to close the hint.
    QTest::mouseMove(&widget, QPoint(390, 10));
    EXPECT_FALSE(presenter.HintOpen());
    EXPECT_TRUE(widget.model().popups().empty());
}

TEST_F(MapWidgetTest, DraggingPansAndTheWheelZoomsAroundTheMouse)
{
    map.SetCenterCoordinate({57.70, 11.95});
    map.SetZoomLevel(12);
    // A reference to the live model, so each toScreen() below sees the view as the events so far
    // have left it.
    MapModel& model = widget.model();
    const MapCoordinate place {57.71, 11.97};
    const QPointF before = model.toScreen(place);

    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // Qt gives a move no button of its own; the one held down is only in the buttons set. The
        // release in turn carries an empty set, as the button is already up.
        QMouseEvent e(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        // Delivered before the call returns, so the model can be checked straight after.
        QApplication::sendEvent(&widget, &e);
    };
    send(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(115, 110), Qt::LeftButton);
    // Two moves in one drag, from (100, 100) over (115, 110) to (130, 120), make 30 and 20 in all.
    // Measuring the second from the press and adding it to the first would give 45 and 30.
    send(QEvent::MouseMove, QPointF(130, 120), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(130, 120), Qt::NoButton);
    const QPointF moved = model.toScreen(place);
    EXPECT_NEAR(moved.x() - before.x(), 30, 1e-6);
    EXPECT_NEAR(moved.y() - before.y(), 20, 1e-6);

    // 120 is one notch of an ordinary wheel and means one zoom level. The mouse is on the place
    // itself, which therefore has to keep its screen position while the rest spreads out around
    // it.
    QWheelEvent wheel(moved, widget.mapToGlobal(moved), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
    EXPECT_EQ(model.zoom(), 13);
    EXPECT_NEAR(model.toScreen(place).x(), moved.x(), 1e-6);
    EXPECT_NEAR(model.toScreen(place).y(), moved.y(), 1e-6);
}

TEST_F(MapWidgetTest, WithoutTilesTheGroundIsPlainWithAScaleBar)
{
    map.SetCenterCoordinate({57.70, 11.95});
    map.SetZoomLevel(12);
    const QImage image = Grab();
    // Tolerance 0: nothing at all may be drawn at this spot.
    EXPECT_TRUE(Near(Pixel(image, QPointF(300, 100)), kMapGround.rgb(), 0));
    int dark = 0;
    // Looks along the row 10 pixels above the bottom, in the lower left corner. More than 30 dark
    // pixels out of 100 can be met by a bar, whose exact length is left open.
    for (int x = 10; x < 110; ++x)
        dark += qGray(image.pixel(x, 300 - 10)) < 80;
    EXPECT_GT(dark, 30);
}

TEST_F(MapWidgetTest, AMarkerWithAHeadingIsTurnedByIt)
{
    map.SetCenterCoordinate({57.70, 11.95});
    map.SetZoomLevel(12);
    // Side by side: the same pin upright and turned a quarter clockwise, so its tip points west.
    const MapCoordinate upright {57.70, 11.93}, turned {57.70, 11.97};
    // No heading at all here and 90 degrees on the next marker; apart from their places the two
    // are alike. They stand about 117 pixels apart, so neither covers the other's probe.
    map.AddMarker({QString(), upright, StopPinIcon(), QString(), std::nullopt});
    map.AddMarker({QString(), turned, StopPinIcon(), QString(), 90.0});
    const QImage image = Grab();
    const MapModel& model = widget.model();
    auto leftMiddle = [&](const MapCoordinate& c) {
        // The box is asked for without a heading for both pins, so the same spot in the upright
        // box is probed: 4 pixels in from the left at half height. The narrow upright pin leaves
        // it bare, while the turned one has its tip there.
        const QRectF box = model.markerRect(MapMarker {QString(), c, QString(), QString(), std::nullopt});
        return QPointF(box.left() + 4, box.center().y());
    };
    EXPECT_TRUE(Near(Pixel(image, leftMiddle(upright)), kMapGround.rgb(), 5));
    EXPECT_TRUE(Near(Pixel(image, leftMiddle(turned)), qRgb(210, 35, 35)));
}

// The widget draws its frame with the overlays painted on another thread: the pixels are the same
// as painting the model straight onto a painter, for lines over lines, circles, turned pins, a hint
// popup and the scale bar alike.
TEST_F(MapWidgetTest, TheWidgetShowsExactlyWhatThePainterDraws)
{
    TMapPresenter presenter(map);
    TMapRouteArray routes;
    for (int i = 0; i < 60; ++i) {
        // The latitude climbs steadily while the longitude starts over every 17 routes, and the
        // ends swing with sine and cosine. The lines therefore cross often, and a wrong drawing
        // order would change pixels.
        const double a = 57.62 + 0.004 * i, b = 11.82 + 0.009 * (i % 17);
        routes.push_back(MakeMapRoute(a, b, QStringLiteral("Start"), a + 0.05 * std::sin(i), b + 0.08 * std::cos(i),
                                      QStringLiteral("Stopp"), QStringLiteral("Körsträcka: 1 km")));
    }
    presenter.ShowRoutes(routes);
    MapCircle circle;
    circle.centre = {57.70, 11.95};
    circle.radius = 2500;
    circle.fillColor = 0xFF0000FF;
    // Partly transparent, so the result also depends on what was drawn underneath and in which
    // order.
    circle.fillOpacity = 0.25;
    circle.strokeColor = 0xFF0000FF;
    circle.strokeOpacity = 0.8;
    circle.strokeWidth = 2;
    map.AddCircle(circle);
    MapMarker turned;
    turned.position = {57.71, 11.97};
    turned.heading = 135;
    map.AddMarker(turned);
    map.ShowPopup(QStringLiteral("Kontoret<br>08:15"), {57.72, 11.93}, QPoint(0, -40));

    QImage painted(widget.size(), QImage::Format_RGB32);
    {
        // The scope ends the painter before the image is read.
        QPainter painter(&painted);
        // Text is part of the comparison, so the font must be the widget's own; the painter's
        // default could give other glyphs.
        painter.setFont(widget.font());
        PaintMap(painter, widget.model(), nullptr);
    }
    QImage rendered(widget.size(), QImage::Format_ARGB32_Premultiplied);
    RenderMap(rendered, widget.model(), nullptr, widget.font());
    // Images of different formats do not compare equal, so the premultiplied one is converted
    // first. This checks the rendering by itself; the line after it checks the whole way through
    // the widget.
    EXPECT_TRUE(rendered.convertToFormat(QImage::Format_RGB32) == painted);
    EXPECT_TRUE(Grab() == painted);
}
