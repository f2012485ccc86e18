/*
 * Produces the fixed-size station, schedule and definition records of the pay tables. Each
 * function fills a zeroed array through the small put helpers, which all end in putU(), so the
 * byte order is decided in one place.
 */
#include "support/pay_fixture/pay_bytes.h"

#include <cstring>

namespace fixture {
namespace {

void putU(QByteArray& b, int off, std::uint64_t v, int n)
{
    // The low byte goes first whatever the machine's own order: 0x0102 in two bytes becomes 02 01.
    for (int i = 0; i < n; ++i)
        b[off + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void putF(QByteArray& b, int off, float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    putU(b, off, u, 4);
}

void putD(QByteArray& b, int off, double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    putU(b, off, u, 8);
}

void putText(QByteArray& b, int off, const QString& s, int units)
{
    // Text is cut to one unit less than the field, so at least one zero unit ends it.
    const int n = std::min<int>(static_cast<int>(s.size()), units - 1);
    for (int i = 0; i < n; ++i)
        putU(b, off + 2 * i, s.at(i).unicode(), 2);
}

} // namespace

QByteArray stationBytes(const StationSpec& s)
{
    QByteArray b(276, '\0');
    putF(b, 0, s.lat1);
    putF(b, 4, s.lon1);
    putF(b, 8, s.lat2);
    putF(b, 12, s.lon2);
    putText(b, 16, s.name, 128);
    b[272] = static_cast<char>(s.schedule);
    return b;
}

QByteArray scheduleBytes(const ScheduleSpec& s)
{
    QByteArray b(388, '\0');
    putText(b, 0, s.name, 128);
    putU(b, 256, s.flags, 4);
    for (int i = 0; i < 64; ++i) {
        // Slots past the end of defs get -1, stored as FF FF; entries beyond the 64th are ignored.
        const std::int16_t v = i < static_cast<int>(s.defs.size()) ? s.defs[i] : std::int16_t(-1);
        putU(b, 260 + 2 * i, static_cast<std::uint16_t>(v), 2);
    }
    return b;
}

QByteArray defBytes(const DefSpec& d)
{
    QByteArray b(376, '\0');
    putText(b, 0, d.name, 128);
    b[256] = 1;  // currency, unused by the pricing
    b[257] = static_cast<char>(d.dayCode);
    putD(b, 264, d.fromDate);
    putD(b, 272, d.toDate);
    putD(b, 280, d.startDate);
    putD(b, 288, d.endDate);
    putD(b, 296, d.startTime);
    putD(b, 304, d.endTime);
    // Only entry 3, at offset 324, holds the price. The others hold 999 plus their index, such as
    // 1003 in entry 4, so reading the wrong entry shows at once.
    for (int i = 0; i < 16; ++i)
        putF(b, 312 + 4 * i, i == 3 ? d.price : 999.0f + i);
    return b;
}

double hm(int h, int m)
{
    // For example, 6:30 is 390 / 1440, about 0.2708.
    return (h * 60 + m) / 1440.0;
}

} // namespace fixture
