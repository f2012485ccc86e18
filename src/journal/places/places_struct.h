#pragma once
// The stored place record (PlacesStruct, 5248 bytes) of the places register "Places.bin" and of
// the .PlacesData exports, and the older 3179-byte layout that some registers still hold. The
// in-memory struct mirrors the file layout field for field; the codecs read and write the
// little-endian bytes explicitly.

#include "journal/records/resbok_struct.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace resbok {

// Validity scopes of a place (PlacesStruct::ValidFor).
namespace placescope {
inline constexpr std::uint8_t AllJournals = 0;
inline constexpr std::uint8_t Group = 1;     // only journals of group `Category`
inline constexpr std::uint8_t Journal = 2;   // only the journal with recorder ID `ID_Number`
} // namespace placescope

// One place: a circle on the map with a travel-type rule and texts. Date-times are days since
// 1899-12-30 in local time.
struct PlacesStruct {
    float lat = 0;
    float lon = 0;
    std::int32_t radius = 0;                   // metres
    std::array<std::uint8_t, 4> Dummy0 {};
    double first_visit = 0;
    double place_creation = 0;
    t_type travel_type = t_buisness;
    std::array<char16_t, 256> place_name {};
    std::array<char16_t, 1024> description {};
    std::array<char16_t, 128> address {};
    std::array<char16_t, 16> zip {};
    std::array<char16_t, 64> city {};
    std::array<char16_t, 64> country {};
    std::array<std::uint8_t, 4> Dummy1 {};
    std::uint64_t Version = 0;                 // raised by one at every change; decides merges
    bool ErasedRecord = false;                 // deleted, kept so the deletion reaches others
    std::array<std::uint8_t, 7> Dummy2 {};
    double Modified = 0;
    std::uint8_t ValidFor = placescope::AllJournals;
    std::uint8_t Category = 0;
    std::array<std::uint8_t, 6> Dummy3 {};
    std::uint64_t ID_Number = 0;
    double ValidFrom = 0;                      // the dates count only when ValidTo > ValidFrom
    double ValidTo = 0;
    std::array<char16_t, 1024> purpose {};

    bool operator==(const PlacesStruct&) const = default;
};

inline constexpr std::size_t kPlacesStructSize = 5248;
inline constexpr std::size_t kPlacesStructOldSize = 3179;   // the older packed layout, no purpose
static_assert(sizeof(PlacesStruct) == kPlacesStructSize);
static_assert(offsetof(PlacesStruct, lon) == 4);
static_assert(offsetof(PlacesStruct, radius) == 8);
static_assert(offsetof(PlacesStruct, Dummy0) == 12);
static_assert(offsetof(PlacesStruct, first_visit) == 16);
static_assert(offsetof(PlacesStruct, place_creation) == 24);
static_assert(offsetof(PlacesStruct, travel_type) == 32);
static_assert(offsetof(PlacesStruct, place_name) == 36);
static_assert(offsetof(PlacesStruct, description) == 548);
static_assert(offsetof(PlacesStruct, address) == 2596);
static_assert(offsetof(PlacesStruct, zip) == 2852);
static_assert(offsetof(PlacesStruct, city) == 2884);
static_assert(offsetof(PlacesStruct, country) == 3012);
static_assert(offsetof(PlacesStruct, Dummy1) == 3140);
static_assert(offsetof(PlacesStruct, Version) == 3144);
static_assert(offsetof(PlacesStruct, ErasedRecord) == 3152);
static_assert(offsetof(PlacesStruct, Dummy2) == 3153);
static_assert(offsetof(PlacesStruct, Modified) == 3160);
static_assert(offsetof(PlacesStruct, ValidFor) == 3168);
static_assert(offsetof(PlacesStruct, Category) == 3169);
static_assert(offsetof(PlacesStruct, Dummy3) == 3170);
static_assert(offsetof(PlacesStruct, ID_Number) == 3176);
static_assert(offsetof(PlacesStruct, ValidFrom) == 3184);
static_assert(offsetof(PlacesStruct, ValidTo) == 3192);
static_assert(offsetof(PlacesStruct, purpose) == 3200);

// Codecs. `in` / `out` hold kPlacesStructSize bytes.
PlacesStruct decodePlacesStruct(const unsigned char* in);
void encodePlacesStruct(const PlacesStruct& p, unsigned char* out);
QByteArray encodePlacesStruct(const PlacesStruct& p);

// A record of the older 3179-byte layout (kPlacesStructOldSize bytes at `in`), every field moved
// to its current place; the purpose and the reserved fields are empty.
PlacesStruct decodeOldPlacesStruct(const unsigned char* in);

// Any stored record size: the older layout converted, a shorter record zero-padded, a longer one
// cut to the current size. `size` must not be 0.
PlacesStruct decodePlacesStructOfSize(const unsigned char* in, std::size_t size);

} // namespace resbok
