#pragma once
// Draws trips and places on a map: start and stop pins with route lines, a single point, or a
// circle around a place, each with a hover hint, and frames the view around what it drew. It
// holds one queued request that a later Commit carries out, so a burst of row selections in a
// grid draws only the last one.

#include "mainwindow/map/map_control.h"

#include <QString>

#include <functional>
#include <vector>

namespace resbok {

struct TMapRoute {
    double StartLat = 0;
    double StartLon = 0;
    QString StartHint;
    double StopLat = 0;
    double StopLon = 0;
    QString StopHint;
    QString LineHint;
};
using TMapRouteArray = std::vector<TMapRoute>;

enum TMapRequestKind { mrNone, mrRoute, mrPoint, mrCircle };

TMapRoute MakeMapRoute(double startLat, double startLon, const QString& startHint, double stopLat, double stopLon,
                       const QString& stopHint, const QString& lineHint);

// The pins of route starts (green, a play triangle) and stops (red, a square), as SVG images.
const QString& StartPinIcon();
const QString& StopPinIcon();

// A hint as popup text: markup characters shown as they are, line breaks kept.
QString MapHintHtml(const QString& hint);

inline constexpr int kCentreViewZoom = 15;

class TMapPresenter {
public:
    // Binds to the map (not owned), hints on, and chains in front of the map's marker and line
    // mouse enter and leave handlers.
    explicit TMapPresenter(MapControl& map);
    // Puts back the handlers that still point at this presenter.
    ~TMapPresenter();
    TMapPresenter(const TMapPresenter&) = delete;
    TMapPresenter& operator=(const TMapPresenter&) = delete;

    void ShowRoute(double startLat, double startLon, double stopLat, double stopLon, const QString& startHint,
                   const QString& stopHint);
    // Routes whose start or stop is not a drawable position are left out; no route left clears
    // the map.
    void ShowRoutes(const TMapRouteArray& routes);
    void ShowPoint(double lat, double lon, const QString& hint);
    // A radius that is negative or not finite draws no circle.
    void ShowCircle(double lat, double lon, double radius);
    void Clear();
    void Refresh();

    void QueueRoute(double startLat, double startLon, double stopLat, double stopLon, const QString& startHint,
                    const QString& stopHint);
    void QueueRoutes(const TMapRouteArray& routes);
    void QueuePoint(double lat, double lon, const QString& hint);
    void QueueCircle(double lat, double lon, double radius);
    bool HasPending() const { return FKind != mrNone; }
    void Commit();
    void CancelPending();

    bool ShowHints() const { return FShowHints; }
    void SetShowHints(bool on) { FShowHints = on; }
    bool HintOpen() const { return FHintOpen; }

private:
    // Closes the hint and replaces what is drawn inside one update of the map, then shows the
    // view; with nothing drawable the map is cleared instead.
    void redraw(bool drawable, const std::function<void()>& draw);
    void removeAll();
    void setCentreView(double lat, double lon);
    void setBoundsView(const MapBounds& bounds);
    void openHint(const QString& text, const MapCoordinate& at, int offsetY, const QString& owner);
    void closeHint();
    void markerEnter(const MapMouseEvent& e);
    void lineEnter(const MapMouseEvent& e);
    void itemLeave(const MapMouseEvent& e);

    MapControl& FMap;
    bool FHasView = false;
    bool FFitBounds = false;
    MapCoordinate FNE, FSW;
    double FLat = 0, FLon = 0;
    TMapRequestKind FKind = mrNone;
    double FP1 = 0, FP2 = 0, FP3 = 0;
    QString FPointHint;
    TMapRouteArray FRoutes;
    bool FShowHints = true;
    bool FHintOpen = false;
    QString FHintID;
    QString FHintOwner;
    MapEventHandler FPrevMarkerEnter, FPrevMarkerLeave, FPrevLineEnter, FPrevLineLeave;
};

} // namespace resbok
