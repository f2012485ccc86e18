#pragma once
// Raster tiles behind the map: fetched by worker threads through the HTTP layer from an address
// template ("https://host/{z}/{x}/{y}.png"), kept on disk in the user's cache folder up to a size
// cap (the least recently used go first) and as pixmaps in memory for painting.

#include "server/http_client.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace resbok {

struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};
inline size_t qHash(const TileKey& k, size_t seed = 0)
{
    return ::qHash(qint64(k.z) << 48 ^ qint64(k.x) << 24 ^ qint64(k.y), seed);
}

// The address of one tile: {z}, {x} and {y} replaced.
QString TileUrl(const QString& urlTemplate, const TileKey& key);

// A tile's image; null for what is not an image or is larger than kMaxTileSide either way (a
// small file may claim a huge picture).
inline constexpr int kMaxTileSide = 1024;
QImage DecodeTile(const QByteArray& data);

inline constexpr qint64 kDefaultTileCacheBytes = 200ll * 1024 * 1024;

// The tiles on disk, one file a tile; safe to use from several threads.
class TileDiskCache {
public:
    TileDiskCache(const QString& folder, qint64 capBytes);

    std::optional<QByteArray> read(const TileKey& key);
    // Stores a tile, then removes the least recently used ones while the folder is over its cap.
    void write(const TileKey& key, const QByteArray& data);
    qint64 sizeBytes() const;
    QString folder() const { return folder_; }

private:
    struct Entry {
        qint64 bytes = 0;
        qint64 used = 0;   // milliseconds since the epoch of the last read or write
    };
    QString path(const TileKey& key) const;
    void trim();
    qint64 stamp();   // now, but always later than the stamp before


    QString folder_;
    qint64 cap_;
    mutable std::mutex lock_;
    std::map<TileKey, Entry> entries_;
    qint64 total_ = 0;
    qint64 lastStamp_ = 0;
};

// The cache folder of one tile source under the user's cache location.
QString DefaultTileCacheFolder(const QString& urlTemplate);

class MapTiles : public QObject {
    Q_OBJECT

public:
    MapTiles(const QString& urlTemplate, const server::HttpOptions& http, const QString& cacheFolder,
             qint64 capBytes = kDefaultTileCacheBytes, QObject* parent = nullptr);
    ~MapTiles() override;  // stops the workers; a transfer under way is cut off

    // The tile when it is in memory; null otherwise.
    const QPixmap* find(const TileKey& key);
    // The tiles the view needs and does not have, nearest first: they replace those still
    // waiting. Tiles under way are not asked for twice; a tile that failed waits a while.
    void request(const std::vector<TileKey>& keys);

    TileDiskCache& diskCache() { return disk_; }
    // Tiles that arrived and failed so far.
    int arrivedCount() const { return arrived_; }
    int failedCount() const { return failedTotal_; }

Q_SIGNALS:
    void tileArrived();
    void tileFailed();

private:
    void work();
    std::optional<QImage> fetch(const TileKey& key);
    void delivered(const TileKey& key, const QImage& image);

    const QString template_;
    const server::HttpClient http_;
    TileDiskCache disk_;
    QCache<TileKey, QPixmap> memory_;
    int arrived_ = 0;
    int failedTotal_ = 0;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<TileKey> waiting_;
    std::set<TileKey> underWay_;
    std::map<TileKey, qint64> failedAt_;   // when a tile last failed, ms since the epoch
    std::atomic<bool> stopping_ {false};
    std::vector<std::thread> workers_;
};

} // namespace resbok
