#pragma once
// One-byte bit sets inside the recorders' records. Each keeps its byte as it came from the
// recorder, so bits the program does not know are carried and written back unchanged.

#include <cstdint>

namespace resbok::device {

struct BitByte {
    std::uint8_t Data = 0;

    bool getBit(int n) const { return n >= 0 && n < 8 && ((Data >> n) & 1u) != 0; }
    void setBit(int n, bool on)
    {
        if (n < 0 || n >= 8)
            return;
        if (on)
            Data = static_cast<std::uint8_t>(Data | (1u << n));
        else
            Data = static_cast<std::uint8_t>(Data & ~(1u << n));
    }
    friend bool operator==(const BitByte&, const BitByte&) = default;
};

struct CONFIG_HI_TYPE : BitByte {};
struct CONFIG_LO_TYPE : BitByte {};
struct SOFTWARE_CONFIG_TYPE : BitByte {};
struct FLAGS2_TYPE : BitByte {};
struct FLAGS3_TYPE : BitByte {};
struct FLAGS4_TYPE : BitByte {};
struct FLAGS5_TYPE : BitByte {};
struct FLAGS6_TYPE : BitByte {};
struct FLAGS7_TYPE : BitByte {};
struct FLAGS8_TYPE : BitByte {};
struct SPEEDDISTANCE_TYPE : BitByte {};
struct KavlonErrorFlagsType : BitByte {};

// Bits 0-2: why the recorder stored its last point.
struct FLAGS0_TYPE : BitByte {
    int SaveType() const { return Data & 0x07; }
};

// Bits 6-7 hold a 2-bit field; the lower six bits are kept when it is set.
struct FLAGS_TYPE : BitByte {
    int field67() const { return Data >> 6; }
    void setField67(int value) { Data = static_cast<std::uint8_t>((Data & 0x3F) | ((value & 3) << 6)); }
};

} // namespace resbok::device
