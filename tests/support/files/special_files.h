#pragma once
// Names a size-limited reader must refuse before reading: a FIFO (opening it would wait for a
// writer), a link to /dev/zero (it never ends), and a file of a given size whose bytes take no
// room on disk.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace resbok::test {

enum class SpecialFile { Fifo, LinkToDevZero, Large };

// Made at path (which must not exist); Large: `size` bytes beginning with `start`.
inline bool MakeSpecialFile(SpecialFile kind, const QString& path, qint64 size = 0, const QByteArray& start = {})
{
    switch (kind) {
    case SpecialFile::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case SpecialFile::LinkToDevZero:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case SpecialFile::Large: {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(start) == start.size() && f.resize(size);
    }
    }
    return false;
}

} // namespace resbok::test
