#include "support/recorder_sim/demo_journal.h"

#include "support/recorder_sim/recorder_sim.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <ctime>

namespace resbok::sim {

namespace {

struct Place {
    float lat, lon;
};

// Home in the west, work in the north-east: the morning road passes the Tingstad tunnel, the
// evening road Lindholmsallén. Both are pay stations of the stand-in server's tables.
constexpr Place kHome {57.6890f, 11.9050f};
constexpr Place kWork {57.7790f, 12.0450f};
constexpr Place kTingstad {57.7205f, 11.9800f};
constexpr Place kLindholmen {57.7076f, 11.9388f};
constexpr Place kCustomers[] = {{57.6500f, 12.0100f}, {57.7040f, 11.9660f}, {57.8700f, 11.9800f}, {57.6300f, 11.8800f}};
constexpr Place kLeisure[] = {{57.6830f, 11.9860f}, {57.7420f, 11.8480f}, {57.5500f, 12.0800f}};

float metresBetween(Place a, Place b)
{
    const double dlat = (b.lat - a.lat) * 111320.0;
    const double dlon = (b.lon - a.lon) * 111320.0 * std::cos(a.lat * 3.14159265 / 180.0);
    return static_cast<float>(std::sqrt(dlat * dlat + dlon * dlon) * 1.3);  // roads are not straight
}

SimTime timeOf(std::time_t day, int minutes)
{
    const std::time_t t = day + minutes * 60;
    std::tm tm {};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

class Builder {
public:
    // A trip from a to b starting at `minutes` after midnight; with `via` the car passes that
    // pay station on the way and the recorder logs a passage point there.
    int drive(std::time_t day, int minutes, Place a, Place b, const Place* via = nullptr)
    {
        points.push_back({a.lat, a.lon, timeOf(day, minutes), meter, 0, 0, 0, 0});
        if (via) {
            minutes = leg(a, *via, minutes);
            points.push_back({via->lat, via->lon, timeOf(day, minutes), meter, 2, 0, 0, 0});
            a = *via;
        }
        minutes = leg(a, b, minutes);
        points.push_back({b.lat, b.lon, timeOf(day, minutes), meter, 1, 0, 0, 0});
        meter += 20;  // parking
        return minutes;
    }
    std::vector<SimPoint> points;
    float meter = 48210000.0f;

private:
    int leg(Place a, Place b, int minutes)
    {
        const float metres = metresBetween(a, b);
        meter += metres;
        return minutes + std::max(4, static_cast<int>(metres / 600.0f));  // about 36 km/h in town
    }
};

} // namespace

std::vector<SimPoint> demoMonthPoints(int endYear, int endMonth, int endDay)
{
    std::tm end {};
    end.tm_year = endYear - 1900;
    end.tm_mon = endMonth - 1;
    end.tm_mday = endDay;
    const std::time_t last = timegm(&end);
    Builder b;
    unsigned seed = 7;
    const auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    for (int d = 30; d >= 1; --d) {
        const std::time_t day = last - d * 86400;
        std::tm tm {};
        gmtime_r(&day, &tm);
        const bool weekend = tm.tm_wday == 0 || tm.tm_wday == 6;
        if (weekend) {
            if (next(3) == 0)
                continue;
            int t = 9 * 60 + next(120);
            const Place to = kLeisure[next(3)];
            t = b.drive(day, t, kHome, to);
            b.drive(day, t + 90 + next(120), to, kHome);
            continue;
        }
        // Morning: home to the tunnel, then on to work (utc, an hour behind local winter time).
        int t = 6 * 60 + next(40);
        t = b.drive(day, t, kHome, kWork, &kTingstad);
        // Customers some days, back at work in between.
        const int visits = next(3);
        t = 9 * 60 + next(60);
        for (int v = 0; v < visits; ++v) {
            const Place customer = kCustomers[next(4)];
            t = b.drive(day, t, kWork, customer);
            t = b.drive(day, t + 45 + next(60), customer, kWork);
            t += 30;
        }
        // Lunch out now and then.
        if (next(2) == 0) {
            const int lunch = std::max(t + 10, 10 * 60 + 30);
            t = b.drive(day, lunch, kWork, kLeisure[0]);
            t = b.drive(day, t + 40, kLeisure[0], kWork);
        }
        // Evening: home past Lindholmsallén; shopping on some evenings.
        t = std::max(t + 15, 15 * 60 + next(60));
        t = b.drive(day, t, kWork, kHome, &kLindholmen);
        if (next(3) == 0) {
            t = b.drive(day, t + 60, kHome, kLeisure[1]);
            b.drive(day, t + 40, kLeisure[1], kHome);
        }
    }
    return b.points;
}

namespace {

// The stand-in server's demonstration cameras: latitude, longitude, speed limit.
struct DemoCamera {
    float lat, lon;
    std::uint8_t speed;
};
constexpr DemoCamera kDemoCameras[] = {{57.72050f, 11.98000f, 50}, {59.33000f, 18.06000f, 70}, {55.60500f, 13.00300f, 40}};

std::uint32_t bitsOf(float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

void putLe32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The first family's 4-byte float: exponent byte, sign with the top mantissa bits, the rest.
void putRecorderFloat(Bytes& b, float f)
{
    const std::uint32_t v = bitsOf(f);
    b.push_back(static_cast<std::uint8_t>(v >> 23));
    b.push_back(static_cast<std::uint8_t>(((v >> 24) & 0x80) | ((v >> 16) & 0x7F)));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

void installDemoRecorder(RecorderSim& sim, bool monthOfTrips, int endYear, int endMonth, int endDay)
{
    constexpr std::uint32_t kCameras = 0x1000, kCameraStop = 0x1FFF;
    if (sim.family() == Family::Kavlon) {
        const KavlonJournalLayout layout {false, 0x300000, 20000};
        installKavlonJournal(sim, monthOfTrips ? demoMonthPoints(endYear, endMonth, endDay) : std::vector<SimPoint> {},
                             layout);
        // The camera area holds the cameras it counts (10 bytes each: two IEEE floats, speed, flags).
        Bytes cameras;
        for (const DemoCamera& c : kDemoCameras) {
            putLe32(cameras, bitsOf(c.lat));
            putLe32(cameras, bitsOf(c.lon));
            cameras.push_back(c.speed);
            cameras.push_back(0x01);
        }
        const std::uint32_t journalStop = layout.logStart + layout.logRecords * 19 - 1;
        sim.writeFlash(0, flashIndexBytes({{0, kCameras, kCameraStop,
                                            static_cast<std::uint32_t>(std::size(kDemoCameras))},
                                           {1, layout.logStart, journalStop, layout.logRecords}}));
        sim.writeFlash(kCameras, cameras);
        return;
    }
    // First family: a usable flash header with the cameras after it (10 bytes each: the
    // recorder's floats, direction and speed), and an empty journal.
    ZentravoxConfig config;
    config.maxPos = static_cast<std::uint16_t>(std::size(kDemoCameras));
    Bytes flash = zentravoxConfigBytes(config);
    for (const DemoCamera& c : kDemoCameras) {
        putRecorderFloat(flash, c.lat);
        putRecorderFloat(flash, c.lon);
        flash.push_back(0x01);
        flash.push_back(c.speed);
    }
    sim.writeFlash(0, flash);
    installZentravoxJournal(sim, {});
}

} // namespace resbok::sim
