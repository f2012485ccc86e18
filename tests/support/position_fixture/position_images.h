#pragma once
// Byte builders for position databases: ZIP archives written by hand (stored entries, a given
// MS-DOS time stamp), second-family flash images, camera and ISA records, first-family database
// records and the recorders' 4-byte float. Written from the byte layouts with their own offsets,
// apart from the program's codecs.

#include "support/recorder_sim/sim_records.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace resbok::sim {

// A ZIP archive of stored entries; the stamp is the DOS date (high word) and time (low word).
QByteArray storedZip(const std::vector<std::pair<std::string, QByteArray>>& entries,
                     std::uint32_t dosStamp = (46u << 25) | (3u << 21) | (19u << 16) | (10u << 11) | (30u << 5));

// The recorders' float: exponent byte, sign and top mantissa bits, two mantissa bytes.
Bytes pic32(float value);

Bytes cameraRecord(float lat, float lon, std::uint8_t speed = 50, std::uint8_t flags = 0x01);
// An ISA point; refs are (sequence number, speed-record number) pairs.
Bytes isaRecord(float lat, float lon, const std::vector<std::pair<int, int>>& refs, int kind = 0);

// One first-family database record (330 bytes).
struct SimFileRecord {
    float lat = 59.33f, lon = 18.06f;
    std::uint8_t bearing = 1;
    std::uint16_t speed = 70;
    std::uint8_t flags = 0x01;
    std::string country = "se";
};
QByteArray fileRecordBytes(const SimFileRecord& r);

// A second-family image of `size` bytes (0xFF where nothing is put) with the index of `areas`
// at 0 and each area's bytes from its start.
struct SimImageArea {
    SimArea area;
    Bytes content;
};
Bytes kavlonImage(std::size_t size, const std::vector<SimImageArea>& areas);

// n cameras from (lat, 18.0) northwards, 0.01 degrees apart, speeds 50, 51, ...
Bytes cameraRun(int n, float lat = 59.3f);
// A small sound database: cameras (5 of room for 20 from 0x200), two ISA points (0x1000), two
// speed records (0x2000), a pay station (0x3000) and the journal from 0x300000 to 0x41FFFF.
std::vector<SimImageArea> sampleDatabase();

// The settings block with `ownPositions` in its own-position count, sealed.
Bytes kavlonEepromWithOwnPositions(std::uint16_t ownPositions, KavlonSettings s = {});

inline std::uint32_t get24(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16;
}

} // namespace resbok::sim
