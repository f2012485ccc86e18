#include "support/recorder_sim/sim_records.h"

#include <cstring>

namespace resbok::sim {

namespace {

void put16(Bytes& b, int at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void putFloat(Bytes& b, int at, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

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
    if (s.eepromSize >= 256)
        b[160] = s.gpsBaud;
    sealKavlonEeprom(b, s.oldArea2Seal);
    return b;
}

void sealKavlonEeprom(Bytes& b, bool oldArea2Seal)
{
    b[31] = xorSeal(b, 0, 30);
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

} // namespace resbok::sim
