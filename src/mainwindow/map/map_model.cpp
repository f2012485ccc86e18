/*
 * Keeps the drawn items and the view, and turns every accepted change into a changed() signal
 * through touched(). BeginUpdate and EndUpdate nest and hold that signal back until the outermost
 * update ends. The centre is kept in projected units, so toScreen and toMercator need only the
 * zoom and viewport to convert. A bounds view is remembered in fit_ and worked out again on each
 * viewport change, until a direct centre, zoom or pan drops it. Mouse positions are matched
 * against items by hoverAt, and setHover turns the differences into leave and enter events.
 */
#include "mainwindow/map/map_model.h"

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

// Until the first view is set the map looks at Scandinavia.
constexpr MapCoordinate kStartPosition {62.0, 16.0};
constexpr double kLineHitSlack = 4;  // pixels beyond half a line's width that still count as over it

// Projects p onto the line through a and b and limits the foot to the segment, so beyond an end
// the distance is taken to that end.
double DistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // Two equal points give a length of 0; t = 0 then measures to a instead of dividing by zero.
    double t = length2 > 0 ? QPointF::dotProduct(p - a, ab) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Checks less than IsDrawablePosition: values out of range pass, since ToMercator limits the
// latitude itself. It keeps NaN and infinity out of the view.
bool Finite(const MapCoordinate& c)
{
    return std::isfinite(c.Latitude) && std::isfinite(c.Longitude);
}

} // namespace

MapModel::MapModel(QObject* parent) : QObject(parent), centre_(ToMercator(kStartPosition)) {}

void MapModel::BeginUpdate()
{
    ++updateDepth_;
}

void MapModel::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, so the depth never drops below zero.
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ == 0 && dirty_) {
        // Cleared before the signal, so a change made by a slot is recorded anew and not wiped
        // afterwards.
        dirty_ = false;
        Q_EMIT changed();
    }
}

// Inside an update this only leaves a mark for EndUpdate; outside one it signals at once. Callers
// finish their changes first, because slots may read the model during the call.
void MapModel::touched()
{
    dirty_ = true;
    if (updateDepth_ == 0) {
        dirty_ = false;
        Q_EMIT changed();
    }
}

QString MapModel::nextId(const char* prefix)
{
    // One counter serves all kinds and clearing does not reset it, so ids such as "marker1" and
    // "line2" are not handed out again.
    return QLatin1String(prefix) + QString::number(++lastId_);
}

// An item removed under the mouse gives no leave event: what replaces it is drawn anew.
void MapModel::forgetHover(Hovered kind)
{
    if (hovered_ != kind)
        return;
    hovered_ = Hovered::None;
    hoveredId_.clear();
}

void MapModel::ClearMarkers()
{
    markers_.clear();
    // Before touched(), so that slots do not run while the hover still names a removed marker.
    forgetHover(Hovered::Marker);
    touched();
}

void MapModel::ClearPolylines()
{
    lines_.clear();
    forgetHover(Hovered::Line);
    touched();
}

void MapModel::ClearCircles()
{
    // Circles take no part in hovering, so there is no hover to forget.
    circles_.clear();
    touched();
}

template <class Item>
QString MapModel::add(std::vector<Item>& items, const Item& item, const char* prefix)
{
    items.push_back(item);
    // Whatever id the caller's item carried is replaced in the stored copy.
    items.back().id = nextId(prefix);
    touched();
    return items.back().id;
}

QString MapModel::AddMarker(const MapMarker& marker)
{
    return add(markers_, marker, "marker");
}

QString MapModel::AddPolyline(const MapPolyline& line)
{
    return add(lines_, line, "line");
}

QString MapModel::AddCircle(const MapCircle& circle)
{
    return add(circles_, circle, "circle");
}

void MapModel::SetDefaultPosition(const MapCoordinate& position)
{
    // Defaults give way once SetCenterCoordinate, SetZoomLevel or ZoomToBounds has set the view.
    if (viewSet_ || !Finite(position))
        return;
    centre_ = ToMercator(position);
    touched();
}

void MapModel::SetDefaultZoomLevel(int zoom)
{
    if (viewSet_)
        return;
    zoom_ = std::clamp(zoom, kMinMapZoom, kMaxMapZoom);
    touched();
}

void MapModel::SetCenterCoordinate(const MapCoordinate& position)
{
    if (!Finite(position))
        return;
    centre_ = ToMercator(position);
    // Without this the next viewport change would pull the view back to the old bounds.
    fit_.reset();
    viewSet_ = true;
    touched();
}

void MapModel::SetZoomLevel(int zoom)
{
    zoom_ = std::clamp(zoom, kMinMapZoom, kMaxMapZoom);
    fit_.reset();
    viewSet_ = true;
    touched();
}

void MapModel::ZoomToBounds(const MapCoordinate& ne, const MapCoordinate& sw)
{
    if (!Finite(ne) || !Finite(sw))
        return;
    // Kept even while the viewport has no size: applyFit then sets only the centre, and
    // setViewportSize finds the zoom later.
    fit_ = MapBounds {ne, sw};
    viewSet_ = true;
    applyFit();
    touched();
}

// Needs fit_ to hold bounds; both callers see to that.
void MapModel::applyFit()
{
    const MercatorPoint ne = ToMercator(fit_->NE);
    const MercatorPoint sw = ToMercator(fit_->SW);
    // The middle is taken in projected units, not degrees, because y does not grow evenly with
    // latitude. This leaves equal room above and below.
    centre_ = {std::clamp((ne.x + sw.x) / 2, 0.0, 1.0), std::clamp((ne.y + sw.y) / 2, 0.0, 1.0)};
    // -1 means no usable size yet, and the zoom stays as it was.
    const int zoom = FitZoom(*fit_, viewport_);
    if (zoom >= 0)
        zoom_ = zoom;
}

QString MapModel::ShowPopup(const QString& html, const MapCoordinate& position, QPoint offset)
{
    popups_.push_back({nextId("popup"), html, position, offset});
    touched();
    return popups_.back().id;
}

void MapModel::ClosePopup(const QString& id)
{
    const auto gone = std::remove_if(popups_.begin(), popups_.end(), [&](const MapPopup& p) { return p.id == id; });
    // An unknown or already closed id changes nothing and sends no signal.
    if (gone == popups_.end())
        return;
    popups_.erase(gone, popups_.end());
    touched();
}

QPointF MapModel::toScreen(const MercatorPoint& p) const
{
    // At zoom 4 the world is 4096 pixels wide, so a point 0.01 east of the centre lands about 41
    // pixels right of the middle.
    const double world = WorldPixels(zoom_);
    return {(p.x - centre_.x) * world + viewport_.width() / 2, (p.y - centre_.y) * world + viewport_.height() / 2};
}

// The inverse of toScreen. A pixel beyond the edge of the world gives values outside 0..1.
MercatorPoint MapModel::toMercator(const QPointF& screen) const
{
    const double world = WorldPixels(zoom_);
    return {centre_.x + (screen.x() - viewport_.width() / 2) / world,
            centre_.y + (screen.y() - viewport_.height() / 2) / world};
}

QRectF MapModel::markerRect(const MapMarker& marker) const
{
    const QPointF tip = toScreen(marker.position);
    return {tip.x() - kMarkerIconSize / 2, tip.y() - kMarkerIconSize, kMarkerIconSize, kMarkerIconSize};
}

void MapModel::setViewportSize(const QSizeF& size)
{
    if (size == viewport_)
        return;
    viewport_ = size;
    if (fit_)
        applyFit();
    touched();
}

void MapModel::panBy(const QPointF& pixels)
{
    const double world = WorldPixels(zoom_);
    // Subtracted, because dragging the map to the right brings what lies west into the middle.
    centre_ = {std::clamp(centre_.x - pixels.x() / world, 0.0, 1.0),
               std::clamp(centre_.y - pixels.y() / world, 0.0, 1.0)};
    fit_.reset();
    touched();
}

void MapModel::zoomAt(const QPointF& screen, int steps)
{
    const int zoom = std::clamp(zoom_ + steps, kMinMapZoom, kMaxMapZoom);
    // At either zoom limit nothing happens, and a bounds view stays framed.
    if (zoom == zoom_)
        return;
    // The place under the mouse stays under it.
    const MercatorPoint under = toMercator(screen);
    // Only now, since the place under the mouse had to be read at the old zoom.
    zoom_ = zoom;
    const double world = WorldPixels(zoom_);
    // This is toScreen solved for the centre. One step in with the mouse 100 pixels right of the
    // middle moves the centre 50 old pixels towards it. At the edge of the world the clamp wins
    // and the place may shift.
    centre_ = {std::clamp(under.x - (screen.x() - viewport_.width() / 2) / world, 0.0, 1.0),
               std::clamp(under.y - (screen.y() - viewport_.height() / 2) / world, 0.0, 1.0)};
    fit_.reset();
    touched();
}

void MapModel::hoverAt(const QPointF& screen)
{
    // The topmost item wins: markers lie above lines, later ones above earlier ones.
    for (auto m = markers_.rbegin(); m != markers_.rend(); ++m) {
        if (markerRect(*m).contains(screen))
            return setHover(Hovered::Marker, m->id, toCoordinate(screen));
    }
    for (auto l = lines_.rbegin(); l != lines_.rend(); ++l) {
        const double reach = l->width / 2 + kLineHitSlack;
        // Starts at the second point, so a line with fewer than two points has no segment to hit.
        for (std::size_t i = 1; i < l->points.size(); ++i) {
            if (DistanceToSegment(screen, toScreen(l->points[i - 1]), toScreen(l->points[i])) <= reach)
                return setHover(Hovered::Line, l->id, toCoordinate(screen));
        }
    }
    setHover(Hovered::None, QString(), toCoordinate(screen));
}

void MapModel::hoverEnd()
{
    // There is no mouse position here, so the leave event carries the default coordinate 0,0.
    setHover(Hovered::None, QString(), {});
}

void MapModel::setHover(Hovered kind, const QString& id, const MapCoordinate& at)
{
    // Moving within the same item gives no events, so enter and leave come once per visit.
    if (kind == hovered_ && id == hoveredId_)
        return;
    // The new state is stored before any handler runs; the old kind and id are kept to address the
    // leave event, which comes before the enter.
    const Hovered oldKind = std::exchange(hovered_, kind);
    const QString oldId = std::exchange(hoveredId_, id);
    if (oldKind == Hovered::Marker)
        OnMarkerMouseLeave({oldId, nullptr, nullptr, at});
    else if (oldKind == Hovered::Line)
        OnPolyElementMouseLeave({oldId, nullptr, nullptr, at});

    // Handlers may change the map; look the item up afresh.
    if (kind == Hovered::Marker) {
        const auto m = std::find_if(markers_.begin(), markers_.end(), [&](const MapMarker& x) { return x.id == id; });
        if (m != markers_.end()) {
            // A copy, so the pointer given to the handler stays valid for the call even if the
            // handler clears the markers.
            const MapMarker marker = *m;
            OnMarkerMouseEnter({id, &marker, nullptr, at});
        }
    } else if (kind == Hovered::Line) {
        const auto l = std::find_if(lines_.begin(), lines_.end(), [&](const MapPolyline& x) { return x.id == id; });
        if (l != lines_.end()) {
            const MapPolyline line = *l;
            OnPolyElementMouseEnter({id, nullptr, &line, at});
        }
    }
}

} // namespace resbok
