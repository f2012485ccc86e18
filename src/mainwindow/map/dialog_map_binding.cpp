#include "mainwindow/map/dialog_map_binding.h"

#include "mainwindow/map/map_widget.h"

#include <QLayout>

namespace resbok {

MapWidget* AddPanelMap(QWidget* panel, const QString& tileUrl, const server::HttpOptions& http)
{
    auto* map = new MapWidget(panel);
    map->setObjectName(QStringLiteral("TMSFNCMaps1"));
    map->setTileSource(tileUrl, http);
    panel->layout()->addWidget(map);
    return map;
}

DialogMapBinding::DialogMapBinding(DialogMap& map, const QString& tileUrl, const server::HttpOptions& http)
    : map_(map), widget_(AddPanelMap(map.Panel(), tileUrl, http)),
      presenter_(std::make_unique<TMapPresenter>(widget_->control()))
{
    TMapPresenter* p = presenter_.get();
    QObject::connect(widget_, &MapWidget::mapInitialized, widget_, [p] { p->Refresh(); });
    // The recorder's rows draw without hints.
    map_.queueRoute = [p](double startLat, double startLon, double stopLat, double stopLon) {
        p->QueueRoute(startLat, startLon, stopLat, stopLon, QString(), QString());
    };
    map_.queuePoint = [p](double lat, double lon) { p->QueuePoint(lat, lon, QString()); };
    map_.commit = [p] {
        if (p->HasPending())
            p->Commit();
    };
}

// The dialog outlives the binding: its calls are unbound, and the presenter goes before the map
// it draws on.
DialogMapBinding::~DialogMapBinding()
{
    map_.queueRoute = nullptr;
    map_.queuePoint = nullptr;
    map_.commit = nullptr;
    presenter_.reset();
    delete widget_;
}

} // namespace resbok
