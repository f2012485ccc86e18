/*
 * Turns plain structs of settings, points and trips into the exact byte images a recorder would
 * hold or send, and loads whole journals into a simulator. Each builder starts from a zero-filled
 * buffer and writes at fixed offsets through the small put helpers, so bytes it does not name stay
 * 0. The helpers store the lowest byte first; the few fields kept high byte first are written out
 * by hand. The two install functions sit on top: they build flash contents and a matching settings
 * block, which must agree on how many records exist. No state is kept between calls.
 */
#include "support/recorder_sim/sim_records.h"

#include "support/recorder_sim/recorder_sim.h"

#include <cstring>

namespace resbok::sim {

namespace {

// Keeps the low 16 bits, low byte first: 2000 (0x07D0) is stored as D0 07. The caller must leave
// room for both bytes, as nothing checks the index.
void put16(Bytes& b, int at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Copies the float's bits into an integer and shifts them out, so the stored order does not depend
// on the host: 1.0f (0x3F800000) becomes 00 00 80 3F. Offsets need no alignment.
void putFloat(Bytes& b, int at, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

// Both ends are included, and a range of zeros gives 0xAA. XORing a sealed range together with its
// seal byte therefore also gives 0xAA.
std::uint8_t xorSeal(const Bytes& b, int first, int last)
{
    std::uint8_t x = 0xAA;
    for (int i = first; i <= last; ++i)
        x = static_cast<std::uint8_t>(x ^ b[i]);
    return x;
}

Bytes kavlonIdentBytes(const KavlonIdent& id)
{
    return {id.verHi, id.verLo, id.hwVer, id.configHi, id.configLo, id.software};
}

// The size must be at least 128, since the seal of the last basic area lands on byte 127.
Bytes kavlonEepromBytes(const KavlonSettings& s)
{
    Bytes b(static_cast<std::size_t>(s.eepromSize), 0);
    putFloat(b, 0, s.lat);
    putFloat(b, 4, s.lon);
    put16(b, 8, 4);
    b[10] = static_cast<std::uint8_t>(s.year - 2000);
    b[11] = static_cast<std::uint8_t>(s.month);
    b[12] = static_cast<std::uint8_t>(s.day);
    b[13] = static_cast<std::uint8_t>(s.hour);
    b[14] = static_cast<std::uint8_t>(s.minute);
    b[15] = static_cast<std::uint8_t>(s.second);
    putFloat(b, 20, s.logTrip);
    put16(b, 26, s.resbokCount);
    b[32] = 1;    // display mode
    b[59] = 17;   // camera seconds
    b[84] = s.bvChar;
    b[85] = s.bvSub;
    b[87] = 0;    // log automatically
    put16(b, 88, 200);
    b[90] = s.triggerVolt;
    b[94] = s.flags8;
    put16(b, 122, s.pin);
    // Byte 160 lies in the extended areas, which a 128-byte block does not have.
    if (s.eepromSize >= 256)
        b[160] = s.gpsBaud;
    // Must come last: a byte changed after this leaves its area's seal stale.
    sealKavlonEeprom(b, s.oldArea2Seal);
    return b;
}

// Each seal sits just past the range it covers and outside the other ranges, so the order of these
// lines does not matter. In a 512-byte block the bytes from 256 on get no seal.
void sealKavlonEeprom(Bytes& b, bool oldArea2Seal)
{
    b[31] = xorSeal(b, 0, 30);
    // With the older seal, bytes 63 to 94 are not covered, so a change to the settings at 84 to 94
    // leaves the seal as it was.
    b[95] = oldArea2Seal ? xorSeal(b, 32, 62) : xorSeal(b, 32, 94);
    b[127] = xorSeal(b, 96, 126);
    if (b.size() >= 256) {
        b[159] = xorSeal(b, 128, 158);
        b[223] = xorSeal(b, 160, 222);
        b[255] = xorSeal(b, 224, 254);
    }
}

Bytes programFlashBytes(std::uint64_t serial)
{
    Bytes b(256, 0);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>(serial >> (8 * i));
    put16(b, 8, 2024);
    b[10] = 5;  // month
    b[11] = 17; // day
    b[16] = 1;
    b[17] = 9;
    return b;
}

// Byte orders are mixed: version and serial go low byte first, the year does not. Serial 12345678
// (0x00BC614E) is sent as 4E 61 BC 00, year 2025 as 07 E9.
Bytes zentravoxIdentBytes(const ZentravoxIdent& id)
{
    Bytes b(18, 0);
    b[0] = id.verLo;
    b[1] = id.verHi;
    b[2] = id.hardware;
    b[3] = 0x34;
    b[4] = 0x12;
    for (int i = 0; i < 4; ++i)
        b[5 + i] = static_cast<std::uint8_t>(id.serial >> (8 * i));
    b[9] = static_cast<std::uint8_t>(id.year >> 8); // high byte first
    b[10] = static_cast<std::uint8_t>(id.year & 0xFF);
    b[11] = 6;
    b[12] = 15;
    return b;
}

// Has no seal, so a caller may patch the result afterwards. The last field ends at byte 40, which
// sets the smallest usable size at 41.
Bytes zentravoxEepromBytes(const ZentravoxSettings& s)
{
    Bytes b(static_cast<std::size_t>(s.size), 0);
    b[0] = 0x78;
    b[1] = 0x56;
    b[4] = 2020 >> 8; // year high byte first
    b[5] = 2020 & 0xFF;
    b[6] = 3;
    b[7] = 4;
    put16(b, 16, 2000);
    put16(b, 18, s.startLog);
    put16(b, 20, s.numLog);
    put16(b, 22, s.maxLog);
    putFloat(b, 24, 59.33f);
    putFloat(b, 28, 18.06f);
    b[32] = static_cast<std::uint8_t>(s.lastYear - 2000);
    b[33] = static_cast<std::uint8_t>(s.lastMonth);
    b[34] = static_cast<std::uint8_t>(s.lastDay);
    b[35] = static_cast<std::uint8_t>(s.lastHour);
    b[36] = static_cast<std::uint8_t>(s.lastMinute);
    putFloat(b, 37, s.tripLog);
    return b;
}

namespace {

void putTime6(Bytes& b, int at, const SimTime& t)
{
    b[at] = static_cast<std::uint8_t>(t.year % 100);
    b[at + 1] = static_cast<std::uint8_t>(t.month);
    b[at + 2] = static_cast<std::uint8_t>(t.day);
    b[at + 3] = static_cast<std::uint8_t>(t.hour);
    b[at + 4] = static_cast<std::uint8_t>(t.minute);
    b[at + 5] = static_cast<std::uint8_t>(t.second);
}

// Bits above 24 are dropped, so flash addresses must stay below 0x1000000. 0x300000 is stored as
// 00 00 30.
void put24(Bytes& b, int at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    b[at + 2] = static_cast<std::uint8_t>(v >> 16);
}

} // namespace

Bytes logBookPointBytes(const SimPoint& p)
{
    Bytes b(22, 0);
    putFloat(b, 0, p.lat);
    putFloat(b, 4, p.lon);
    putTime6(b, 8, p.time);
    putFloat(b, 14, p.meter);
    b[18] = static_cast<std::uint8_t>(p.kind);
    b[19] = static_cast<std::uint8_t>(p.reason);
    b[20] = static_cast<std::uint8_t>(p.driver);
    b[21] = static_cast<std::uint8_t>(p.travelType);
    return b;
}

// The meter comes before the time here, the reverse of the 22-byte layout, and the driver is not
// stored.
Bytes olderPointBytes(const SimPoint& p)
{
    // Point types: 0 start, 6 end, 8 backup end, 12 button, 13 passage.
    int type = 0;
    switch (p.kind) {
    // Only an end with reason 5 counts as a backup end; other reasons give a plain end.
    case 1: type = p.reason == 5 ? 8 : 6; break;
    case 2: type = 13; break;
    case 3: type = 12; break;
    default: type = 0; break;
    }
    Bytes b(19, 0);
    putFloat(b, 0, p.lat);
    putFloat(b, 4, p.lon);
    putFloat(b, 8, p.meter);
    putTime6(b, 12, p.time);
    // Travel type takes the high four bits: travel type 2 with a backup end (8) gives 0x28. Travel
    // types above 15 lose their upper bits.
    b[18] = static_cast<std::uint8_t>((p.travelType << 4) | type);
    return b;
}

// Two leading bytes plus 16 slots of 10 bytes make 162. Slot 1 starts at byte 12.
Bytes flashIndexBytes(const std::vector<SimArea>& areas, int version, int count)
{
    Bytes b(162, 0);
    b[0] = static_cast<std::uint8_t>(version);
    // A count given by the caller is written as it is, even when it differs from the number of
    // areas, so a test can build an inconsistent index.
    b[1] = static_cast<std::uint8_t>(count < 0 ? static_cast<int>(areas.size()) : count);
    for (std::size_t k = 0; k < areas.size() && k < 16; ++k) {
        const int at = 2 + 10 * static_cast<int>(k);
        b[at] = static_cast<std::uint8_t>(areas[k].type);
        put24(b, at + 1, areas[k].start);
        put24(b, at + 4, areas[k].stop);
        put24(b, at + 7, areas[k].records);
    }
    return b;
}

// Times take five bytes, without seconds, which is why the floats after them start at odd offsets
// such as 13 and 17.
Bytes firstFamilyTripBytes(const SimTrip& t)
{
    Bytes b(30, 0);
    putFloat(b, 0, t.startLat);
    putFloat(b, 4, t.startLon);
    b[8] = static_cast<std::uint8_t>(t.start.year % 100);
    b[9] = static_cast<std::uint8_t>(t.start.month);
    b[10] = static_cast<std::uint8_t>(t.start.day);
    b[11] = static_cast<std::uint8_t>(t.start.hour);
    b[12] = static_cast<std::uint8_t>(t.start.minute);
    putFloat(b, 13, t.stopLat);
    putFloat(b, 17, t.stopLon);
    b[21] = static_cast<std::uint8_t>(t.stop.year % 100);
    b[22] = static_cast<std::uint8_t>(t.stop.month);
    b[23] = static_cast<std::uint8_t>(t.stop.day);
    b[24] = static_cast<std::uint8_t>(t.stop.hour);
    b[25] = static_cast<std::uint8_t>(t.stop.minute);
    putFloat(b, 26, t.metres);
    return b;
}

// Both points have reason 0, so the older layout stores the second as a plain end. With the meter
// at 1000 and a trip of 1500 metres, the end point reads 2500.
std::vector<SimPoint> tripPoints(const SimTrip& t, float meterAtStart, int driver, int travelType)
{
    SimPoint a{t.startLat, t.startLon, t.start, meterAtStart, 0, 0, driver, travelType};
    SimPoint b{t.stopLat, t.stopLon, t.stop, meterAtStart + t.metres, 1, 0, driver, travelType};
    return {a, b};
}

void installKavlonJournal(RecorderSim& sim, const std::vector<SimPoint>& points, const KavlonJournalLayout& layout,
                          KavlonSettings settings)
{
    const std::uint32_t size = layout.logBook ? 22 : 19;
    // The stop address is the area's last byte, not one past it: 20000 records of 19 bytes from
    // 0x300000 end at 0x35CC5F.
    const std::uint32_t stop = layout.logStart + layout.logRecords * size - 1;
    sim.writeFlash(0, flashIndexBytes({{0, 0x1000, 0x1FFF, 100}, {1, layout.logStart, stop, layout.logRecords}}));
    Bytes area;
    area.reserve(points.size() * size);
    // Comparing i + 1 rather than subtracting from the size keeps an empty list from wrapping
    // around.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Bytes p = layout.logBook ? logBookPointBytes(points[i]) : olderPointBytes(points[i]);
        area.insert(area.end(), p.begin(), p.end());
    }
    sim.writeFlash(layout.logStart, area);
    if (!points.empty()) {
        const SimPoint& last = points.back();
        settings.lat = last.lat;
        settings.lon = last.lon;
        settings.year = last.time.year;
        settings.month = last.time.month;
        settings.day = last.time.day;
        settings.hour = last.time.hour;
        settings.minute = last.time.minute;
        settings.second = last.time.second;
        settings.logTrip = last.meter;
    }
    // Three points give a count of 2, matching the two written to flash; one point or none gives
    // 0.
    settings.resbokCount = static_cast<std::uint16_t>(points.empty() ? 0 : points.size() - 1);
    // Overrides the size the caller passed; 19-byte journals keep theirs.
    if (layout.logBook)
        settings.eepromSize = 512;
    sim.setKavlonEeprom(kavlonEepromBytes(settings));
}

// Unlike the other family's journal, the last trip is stored in flash and counted too, and its end
// is repeated in the settings block.
void installZentravoxJournal(RecorderSim& sim, const std::vector<SimTrip>& trips, std::uint16_t startLog,
                             std::uint16_t maxLog)
{
    Bytes area;
    for (const SimTrip& t : trips) {
        const Bytes b = firstFamilyTripBytes(t);
        area.insert(area.end(), b.begin(), b.end());
    }
    // The start is counted in 16-byte units: 2048 means address 0x8000.
    sim.writeFlash(std::size_t(startLog) * 16, area);
    ZentravoxSettings s;
    s.numLog = static_cast<std::uint16_t>(trips.size());
    s.maxLog = maxLog;
    s.startLog = startLog;
    Bytes block = zentravoxEepromBytes(s);
    // With no trips the block keeps its default position and time, and the trip count is 0.
    if (!trips.empty()) {
        // The settings block holds where the last trip ends.
        const SimTrip& last = trips.back();
        putFloat(block, 24, last.stopLat);
        putFloat(block, 28, last.stopLon);
        block[32] = static_cast<std::uint8_t>(last.stop.year % 100);
        block[33] = static_cast<std::uint8_t>(last.stop.month);
        block[34] = static_cast<std::uint8_t>(last.stop.day);
        block[35] = static_cast<std::uint8_t>(last.stop.hour);
        block[36] = static_cast<std::uint8_t>(last.stop.minute);
        putFloat(block, 37, last.metres);
    }
    sim.setZentravoxEeprom(block);
}

// The check number goes low byte first into bytes 6 to 9: 0x5A5A1234 becomes 34 12 5A 5A. Header
// fields without a struct member stay 0.
Bytes zentravoxConfigBytes(const ZentravoxConfig& c)
{
    Bytes b(16, 0);
    b[0] = static_cast<std::uint8_t>(c.maxPos & 0xFF);
    b[1] = static_cast<std::uint8_t>(c.maxPos >> 8);
    b[5] = c.memoryType;
    for (int i = 0; i < 4; ++i)
        b[6 + i] = static_cast<std::uint8_t>(c.checkNumber >> (8 * i));
    b[10] = c.hiTrigger;
    b[12] = c.layoutVersion;
    return b;
}

} // namespace resbok::sim
