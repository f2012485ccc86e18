/*
 * Takes integers apart and rebuilds them by shifting bytes, lowest first, so the host's own byte
 * order plays no part. Floating-point values travel as integers of the same width, and 16-bit
 * arrays are copied whole where the host's order already fits. Reader and Writer keep a pointer
 * that steps past each field, so calls must follow the record's field order, and the caller's
 * buffer must hold all the fields walked.
 */
#pragma once
// Explicit little-endian codecs for the stored records. Every file and recorder format of the
// program is little-endian; these helpers keep the code right on any host.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace resbok::le {

template <typename T>
    requires std::is_integral_v<T>
inline T get(const unsigned char* p)
{
    using U = std::make_unsigned_t<T>;
    // Assembled unsigned, then cast: the bytes FE FF give 0xFFFE, which is -2 as a 16-bit signed
    // value.
    U v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    return static_cast<T>(v);
}

template <typename T>
    requires std::is_integral_v<T>
inline void put(unsigned char* p, T value)
{
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The bits are kept, not the value converted: 1.0f is 0x3F800000, stored as 00 00 80 3F.
inline float getF32(const unsigned char* p) { return std::bit_cast<float>(get<std::uint32_t>(p)); }
inline double getF64(const unsigned char* p) { return std::bit_cast<double>(get<std::uint64_t>(p)); }
inline void putF32(unsigned char* p, float v) { put<std::uint32_t>(p, std::bit_cast<std::uint32_t>(v)); }
inline void putF64(unsigned char* p, double v) { put<std::uint64_t>(p, std::bit_cast<std::uint64_t>(v)); }

// Arrays of 16-bit units (the UTF-16LE text fields).
inline void getU16Array(const unsigned char* p, char16_t* out, std::size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        // count is in units, memcpy wants bytes; p needs no alignment.
        std::memcpy(out, p, count * 2);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<char16_t>(get<std::uint16_t>(p + 2 * i));
    }
}

inline void putU16Array(unsigned char* p, const char16_t* in, std::size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, in, count * 2);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            put<std::uint16_t>(p + 2 * i, static_cast<std::uint16_t>(in[i]));
    }
}

// A cursor over a fixed buffer for codecs that walk a record field by field.
class Reader {
public:
    explicit Reader(const unsigned char* data) : p_(data) {}
    // Without le:: the name would find this member instead of the free function.
    template <typename T> T get() { T v = le::get<T>(p_); p_ += sizeof(T); return v; }
    float f32() { float v = getF32(p_); p_ += 4; return v; }
    double f64() { double v = getF64(p_); p_ += 8; return v; }
    void u16s(char16_t* out, std::size_t n) { getU16Array(p_, out, n); p_ += 2 * n; }
    void bytes(void* out, std::size_t n) { std::memcpy(out, p_, n); p_ += n; }
    const unsigned char* pos() const { return p_; }
private:
    const unsigned char* p_;
};

class Writer {
public:
    explicit Writer(unsigned char* data) : p_(data) {}
    // The argument's type sets the width when T is not given: a plain 1 writes sizeof(int) bytes,
    // so narrower fields need a typed value.
    template <typename T> void put(T v) { le::put<T>(p_, v); p_ += sizeof(T); }
    void f32(float v) { putF32(p_, v); p_ += 4; }
    void f64(double v) { putF64(p_, v); p_ += 8; }
    void u16s(const char16_t* in, std::size_t n) { putU16Array(p_, in, n); p_ += 2 * n; }
    void bytes(const void* in, std::size_t n) { std::memcpy(p_, in, n); p_ += n; }
    // Its distance from the start of the buffer is the number of bytes written so far.
    unsigned char* pos() const { return p_; }
private:
    unsigned char* p_;
};

} // namespace resbok::le
