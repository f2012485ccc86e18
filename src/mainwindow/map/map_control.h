#pragma once
// What a map offers to those who draw on it: markers, lines and circles with a data text each,
// hint popups, the view (centre and zoom, or a bounds to frame) and the mouse events over markers
// and lines. The map widget's model implements it; tests record what is drawn.

#include "mainwindow/map/map_geometry.h"

#include <QPoint>
#include <QRgb>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace resbok {

struct MapMarker {
    QString id;
    MapCoordinate position;
    QString icon;                    // an image address ("data:image/svg+xml;..."); empty: the map's own pin
    QString dataText;
    std::optional<double> heading;   // degrees clockwise from north; the icon is turned by it
};

struct MapPolyline {
    QString id;
    std::vector<MapCoordinate> points;
    QRgb color = 0;                  // alpha, red, green, blue
    double width = 1;
    double opacity = 1;
    QString dataText;
};

struct MapCircle {
    QString id;
    MapCoordinate centre;
    double radius = 0;               // metres
    QRgb fillColor = 0;
    double fillOpacity = 1;
    QRgb strokeColor = 0;
    double strokeOpacity = 1;
    double strokeWidth = 1;
};

struct MapPopup {
    QString id;
    QString html;
    MapCoordinate position;
    QPoint offset;                   // pixels from the position to the popup's lower middle
};

// A mouse event over a marker or a line: its identifier, the item, and where the mouse is.
struct MapMouseEvent {
    QString id;
    const MapMarker* marker = nullptr;
    const MapPolyline* line = nullptr;
    MapCoordinate coordinate;
};

// An event handler with the identity of whoever set it, so a handler chained in front of another
// can put the earlier one back only while it is still its own.
struct MapEventHandler {
    const void* owner = nullptr;
    std::function<void(const MapMouseEvent&)> call;
    void operator()(const MapMouseEvent& e) const
    {
        if (call)
            call(e);
    }
};

class MapControl {
public:
    virtual ~MapControl() = default;

    // Changes between BeginUpdate and the matching EndUpdate are shown once, at the end.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;

    virtual void ClearMarkers() = 0;
    virtual void ClearPolylines() = 0;
    virtual void ClearCircles() = 0;
    // Each returns the new item's identifier.
    virtual QString AddMarker(const MapMarker& marker) = 0;
    virtual QString AddPolyline(const MapPolyline& line) = 0;
    virtual QString AddCircle(const MapCircle& circle) = 0;

    // Where the map starts when it is first shown.
    virtual void SetDefaultPosition(const MapCoordinate& position) = 0;
    virtual void SetDefaultZoomLevel(int zoom) = 0;
    virtual void SetCenterCoordinate(const MapCoordinate& position) = 0;
    virtual void SetZoomLevel(int zoom) = 0;
    virtual void ZoomToBounds(const MapCoordinate& ne, const MapCoordinate& sw) = 0;

    // A popup with rich text; returns its identifier.
    virtual QString ShowPopup(const QString& html, const MapCoordinate& position, QPoint offset) = 0;
    virtual void ClosePopup(const QString& id) = 0;

    MapEventHandler OnMarkerMouseEnter;
    MapEventHandler OnMarkerMouseLeave;
    MapEventHandler OnPolyElementMouseEnter;
    MapEventHandler OnPolyElementMouseLeave;
};

// Begin and end of one update, the end also when an exception passes.
class MapUpdateScope {
public:
    explicit MapUpdateScope(MapControl& map) : map_(map) { map_.BeginUpdate(); }
    ~MapUpdateScope() { map_.EndUpdate(); }
    MapUpdateScope(const MapUpdateScope&) = delete;
    MapUpdateScope& operator=(const MapUpdateScope&) = delete;

private:
    MapControl& map_;
};

} // namespace resbok
