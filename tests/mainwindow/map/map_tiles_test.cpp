// Map tiles from the stand-in server through the real HTTP layer: drawn under the overlays,
// taken from the disk cache the second time, a failed tile leaving the overlays drawn; and the
// disk cache's size cap.
#include "map_pixels.h"

#include "mainwindow/map/map_painter.h"
#include "mainwindow/map/map_widget.h"
#include "support/stand_in_server/stand_in_http.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace resbok;
using namespace resbok::test;

namespace {

// The stand-in's tile colours: (x + y) even or odd.
constexpr QRgb kTileEven = 0xFFC8E6C8;
constexpr QRgb kTileOdd = 0xFFB4D7E6;
constexpr int kZoom = 10;
const MapCoordinate kCentre {57.70, 11.95};

// Counts the tile fetches in the server's own request log. A tile taken from memory or disk leaves
// no entry there, so an unchanged count shows that the network was not used.
int TileRequests(const StandInServer& server)
{
    int count = 0;
    for (const QJsonValue& r : received(server).value(QStringLiteral("requests")).toArray())
        count += r.toObject().value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/maptiles/"));
    return count;
}

// The cache folder belongs to the fixture, so two maps made in one test share it, and it outlives
// any widget a test holds as a local.
class MapTilesTest : public StandInTest {
protected:
    // A map over the stand-in's tiles, with a red line through the middle.
    std::unique_ptr<MapWidget> Map()
    {
        auto widget = std::make_unique<MapWidget>();
        // Source, view and size are in place before show(), so the first exposed paint already
        // asks about the right tiles.
        widget->setTileSource(server.baseUrl() + QStringLiteral("maptiles/{z}/{x}/{y}.png"), standInOptions(server),
                              cache.path());
        widget->control().SetCenterCoordinate(kCentre);
        widget->control().SetZoomLevel(kZoom);
        widget->resize(400, 300);
        widget->show();
        // EXPECT rather than ASSERT: an ASSERT can only be used in a function returning void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        MapPolyline line;
        // Both ends have the centre's latitude, so the line runs level through y 150. Two degrees
        // at zoom 10 are about 1456 pixels, far wider than the 400 pixel view, so it crosses from
        // edge to edge.
        line.points = {{kCentre.Latitude, kCentre.Longitude - 1}, {kCentre.Latitude, kCentre.Longitude + 1}};
        line.color = kRed;
        line.width = 3;
        widget->control().AddPolyline(line);
        return widget;
    }

    // The tiles the view covers.
    static std::set<TileKey> Visible(const MapModel& model)
    {
        const MercatorPoint tl = model.toMercator(QPointF(0, 0));
        const MercatorPoint br = model.toMercator(QPointF(400, 300));
        // Mercator positions run from 0 to 1 over the world, so times n they become tile numbers.
        // For the test's view the centre is at about (545.99, 310.02) of 1024; 200 and 150 pixels
        // either way give columns 545 to 546 and rows 309 to 310, four tiles.
        const int n = 1 << model.zoom();
        std::set<TileKey> keys;
        for (int x = int(std::floor(tl.x * n)); x <= int(std::floor(br.x * n)); ++x)
            for (int y = int(std::floor(tl.y * n)); y <= int(std::floor(br.y * n)); ++y)
                keys.insert({model.zoom(), x, y});
        return keys;
    }

    static TileKey TileUnder(const MapModel& model, QPointF screen)
    {
        const MercatorPoint m = model.toMercator(screen);
        const int n = 1 << model.zoom();
        return {model.zoom(), int(std::floor(m.x * n)), int(std::floor(m.y * n))};
    }

    // Paints until every visible tile is in memory but the expected number of failed ones.
    static QImage Settled(MapWidget& widget, int expectFailed = 0)
    {
        // Recomputed on every call, because the tiles in memory change while the loop below waits.
        auto missing = [&] {
            int count = 0;
            for (const TileKey& key : Visible(widget.model()))
                count += widget.tiles()->find(key) == nullptr;
            return count;
        };
        widget.grab();
        QDeadlineTimer deadline(30000);
        // The missing count alone is not enough when a failure is expected: a tile still on its
        // way is missing too. The failed count tells that the last missing one has really been
        // given up.
        while (missing() != expectFailed || widget.tiles()->failedCount() < expectFailed) {
            if (deadline.hasExpired()) {
                // Reports the timeout but does not leave the test; the picture as it stands is
                // still returned.
                ADD_FAILURE() << "tiles did not come: " << missing() << " missing";
                break;
            }
            // Runs the event loop, which the replies need in order to arrive; a plain sleep would
            // hold them up.
            QTest::qWait(20);
        }
        // A fresh grab, since the first one was painted before the tiles were there. In RGB32
        // pixel() gives an alpha of FF, so the result compares directly with the colour constants.
        return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir cache;
};

} // namespace

TEST_F(MapTilesTest, TilesComeFromTheServerAndFromTheCacheTheSecondTime)
{
    std::size_t visible = 0;
    {
        // The inner scope ends this map before the second one is made, so the second cannot lean
        // on tiles its predecessor held in memory.
        auto map = Map();
        visible = Visible(map->model()).size();
        const QImage image = Settled(*map);
        const TileKey key = TileUnder(map->model(), QPointF(100, 80));
        // The point (100, 80) lies in tile (545, 309). The sum 854 is even, so the even colour is
        // expected. Comparing exactly also shows that the tile is drawn unblended.
        EXPECT_EQ(image.pixel(100, 80), (key.x + key.y) % 2 ? kTileOdd : kTileEven);
        EXPECT_TRUE(Near(image.pixel(200, 150), kRed));  // the overlay above the tiles
    }
    const int fetched = TileRequests(server);
    // One request and one cache file for each visible tile: nothing is fetched twice, and nothing
    // outside the view is fetched.
    EXPECT_EQ(fetched, int(visible));
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files).size(), qsizetype(visible));

    auto again = Map();
    const QImage image = Settled(*again);
    const TileKey key = TileUnder(again->model(), QPointF(100, 80));
    EXPECT_EQ(image.pixel(100, 80), (key.x + key.y) % 2 ? kTileOdd : kTileEven);
    EXPECT_EQ(again->tiles()->failedCount(), 0);
    // The same picture with no further request means the tiles came from the folder.
    EXPECT_EQ(TileRequests(server), fetched);
}

TEST_F(MapTilesTest, AFailedTileLeavesTheGroundAndTheOverlaysDrawn)
{
    // A model of its own, with the widget's size and view, tells which tile will be in the middle
    // before any widget exists. The failure has to be arranged before Map() shows the widget and
    // tiles can be requested.
    MapModel view;
    view.setViewportSize(QSizeF(400, 300));
    view.SetCenterCoordinate(kCentre);
    view.SetZoomLevel(kZoom);
    const TileKey middle = TileUnder(view, QPointF(200, 150));
    failNext(server, QStringLiteral("/maptiles/%1/%2/%3.png").arg(middle.z).arg(middle.x).arg(middle.y), 500);

    auto map = Map();
    const MapModel& model = map->model();
    // The rest only makes sense if the prediction holds for the real widget, hence ASSERT.
    ASSERT_EQ(TileUnder(model, QPointF(200, 150)), middle);
    const QImage image = Settled(*map, 1);
    EXPECT_EQ(map->tiles()->failedCount(), 1);

    // Inside the failed tile: the line (at y 150) over plain ground; elsewhere the tiles.
    const int n = 1 << middle.z;
    // The tile's top left corner placed on the screen, cut to the view and drawn in by 2 pixels to
    // stay clear of its edges. Here that is about x 2 to 200 and y 146 to 298.
    const QRectF tile = QRectF(model.toScreen(MercatorPoint {double(middle.x) / n, double(middle.y) / n}),
                               QSizeF(256, 256))
                            .intersected(QRectF(0, 0, 400, 300))
                            .adjusted(2, 2, -2, -2);
    const int x = int(tile.center().x());
    // Picks the side of the line with more room inside the failed tile. There are about 4 pixels
    // above and 148 below, so y 160 is probed; y 140 would already be in the tile above.
    const int off = 150 - tile.top() > tile.bottom() - 150 ? 150 - 10 : 150 + 10;
    EXPECT_TRUE(Near(image.pixel(x, 150), kRed));
    EXPECT_EQ(image.pixel(x, off), kMapGround.rgb());
    int tiled = 0;
    for (int px = 0; px < 400; px += 10) {
        for (int py = 0; py < 300; py += 10)
            tiled += !tile.contains(QPointF(px, py)) && image.pixel(px, py) != kMapGround.rgb();
    }
    EXPECT_GT(tiled, 0);
}

TEST(TileDiskCache, KeepsUnderItsCapByDroppingTheLeastRecentlyUsed)
{
    QTemporaryDir folder;
    const QByteArray tile(3000, 'x');
    {
        // Three tiles make 9000 bytes and fit. The fourth makes 12000, and dropping one is enough
        // to get back to 9000.
        TileDiskCache cache(folder.path(), 10000);
        cache.write({5, 1, 1}, tile);
        cache.write({5, 1, 2}, tile);
        cache.write({5, 1, 3}, tile);
        ASSERT_TRUE(cache.read({5, 1, 1}).has_value());  // used again: now the newest
        cache.write({5, 1, 4}, tile);                    // 12000 bytes: over the cap

        EXPECT_LE(cache.sizeBytes(), 10000);
        EXPECT_TRUE(cache.read({5, 1, 1}).has_value());
        EXPECT_TRUE(cache.read({5, 1, 4}).has_value());
        // After the read of tile 1 the order of use is 2, 3, 1, 4, so tile 2 goes although tile 1
        // was written first.
        EXPECT_FALSE(cache.read({5, 1, 2}).has_value());
        EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/5_1_2.tile")));
    }
    // A later run finds what is left, and a smaller cap trims it at once.
    TileDiskCache later(folder.path(), 4000);
    // Tiles 1, 3 and 4 are left in the folder, 9000 bytes, and a cap of 4000 has room for one.
    // Tile 4 was read last above, so it is the one that stays.
    EXPECT_LE(later.sizeBytes(), 4000);
    EXPECT_TRUE(later.read({5, 1, 4}).has_value());
}

TEST(DecodeTile, TakesTileSizedImagesOnly)
{
    auto png = [](int side) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    EXPECT_EQ(DecodeTile(png(256)).size(), QSize(256, 256));
    EXPECT_EQ(DecodeTile(png(512)).size(), QSize(512, 512));
    // A few kilobytes that would unpack to 64 MB.
    const QByteArray huge = png(4096);
    // One flat colour packs very well, so a limit on the byte count alone would let this image
    // through; the refusal below has to come from its dimensions.
    EXPECT_LT(huge.size(), 200 * 1024);
    EXPECT_TRUE(DecodeTile(huge).isNull());
    // An error page sent in place of a tile gives a null image too.
    EXPECT_TRUE(DecodeTile("<html>404</html>").isNull());
}
