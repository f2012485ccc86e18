/*
 * Puts pins, lines and circles on the bound map and stores the view that frames them, so the same
 * view can be restored later. A show call goes through redraw, which closes the hint, removes the
 * old shapes, runs the drawing step and applies the stored view through Refresh. The queue calls
 * draw nothing: they overwrite one stored request, which Commit takes out and passes to the
 * matching show call. Handlers chained into the map's mouse events open and close a single hint
 * popup, tied to the id of the item that opened it.
 */
#include "mainwindow/map/map_presenter.h"

#include <cmath>
#include <utility>

namespace resbok {

namespace {

// The outline ends at y 59 and the group is shifted down by 5, so the tip of the pin lies at 64,
// the middle of the image's bottom edge. The colour fills both the pin and the symbol inside its
// white disc.
QString PinIcon(const char* colour, const char* symbol)
{
    const QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\" viewBox=\"0 0 64 64\">"
        "<g transform=\"translate(0,5)\">"
        "<path d=\"M32,5A21,21,0,0,0,11,26c0,17,21,33,21,33S53,43,53,26A21,21,0,0,0,32,5Z\" "
        "fill=\"%1\" stroke=\"white\" stroke-width=\"2\"/>"
        "<circle cx=\"32\" cy=\"26\" r=\"13\" fill=\"white\"/>"
        "<path d=\"%2\" fill=\"%1\"/>"
        "</g></svg>")
                            .arg(QLatin1String(colour), QLatin1String(symbol));
    // The SVG text goes in without percent-encoding, so a colour must not be written with a hash
    // sign, which starts a fragment in a URL; the callers pass rgb(...) instead.
    return QStringLiteral("data:image/svg+xml;charset=utf-8,") + svg;
}

constexpr QRgb kLineColor = 0xFF1E90FF;
constexpr double kLineWidth = 3;
constexpr double kLineOpacity = 0.7;
constexpr QRgb kCircleColor = 0xFF0000FF;
constexpr double kCircleFillOpacity = 0.25;
constexpr double kCircleStrokeOpacity = 0.8;
constexpr double kCircleStrokeWidth = 2;
// Matches the 40 pixel height of the pin images; negative because y grows downwards.
constexpr int kMarkerHintOffset = -40;

// Both ends must be drawable: one bad position rules out the whole route.
bool Drawable(const TMapRoute& r)
{
    return IsDrawablePosition(r.StartLat, r.StartLon) && IsDrawablePosition(r.StopLat, r.StopLon);
}

// Saves the present handler in previous and installs one that runs step first and then the saved
// handler. It captures previous by reference, so previous must stay at the same address for as
// long as slot holds the new handler; here it is a member of the presenter, which cannot be
// copied.
void ChainIn(MapEventHandler& slot, MapEventHandler& previous, const void* owner,
             std::function<void(const MapMouseEvent&)> step)
{
    previous = slot;
    slot = {owner, [step = std::move(step), &previous](const MapMouseEvent& e) {
                step(e);
                previous(e);
            }};
}

// Restores the saved handler only while slot still carries this owner, so a handler put there
// later is not overwritten. Presenters sharing a map must be destroyed in reverse order of
// construction, because the later one's handlers call the earlier one's.
void ChainOut(MapEventHandler& slot, const MapEventHandler& previous, const void* owner)
{
    if (slot.owner == owner)
        slot = previous;
}

} // namespace

TMapRoute MakeMapRoute(double startLat, double startLon, const QString& startHint, double stopLat, double stopLon,
                       const QString& stopHint, const QString& lineHint)
{
    return {startLat, startLon, startHint, stopLat, stopLon, stopHint, lineHint};
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const QString& StartPinIcon()
{
    static const QString icon = PinIcon("rgb(0,150,60)", "M28,18 L41,26 L28,34 Z");
    return icon;
}

const QString& StopPinIcon()
{
    static const QString icon = PinIcon("rgb(210,35,35)", "M26,20 L39,20 L39,33 L26,33 Z");
    return icon;
}

QString MapHintHtml(const QString& hint)
{
    QString s = hint;
    // Ampersands go first: replaced later, they would escape again the ones that the other
    // replacements bring in.
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    // The pair goes before the single characters, or a CR LF line end would turn into two breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    s.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    s.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return s;
}

TMapPresenter::TMapPresenter(MapControl& map) : FMap(map)
{
    // The map must outlive this presenter, since the destructor writes to these same slots.
    // Markers and lines share one leave handler, as it needs nothing but the item's id.
    ChainIn(FMap.OnMarkerMouseEnter, FPrevMarkerEnter, this, [this](const MapMouseEvent& e) { markerEnter(e); });
    ChainIn(FMap.OnMarkerMouseLeave, FPrevMarkerLeave, this, [this](const MapMouseEvent& e) { itemLeave(e); });
    ChainIn(FMap.OnPolyElementMouseEnter, FPrevLineEnter, this, [this](const MapMouseEvent& e) { lineEnter(e); });
    ChainIn(FMap.OnPolyElementMouseLeave, FPrevLineLeave, this, [this](const MapMouseEvent& e) { itemLeave(e); });
}

TMapPresenter::~TMapPresenter()
{
    ChainOut(FMap.OnMarkerMouseEnter, FPrevMarkerEnter, this);
    ChainOut(FMap.OnMarkerMouseLeave, FPrevMarkerLeave, this);
    ChainOut(FMap.OnPolyElementMouseEnter, FPrevLineEnter, this);
    ChainOut(FMap.OnPolyElementMouseLeave, FPrevLineLeave, this);
}

void TMapPresenter::ShowRoute(double startLat, double startLon, double stopLat, double stopLon,
                              const QString& startHint, const QString& stopHint)
{
    ShowRoutes({MakeMapRoute(startLat, startLon, startHint, stopLat, stopLon, stopHint, QString())});
}

void TMapPresenter::ShowRoutes(const TMapRouteArray& routes)
{
    // A damaged position would make the bounds, and with them the view, not finite.
    TMapRouteArray drawable;
    drawable.reserve(routes.size());
    for (const TMapRoute& r : routes) {
        if (Drawable(r))
            drawable.push_back(r);
    }
    // redraw runs the lambda before it returns, so capturing the local list by reference holds.
    redraw(!drawable.empty(), [&] {
        // A single route shows just its two pins; from two routes on, a line ties each start to
        // its own stop.
        if (drawable.size() > 1) {
            for (const TMapRoute& r : drawable) {
                MapPolyline line;
                line.points = {{r.StartLat, r.StartLon}, {r.StopLat, r.StopLon}};
                line.color = kLineColor;
                line.width = kLineWidth;
                line.opacity = kLineOpacity;
                line.dataText = r.LineHint;
                FMap.AddPolyline(line);
            }
        }
        std::vector<MapCoordinate> corners;
        corners.reserve(drawable.size() * 2);
        for (const TMapRoute& r : drawable) {
            FMap.AddMarker({QString(), {r.StartLat, r.StartLon}, StartPinIcon(), r.StartHint, std::nullopt});
            FMap.AddMarker({QString(), {r.StopLat, r.StopLon}, StopPinIcon(), r.StopHint, std::nullopt});
            corners.push_back({r.StartLat, r.StartLon});
            corners.push_back({r.StopLat, r.StopLon});
        }
        setBoundsView(RouteBounds(corners));
    });
}

void TMapPresenter::ShowPoint(double lat, double lon, const QString& hint)
{
    redraw(IsDrawablePosition(lat, lon), [&] {
        FMap.AddMarker({QString(), {lat, lon}, QString(), hint, std::nullopt});
        setCentreView(lat, lon);
    });
}

void TMapPresenter::ShowCircle(double lat, double lon, double radius)
{
    redraw(IsDrawablePosition(lat, lon), [&] {
        if (std::isfinite(radius) && radius >= 0) {
            MapCircle circle;
            circle.centre = {lat, lon};
            circle.radius = radius;
            circle.fillColor = kCircleColor;
            circle.fillOpacity = kCircleFillOpacity;
            circle.strokeColor = kCircleColor;
            circle.strokeOpacity = kCircleStrokeOpacity;
            circle.strokeWidth = kCircleStrokeWidth;
            FMap.AddCircle(circle);
        }
        setBoundsView(CircleBounds({lat, lon}, radius));
    });
}

// The order matters: draw must store a view through setCentreView or setBoundsView, because
// Refresh, called last, reads it. The update scope lasts until the return, so removal, drawing and
// the view change all fall inside it.
void TMapPresenter::redraw(bool drawable, const std::function<void()>& draw)
{
    if (!drawable) {
        Clear();
        return;
    }
    closeHint();
    MapUpdateScope update(FMap);
    removeAll();
    draw();
    Refresh();
}

// Leaves a queued request alone. Without a stored view, a later Refresh does nothing and the map
// stays where it is.
void TMapPresenter::Clear()
{
    MapUpdateScope update(FMap);
    removeAll();
    closeHint();
    FHasView = false;
}

void TMapPresenter::Refresh()
{
    if (!FHasView)
        return;
    if (FFitBounds) {
        // The default position is the midpoint of the corners: latitudes 50 and 52 give 51.
        FMap.SetDefaultPosition({(FNE.Latitude + FSW.Latitude) / 2, (FNE.Longitude + FSW.Longitude) / 2});
        FMap.ZoomToBounds(FNE, FSW);
    } else {
        FMap.SetDefaultPosition({FLat, FLon});
        FMap.SetDefaultZoomLevel(kCentreViewZoom);
        FMap.SetCenterCoordinate({FLat, FLon});
        FMap.SetZoomLevel(kCentreViewZoom);
    }
}

void TMapPresenter::QueueRoute(double startLat, double startLon, double stopLat, double stopLon,
                               const QString& startHint, const QString& stopHint)
{
    QueueRoutes({MakeMapRoute(startLat, startLon, startHint, stopLat, stopLon, stopHint, QString())});
}

void TMapPresenter::QueueRoutes(const TMapRouteArray& routes)
{
    FRoutes = routes;
    FKind = mrRoute;
}

// FP1 and FP2 hold latitude and longitude for both points and circles; FP3, the radius, is used by
// circles alone.
void TMapPresenter::QueuePoint(double lat, double lon, const QString& hint)
{
    FRoutes.clear();
    FP1 = lat;
    FP2 = lon;
    FPointHint = hint;
    FKind = mrPoint;
}

void TMapPresenter::QueueCircle(double lat, double lon, double radius)
{
    FRoutes.clear();
    FP1 = lat;
    FP2 = lon;
    FP3 = radius;
    FKind = mrCircle;
}

// The request is taken out before anything is drawn, so HasPending is already false during the
// show call, and a request queued from within it is kept for the next Commit. With nothing queued
// the map is left as it is.
void TMapPresenter::Commit()
{
    const TMapRequestKind kind = std::exchange(FKind, mrNone);
    const TMapRouteArray routes = std::exchange(FRoutes, {});
    switch (kind) {
    case mrRoute:
        ShowRoutes(routes);
        break;
    case mrPoint:
        ShowPoint(FP1, FP2, FPointHint);
        break;
    case mrCircle:
        ShowCircle(FP1, FP2, FP3);
        break;
    case mrNone:
        break;
    }
}

// What is already drawn stays. The old numbers may remain, since they are read only after a queue
// call has set them again.
void TMapPresenter::CancelPending()
{
    FKind = mrNone;
    FRoutes.clear();
}

void TMapPresenter::removeAll()
{
    FMap.ClearMarkers();
    FMap.ClearPolylines();
    FMap.ClearCircles();
}

void TMapPresenter::setCentreView(double lat, double lon)
{
    FLat = lat;
    FLon = lon;
    FFitBounds = false;
    FHasView = true;
}

void TMapPresenter::setBoundsView(const MapBounds& bounds)
{
    // The margins may reach past the latitudes the projection can show, where no zoom frames
    // the corners.
    const MapBounds shown = ClampToProjection(bounds);
    FNE = shown.NE;
    FSW = shown.SW;
    FFitBounds = true;
    FHasView = true;
}

// With hints off or an empty text it returns early, leaving a hint that is already open.
void TMapPresenter::openHint(const QString& text, const MapCoordinate& at, int offsetY, const QString& owner)
{
    if (!FShowHints || text.isEmpty())
        return;
    // FHintID can remember just one popup, so the earlier one has to be closed before its id is
    // overwritten.
    closeHint();
    FHintID = FMap.ShowPopup(MapHintHtml(text), at, QPoint(0, offsetY));
    FHintOwner = owner;
    FHintOpen = true;
}

void TMapPresenter::closeHint()
{
    if (!FHintOpen)
        return;
    FMap.ClosePopup(FHintID);
    FHintID.clear();
    FHintOwner.clear();
    FHintOpen = false;
}

void TMapPresenter::markerEnter(const MapMouseEvent& e)
{
    if (e.marker)
        openHint(e.marker->dataText, e.marker->position, kMarkerHintOffset, e.id);
}

// A line's hint opens at the event's coordinate, without the offset that lifts a marker's hint
// above its pin.
void TMapPresenter::lineEnter(const MapMouseEvent& e)
{
    if (e.line)
        openHint(e.line->dataText, e.coordinate, 0, e.id);
}

void TMapPresenter::itemLeave(const MapMouseEvent& e)
{
    // Where items overlap, the enter of B may come before the leave of A. B then owns the hint,
    // and the late leave of A must not close it.
    if (e.id == FHintOwner)
        closeHint();
}

} // namespace resbok
