// The map's drawing: committing 1,000 trips (a line and two pins each) and painting them, against
// the 16 ms of one frame at 60 frames a second; and panning over a full tile cache in frames per
// second: tiles alone, with the most routes a trip-grid selection draws (100), and with 1,000. Painted offscreen into an image the size of a large
// map pane (1280 x 800). More cores must never make the drawing slower; compare
//   taskset -c 2 bench_map_draw --benchmark_filter=Commit   and   taskset -c 2-7 bench_map_draw ...
//   bench_map_draw --benchmark_counters_tabular=true

#include "mainwindow/map/map_model.h"
#include "mainwindow/map/map_painter.h"
#include "mainwindow/map/map_presenter.h"
#include "mainwindow/map/map_tiles.h"
#include "mainwindow/map/trip_routes.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

using namespace resbok;

namespace {

constexpr int kTrips = 1000;
constexpr double kFrameSeconds = 0.016;
const QSize kPane(1280, 800);

// Trips across western Sweden, each a few kilometres to a few tens of kilometres long.
TMapRouteArray Trips(int count = kTrips)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lat(57.3, 58.6), lon(11.5, 13.5), step(-0.2, 0.2);
    TMapRouteArray routes;
    for (int i = 0; i < count; ++i) {
        const double a = lat(random), b = lon(random);
        routes.push_back(MakeMapRoute(a, b, QStringLiteral("2024-05-02 08:15\r\nKontoret"), a + step(random),
                                      b + step(random), QStringLiteral("2024-05-02 08:40\r\nLager"),
                                      QStringLiteral("Körsträcka: 12,34 km")));
    }
    return routes;
}

// As the widget draws: into an image of its own (RenderMap).
void Paint(QImage& frame, const MapModel& model, MapTiles* tiles)
{
    RenderMap(frame, model, tiles);
}

void BM_CommitAndDraw1000Trips(benchmark::State& state)
{
    const TMapRouteArray routes = Trips();
    MapModel model;
    model.setViewportSize(kPane);
    TMapPresenter presenter(model);
    QImage frame(kPane, QImage::Format_ARGB32_Premultiplied);
    Paint(frame, model, nullptr);  // pins decoded once, as after the first drawing

    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        presenter.QueueRoutes(routes);
        presenter.Commit();
        Paint(frame, model, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["lines"] = double(model.polylines().size());
    state.counters["pins"] = double(model.markers().size());
    state.counters["of_frame"] = seconds / double(state.iterations()) / kFrameSeconds;
}
// Wall time: the drawing runs on a pool thread, not on the thread whose processor time the
// framework would count.
BENCHMARK(BM_CommitAndDraw1000Trips)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every tile the pan reaches, in memory: written to a disk cache, then loaded by the workers.
struct TiledView {
    QTemporaryDir folder;
    std::unique_ptr<MapTiles> tiles;
    MapModel model;

    TiledView()
    {
        model.setViewportSize(kPane);
        model.SetCenterCoordinate({57.9, 12.4});
        model.SetZoomLevel(10);
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(0xC8, 0xE6, 0xC8));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        // The pan runs 200 pixels either way; a tile more on each side covers it.
        const MercatorPoint tl = model.toMercator(QPointF(-512, -512));
        const MercatorPoint br = model.toMercator(QPointF(kPane.width() + 512, kPane.height() + 512));
        const int n = 1 << model.zoom();
        std::vector<TileKey> keys;
        TileDiskCache disk(folder.path(), kDefaultTileCacheBytes);
        for (int x = int(std::floor(tl.x * n)); x <= int(std::floor(br.x * n)); ++x)
            for (int y = int(std::floor(tl.y * n)); y <= int(std::floor(br.y * n)); ++y) {
                keys.push_back({model.zoom(), x, y});
                disk.write(keys.back(), png);
            }
        // Nothing is fetched: every tile is in the disk cache.
        tiles = std::make_unique<MapTiles>(QStringLiteral("https://tiles.invalid/{z}/{x}/{y}.png"),
                                           server::HttpOptions {}, folder.path());
        tiles->request(keys);
        while (tiles->arrivedCount() < int(keys.size())) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
    }
};

void BM_PanWithFullTileCache(benchmark::State& state)
{
    TiledView view;
    TMapPresenter presenter(view.model);
    if (state.range(0) > 0) {
        presenter.ShowRoutes(Trips(int(state.range(0))));
        view.model.SetCenterCoordinate({57.9, 12.4});
        view.model.SetZoomLevel(10);
    }
    QImage frame(kPane, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // 5 pixels a frame, 40 frames one way and 40 back.
        view.model.panBy(QPointF((step++ / 40) % 2 ? -5 : 5, 0));
        Paint(frame, view.model, view.tiles.get());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["trips"] = double(state.range(0));
}
BENCHMARK(BM_PanWithFullTileCache)->Arg(0)->Arg(kMaxRoutesOnMap)->Arg(kTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
