/*
 * Makes the binary images that position tests work on: uncompressed ZIP archives, camera and other
 * position records, whole flash images and an EEPROM block. The record functions return plain byte
 * runs, which sampleDatabase() groups into areas and kavlonImage() places at their start addresses
 * behind an index. Multi-byte values are written low byte first by shifting, except for the floats
 * of pic32(), which have an order of their own.
 */
#include "support/position_fixture/position_images.h"

#include <bit>
#include <cstring>

namespace resbok::sim {

namespace {

// The bitwise CRC-32 that ZIP uses. Subtracting the low bit from zero gives a mask of all ones or
// all zeros, so the polynomial is applied only when that bit was set. Empty data gives 0.
std::uint32_t crc32(const QByteArray& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(QByteArray& out, std::uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8 & 0xFF));
}
void put32(QByteArray& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putFloat(Bytes& out, float v)
{
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        out.push_back(std::uint8_t(bits >> (8 * k)));
}

} // namespace

// Entries go into the archive one after another while their directory records gather in a second
// array, which is appended at the end. The low half of dosStamp is the time and the high half the
// date. Sizes and offsets are 32 bits and the entry count 16 bits, so larger archives do not fit.
QByteArray storedZip(const std::vector<std::pair<std::string, QByteArray>>& entries, std::uint32_t dosStamp)
{
    QByteArray out, directory;
    for (const auto& [name, data] : entries) {
        // The directory must point at the local header, so the offset is taken before anything is
        // written. With a 5-letter name and 10 data bytes in the first entry, the second starts at
        // 30 + 5 + 10 = 45.
        const std::uint32_t offset = std::uint32_t(out.size());
        const std::uint32_t crc = crc32(data);
        // local header
        put32(out, 0x04034b50);
        put16(out, 10);
        put16(out, 0);
        put16(out, 0); // stored
        put16(out, dosStamp & 0xFFFF);
        put16(out, dosStamp >> 16);
        put32(out, crc);
        // Compressed and uncompressed size are the same, because the data is stored as it is.
        put32(out, std::uint32_t(data.size()));
        put32(out, std::uint32_t(data.size()));
        put16(out, std::uint32_t(name.size()));
        put16(out, 0);
        out.append(name.data(), qsizetype(name.size()));
        out.append(data);
        // central directory entry
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 10);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, dosStamp & 0xFFFF);
        put16(directory, dosStamp >> 16);
        put32(directory, crc);
        put32(directory, std::uint32_t(data.size()));
        put32(directory, std::uint32_t(data.size()));
        put16(directory, std::uint32_t(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.append(name.data(), qsizetype(name.size()));
    }
    // Taken before the directory is appended; afterwards it would point at the directory's end.
    const std::uint32_t dirOffset = std::uint32_t(out.size());
    out.append(directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(entries.size()));
    put16(out, std::uint32_t(entries.size()));
    put32(out, std::uint32_t(directory.size()));
    put32(out, dirOffset);
    put16(out, 0);
    return out;
}

// Puts the eight exponent bits in the first byte and moves the sign to the top of the second, with
// the mantissa high byte first. 1.0 gives 7F 00 00 00 and -2.5 gives 80 A0 00 00; both zeros give
// four zero bytes.
Bytes pic32(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if ((bits & 0x7FFFFFFFu) == 0)
        return {0, 0, 0, 0};
    const std::uint8_t exponent = std::uint8_t((bits >> 23) & 0xFF);
    const std::uint8_t sign = (bits & 0x80000000u) ? 0x80 : 0x00;
    return {exponent, std::uint8_t(sign | ((bits >> 16) & 0x7F)), std::uint8_t(bits >> 8), std::uint8_t(bits)};
}

Bytes cameraRecord(float lat, float lon, std::uint8_t speed, std::uint8_t flags)
{
    Bytes out;
    putFloat(out, lat);
    putFloat(out, lon);
    out.push_back(speed);
    out.push_back(flags);
    return out;
}

Bytes isaRecord(float lat, float lon, const std::vector<std::pair<int, int>>& refs, int kind)
{
    Bytes out;
    putFloat(out, lat);
    putFloat(out, lon);
    // The low five bits hold the number of references and the top three the kind. Keep to 31
    // references at most: with 32 the count would read 0 while all of them still follow.
    out.push_back(std::uint8_t((refs.size() & 0x1F) | (kind << 5)));
    out.push_back(0);
    for (const auto& [sequence, number] : refs) {
        // A number has nine bits, and its highest shares a byte with the sequence: {2, 0x101}
        // becomes 82 01, {2, 1} becomes 02 01.
        out.push_back(std::uint8_t((sequence & 0x7F) | ((number & 0x100) ? 0x80 : 0)));
        out.push_back(std::uint8_t(number & 0xFF));
    }
    return out;
}

QByteArray fileRecordBytes(const SimFileRecord& r)
{
    QByteArray out(330, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    const Bytes lat = pic32(r.lat), lon = pic32(r.lon);
    std::memcpy(p, lat.data(), 4);
    std::memcpy(p + 4, lon.data(), 4);
    p[18] = r.bearing;
    p[20] = std::uint8_t(r.speed & 0xFF);
    p[21] = std::uint8_t(r.speed >> 8);
    // Ten letters without a terminator; the zero fill of the record supplies it.
    std::memcpy(p + 22, "Fartkamera", 10);
    std::memcpy(p + 298, r.country.data(), std::min<std::size_t>(2, r.country.size()));
    p[320] = r.flags;
    return out;
}

Bytes kavlonImage(std::size_t size, const std::vector<SimImageArea>& areas)
{
    // Bytes that no area covers stay FF, as erased flash reads. The size must reach past the end
    // of every area's content, since the copies below do not make the image grow.
    Bytes image(size, 0xFF);
    std::vector<SimArea> index;
    for (const SimImageArea& a : areas)
        index.push_back(a.area);
    const Bytes map = flashIndexBytes(index);
    // Only the used part of the index is copied, 2 bytes plus 10 for each area, so five areas take
    // 52 bytes and the FF fill goes on after them.
    std::copy(map.begin(), map.begin() + std::ptrdiff_t(2 + 10 * areas.size()), image.begin());
    for (const SimImageArea& a : areas)
        std::copy(a.content.begin(), a.content.end(), image.begin() + a.area.start);
    return image;
}

Bytes cameraRun(int n, float lat)
{
    Bytes out;
    for (int i = 0; i < n; ++i) {
        // Each camera lies 0.01 degrees further north and has a speed one higher, so records can
        // be told apart: a run of 5 has speeds 50 to 54.
        const Bytes c = cameraRecord(lat + 0.01f * float(i), 18.0f, std::uint8_t(50 + i), 0x11);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

std::vector<SimImageArea> sampleDatabase()
{
    Bytes isa = isaRecord(59.0f, 18.0f, {{1, 0}, {2, 1}});
    const Bytes isa2 = isaRecord(59.5f, 18.1f, {{1, 1}});
    isa.insert(isa.end(), isa2.begin(), isa2.end());
    const Bytes speed = {0x76, 255, 255, 255, 0, 255, 255, 0, 0xFF, 255, 255, 255, 0, 255, 255, 0};
    Bytes pay;
    for (float v : {59.0f, 18.0f, 59.001f, 18.0f}) { // about 111 metres apart
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int k = 0; k < 4; ++k)
            pay.push_back(std::uint8_t(bits >> (8 * k)));
    }
    // The first area spans 200 bytes but cameraRun(5) fills only 50, so the rest stays FF in the
    // image. The 5 beside it has to follow the run's length. The last area has no content at all.
    return {{{0, 0x200, 0x200 + 10 * 20 - 1, 5}, cameraRun(5)},
            {{2, 0x1000, 0x10FF, 2}, isa},
            {{5, 0x2000, 0x20FF, 2}, speed},
            {{9, 0x3000, 0x30FF, 1}, pay},
            {{1, 0x300000, 0x41FFFF, 0}, {}}};
}

Bytes kavlonEepromWithOwnPositions(std::uint16_t ownPositions, KavlonSettings s)
{
    Bytes block = kavlonEepromBytes(s);
    // The count goes in low byte first, 300 as 2C 01, and before the sealing, so that
    // sealKavlonEeprom() works on the changed block.
    block[120] = std::uint8_t(ownPositions & 0xFF);
    block[121] = std::uint8_t(ownPositions >> 8);
    sealKavlonEeprom(block);
    return block;
}

} // namespace resbok::sim
