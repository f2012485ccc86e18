#pragma once
// The recorders close each settings area with one byte: 0xAA XOR every byte of the area.

#include <cstddef>
#include <cstdint>

namespace resbok::device {

inline std::uint8_t xorChecksum(const std::uint8_t* data, std::size_t first, std::size_t last)
{
    std::uint8_t sum = 0xAA;
    for (std::size_t i = first; i <= last; ++i)
        sum ^= data[i];
    return sum;
}

} // namespace resbok::device
