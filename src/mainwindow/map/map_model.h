#pragma once
// The state behind the map widget: what is drawn (markers, lines, circles, popups) and the view
// (centre and zoom level over a viewport). It takes the user's panning, zooming and hovering in
// pixels and answers the mouse events over markers and lines; the widget only paints it.

#include "mainwindow/map/map_control.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace resbok {

inline constexpr double kMarkerIconSize = 40;  // pixels; a pin's tip is the lower middle

class MapModel : public QObject, public MapControl {
    Q_OBJECT

public:
    explicit MapModel(QObject* parent = nullptr);

    // MapControl
    void BeginUpdate() override;
    void EndUpdate() override;
    void ClearMarkers() override;
    void ClearPolylines() override;
    void ClearCircles() override;
    QString AddMarker(const MapMarker& marker) override;
    QString AddPolyline(const MapPolyline& line) override;
    QString AddCircle(const MapCircle& circle) override;
    void SetDefaultPosition(const MapCoordinate& position) override;
    void SetDefaultZoomLevel(int zoom) override;
    void SetCenterCoordinate(const MapCoordinate& position) override;
    void SetZoomLevel(int zoom) override;
    void ZoomToBounds(const MapCoordinate& ne, const MapCoordinate& sw) override;
    QString ShowPopup(const QString& html, const MapCoordinate& position, QPoint offset) override;
    void ClosePopup(const QString& id) override;

    const std::vector<MapMarker>& markers() const { return markers_; }
    const std::vector<MapPolyline>& polylines() const { return lines_; }
    const std::vector<MapCircle>& circles() const { return circles_; }
    const std::vector<MapPopup>& popups() const { return popups_; }

    // The view.
    MercatorPoint centre() const { return centre_; }
    int zoom() const { return zoom_; }
    QSizeF viewportSize() const { return viewport_; }
    QPointF toScreen(const MercatorPoint& p) const;
    QPointF toScreen(const MapCoordinate& c) const { return toScreen(ToMercator(c)); }
    MercatorPoint toMercator(const QPointF& screen) const;
    MapCoordinate toCoordinate(const QPointF& screen) const { return FromMercator(toMercator(screen)); }
    // Where a marker's icon lies on the screen.
    QRectF markerRect(const MapMarker& marker) const;

    // What the user does, in viewport pixels. A bounds view stays framed through viewport
    // changes until the user moves the map.
    void setViewportSize(const QSizeF& size);
    void panBy(const QPointF& pixels);
    void zoomAt(const QPointF& screen, int steps);
    void hoverAt(const QPointF& screen);
    void hoverEnd();

Q_SIGNALS:
    // Something to paint changed (once per outermost update).
    void changed();

private:
    enum class Hovered { None, Marker, Line };
    void touched();
    void applyFit();
    void setHover(Hovered kind, const QString& id, const MapCoordinate& at);
    void forgetHover(Hovered kind);
    QString nextId(const char* prefix);
    template <class Item>
    QString add(std::vector<Item>& items, const Item& item, const char* prefix);

    std::vector<MapMarker> markers_;
    std::vector<MapPolyline> lines_;
    std::vector<MapCircle> circles_;
    std::vector<MapPopup> popups_;
    MercatorPoint centre_;
    int zoom_ = 4;
    QSizeF viewport_;
    std::optional<MapBounds> fit_;   // the bounds to keep framed
    bool viewSet_ = false;           // the view has been set since construction
    int updateDepth_ = 0;
    bool dirty_ = false;
    quint64 lastId_ = 0;
    Hovered hovered_ = Hovered::None;
    QString hoveredId_;
};

} // namespace resbok
