#pragma once
// The map widget: paints its model (tiles when there are any, circles, lines, pins, hint popups
// and a scale bar) and passes the user's dragging, wheel and hovering on to it.

#include "mainwindow/map/map_model.h"
#include "mainwindow/map/map_tiles.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace resbok {

class MapWidget : public QWidget {
    Q_OBJECT

public:
    explicit MapWidget(QWidget* parent = nullptr);
    ~MapWidget() override;

    MapModel& model() { return model_; }
    MapControl& control() { return model_; }

    // Raster tiles from an address template, fetched with these HTTP options and kept in
    // cacheFolder (empty: the user's cache folder). An empty template leaves the map without tiles.
    void setTileSource(const QString& urlTemplate, const server::HttpOptions& http, QString cacheFolder = {},
                       qint64 capBytes = kDefaultTileCacheBytes);
    MapTiles* tiles() const { return tiles_.get(); }

Q_SIGNALS:
    // The map is shown with a size for the first time.
    void mapInitialized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void checkInitialized();

    MapModel model_;
    std::unique_ptr<MapTiles> tiles_;
    QImage frame_;  // what the last paint drew, in device pixels
    bool initialized_ = false;
    bool dragging_ = false;
    QPointF dragFrom_;
    int wheelEighths_ = 0;   // wheel turn not yet used for a whole zoom step
};

} // namespace resbok
