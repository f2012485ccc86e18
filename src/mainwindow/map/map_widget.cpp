/*
 * Shows the map model in a widget: size and mouse input go into the model, and its change signal,
 * like an arriving tile, schedules a repaint. Painting renders the model into a kept image and
 * copies that to the screen. The viewport size is passed on before mapInitialized goes out, which
 * happens once, when the widget is first visible with a real size.
 */
#include "mainwindow/map/map_widget.h"

#include "mainwindow/map/map_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace resbok {

MapWidget::MapWidget(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is down and nothing could be hovered.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent must cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(100, 100);
    connect(&model_, &MapModel::changed, this, qOverload<>(&QWidget::update));
}

MapWidget::~MapWidget() = default;

void MapWidget::setTileSource(const QString& urlTemplate, const server::HttpOptions& http, QString cacheFolder,
                              qint64 capBytes)
{
    // Destroying the old source waits for its workers, so two sources never use one cache folder
    // at once here.
    tiles_.reset();
    if (urlTemplate.isEmpty())
        return;
    if (cacheFolder.isEmpty())
        cacheFolder = DefaultTileCacheFolder(urlTemplate);
    tiles_ = std::make_unique<MapTiles>(urlTemplate, http, cacheFolder, capBytes);
    connect(tiles_.get(), &MapTiles::tileArrived, this, qOverload<>(&QWidget::update));
    update();
}

void MapWidget::paintEvent(QPaintEvent*)
{
    // Drawn into an image of our own and shown whole: the drawing can then run off the main
    // thread's painter (see RenderMap). Opaque pixels: the image is copied, never blended.
    const qreal dpr = devicePixelRatioF();
    // Rounded to whole device pixels: a width of 101 at ratio 1.5 gives 152.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (frame_.size() != pixels || frame_.devicePixelRatio() != dpr) {
        frame_ = QImage(pixels, QImage::Format_RGB32);
        frame_.setDevicePixelRatio(dpr);
    }
    RenderMap(frame_, model_, tiles_.get(), font());
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frame_);
}

void MapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    model_.setViewportSize(size());
    checkInitialized();
}

void MapWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_.setViewportSize(size());
    checkInitialized();
}

void MapWidget::checkInitialized()
{
    if (initialized_ || !isVisible() || width() <= 0 || height() <= 0)
        return;
    // Set before the signal, so a resize made by a handler does not send it again.
    initialized_ = true;
    Q_EMIT mapInitialized();
}

void MapWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void MapWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) {
        model_.panBy(event->position() - dragFrom_);
        // Moved along, so each event pans just the distance since the last one.
        dragFrom_ = event->position();
        return;
    }
    model_.hoverAt(event->position());
}

void MapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    unsetCursor();
    // Moves during the drag skip hovering, so the item now under the mouse is looked up here.
    model_.hoverAt(event->position());
}

void MapWidget::wheelEvent(QWheelEvent* event)
{
    // One zoom level per notch (120 eighths of a degree); touchpads send smaller steps.
    wheelEighths_ += event->angleDelta().y();
    // Division drops the fraction and the rest is kept: two steps of 80 make 160, one level with
    // 40 left over. Scrolling back works alike with negative values.
    const int steps = wheelEighths_ / 120;
    if (steps != 0) {
        wheelEighths_ -= steps * 120;
        model_.zoomAt(event->position(), steps);
    }
    event->accept();
}

void MapWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // During a drag the hover state is left for the release to settle.
    if (!dragging_)
        model_.hoverEnd();
}

} // namespace resbok
