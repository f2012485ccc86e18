#pragma once
// Windows-1252 ("ANSI" text of the data files and the server's index file). Qt 6 has no codec
// for it. The five bytes the code page leaves undefined map to the C1 control of the same value,
// as Windows does, so every byte string decodes and encodes back unchanged.

#include <QByteArray>
#include <QString>

namespace resbok::platform::win1252 {

QString decode(QByteArrayView bytes);
// Characters outside the code page become '?'.
QByteArray encode(QStringView text);

} // namespace resbok::platform::win1252
