/*
 * Converts between QString and fixed-width UTF-16 fields, bounding both directions by the width of
 * the field.
 */
#include "journal/records/text_field.h"

#include <algorithm>
#include <cstring>

namespace resbok {

void StrToWchar(char16_t* dest, const QString& source, std::size_t maxSizeBytes)
{
    // Below two bytes not even the NUL fits, and the subtraction below would wrap around.
    if (maxSizeBytes < 2)
        return;
    const std::size_t room = maxSizeBytes / 2 - 1;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(source.size()), room);
    // Never keep half of a surrogate pair at the cut.
    if (n > 0 && n < static_cast<std::size_t>(source.size()) && source[n - 1].isHighSurrogate())
        --n;
    std::memcpy(dest, source.utf16(), n * 2);
    dest[n] = u'\0';
}

QString WcharToStr(const char16_t* field, std::size_t units)
{
    std::size_t n = 0;
    // Testing the bound first keeps a field without a NUL from being read past its end.
    while (n < units && field[n] != u'\0')
        ++n;
    return QString(reinterpret_cast<const QChar*>(field), static_cast<qsizetype>(n));
}

} // namespace resbok
