#pragma once
// Decoding text files in the encodings users pick for imported lists: the Windows "ANSI" code
// page, ASCII, UTF-16 either way round, UTF-7, UTF-8 and the DOS "OEM" code page 850. UTF-7 and
// code page 850 go through iconv.

#include <QByteArray>
#include <QString>

#include <optional>

namespace resbok::platform {

enum class TextEncoding { Ansi, Ascii, Utf16BE, Utf16LE, Utf7, Utf8, Oem };

// None when the bytes are not valid in that encoding (a broken UTF-7 sequence, say).
std::optional<QString> DecodeText(QByteArrayView bytes, TextEncoding encoding);

// A byte-order mark picks UTF-8 or UTF-16; without one, the ANSI code page.
QString DecodeTextWithBom(QByteArrayView bytes);

} // namespace resbok::platform
