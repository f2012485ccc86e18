#pragma once
// The second family's flash index: a 162-byte table at flash address 0 saying where each data
// area lies. Version 1, a count of 1 to 16 entries, then 10 bytes per entry: area type, first
// address, last address (inclusive) and number of records, the three values 24-bit little-endian.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace resbok::device {

inline constexpr std::size_t kFlashIndexSize = 162;
inline constexpr std::size_t kFlashIndexEntries = 16;
inline constexpr std::uint8_t kFlashIndexVersion = 1;
inline constexpr std::uint8_t kFreeAreaType = 255;
inline constexpr std::uint8_t kJournalAreaType = 1;

// One area in memory.
struct MapDataStruct {
    bool InUse = false;
    std::uint32_t Start = 0;
    std::uint32_t Stop = 0;
    std::uint32_t Records = 0;
    std::uint8_t Index = 0; // the entry's position in the flash index

    std::uint64_t bytes() const { return InUse && Stop >= Start ? std::uint64_t(Stop) - Start + 1 : 0; }
    friend bool operator==(const MapDataStruct&, const MapDataStruct&) = default;
};

// One entry of the index as the program keeps it; type 255 is a free entry.
struct KavlonFlashMapEntry {
    std::uint8_t Type = kFreeAreaType;
    MapDataStruct Data;
};
using KavlonFlashMapType = std::array<KavlonFlashMapEntry, kFlashIndexEntries>;

// One area per known type. Type 4 is reserved and never listed.
struct KavlonFlashRecordStruct {
    MapDataStruct Cam;       // 0
    MapDataStruct Log;       // 1
    MapDataStruct ISA;       // 2
    MapDataStruct OldSpeed;  // 3
    MapDataStruct reserved;  // 4
    MapDataStruct Speed;     // 5
    MapDataStruct TC;        // 6
    MapDataStruct DC;        // 7
    MapDataStruct BilTull;   // 9
    MapDataStruct ISA_Index; // 10
    MapDataStruct Firmware;  // 8
    MapDataStruct Sound;     // 11
    MapDataStruct Inhibit;   // 12
    MapDataStruct Allow;     // 13

    // The slot of an area type 0-13; nullptr for other types.
    MapDataStruct* slot(int type);
    const MapDataStruct* slot(int type) const;
};

// The listed areas in field order (the reserved one left out) with the names the program shows.
struct FlashAreaName {
    int type;
    const char* name; // untranslated, context TZentravoxKavlon
};
extern const std::array<FlashAreaName, 13> kFlashAreaNames;

// 3-byte little-endian values; both advance `Index` by 3.
std::uint32_t Get24(const std::uint8_t* Buffer, std::size_t& Index);
void Set24(std::uint8_t* Buffer, std::size_t& Index, std::uint32_t Value);

} // namespace resbok::device
