#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace resbok::platform {

QString withSuffixReplaced(const QString& path, const QString& newSuffix)
{
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    return fi.dir().filePath(stem + newSuffix);
}

static QString sysError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

static void syncDirectory(const QString& dir)
{
    const QByteArray native = QFile::encodeName(dir);
    int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Keeps the current content under bakPath without ever removing the target name: a hard link
// where the file system has them, a copy otherwise.
static bool keepBackup(const QString& path, const QString& bakPath)
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(bakPath);
    ::unlink(to.constData());
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    return QFile::copy(path, bakPath);
}

WriteResult writeFileAtomically(const QString& path, const QByteArray& data, const QString& bakPath)
{
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    QTemporaryFile tmp(dir + QLatin1String("/.") + target.fileName() + QLatin1String(".XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open())
        return {false, QStringLiteral("cannot create a temporary file in %1: %2").arg(dir, tmp.errorString())};
    if (tmp.write(data) != data.size() || !tmp.flush())
        return {false, QStringLiteral("cannot write %1: %2").arg(tmp.fileName(), tmp.errorString())};
    if (::fsync(tmp.handle()) != 0)
        return {false, sysError("fsync")};
    // Data files are the user's own: readable by the user, not by everyone.
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    tmp.close();

    if (!bakPath.isEmpty() && target.exists())
        keepBackup(path, bakPath);  // a missing .bak is not worth failing the save for

    const QByteArray from = QFile::encodeName(tmp.fileName());
    const QByteArray to = QFile::encodeName(path);
    if (::rename(from.constData(), to.constData()) != 0)
        return {false, sysError("rename")};
    tmp.setAutoRemove(false);
    syncDirectory(dir);
    return {true, {}};
}

} // namespace resbok::platform
