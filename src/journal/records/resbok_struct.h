#pragma once
// The stored journal records: one trip (ResbokStruct, 3176 bytes) and the journal header
// (ResbokHeaderStructVer1, 380 bytes; the older version-0 header is its first 296 bytes).
// The in-memory structs mirror the file layout field for field; the codecs below read and
// write the little-endian bytes explicitly.

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>

namespace resbok {

enum t_type : std::uint32_t {
    t_buisness = 0,  // business trip ("Tjänst")
    t_private = 1,   // "Privat"
    t_ignore = 2,    // ignored record, also passage-point records ("Ignorera")
    t_ask = 3,       // undecided ("Fråga")
    t_auto = 4,      // decided from places and working hours ("Auto")
    t_home = 5,      // place type home ("Bostad")
    t_work = 6,      // place type workplace ("Arbete")
    t_tax = 7,       // commute trip ("Arbetsresa")
};

enum t_source : std::uint32_t { t_unit = 0, t_manual = 1, t_places = 2 };

enum model_type : std::uint32_t { Zentravox = 0, Kavlon = 1, KavlonGPRS = 2 };

enum vehicle_type : std::uint32_t {
    moped, mc_light, mc_heavy, car1, car2, taxi, bus1, bus2, lorry1, lorry2, tractor1, tractor2
};

enum fuel_type : std::uint32_t {
    gasoline91, gasoline95, gasoline98, gasoline100, diesel, E85, E10, RME, ng, BG50, BG100, gasol,
    ACP, ACP5RME, ACP_Evolution_S, ACP_Evolution_V30, ACP_Evolution_V10, E5, Electric, HVO100
};

// A 32-bit flag word read and written one bit at a time.
struct FlagWord {
    std::uint32_t Data = 0;
    bool GetBit(int n) const { return n >= 0 && n < 32 && ((Data >> n) & 1u) != 0; }
    void SetBit(int n, bool value)
    {
        if (n < 0 || n >= 32)
            return;
        if (value)
            Data |= (1u << n);
        else
            Data &= ~(1u << n);
    }
    bool operator==(const FlagWord&) const = default;
};

struct ResbokFlags : FlagWord {};
struct ResbokHFlags : FlagWord {};

// Bits of ResbokFlags.
namespace rflag {
inline constexpr int MergeStart = 0;        // "Start ihopslag"
inline constexpr int MergeEnd = 1;          // "Slut ihopslag"
inline constexpr int TripInLocked = 2;      // "Ingående mätarställning låst"
inline constexpr int TripOutLocked = 3;     // "Utgående mätarställning låst"
inline constexpr int StartNameLocked = 4;   // "Startnamn låst"
inline constexpr int EndNameLocked = 5;     // "Slutnamn låst"
inline constexpr int UserCreated = 6;       // "Post skapad av användaren"
inline constexpr int Passage = 7;           // "Passagepunkt"
inline constexpr int ButtonPoint = 8;       // "Extra loggpunkt med knapptryck"
inline constexpr int PassageEnd = 9;        // "Passagepunkt slut"
inline constexpr int PerDiemStart = 10;     // "Trakramente Start"
inline constexpr int FillUp = 11;           // "Nytankad"
inline constexpr int ServerStart = 12;      // "Serverdata Startpunkt"
inline constexpr int ServerEnd = 13;        // "Serverdata Slutpunkt"
} // namespace rflag

// Bits of ResbokHFlags.
namespace hflag {
inline constexpr int OwnWorkDays = 12;      // the journal carries its own working hours
} // namespace hflag

// One trip. Positions in degrees, distances and odometer readings in metres, date-times as days
// since 1899-12-30 in local time. Fields beginning with o_ are the recorder's own values.
struct ResbokStruct {
    float o_start_lat = 0;
    float o_start_lon = 0;
    double o_start_date_time = 0;
    float o_slut_lat = 0;
    float o_slut_lon = 0;
    double o_slut_date_time = 0;
    float o_distance = 0;
    t_type o_travel_type = t_buisness;
    std::array<char16_t, 256> start_name {};
    std::array<char16_t, 256> slut_name {};
    std::array<char16_t, 1024> purpose {};
    float scalefactor = 0;
    float trip_in = 0;
    float trip_out = 0;
    float avg_speed = 0;
    float distance = 0;
    ResbokFlags flags;
    t_type travel_type = t_buisness;
    t_source travel_type_source = t_unit;
    t_type start_travel_type = t_buisness;
    t_type slut_travel_type = t_buisness;
    float fuel_amount = 0;
    float fuel_cost = 0;
    float fuel_usage = 0;
    fuel_type fuel = gasoline91;
    float fuel_consumption = 0;
    float co2 = 0;
};

inline constexpr std::size_t kResbokStructSize = 3176;
static_assert(sizeof(ResbokStruct) == kResbokStructSize);
static_assert(offsetof(ResbokStruct, o_start_date_time) == 8);
static_assert(offsetof(ResbokStruct, o_slut_date_time) == 24);
static_assert(offsetof(ResbokStruct, o_travel_type) == 36);
static_assert(offsetof(ResbokStruct, start_name) == 40);
static_assert(offsetof(ResbokStruct, slut_name) == 552);
static_assert(offsetof(ResbokStruct, purpose) == 1064);
static_assert(offsetof(ResbokStruct, scalefactor) == 3112);
static_assert(offsetof(ResbokStruct, distance) == 3128);
static_assert(offsetof(ResbokStruct, flags) == 3132);
static_assert(offsetof(ResbokStruct, fuel_amount) == 3152);
static_assert(offsetof(ResbokStruct, fuel) == 3164);
static_assert(offsetof(ResbokStruct, co2) == 3172);

// The journal header. In memory the struct is padded to 384 bytes; the file holds 380.
struct ResbokHeaderStructVer1 {
    std::array<char, 17> Header {};           // "Brastavik Resbok" and a NUL
    std::uint8_t Version = 0;
    std::uint16_t StructSize = 0;
    std::uint32_t NumRecords = 0;
    std::uint64_t ID_number = 0;
    model_type Model = Zentravox;
    std::array<char16_t, 128> name {};
    std::uint16_t header_size = 0;
    std::array<std::uint8_t, 2> dummy0 {};
    vehicle_type vehicle = moped;
    std::array<std::uint8_t, 2> nationality {};
    std::array<char16_t, 10> regplate {};
    std::array<std::uint8_t, 2> dummy1 {};
    fuel_type fuel = gasoline91;
    ResbokHFlags flags;
    std::array<char16_t, 16> Password {};
    std::uint8_t Category = 0;
    std::array<std::uint8_t, 3> dummy3 {};
    double LastReadout = 0;
    float in_odo = 0;                         // kilometres
};

inline constexpr std::size_t kResbokHeaderSize = 380;
inline constexpr std::size_t kResbokHeaderV0Size = 296;
inline constexpr const char kResbokMagic[] = "Brastavik Resbok";
static_assert(offsetof(ResbokHeaderStructVer1, Version) == 17);
static_assert(offsetof(ResbokHeaderStructVer1, StructSize) == 18);
static_assert(offsetof(ResbokHeaderStructVer1, NumRecords) == 20);
static_assert(offsetof(ResbokHeaderStructVer1, ID_number) == 24);
static_assert(offsetof(ResbokHeaderStructVer1, Model) == 32);
static_assert(offsetof(ResbokHeaderStructVer1, name) == 36);
static_assert(offsetof(ResbokHeaderStructVer1, header_size) == 292);
static_assert(offsetof(ResbokHeaderStructVer1, vehicle) == 296);
static_assert(offsetof(ResbokHeaderStructVer1, nationality) == 300);
static_assert(offsetof(ResbokHeaderStructVer1, regplate) == 302);
static_assert(offsetof(ResbokHeaderStructVer1, fuel) == 324);
static_assert(offsetof(ResbokHeaderStructVer1, flags) == 328);
static_assert(offsetof(ResbokHeaderStructVer1, Password) == 332);
static_assert(offsetof(ResbokHeaderStructVer1, Category) == 364);
static_assert(offsetof(ResbokHeaderStructVer1, LastReadout) == 368);
static_assert(offsetof(ResbokHeaderStructVer1, in_odo) == 376);

// Codecs. `in` must hold kResbokStructSize / the given number of bytes.
ResbokStruct decodeResbokStruct(const unsigned char* in);
void encodeResbokStruct(const ResbokStruct& r, unsigned char* out);
// Reads the first `length` bytes of a header (296 for version 0, up to 380); the fields beyond
// them are zero.
ResbokHeaderStructVer1 decodeResbokHeader(const unsigned char* in, std::size_t length);
void encodeResbokHeader(const ResbokHeaderStructVer1& h, unsigned char* out);  // 380 bytes
QByteArray encodeResbokHeader(const ResbokHeaderStructVer1& h);

// A record as the system creates one: zero-filled, scale factor 1, fuel fields "none".
ResbokStruct newResbokRecord();

} // namespace resbok
