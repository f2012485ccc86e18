#pragma once
// Reading a small text file whole, with a size limit, without ever waiting: a name that turns out
// to be a FIFO, a device (a link to /dev/zero) or a folder is refused before a byte is read, and
// so is a file larger than any real file of its kind.

#include <QByteArray>
#include <QString>

#include <optional>

namespace resbok::platform {

struct BoundedRead {
    enum Kind { Read, Missing, NotRegular, TooLarge, Failed } kind = Read;
    QByteArray bytes;  // the whole file when kind is Read
    QString error;     // Swedish reason for every other kind
    explicit operator bool() const { return kind == Read; }
};

// The whole content of the regular file at path, when it holds at most maxBytes bytes.
BoundedRead ReadRegularFile(const QString& path, qint64 maxBytes);

} // namespace resbok::platform
