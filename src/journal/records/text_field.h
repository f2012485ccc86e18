#pragma once
// Fixed-width UTF-16 text fields of the stored records: NUL-terminated, read up to the first NUL.

#include <QString>

#include <array>
#include <cstddef>

namespace resbok {

// Writes source into a field of maxSizeBytes bytes. When the text and its NUL fit it is written
// whole, otherwise cut to maxSizeBytes / 2 - 1 characters; the characters and one NUL are written
// and the rest of the field keeps its previous content.
void StrToWchar(char16_t* dest, const QString& source, std::size_t maxSizeBytes);

template <std::size_t N>
void StrToWchar(std::array<char16_t, N>& dest, const QString& source)
{
    StrToWchar(dest.data(), source, N * 2);
}

// The characters before the first NUL, at most `units` of them.
QString WcharToStr(const char16_t* field, std::size_t units);

template <std::size_t N>
QString WcharToStr(const std::array<char16_t, N>& field)
{
    return WcharToStr(field.data(), N);
}

} // namespace resbok
