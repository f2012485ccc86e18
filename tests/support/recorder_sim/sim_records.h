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

} // namespace resbok::sim
