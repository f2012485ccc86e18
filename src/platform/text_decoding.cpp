/*
 * Turns bytes into text by three routes: Qt's decoder for UTF-8 and UTF-16, iconv for UTF-7 and
 * code page 850, and the program's own table code for ANSI. The caller either names the encoding
 * or lets the leading bytes pick it. Failure differs by route: the Qt and iconv helpers return
 * none on an error they detect, while ASCII puts in a question mark.
 */
#include "platform/text_decoding.h"

#include "platform/win1252.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace resbok::platform {

namespace {

std::optional<QString> viaIconv(QByteArrayView bytes, const char* from)
{
    iconv_t cd = iconv_open("UTF-8", from);
    // None here means that iconv does not offer the conversion, whatever the bytes are.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QByteArray out;
    // A first guess only, 56 bytes for 10 of input; the loop doubles it when iconv runs out of
    // room.
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = static_cast<std::size_t>(bytes.size());
    char* dst = out.data();
    std::size_t outLeft = static_cast<std::size_t>(out.size());
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                // Resizing may move the buffer, so the write position is kept as an offset. The
                // input pointer already stands past what was converted, and the next round goes on
                // from there.
                const auto used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = static_cast<std::size_t>(out.size() - used);
                continue;
            }
            ok = false;
            break;
        }
    }
    // A call without input lets out anything the converter still holds, which the loop cannot see
    // once the input is used up.
    if (ok && iconv(cd, nullptr, nullptr, &dst, &outLeft) == static_cast<std::size_t>(-1))
        ok = false;
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(dst - out.data());
    return QString::fromUtf8(out);
}

std::optional<QString> viaQt(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    // Stateless because this one call gets the whole input: nothing is held back for a next piece.
    // The error flag is meaningful only after the assignment below has run the conversion.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> DecodeText(QByteArrayView bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Ansi:
        return win1252::decode(bytes);
    case TextEncoding::Ascii: {
        QString text;
        text.reserve(bytes.size());
        // The cast matters where char is signed: byte 0xE5 would be negative there and pass as
        // below 128.
        for (char c : bytes)
            text += static_cast<unsigned char>(c) < 128 ? QChar::fromLatin1(c) : QChar(u'?');
        return text;
    }
    case TextEncoding::Utf16BE:
        return viaQt(bytes, QStringConverter::Utf16BE);
    case TextEncoding::Utf16LE:
        return viaQt(bytes, QStringConverter::Utf16LE);
    case TextEncoding::Utf7:
        return viaIconv(bytes, "UTF-7");
    case TextEncoding::Utf8:
        return viaQt(bytes, QStringConverter::Utf8);
    case TextEncoding::Oem:
        return viaIconv(bytes, "CP850");
    }
    return std::nullopt;
}

QString DecodeTextWithBom(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    // The bytes FF FE 41 00 lose their mark and give "A". A failed decode becomes an empty string,
    // whereas the UTF-8 branch above puts replacement characters for broken sequences.
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeText(bytes.sliced(2), TextEncoding::Utf16LE).value_or(QString());
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeText(bytes.sliced(2), TextEncoding::Utf16BE).value_or(QString());
    return win1252::decode(bytes);
}

} // namespace resbok::platform
