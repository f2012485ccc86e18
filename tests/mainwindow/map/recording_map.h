/*
 * Keeps what is drawn in plain lists and the requested view in optionals, so that a test can read
 * both without any widget. The calls that add, clear or move the view also append a word to a
 * shared log, which gives their order; popups and the default view leave no word there. Ids come
 * from one counter for all kinds, and the nesting depth is back at 0 when every begin has had its
 * end.
 */
#pragma once
// A map that records what is drawn on it and the view it is asked for, for presenter tests.

#include "mainwindow/map/map_control.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace resbok::test {

class RecordingMap final : public MapControl {
public:
    // Holds nothing back: what is added between begin and end is in the lists at once.
    void BeginUpdate() override { ++depth, calls << QStringLiteral("begin"); }
    void EndUpdate() override { --depth, calls << QStringLiteral("end"); }
    void ClearMarkers() override { markers.clear(), calls << QStringLiteral("clear markers"); }
    void ClearPolylines() override { lines.clear(), calls << QStringLiteral("clear lines"); }
    void ClearCircles() override { circles.clear(), calls << QStringLiteral("clear circles"); }
    QString AddMarker(const MapMarker& m) override
    {
        markers.push_back(m);
        // A marker followed by a line gets m1 and l2. Clearing does not reset the counter, so an
        // old id never comes to mean something new.
        markers.back().id = QStringLiteral("m%1").arg(++ids);
        calls << QStringLiteral("marker");
        return markers.back().id;
    }
    QString AddPolyline(const MapPolyline& l) override
    {
        lines.push_back(l);
        lines.back().id = QStringLiteral("l%1").arg(++ids);
        calls << QStringLiteral("line");
        return lines.back().id;
    }
    QString AddCircle(const MapCircle& c) override
    {
        circles.push_back(c);
        circles.back().id = QStringLiteral("c%1").arg(++ids);
        calls << QStringLiteral("circle");
        return circles.back().id;
    }
    void SetDefaultPosition(const MapCoordinate& p) override { defaultPosition = p; }
    void SetDefaultZoomLevel(int z) override { defaultZoom = z; }
    void SetCenterCoordinate(const MapCoordinate& p) override { centre = p, calls << QStringLiteral("centre"); }
    void SetZoomLevel(int z) override { zoom = z, calls << QStringLiteral("zoom"); }
    void ZoomToBounds(const MapCoordinate& ne, const MapCoordinate& sw) override
    {
        bounds = MapBounds {ne, sw};
        calls << QStringLiteral("bounds");
    }
    QString ShowPopup(const QString& html, const MapCoordinate& at, QPoint offset) override
    {
        popups.push_back({QStringLiteral("p%1").arg(++ids), html, at, offset});
        return popups.back().id;
    }
    void ClosePopup(const QString& id) override
    {
        // An id that is not open removes nothing.
        std::erase_if(popups, [&](const MapPopup& p) { return p.id == id; });
    }

    // Forgets what was recorded, keeps what is drawn.
    void ResetCalls()
    {
        // The depth, the id counter and the default view are left alone as well.
        calls.clear();
        bounds.reset();
        centre.reset();
        zoom.reset();
    }

    int depth = 0;
    int ids = 0;
    QStringList calls;
    std::vector<MapMarker> markers;
    std::vector<MapPolyline> lines;
    std::vector<MapCircle> circles;
    std::vector<MapPopup> popups;
    // Empty until asked for, so a test can tell a view never set from one set to zero.
    std::optional<MapBounds> bounds;
    std::optional<MapCoordinate> centre;
    std::optional<int> zoom;
    std::optional<MapCoordinate> defaultPosition;
    std::optional<int> defaultZoom;
};

} // namespace resbok::test
