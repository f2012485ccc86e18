#pragma once
// Second-family recorder records: the identification answer, the program-flash record and
// the EEPROM settings block. These are the recorder's own memory formats, little-endian and
// packed; the codecs below are the only way bytes become records and back.

#include "device/protocol/bit_byte.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace resbok::device {

// Answer to "*a".
struct KAVLON_TYPE {
    std::uint8_t Ver_Hi = 0;
    std::uint8_t Ver_Lo = 0;
    std::uint8_t HW_Ver = 0;
    CONFIG_HI_TYPE config_hi;
    CONFIG_LO_TYPE config_lo;
    SOFTWARE_CONFIG_TYPE software_config;

    static constexpr std::size_t Size = 6;
    static KAVLON_TYPE decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// Program-flash record, answer to "*i".
struct BL {
    std::uint64_t h = 0; // unit serial number
    std::uint16_t Year = 0;
    std::uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Sec100 = 0;
    std::uint8_t VerHi = 0, VerLo = 0, VerHW = 0, HW0 = 0, HW1 = 0, Software = 0;
    std::array<std::uint8_t, 234> reserved{};

    static constexpr std::size_t Size = 256;
    static BL decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// The settings block. Recorders with a 128-byte EEPROM hold only bytes 0-127.
struct EEPROM_data {
    // Area 1, bytes 0-31
    float lat = 0, lon = 0;
    std::uint16_t SpeedType = 0;
    std::uint8_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0; // UTC, year - 2000
    float Trip = 0, LogTrip = 0;
    std::uint16_t retardations = 0;
    std::uint16_t ResbokCount = 0; // journal points, two per trip
    FLAGS0_TYPE flags0;
    std::uint16_t UploadedLogs = 0;
    std::uint8_t checksum = 0;
    // Area 2, bytes 32-95
    std::uint8_t DisplayMode = 0, X_YellowLimit = 0, X_RedLimit = 0;
    FLAGS_TYPE flags;
    std::uint8_t MaxSpeed = 0, Look_A_Head = 0;
    std::array<std::uint16_t, 10> SpeedLimits{};
    FLAGS2_TYPE flags2;
    std::uint8_t CamSeconds = 0, OverSpeed = 0;
    FLAGS3_TYPE flags3;
    FLAGS4_TYPE flags4;
    std::uint8_t NewIsaSpeedDisplayDelay = 0, IsaOverSpeedToggleDelay = 0, ShowNormalToggleDelay = 0;
    std::uint8_t YellowBeepDelay = 0, RedBeepDelay = 0, SpeedCamSound = 0, SpeedCamSpeedSound = 0;
    std::uint8_t NewSpeedLower = 0, NewSpeedFaster = 0, YellowSound = 0, RedSound = 0;
    std::uint8_t AddTunnel = 0, AddStart = 0, LogStopTime = 0;
    SPEEDDISTANCE_TYPE SpeedDistanceUnit;
    FLAGS5_TYPE flags5;
    std::uint8_t BL_VerLo = 0, BL_VerHi = 0;
    std::uint8_t DB_Year = 0, DB_Month = 0, DB_Day = 0;
    std::uint8_t BV_char = 0, BV_subversion = 0, Marginal = 0, AutoLogSetting = 0;
    std::uint16_t MinLogMoving = 0;
    std::uint8_t TriggerVolt = 0; // steps of 0.2 V
    std::uint8_t SecondsTriggerResbok = 0;
    FLAGS6_TYPE flags6;
    FLAGS7_TYPE flags7;
    FLAGS8_TYPE flags8;
    std::uint8_t checksum2 = 0;
    // Area 3, bytes 96-127
    float green_trip_50 = 0, over_trip_50 = 0, timer_50 = 0, green_trip = 0, over_trip = 0, timer = 0;
    std::uint16_t PersonalCamPos = 0;
    std::uint16_t pin = 0;
    std::array<std::uint8_t, 3> reserved3{};
    std::uint8_t checksum3 = 0;
    // Areas 4-6, bytes 128-255
    std::array<std::uint8_t, 31> reserved4{};
    std::uint8_t checksum4 = 0;
    std::uint8_t gps_baud = 0, wifi_baud = 0;
    std::array<std::uint8_t, 61> reserved5{};
    std::uint8_t checksum5 = 0;
    std::array<std::uint8_t, 31> reserved6{};
    std::uint8_t checksum6 = 0;

    static constexpr std::size_t Size = 256;
    static EEPROM_data decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;

    double triggerVolts() const { return TriggerVolt * 0.2; }
};

// Byte ranges closed by a checksum byte: {first, last, checksum offset}.
struct ChecksumArea {
    std::size_t first, last, at;
};
inline constexpr std::array<ChecksumArea, 6> kKavlonEeAreas{{
    {0, 30, 31}, {32, 94, 95}, {96, 126, 127}, {128, 158, 159}, {160, 222, 223}, {224, 254, 255},
}};

// Text of a SaveType value as the support tools show it.
const char* saveTypeName(int saveType);

} // namespace resbok::device
