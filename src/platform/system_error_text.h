#pragma once
// The reasons the operating system gives for a failed file or device operation, in Swedish: one
// table, used wherever a message names why a write, read or open failed.

#include <QString>

class QFileDevice;

namespace resbok::platform {

// errno -> "Inget ledigt utrymme på enheten"; a value not in the table gives a general Swedish
// text with the system's own words in parentheses.
QString SystemErrorText(int errnum);

// The reason of a file's last failed operation: the system's reason in Swedish where the file
// reports one the table knows, otherwise its own text.
QString FileErrorText(const QFileDevice& file);

} // namespace resbok::platform
