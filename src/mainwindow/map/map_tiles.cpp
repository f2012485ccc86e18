/*
 * Loads map tiles on worker threads, from the disk cache first and over HTTP otherwise, and keeps
 * them as pixmaps in memory. A request replaces the waiting queue; a worker takes a key, fetches
 * and decodes it, and posts the image to the object's own thread, where it enters the memory cache
 * and a signal goes out. The queue, the keys under way and the failure times are shared with the
 * workers under lock_. The memory cache has no lock, so find and request belong on the object's
 * thread. The disk cache guards itself with its own lock.
 */
#include "mainwindow/map/map_tiles.h"

#include "platform/thread_handover.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace resbok {

namespace {

constexpr int kWorkers = 4;
// Limits both a download and a read from disk.
constexpr qint64 kMaxTileBytes = 2 * 1024 * 1024;
constexpr qint64 kRetryAfterMs = 30000;
// Costs are counted in kilobytes: a 256 by 256 tile at 4 bytes a pixel costs 256, so 256 of them
// fit.
constexpr int kMemoryTilesKb = 64 * 1024;  // pixmaps kept in memory

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

server::HttpOptions TileHttp(server::HttpOptions http)
{
    // A tile that does not come soon is not worth waiting for; the view has moved on.
    http.connectTimeoutMs = 10000;
    http.timeoutMs = 30000;
    http.stallSeconds = 15;
    return http;
}

} // namespace

QString TileUrl(const QString& urlTemplate, const TileKey& key)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(key.z));
    url.replace(QLatin1String("{x}"), QString::number(key.x));
    url.replace(QLatin1String("{y}"), QString::number(key.y));
    return url;
}

QImage DecodeTile(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before the pixels are decoded, so an oversized picture is turned down
    // without allocating its memory. An image whose reader cannot tell the size is turned down
    // too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxTileSide || size.height() > kMaxTileSide)
        return {};
    return reader.read();
}

QString DefaultTileCacheFolder(const QString& urlTemplate)
{
    // File names carry only zoom, x and y, so each template needs its own folder, or tiles of
    // different sources would mix. 16 hex digits are the first 8 bytes of the hash.
    const QByteArray source = QCryptographicHash::hash(urlTemplate.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tiles/")
        + QString::fromLatin1(source);
}

// --- TileDiskCache -------------------------------------------------------------------------------

TileDiskCache::TileDiskCache(const QString& folder, qint64 capBytes) : folder_(folder), cap_(capBytes)
{
    // An empty folder name turns the disk cache off: read finds nothing and write stores nothing.
    if (folder_.isEmpty())
        return;
    QDir().mkpath(folder_);
    // Tiles of earlier runs, with their last use as the file's time.
    const QFileInfoList files = QDir(folder_).entryInfoList({QStringLiteral("*.tile")}, QDir::Files);
    for (const QFileInfo& f : files) {
        const QStringList parts = f.completeBaseName().split(QLatin1Char('_'));
        bool ok[3] = {};
        // A valid name looks like 12_2200_1343.tile. Files named otherwise are neither counted nor
        // ever removed by trim.
        if (parts.size() != 3)
            continue;
        const TileKey key {parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2])};
        if (!ok[0] || !ok[1] || !ok[2])
            continue;
        entries_[key] = {f.size(), f.lastModified().toMSecsSinceEpoch()};
        total_ += f.size();
        // New stamps continue after the latest file time, even if that lies ahead of the clock.
        lastStamp_ = std::max(lastStamp_, entries_[key].used);
    }
    trim();
}

QString TileDiskCache::path(const TileKey& key) const
{
    return QStringLiteral("%1/%2_%3_%4.tile").arg(folder_).arg(key.z).arg(key.x).arg(key.y);
}

std::optional<QByteArray> TileDiskCache::read(const TileKey& key)
{
    if (folder_.isEmpty())
        return std::nullopt;
    std::lock_guard hold(lock_);
    const auto entry = entries_.find(key);
    if (entry == entries_.end())
        return std::nullopt;
    QFile file(path(key));
    if (!file.open(QIODevice::ReadOnly)) {
        // The file has gone or cannot be opened, so its entry and its bytes leave the books and
        // the tile counts as not cached.
        total_ -= entry->second.bytes;
        entries_.erase(entry);
        return std::nullopt;
    }
    QByteArray data = file.read(kMaxTileBytes);
    // The file's time keeps the order of use across runs.
    entry->second.used = stamp();
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(entry->second.used), QFileDevice::FileModificationTime);
    return data;
}

void TileDiskCache::write(const TileKey& key, const QByteArray& data)
{
    if (folder_.isEmpty())
        return;
    std::lock_guard hold(lock_);
    // QSaveFile replaces the old file only on commit, so a failed write leaves both the earlier
    // tile and its entry as they were.
    QSaveFile file(path(key));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return;
    Entry& e = entries_[key];
    // A new key starts with 0 bytes and adds its full size; replacing 30 KB by 50 KB adds 20 KB.
    total_ += data.size() - e.bytes;
    e = {data.size(), stamp()};
    trim();
}

qint64 TileDiskCache::sizeBytes() const
{
    std::lock_guard hold(lock_);
    return total_;
}

// Call with lock_ held. Two uses within one millisecond, or a clock set back, still get rising
// stamps: after 1000 comes at least 1001.
qint64 TileDiskCache::stamp()
{
    lastStamp_ = std::max(NowMs(), lastStamp_ + 1);
    return lastStamp_;
}

// Call with lock_ held, except from the constructor. With a cap of 200 MB, removal goes on until
// 180 MB or less remain. A tile just written has the latest stamp and so goes last.
void TileDiskCache::trim()
{
    if (total_ <= cap_)
        return;
    // Down to nine tenths of the cap, so the next few tiles do not trim again.
    std::vector<std::pair<qint64, TileKey>> byUse;
    byUse.reserve(entries_.size());
    for (const auto& [key, e] : entries_)
        byUse.emplace_back(e.used, key);
    std::sort(byUse.begin(), byUse.end());
    const qint64 target = cap_ / 10 * 9;
    for (const auto& [used, key] : byUse) {
        if (total_ <= target)
            break;
        QFile::remove(path(key));
        total_ -= entries_[key].bytes;
        entries_.erase(key);
    }
}

// --- MapTiles ------------------------------------------------------------------------------------

MapTiles::MapTiles(const QString& urlTemplate, const server::HttpOptions& http, const QString& cacheFolder,
                   qint64 capBytes, QObject* parent)
    : QObject(parent), template_(urlTemplate), http_(TileHttp(http)), disk_(cacheFolder, capBytes),
      memory_(kMemoryTilesKb)
{
    // The threads start in the body, once all members they use have been constructed.
    for (int i = 0; i < kWorkers; ++i)
        workers_.emplace_back([this] { work(); });
}

MapTiles::~MapTiles()
{
    {
        // Set under the lock, so a worker that has just found nothing to do cannot miss the
        // wake-up. The joins must finish before the members are destroyed.
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

// The cache owns the pixmap and a later insert may delete it, so use the pointer at once and do
// not keep it.
const QPixmap* MapTiles::find(const TileKey& key)
{
    return memory_.object(key);
}

void MapTiles::request(const std::vector<TileKey>& keys)
{
    {
        std::lock_guard hold(lock_);
        waiting_.clear();
        const qint64 now = NowMs();
        for (const TileKey& key : keys) {
            if (underWay_.count(key) || memory_.contains(key))
                continue;
            const auto failed = failedAt_.find(key);
            // A tile that failed at 10000 ms is skipped at 35000 and queued from 40000 on. Nothing
            // retries by itself; another request has to name it.
            if (failed != failedAt_.end() && now - failed->second < kRetryAfterMs)
                continue;
            waiting_.push_back(key);
        }
    }
    wake_.notify_all();
}

void MapTiles::work()
{
    for (;;) {
        TileKey key;
        {
            std::unique_lock hold(lock_);
            wake_.wait(hold, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            key = waiting_.front();
            waiting_.pop_front();
            // Moved from waiting to under way within one lock, so request cannot see the key in
            // neither place and queue it twice.
            underWay_.insert(key);
        }
        std::optional<QImage> image = fetch(key);
        if (stopping_)
            return;
        // Posted to this object: dropped when it is gone before the event is handled.
        QMetaObject::invokeMethod(
            this, platform::PostedCall([this, key, image = image.value_or(QImage())] { delivered(key, image); }),
            Qt::QueuedConnection);
    }
}

std::optional<QImage> MapTiles::fetch(const TileKey& key)
{
    if (std::optional<QByteArray> cached = disk_.read(key)) {
        QImage image = DecodeTile(*cached);
        // A cached file that does not decode falls through to the download, which then overwrites
        // it.
        if (!image.isNull())
            return image;
    }
    try {
        server::HttpRequest request;
        request.url = TileUrl(template_, key);
        request.maxBytes = kMaxTileBytes;
        request.progress = [this](qint64, qint64) { return !stopping_.load(); };
        const server::HttpResponse answer = http_.send(request);
        if (answer.status != 200)
            return std::nullopt;
        // Decoded before it is stored, so a reply that is not a usable image does not reach the
        // disk.
        QImage image = DecodeTile(answer.body);
        if (image.isNull())
            return std::nullopt;
        disk_.write(key, answer.body);
        return image;
    } catch (...) {
        return std::nullopt;  // no network, refused certificate: the map goes on without the tile
    }
}

void MapTiles::delivered(const TileKey& key, const QImage& image)
{
    {
        std::lock_guard hold(lock_);
        // Needed after a failure as well, or request would skip this tile for good.
        underWay_.erase(key);
        if (image.isNull())
            failedAt_[key] = NowMs();
        else
            failedAt_.erase(key);
    }
    if (image.isNull()) {
        ++failedTotal_;
        Q_EMIT tileFailed();
        return;
    }
    // At least 1, so that a tiny image still counts towards the limit.
    const int kb = std::max(1, int(image.sizeInBytes() / 1024));
    // Inserted before the signal, so a repaint it triggers finds the tile. The cache takes
    // ownership of the pixmap.
    memory_.insert(key, new QPixmap(QPixmap::fromImage(image)), kb);
    ++arrived_;
    Q_EMIT tileArrived();
}

} // namespace resbok
