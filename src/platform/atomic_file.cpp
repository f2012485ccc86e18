#include "platform/atomic_file.h"

#include "platform/system_error_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

namespace {

// The content goes from the producer's pieces through a buffer of its own straight to the
// temporary file's descriptor, so that a failed write keeps the system's reason: QFile reports a
// write the disk cut short (a full disk takes part of a large write, then refuses the rest)
// without any.
class DescriptorWriter {
public:
    explicit DescriptorWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }

    bool write(const char* data, qsizetype size)
    {
        if (errno_ != 0)
            return false;
        if (buffer_.size() + size > kBufferSize && !flush())
            return false;
        if (size >= kBufferSize)
            return writeAll(data, size);
        buffer_.append(data, size);
        return true;
    }

    bool flush()
    {
        if (errno_ != 0)
            return false;
        const bool ok = writeAll(buffer_.constData(), buffer_.size());
        buffer_.clear();
        return ok;
    }

    int error() const { return errno_; }

private:
    bool writeAll(const char* data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, std::size_t(size));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                errno_ = errno;
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    static constexpr qsizetype kBufferSize = 64 * 1024;
    int fd_;
    QByteArray buffer_;
    int errno_ = 0;
};

} // namespace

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

// What a save's temporary file is called: ".<name>.XXXXXX" beside the file.
static QString temporaryPrefix(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QLatin1Char('.');
}

// Removes what earlier saves of this file left when they were killed between their temporary file
// and the rename: ".<name>.XXXXXX" beside it. Another program instance (on this computer or on
// another one sharing the folder) may be writing such a file right now, so a leftover is removed
// only when it is older than an hour and nobody holds its lock (a save keeps its temporary file
// locked while it writes it); a younger one waits for a later save. Other files' temporaries are
// never looked at. Failures are ignored: the save itself has succeeded.
static void removeLeftovers(const QString& dir, const QString& fileName)
{
    constexpr qint64 kLeftoverAgeSeconds = 60 * 60;
    const QString prefix = temporaryPrefix(fileName);
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kLeftoverAgeSeconds);
    const QStringList names = QDir(dir).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QStringView tail = QStringView(name).mid(prefix.size());
        if (!name.startsWith(prefix) || tail.size() != 6
            || !std::all_of(tail.begin(), tail.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
            continue;
        const QString path = dir + QLatin1Char('/') + name;
        if (QFileInfo(path).lastModified().toUTC() >= cutoff)
            continue;
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(native.constData());
        ::close(fd);
    }
}

WriteResult writeFileAtomically(const QString& path, const QByteArray& data, const QString& bakPath)
{
    return writeFileAtomicallyInPieces(
        path, [&](const PieceWriter& write) { return write(data.constData(), data.size()); }, bakPath);
}

WriteResult writeFileAtomicallyInPieces(const QString& path, const std::function<bool(const PieceWriter&)>& produce,
                                        const QString& bakPath)
{
    const QFileInfo target(path);
    const QString dir = target.absolutePath();
    QTemporaryFile tmp(dir + QLatin1Char('/') + temporaryPrefix(target.fileName()) + QLatin1String("XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open())
        return {false, QStringLiteral("Kan inte skapa en temporär fil i %1: %2").arg(dir, FileErrorText(tmp))};
    // Locked while it is written, so that another instance's save never takes it for a leftover.
    ::flock(tmp.handle(), LOCK_EX | LOCK_NB);
    DescriptorWriter out(tmp.handle());
    const bool made = produce([&](const char* data, qsizetype size) { return out.write(data, size); });
    if (!out.flush())
        return {false, QStringLiteral("Kan inte skriva %1: %2").arg(path, SystemErrorText(out.error()))};
    if (!made)
        return {false, QStringLiteral("Innehållet i %1 kunde inte göras färdigt").arg(path)};
    if (::fsync(tmp.handle()) != 0)
        return {false, QStringLiteral("Kan inte skriva %1 till disken: %2").arg(path, SystemErrorText(errno))};
    // Data files are the user's own: readable by the user, not by everyone.
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    tmp.close();

    if (!bakPath.isEmpty() && target.exists())
        keepBackup(path, bakPath);  // a missing .bak is not worth failing the save for

    const QByteArray from = QFile::encodeName(tmp.fileName());
    const QByteArray to = QFile::encodeName(path);
    if (::rename(from.constData(), to.constData()) != 0)
        return {false, QStringLiteral("Den nya filen kan inte ersätta %1: %2").arg(path, SystemErrorText(errno))};
    tmp.setAutoRemove(false);
    syncDirectory(dir);
    removeLeftovers(dir, target.fileName());
    return {true, {}};
}

} // namespace resbok::platform
