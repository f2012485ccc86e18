/*
 * Translates three fixed-layout recorder records between raw bytes and structs. Each record has
 * one list of offset and field pairs, and both its decode and its encode expand that same list, so
 * the two directions cannot drift apart. Neither checks a length: the caller's buffer must hold at
 * least the record's Size bytes.
 */
#include "device/protocol/zentravox_structs.h"

#include "device/protocol/record_codec.h"

namespace resbok::device {

using codec::load;
using codec::store;

// Offsets must follow the field widths: CheckSum takes two bytes at 3, so CheckNum starts at 5 and
// its four bytes end just before Year at 9.
#define RESBOK_D18_FIELDS(X)                                                               \
    X(0, VerLo) X(1, VerHi) X(2, HardWare) X(3, CheckSum) X(5, CheckNum) X(9, Year)       \
    X(11, Month) X(12, Day) X(13, Hour) X(14, Min) X(15, Sec) X(16, Sec100) X(17, ErrorFlag)

#define RESBOK_ZEE_FIELDS(X)                                                                     \
    X(0, ID_Num) X(4, Year) X(6, Month) X(7, Day) X(8, Hour) X(9, Min) X(10, Sec) X(11, Sec100) \
    X(12, Reserved) X(16, MaxPos) X(18, StartLog) X(20, NumLog) X(22, MaxLog) X(24, LastLat)    \
    X(28, LastLon) X(32, LastYear) X(33, LastMonth) X(34, LastDay) X(35, LastHour)              \
    X(36, LastMinute) X(37, TripLog) X(41, TripDisp)

#define RESBOK_CFG_FIELDS(X)                                                                \
    X(0, MaxPos) X(2, ConfigBits) X(3, DisplayMode) X(4, Brightness) X(5, MemoryType)       \
    X(6, CheckNumber) X(10, Hi_Trigger) X(11, Lo_Trigger) X(12, FlashLayoutVersion)         \
    X(13, TimeBeforeWarning) X(14, AllowedOverspeed) X(15, LoadedWithVer)

// The expansion picks up local names: p must be the buffer and, when loading, r the record being
// filled.
#define RESBOK_LOAD(off, f) load(p + (off), r.f);
#define RESBOK_STORE(off, f) store(p + (off), f);

D18 D18::decode(const std::uint8_t* p)
{
    D18 r;
    RESBOK_D18_FIELDS(RESBOK_LOAD)
    return r;
}
void D18::encode(std::uint8_t* p) const { RESBOK_D18_FIELDS(RESBOK_STORE) }

ZENTRAVOXEE_STRUCT ZENTRAVOXEE_STRUCT::decode(const std::uint8_t* p)
{
    ZENTRAVOXEE_STRUCT r;
    RESBOK_ZEE_FIELDS(RESBOK_LOAD)
    return r;
}
void ZENTRAVOXEE_STRUCT::encode(std::uint8_t* p) const { RESBOK_ZEE_FIELDS(RESBOK_STORE) }

CFG CFG::decode(const std::uint8_t* p)
{
    CFG r;
    RESBOK_CFG_FIELDS(RESBOK_LOAD)
    return r;
}
void CFG::encode(std::uint8_t* p) const { RESBOK_CFG_FIELDS(RESBOK_STORE) }

// The last field of each record ends exactly at its size.
static_assert(41 + sizeof(float) == ZENTRAVOXEE_STRUCT::Size);
static_assert(17 + 1 == D18::Size);
static_assert(15 + 1 == CFG::Size);

} // namespace resbok::device
