// Journal download of a recorder whose whole journal area is full, through the simulated
// recorder on a pseudo-terminal, against the rate at which the same pty carries raw bytes.
//   bench_flash_download --benchmark_counters_tabular=true
// Counters of BM_DownloadFullFlash:
//   payload_vs_raw   journal bytes per second / raw pty bytes per second (BM_RawPty's rate)
//   wire_per_payload bytes on the line in both directions per journal byte
//   trips            trips decoded
// Counters of BM_DownloadOnUsbLink, the same download on a modelled USB link (1.2 MB/s, 1 ms
// turnaround per request):
//   payload_vs_link  journal bytes per second / the link's rate
//   ceiling_vs_link  the most the chunked protocol can reach on that link (two requests per chunk)
//   share_of_ceiling payload_vs_link / ceiling_vs_link

#include "device/protocol/zentravox_kavlon.h"
#include "support/recorder_sim/recorder_sim.h"
#include "support/recorder_sim/sim_records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

using namespace resbok;
using namespace resbok::device;

namespace {

constexpr std::uint32_t kFlash = 4096u * 4096u; // 128 Mbit
constexpr std::uint32_t kLogStart = 0x100000;
constexpr std::uint32_t kPoints = (kFlash - kLogStart) / 22;

// A recorder whose journal area is full of five-minute trips, ten minutes apart, from 2020.
struct FullRecorder {
    FullRecorder() : sim(sim::Family::Kavlon)
    {
        sim::KavlonIdent id;
        id.configLo = 2;
        sim.setKavlonIdent(sim::kavlonIdentBytes(id));
        std::vector<sim::SimPoint> points;
        points.reserve(kPoints + 1);
        QDateTime t(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        float meter = 0;
        auto stamp = [](const QDateTime& q) {
            return sim::SimTime{q.date().year(), q.date().month(), q.date().day(), q.time().hour(), q.time().minute(),
                                q.time().second()};
        };
        for (std::uint32_t i = 0; i + 1 < kPoints + 1; i += 2) {
            const float lat = 57.0f + static_cast<float>(i % 1000) * 0.001f;
            points.push_back({lat, 12.0f, stamp(t), meter, 0, 0, 1, 1});
            meter += 3000;
            points.push_back({lat + 0.01f, 12.01f, stamp(t.addSecs(300)), meter, 1, 0, 1, 1});
            t = t.addSecs(600);
        }
        points.resize(kPoints + 1);
        payload = std::uint64_t(kPoints) * 22;
        sim::installKavlonJournal(sim, points, {true, kLogStart, kPoints});
    }

    sim::RecorderSim sim;
    std::uint64_t payload = 0;
};

FullRecorder& recorder()
{
    static FullRecorder r;
    return r;
}

void connectTo(TZentravoxKavlon& dev, sim::RecorderSim& s)
{
    dev.DirectConnect(QString::fromStdString(s.portPath()), 9600);
    dev.IsKavlon = dev.IsResbok = true;
    dev.Kavlon_Type.config_lo.Data = 2;
    dev.pagesize = 4096;
    dev.pages = 4096;
    dev.flashsize = kFlash;
    dev.eepromsize = 512;
    dev.VerHi = 1;
    dev.VerLo = 9;
    dev.IsFlashChecksum = true;
}

double rawRate = 0; // bytes per second, set by BM_RawPty

void BM_RawPty(benchmark::State& state)
{
    FullRecorder& r = recorder();
    TZentravoxKavlon dev;
    connectTo(dev, r.sim);
    const sim::Bytes block(1 << 20, 0x55);
    const int blocks = 16;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::thread writer([&] {
            for (int i = 0; i < blocks; ++i)
                r.sim.writeRaw(block);
        });
        std::uint64_t got = 0;
        while (got < std::uint64_t(blocks) * block.size()) {
            const int n = dev.port().Read(TVexcom::BufferSize);
            if (n <= 0)
                break;
            got += static_cast<std::uint64_t>(n);
        }
        writer.join();
        rawRate = static_cast<double>(got) / (clock.nsecsElapsed() / 1e9);
    }
    state.counters["raw_MB_per_s"] = rawRate / 1e6;
}

// Downloads of the whole journal area, timed, with the bytes they put on the line and the
// journal chunks they asked for.
struct Downloads {
    int trips = 0;
    double seconds = 0;
    std::uint64_t wire = 0, chunks = 0;
};

void download(TZentravoxKavlon& dev, sim::RecorderSim& s, Downloads& d)
{
    s.clearLog();
    const std::uint64_t before = s.bytesReceived() + s.bytesSent();
    QElapsedTimer clock;
    clock.start();
    d.trips = dev.DownloadResbok(true);
    d.seconds += clock.nsecsElapsed() / 1e9;
    d.wire += s.bytesReceived() + s.bytesSent() - before;
    for (const auto& a : s.flashAccesses())
        d.chunks += a.letter == 'e' && a.address >= kLogStart;
}

void BM_DownloadFullFlash(benchmark::State& state)
{
    FullRecorder& r = recorder();
    TZentravoxKavlon dev;
    connectTo(dev, r.sim);
    Downloads d;
    for (auto _ : state)
        download(dev, r.sim, d);
    if (d.trips <= 0)
        state.SkipWithError("download failed");
    const double n = static_cast<double>(state.iterations());
    const double payloadRate = static_cast<double>(r.payload) * n / d.seconds;
    state.counters["trips"] = d.trips;
    state.counters["payload_MB_per_s"] = payloadRate / 1e6;
    state.counters["payload_vs_raw"] = rawRate > 0 ? payloadRate / rawRate : 0;
    state.counters["wire_per_payload"] = static_cast<double>(d.wire) / (static_cast<double>(r.payload) * n);
}

// The same download over a modelled full-speed USB link instead of the bare pty.
constexpr double kLinkRate = 1.2e6;                          // bytes per second
constexpr std::chrono::microseconds kTurnaround {1000};      // per request

void BM_DownloadOnUsbLink(benchmark::State& state)
{
    FullRecorder& r = recorder();
    TZentravoxKavlon dev;
    connectTo(dev, r.sim);
    r.sim.setLinkModel({kLinkRate, kTurnaround});
    Downloads d;
    for (auto _ : state)
        download(dev, r.sim, d);
    r.sim.setLinkModel({});
    if (d.trips <= 0 || d.chunks == 0) {
        state.SkipWithError("download failed");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    const double payload = static_cast<double>(r.payload) * n;
    // The protocol's own ceiling for this chunk size: each chunk is two requests ("*e" for the
    // data, "*s" for its checksum), each waiting one turnaround, and every byte of both exchanges
    // crosses the link at its rate; the payload is the chunk's data alone.
    const double perChunkSeconds = 2 * std::chrono::duration<double>(kTurnaround).count() +
                                   static_cast<double>(d.wire) / static_cast<double>(d.chunks) / kLinkRate;
    const double ceiling = payload / static_cast<double>(d.chunks) / perChunkSeconds / kLinkRate;
    const double share = payload / d.seconds / kLinkRate;
    state.counters["trips"] = d.trips;
    state.counters["chunk_bytes"] = payload / static_cast<double>(d.chunks);
    state.counters["payload_vs_link"] = share;
    state.counters["ceiling_vs_link"] = ceiling;
    state.counters["share_of_ceiling"] = share / ceiling;
}

// The transfer alone: the same bytes read with ReadFlash, no decoding.
void BM_ReadJournalAreaOnly(benchmark::State& state)
{
    FullRecorder& r = recorder();
    TZentravoxKavlon dev;
    connectTo(dev, r.sim);
    std::vector<std::uint8_t> buffer(r.payload);
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!dev.ReadFlash(kLogStart, static_cast<std::uint32_t>(r.payload), buffer.data()))
            state.SkipWithError("read failed");
        seconds += clock.nsecsElapsed() / 1e9;
    }
    const double payloadRate = static_cast<double>(r.payload) * static_cast<double>(state.iterations()) / seconds;
    state.counters["payload_vs_raw"] = rawRate > 0 ? payloadRate / rawRate : 0;
}

} // namespace

BENCHMARK(BM_RawPty)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadJournalAreaOnly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DownloadFullFlash)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DownloadOnUsbLink)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    setenv("TZ", "Europe/Stockholm", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
