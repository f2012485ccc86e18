/*
 * Encodes text byte by byte after conversion to UTF-8, so a character outside ASCII becomes
 * several escapes: "å" turns into "%C3%A5".
 */
#include "server/url_encoding.h"

namespace resbok::server {

QString PercentEncodeUtf8(const QString& text, bool keepSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (char byte : text.toUtf8()) {
        // Without the unsigned type, bytes from 0x80 up could be negative and index outside the
        // hex table.
        const auto c = uchar(byte);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
        if (plain) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0x0F]);
        }
    }
    return out;
}

} // namespace resbok::server
