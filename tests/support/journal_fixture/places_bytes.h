#pragma once
// Builds place records and places-file content for tests from the documented offsets,
// independently of the program's own codecs.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace fixture {

struct PlaceSpec {
    float lat = 57.70f, lon = 11.97f;
    std::int32_t radius = 100;
    double firstVisit = 0, creation = 0;
    std::uint32_t travelType = 0;
    QString name, description, address, zip, city, country, purpose;
    std::uint64_t version = 1;
    bool erased = false;
    double modified = 0;
    std::uint8_t validFor = 0, category = 0;
    std::uint64_t idNumber = 0;
    double validFrom = 0, validTo = 0;
};

// 5248 bytes in the current layout, or 3179 bytes in the older packed layout.
QByteArray placeBytes(const PlaceSpec& p);
QByteArray oldPlaceBytes(const PlaceSpec& p);

// The "Places.bin" entry: 24-byte header and the records as given.
QByteArray placesEntry(std::uint16_t recordSize, std::uint32_t count, const std::vector<QByteArray>& records,
                       const QByteArray& magic = QByteArray("Brastavik Places"), std::uint8_t byte17 = 0);

} // namespace fixture
