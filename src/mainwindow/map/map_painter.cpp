#include "mainwindow/map/map_painter.h"

#include "mainwindow/map/map_tiles.h"
#include "platform/thread_handover.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRunnable>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace resbok {

namespace {

// The map's own pin, for markers without an icon of their own.
const QByteArray kDefaultPin =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\"><g transform=\"translate(0,5)\">"
    "<path d=\"M32,5A21,21,0,0,0,11,26c0,17,21,33,21,33S53,43,53,26A21,21,0,0,0,32,5Z\" "
    "fill=\"rgb(51,136,255)\" stroke=\"white\" stroke-width=\"2\"/>"
    "<circle cx=\"32\" cy=\"26\" r=\"8\" fill=\"white\"/></g></svg>";

QImage RenderIcon(const QByteArray& data, qreal dpr)
{
    const int side = int(std::ceil(kMarkerIconSize * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer svg(data);
    if (svg.isValid()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, side, side));
    } else {
        const QImage raster = QImage::fromData(data);
        if (raster.isNull())
            return {};
        image = raster.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

// Icons are images given as data addresses; each is decoded once. Images rather than pixmaps,
// so the cache may outlive the application object.
const QImage& IconImage(const QString& icon, qreal dpr)
{
    static QHash<QString, QImage> cache;
    const QString key = QString::number(dpr) + QLatin1Char('|') + icon;
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QImage image;
    if (icon.startsWith(QLatin1String("data:"))) {
        const qsizetype comma = icon.indexOf(QLatin1Char(','));
        const QString header = icon.left(comma);
        const QByteArray payload = icon.mid(comma + 1).toUtf8();
        image = RenderIcon(header.contains(QLatin1String(";base64")) ? QByteArray::fromBase64(payload)
                                                                     : QByteArray::fromPercentEncoding(payload),
                           dpr);
    }
    if (image.isNull())
        image = RenderIcon(kDefaultPin, dpr);
    return *cache.insert(key, image);
}

QColor WithOpacity(QRgb argb, double opacity)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

void PaintTiles(QPainter& painter, const MapModel& model, MapTiles& tiles)
{
    const int zoom = model.zoom();
    const int n = 1 << zoom;
    const QSizeF size = model.viewportSize();
    // Whole pixels for the tile grid, so neighbouring tiles meet without a seam.
    const QPointF originF = model.toScreen(MercatorPoint {0, 0});
    const QPoint origin(int(std::floor(originF.x())), int(std::floor(originF.y())));
    const int tile = int(kTileSize);
    const int firstX = std::max(0, int(std::floor(-origin.x() / kTileSize)));
    const int firstY = std::max(0, int(std::floor(-origin.y() / kTileSize)));
    const int lastX = std::min(n - 1, int(std::floor((size.width() - origin.x()) / kTileSize)));
    const int lastY = std::min(n - 1, int(std::floor((size.height() - origin.y()) / kTileSize)));

    std::vector<TileKey> missing;
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            const TileKey key {zoom, x, y};
            const QPoint at(origin.x() + x * tile, origin.y() + y * tile);
            if (const QPixmap* pixmap = tiles.find(key))
                painter.drawPixmap(QRect(at, QSize(tile, tile)), *pixmap);
            else
                missing.push_back(key);
        }
    }
    const QPointF middle(size.width() / 2, size.height() / 2);
    auto distance = [&](const TileKey& k) {
        const QPointF c = QPointF(origin) + QPointF((k.x + 0.5) * tile, (k.y + 0.5) * tile) - middle;
        return c.x() * c.x() + c.y() * c.y();
    };
    std::sort(missing.begin(), missing.end(),
              [&](const TileKey& a, const TileKey& b) { return distance(a) < distance(b); });
    tiles.request(missing);
}

void PaintCircles(QPainter& painter, const MapModel& model, const QRectF& view)
{
    for (const MapCircle& c : model.circles()) {
        const double pixels = c.radius / MetresPerPixel(c.centre.Latitude, model.zoom());
        if (!std::isfinite(pixels))
            continue;
        const QPointF centre = model.toScreen(c.centre);
        const QRectF box(centre.x() - pixels, centre.y() - pixels, 2 * pixels, 2 * pixels);
        if (!box.adjusted(-c.strokeWidth, -c.strokeWidth, c.strokeWidth, c.strokeWidth).intersects(view))
            continue;
        painter.setBrush(WithOpacity(c.fillColor, c.fillOpacity));
        painter.setPen(QPen(WithOpacity(c.strokeColor, c.strokeOpacity), c.strokeWidth));
        painter.drawEllipse(box);
    }
}

void PaintLines(QPainter& painter, const MapModel& model, const QRectF& view)
{
    painter.setBrush(Qt::NoBrush);
    QPolygonF points;
    QPen pen;
    bool penSet = false;
    for (const MapPolyline& l : model.polylines()) {
        points.clear();
        for (const MapCoordinate& c : l.points)
            points << model.toScreen(c);
        if (points.size() < 2 || !points.boundingRect().adjusted(-l.width, -l.width, l.width, l.width).intersects(view))
            continue;
        const QColor colour = WithOpacity(l.color, l.opacity);
        if (!penSet || pen.color() != colour || pen.widthF() != l.width) {
            pen = QPen(colour, l.width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);  // round caps cost twice the time
            painter.setPen(pen);
            penSet = true;
        }
        painter.drawPolyline(points);
    }
}

void PaintMarkers(QPainter& painter, const MapModel& model, const QRectF& view, qreal dpr)
{
    for (const MapMarker& m : model.markers()) {
        const QRectF box = model.markerRect(m);
        if (!box.intersects(view))
            continue;
        const QImage& icon = IconImage(m.icon, dpr);
        if (!m.heading) {
            painter.drawImage(box.topLeft(), icon);
            continue;
        }
        painter.save();
        painter.translate(box.center());
        painter.rotate(*m.heading);
        painter.drawImage(QPointF(-kMarkerIconSize / 2, -kMarkerIconSize / 2), icon);
        painter.restore();
    }
}

void PaintPopups(QPainter& painter, const MapModel& model)
{
    constexpr double padX = 10, padY = 6, arrow = 8;
    for (const MapPopup& p : model.popups()) {
        QTextDocument text;
        text.setDefaultFont(painter.font());
        text.setDocumentMargin(0);
        text.setHtml(p.html);
        text.setTextWidth(text.idealWidth());  // one line per line break, never wrapped
        const QSizeF inner = text.size();
        const QPointF anchor = model.toScreen(p.position) + QPointF(p.offset);
        const QRectF box(anchor.x() - inner.width() / 2 - padX, anchor.y() - arrow - inner.height() - 2 * padY,
                         inner.width() + 2 * padX, inner.height() + 2 * padY);
        QPainterPath shape;
        shape.addRoundedRect(box, 4, 4);
        QPolygonF tip;
        tip << QPointF(anchor.x() - arrow, box.bottom()) << anchor << QPointF(anchor.x() + arrow, box.bottom());
        shape.addPolygon(tip);
        shape = shape.simplified();
        painter.setPen(QPen(QColor(0xAA, 0xAA, 0xAA), 1));
        painter.setBrush(Qt::white);
        painter.drawPath(shape);
        painter.save();
        painter.translate(box.left() + padX, box.top() + padY);
        text.drawContents(&painter);
        painter.restore();
    }
}

void PaintScaleBar(QPainter& painter, const MapModel& model)
{
    const QSizeF size = model.viewportSize();
    const MapCoordinate middle = model.toCoordinate(QPointF(size.width() / 2, size.height() / 2));
    const ScaleBar bar = ScaleBarFor(MetresPerPixel(middle.Latitude, model.zoom()), 100);
    if (bar.pixels <= 0)
        return;
    const QPointF left(10, size.height() - 10);
    const QPointF right = left + QPointF(bar.pixels, 0);
    QPolygonF shape;
    shape << left - QPointF(0, 6) << left << right << right - QPointF(0, 6);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPolyline(shape);
    painter.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPolyline(shape);
    painter.drawText(QPointF(left.x() + 4, left.y() - 6), bar.label);
}

// The ground and the tiles in memory; the tiles ask for the missing ones, so this part stays on
// the thread that owns them.
void PaintGround(QPainter& painter, const MapModel& model, MapTiles* tiles)
{
    painter.fillRect(QRectF(QPointF(0, 0), model.viewportSize()), kMapGround);
    if (tiles)
        PaintTiles(painter, model, *tiles);
}

void PaintOverlays(QPainter& painter, const MapModel& model)
{
    const QRectF view(QPointF(0, 0), model.viewportSize());
    painter.setRenderHint(QPainter::Antialiasing);
    PaintCircles(painter, model, view);
    PaintLines(painter, model, view);
    PaintMarkers(painter, model, view, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    PaintPopups(painter, model);
    PaintScaleBar(painter, model);
}

// withGround: the plain ground first (a map without tiles).
void PaintOverlaysInto(QImage& frame, const MapModel& model, const QFont& font, bool withGround)
{
    QPainter painter(&frame);
    painter.setFont(font);
    if (withGround)
        PaintGround(painter, model, nullptr);
    PaintOverlays(painter, model);
}

// The overlays of one frame, drawn on a pool thread while the caller waits; owned by the caller.
class OverlayJob final : public QRunnable {
public:
    OverlayJob(QImage& frame, const MapModel& model, const QFont& font, bool withGround)
        : frame_(frame), model_(model), font_(font), withGround_(withGround)
    {
        setAutoDelete(false);
    }

    void run() override
    {
        platform::TakeOver(this);
        try {
            PaintOverlaysInto(frame_, model_, font_, withGround_);
        } catch (...) {
            failure_ = std::current_exception();
        }
        platform::HandOver(this);
        const std::lock_guard lock(mutex_);
        done_ = true;
        ended_.notify_one();
    }

    // Until run() has drawn the frame; what it threw is thrown here.
    void wait()
    {
        {
            std::unique_lock lock(mutex_);
            ended_.wait(lock, [this] { return done_; });
        }
        platform::TakeOver(this);
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    QImage& frame_;
    const MapModel& model_;
    const QFont& font_;
    const bool withGround_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::exception_ptr failure_;
};

} // namespace

void PaintMap(QPainter& painter, const MapModel& model, MapTiles* tiles)
{
    PaintGround(painter, model, tiles);
    PaintOverlays(painter, model);
}

void RenderMap(QImage& frame, const MapModel& model, MapTiles* tiles, const QFont& font)
{
    // The tiles belong to this thread; without them the ground is filled by the thread that
    // draws the overlays, which then blends onto pixels in its own cache.
    const bool groundHere = tiles != nullptr;
    if (groundHere) {
        QPainter painter(&frame);
        PaintGround(painter, model, tiles);
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        PaintOverlaysInto(frame, model, font, !groundHere);
        return;
    }
    // The raster engine splits every fill of many spans (a route line's stroke, a circle) into
    // pieces for the global pool's threads and waits for them, unless it runs on one of them. A
    // thousand routes make thousands of such hand-overs a frame, which cost more than the fills
    // themselves, and the more so the more cores there are: the overlays are drawn on one thread of
    // the pool instead. Only an idle thread is taken (a busy pool is never waited for); the thread
    // of the frame before may still be on its way back, so it gets a few chances. Should none be
    // idle, the overlays are drawn here, as before.
    OverlayJob job(frame, model, font, !groundHere);
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; ++attempt) {
        if (attempt > 0)
            QThread::yieldCurrentThread();
        platform::HandOver(&job);
        started = pool->tryStart(&job);
    }
    if (started)
        job.wait();
    else
        PaintOverlaysInto(frame, model, font, !groundHere);
}

} // namespace resbok
