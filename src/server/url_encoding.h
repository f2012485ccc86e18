#pragma once
// Percent-encoding of path parts: UTF-8 bytes, every byte outside A-Z a-z 0-9 - . _ ~ (and "/"
// when the slashes are to stay) as "%" and two upper-case hexadecimal digits.

#include <QString>

namespace resbok::server {

QString PercentEncodeUtf8(const QString& text, bool keepSlash);

} // namespace resbok::server
