#pragma once
// First-family recorder records: the identification answer, the EEPROM block and the flash
// header. Little-endian and packed, except the two year fields the recorder sends high byte
// first (the connection swaps them before decoding).

#include "device/protocol/bit_byte.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace resbok::device {

// Answer to "&B".
struct D18 {
    std::uint8_t VerLo = 0, VerHi = 0;
    std::uint8_t HardWare = 0; // bit 6: keeps a driving journal
    std::uint16_t CheckSum = 0;
    std::uint32_t CheckNum = 0; // unit serial number
    std::uint16_t Year = 0;
    std::uint8_t Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, Sec100 = 0;
    std::uint8_t ErrorFlag = 0;

    static constexpr std::size_t Size = 18;
    static D18 decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// The EEPROM block; bytes 16-44 are the writable part.
struct ZENTRAVOXEE_STRUCT {
    std::uint32_t ID_Num = 0;
    std::uint16_t Year = 0;
    std::uint8_t Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, Sec100 = 0;
    std::uint32_t Reserved = 0;
    std::uint16_t MaxPos = 0;
    std::uint16_t StartLog = 0; // journal area in flash, 16-byte units
    std::uint16_t NumLog = 0;   // trips stored
    std::uint16_t MaxLog = 0;
    float LastLat = 0, LastLon = 0;
    std::uint8_t LastYear = 0, LastMonth = 0, LastDay = 0, LastHour = 0, LastMinute = 0; // UTC
    float TripLog = 0, TripDisp = 0;

    static constexpr std::size_t Size = 45;
    static constexpr std::size_t WritableFrom = 16;
    static ZENTRAVOXEE_STRUCT decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// Flash header at address 0.
struct CFG {
    std::uint16_t MaxPos = 0;
    std::uint8_t ConfigBits = 0, DisplayMode = 0, Brightness = 0, MemoryType = 0;
    std::uint32_t CheckNumber = 0;
    BitByte Hi_Trigger; // bit 1: journal switched off in the recorder
    std::uint8_t Lo_Trigger = 0, FlashLayoutVersion = 0, TimeBeforeWarning = 0;
    std::uint8_t AllowedOverspeed = 0, LoadedWithVer = 0;

    static constexpr std::size_t Size = 16;
    static CFG decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

} // namespace resbok::device
