#pragma once
// Field loaders and storers shared by the recorder record codecs. Each record lists its
// fields once with their byte offsets; decode and encode both walk that one list.

#include "device/protocol/bit_byte.h"
#include "platform/little_endian.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace resbok::device::codec {

template <typename T>
    requires std::is_integral_v<T>
inline void load(const std::uint8_t* p, T& v) { v = le::get<T>(p); }
inline void load(const std::uint8_t* p, float& v) { v = le::getF32(p); }
template <typename T>
    requires std::is_base_of_v<BitByte, T>
inline void load(const std::uint8_t* p, T& v) { v.Data = p[0]; }
template <typename T, std::size_t N>
inline void load(const std::uint8_t* p, std::array<T, N>& v)
{
    for (std::size_t i = 0; i < N; ++i)
        load(p + i * sizeof(T), v[i]);
}

template <typename T>
    requires std::is_integral_v<T>
inline void store(std::uint8_t* p, T v) { le::put<T>(p, v); }
inline void store(std::uint8_t* p, float v) { le::putF32(p, v); }
template <typename T>
    requires std::is_base_of_v<BitByte, T>
inline void store(std::uint8_t* p, const T& v) { p[0] = v.Data; }
template <typename T, std::size_t N>
inline void store(std::uint8_t* p, const std::array<T, N>& v)
{
    for (std::size_t i = 0; i < N; ++i)
        store(p + i * sizeof(T), v[i]);
}

} // namespace resbok::device::codec
