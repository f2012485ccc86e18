#pragma once
// Byte builders for the simulated recorders' memory: identification answers, settings blocks
// and the program-flash record. Written from the recorders' byte layouts with their own
// offsets, apart from the program's codecs, so a wrong offset on either side shows in tests.

#include <cstdint>
#include <vector>

namespace resbok::sim {

using Bytes = std::vector<std::uint8_t>;

// 0xAA XOR the bytes [first, last].
std::uint8_t xorSeal(const Bytes& b, int first, int last);

struct KavlonIdent {
    std::uint8_t verHi = 1, verLo = 9, hwVer = 2;
    std::uint8_t configHi = 0, configLo = 0;
    std::uint8_t software = 0x0E; // camera, journal, pay stations
};
Bytes kavlonIdentBytes(const KavlonIdent& id);

struct KavlonSettings {
    int eepromSize = 128;
    float lat = 57.7f, lon = 11.97f;
    int year = 2026, month = 12, day = 1, hour = 10, minute = 20, second = 30; // UTC
    std::uint16_t resbokCount = 10;
    std::uint8_t bvChar = 'c', bvSub = 0;
    std::uint16_t pin = 0;
    std::uint8_t triggerVolt = 20;
    std::uint8_t flags8 = 0;
    std::uint8_t gpsBaud = 0;
    float logTrip = 0; // trip meter of the running trip, metres
    bool oldArea2Seal = false; // firmware 0.6 and older seal area 2 over bytes 32-62
};
Bytes kavlonEepromBytes(const KavlonSettings& s);
// Recomputes every area seal of a block the way the recorder does.
void sealKavlonEeprom(Bytes& block, bool oldArea2Seal = false);

Bytes programFlashBytes(std::uint64_t serial);

struct ZentravoxIdent {
    std::uint8_t verHi = 2, verLo = 9, hardware = 0x41;
    std::uint32_t serial = 12345678;
    int year = 2025;
};
// As the recorder sends it: the year high byte first.
Bytes zentravoxIdentBytes(const ZentravoxIdent& id);

struct ZentravoxSettings {
    int size = 128;
    std::uint16_t numLog = 5, maxLog = 4000, startLog = 100;
    int lastYear = 2026, lastMonth = 11, lastDay = 30, lastHour = 17, lastMinute = 45; // UTC
    float tripLog = 12345.0f;
};
Bytes zentravoxEepromBytes(const ZentravoxSettings& s);

// --- Flash contents

// The first family's 16-byte flash header at address 0 (little-endian): MaxPos, ConfigBits,
// DisplayMode, Brightness, MemoryType, CheckNumber, Hi_Trigger, Lo_Trigger, FlashLayoutVersion,
// TimeBeforeWarning, AllowedOverspeed, LoadedWithVer. The defaults make a usable header.
struct ZentravoxConfig {
    std::uint16_t maxPos = 120;
    std::uint8_t memoryType = 5;
    std::uint32_t checkNumber = 0x5A5A1234;
    std::uint8_t hiTrigger = 0;
    std::uint8_t layoutVersion = 0;
};
Bytes zentravoxConfigBytes(const ZentravoxConfig& c);

// A UTC time as the recorders keep it (the builders store two digits of the year).
struct SimTime {
    int year = 2026, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// One stored journal point of the second family. `kind`: 0 start, 1 end, 2 passage, 3 button.
struct SimPoint {
    float lat = 0, lon = 0;
    SimTime time;
    float meter = 0;
    int kind = 0;
    int reason = 0;
    int driver = 0;
    int travelType = 0;
};
// 22 bytes, the 128-Mbit units' layout.
Bytes logBookPointBytes(const SimPoint& p);
// 19 bytes, the older units' layout; the point type is chosen from kind and reason.
Bytes olderPointBytes(const SimPoint& p);

// One area of the second family's flash index.
struct SimArea {
    int type = 0;
    std::uint32_t start = 0, stop = 0, records = 0;
};
// The 162-byte index; `count` < 0 writes the number of areas.
Bytes flashIndexBytes(const std::vector<SimArea>& areas, int version = 1, int count = -1);

// One trip of the first family (30 bytes).
struct SimTrip {
    float startLat = 0, startLon = 0;
    SimTime start;
    float stopLat = 0, stopLon = 0;
    SimTime stop;
    float metres = 0;
};
Bytes firstFamilyTripBytes(const SimTrip& t);

// A trip as the second family stores it: start and end point, the meter running on from `meter`.
std::vector<SimPoint> tripPoints(const SimTrip& t, float meterAtStart, int driver = 0, int travelType = 0);

class RecorderSim;

// Puts a second-family journal into the simulator: flash index (a camera area at 0x1000 and the
// journal area of `logRecords` points at `logStart`), every point but the last in the journal
// area, the last one as the running trip in the settings block with ResbokCount = stored points.
struct KavlonJournalLayout {
    bool logBook = false; // 22-byte points (128-Mbit units) or 19-byte ones
    std::uint32_t logStart = 0x300000;
    std::uint32_t logRecords = 20000;
};
void installKavlonJournal(RecorderSim& sim, const std::vector<SimPoint>& points, const KavlonJournalLayout& layout,
                          KavlonSettings settings = {});

// Puts a first-family journal into the simulator: trips at startLog × 16 and the settings block
// with NumLog; the last trip's end is what the settings block holds.
void installZentravoxJournal(RecorderSim& sim, const std::vector<SimTrip>& trips, std::uint16_t startLog = 2048,
                             std::uint16_t maxLog = 4000);

} // namespace resbok::sim
