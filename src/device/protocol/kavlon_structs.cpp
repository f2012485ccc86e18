/*
 * Turns the raw memory of a second-family recorder into records and back. Each record has one
 * macro list of byte offsets and field names, which decode expands with a load step and encode
 * with a store step, so both directions agree on the layout. The type of a field picks the codec
 * overload and with it the number of bytes moved.
 */
#include "device/protocol/kavlon_structs.h"

#include "device/protocol/record_codec.h"

namespace resbok::device {

using codec::load;
using codec::store;

// A field left out of such a list would keep its default on decode, and encode would leave its
// bytes in the buffer untouched.
#define RESBOK_KAVLON_TYPE_FIELDS(X) \
    X(0, Ver_Hi) X(1, Ver_Lo) X(2, HW_Ver) X(3, config_hi) X(4, config_lo) X(5, software_config)

#define RESBOK_BL_FIELDS(X)                                                                    \
    X(0, h) X(8, Year) X(10, Month) X(11, Day) X(12, Hour) X(13, Minute) X(14, Second)        \
    X(15, Sec100) X(16, VerHi) X(17, VerLo) X(18, VerHW) X(19, HW0) X(20, HW1) X(21, Software) \
    X(22, reserved)

// Offsets are those of the recorder's packed memory, not of the struct, which the compiler may
// pad. SpeedLimits at 38 holds ten 16-bit values, so flags2 follows at 38 + 20 = 58.
#define RESBOK_EEPROM_FIELDS(X)                                                                     \
    X(0, lat) X(4, lon) X(8, SpeedType) X(10, Year) X(11, Month) X(12, Day) X(13, Hour)             \
    X(14, Minute) X(15, Second) X(16, Trip) X(20, LogTrip) X(24, retardations) X(26, ResbokCount)   \
    X(28, flags0) X(29, UploadedLogs) X(31, checksum)                                               \
    X(32, DisplayMode) X(33, X_YellowLimit) X(34, X_RedLimit) X(35, flags) X(36, MaxSpeed)          \
    X(37, Look_A_Head) X(38, SpeedLimits) X(58, flags2) X(59, CamSeconds) X(60, OverSpeed)          \
    X(61, flags3) X(62, flags4) X(63, NewIsaSpeedDisplayDelay) X(64, IsaOverSpeedToggleDelay)       \
    X(65, ShowNormalToggleDelay) X(66, YellowBeepDelay) X(67, RedBeepDelay) X(68, SpeedCamSound)    \
    X(69, SpeedCamSpeedSound) X(70, NewSpeedLower) X(71, NewSpeedFaster) X(72, YellowSound)         \
    X(73, RedSound) X(74, AddTunnel) X(75, AddStart) X(76, LogStopTime) X(77, SpeedDistanceUnit)    \
    X(78, flags5) X(79, BL_VerLo) X(80, BL_VerHi) X(81, DB_Year) X(82, DB_Month) X(83, DB_Day)      \
    X(84, BV_char) X(85, BV_subversion) X(86, Marginal) X(87, AutoLogSetting) X(88, MinLogMoving)   \
    X(90, TriggerVolt) X(91, SecondsTriggerResbok) X(92, flags6) X(93, flags7) X(94, flags8)        \
    X(95, checksum2)                                                                                \
    X(96, green_trip_50) X(100, over_trip_50) X(104, timer_50) X(108, green_trip) X(112, over_trip) \
    X(116, timer) X(120, PersonalCamPos) X(122, pin) X(124, reserved3) X(127, checksum3)            \
    X(128, reserved4) X(159, checksum4) X(160, gps_baud) X(161, wifi_baud) X(162, reserved5)        \
    X(223, checksum5) X(224, reserved6) X(255, checksum6)

// Both macros expect the buffer to be called p; loading also expects the record to be called r.
#define RESBOK_LOAD(off, f) load(p + (off), r.f);
#define RESBOK_STORE(off, f) store(p + (off), f);

KAVLON_TYPE KAVLON_TYPE::decode(const std::uint8_t* p)
{
    KAVLON_TYPE r;
    RESBOK_KAVLON_TYPE_FIELDS(RESBOK_LOAD)
    return r;
}
void KAVLON_TYPE::encode(std::uint8_t* p) const { RESBOK_KAVLON_TYPE_FIELDS(RESBOK_STORE) }

BL BL::decode(const std::uint8_t* p)
{
    BL r;
    RESBOK_BL_FIELDS(RESBOK_LOAD)
    return r;
}
void BL::encode(std::uint8_t* p) const { RESBOK_BL_FIELDS(RESBOK_STORE) }

// Reads up to byte 255, so the buffer must be 256 bytes long even for a recorder with a 128-byte
// EEPROM. Checksums are loaded here but not compared.
EEPROM_data EEPROM_data::decode(const std::uint8_t* p)
{
    EEPROM_data r;
    RESBOK_EEPROM_FIELDS(RESBOK_LOAD)
    return r;
}
// Checksum bytes go out as the fields hold them, so a changed area needs its checksum worked out
// separately.
void EEPROM_data::encode(std::uint8_t* p) const { RESBOK_EEPROM_FIELDS(RESBOK_STORE) }

// The last field of each record ends exactly at its size.
static_assert(22 + sizeof(BL::reserved) == BL::Size);
// 224 + 31 reserved bytes + 1 for checksum6 = 256.
static_assert(224 + sizeof(EEPROM_data::reserved6) + 1 == EEPROM_data::Size);
static_assert(162 + sizeof(EEPROM_data::reserved5) == 223);
static_assert(128 + sizeof(EEPROM_data::reserved4) == 159);
static_assert(38 + sizeof(EEPROM_data::SpeedLimits) == 58);

const char* saveTypeName(int saveType)
{
    static const char* const names[8] = {"Undefined", "Stopp", "Fixförlust", "Ny hastighet",
                                         "backup", "reset crc fel", "nollställstrip", "Ny logg"};
    // The mask keeps the index inside the table for any int: 9 & 7 = 1 gives "Stopp".
    return names[saveType & 7];
}

} // namespace resbok::device
