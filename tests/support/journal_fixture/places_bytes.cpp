/*
 * Writes one PlaceSpec in either of two record layouts and joins finished records behind a 24-byte
 * header. Both layouts start from zeroed bytes and share the text field sizes, but not the offsets
 * after the radius. A test passes the records it made to placesEntry() along with the record size
 * and count to announce.
 */
#include "support/journal_fixture/places_bytes.h"

#include "support/journal_fixture/byte_put.h"

#include <algorithm>
#include <cstring>

namespace fixture {

QByteArray placeBytes(const PlaceSpec& p)
{
    // Here the doubles sit on multiples of 8: the radius ends at 12, yet firstVisit starts at 16.
    // The purpose text fills the record's end, 3200 + 2 * 1024 = 5248.
    QByteArray b(5248, '\0');
    put(b, 0, p.lat);
    put(b, 4, p.lon);
    put(b, 8, p.radius);
    put(b, 16, p.firstVisit);
    put(b, 24, p.creation);
    put(b, 32, p.travelType);
    putText(b, 36, p.name, 256);
    putText(b, 548, p.description, 1024);
    putText(b, 2596, p.address, 128);
    putText(b, 2852, p.zip, 16);
    putText(b, 2884, p.city, 64);
    putText(b, 3012, p.country, 64);
    put(b, 3144, p.version);
    put<std::uint8_t>(b, 3152, p.erased ? 1 : 0);
    put(b, 3160, p.modified);
    put(b, 3168, p.validFor);
    put(b, 3169, p.category);
    put(b, 3176, p.idNumber);
    put(b, 3184, p.validFrom);
    put(b, 3192, p.validTo);
    putText(b, 3200, p.purpose, 1024);
    return b;
}

QByteArray oldPlaceBytes(const PlaceSpec& p)
{
    // This layout has no gaps: the radius ends at 12 and firstVisit starts there, and validTo ends
    // at 3171 + 8 = 3179. It has no room for the purpose, which is left out.
    QByteArray b(3179, '\0');
    put(b, 0, p.lat);
    put(b, 4, p.lon);
    put(b, 8, p.radius);
    put(b, 12, p.firstVisit);
    put(b, 20, p.creation);
    put(b, 28, p.travelType);
    putText(b, 32, p.name, 256);
    putText(b, 544, p.description, 1024);
    putText(b, 2592, p.address, 128);
    putText(b, 2848, p.zip, 16);
    putText(b, 2880, p.city, 64);
    putText(b, 3008, p.country, 64);
    put(b, 3136, p.version);
    put<std::uint8_t>(b, 3144, p.erased ? 1 : 0);
    put(b, 3145, p.modified);
    put(b, 3153, p.validFor);
    put(b, 3154, p.category);
    put(b, 3155, p.idNumber);
    put(b, 3163, p.validFrom);
    put(b, 3171, p.validTo);
    return b;
}

QByteArray placesEntry(std::uint16_t recordSize, std::uint32_t count, const std::vector<QByteArray>& records,
                       const QByteArray& magic, std::uint8_t byte17)
{
    // Record size and count are written as given and not compared with records, so a header can
    // disagree with what follows it.
    QByteArray b(24, '\0');
    std::memcpy(b.data(), magic.constData(), std::min<qsizetype>(magic.size(), 17));
    put(b, 17, byte17);
    put(b, 18, recordSize);
    put(b, 20, count);
    for (const QByteArray& r : records)
        b += r;
    return b;
}

} // namespace fixture
