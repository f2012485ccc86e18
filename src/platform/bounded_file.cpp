#include "platform/bounded_file.h"

#include "platform/system_error_text.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace resbok::platform {

namespace {

BoundedRead failed(BoundedRead::Kind kind, const QString& error)
{
    BoundedRead r;
    r.kind = kind;
    r.error = error;
    return r;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

BoundedRead ReadRegularFile(const QString& path, qint64 maxBytes)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer that never comes.
    // What was opened is judged by its descriptor, so a name swapped meanwhile changes nothing.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        return failed(error == ENOENT ? BoundedRead::Missing : BoundedRead::Failed, SystemErrorText(error));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failed(BoundedRead::Failed, SystemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return failed(BoundedRead::NotRegular, S_ISDIR(st.st_mode) ? SystemErrorText(EISDIR)
                                                                   : QStringLiteral("Det är ingen vanlig fil"));
    if (qint64(st.st_size) > maxBytes)
        return failed(BoundedRead::TooLarge, QStringLiteral("Filen är för stor (%1 MB, högst %2 MB)")
                                                 .arg(megabytes(qint64(st.st_size)), megabytes(maxBytes)));
    // A regular file never blocks; reading stops past the limit even if the file grows meanwhile.
    BoundedRead r;
    r.bytes.reserve(static_cast<qsizetype>(st.st_size) + 1);
    char chunk[65536];
    while (r.bytes.size() <= maxBytes) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(BoundedRead::Failed, SystemErrorText(errno));
        }
        if (n == 0)
            break;
        r.bytes.append(chunk, static_cast<qsizetype>(n));
    }
    if (r.bytes.size() > maxBytes)
        return failed(BoundedRead::TooLarge, QStringLiteral("Filen är för stor (mer än %1 MB)").arg(megabytes(maxBytes)));
    return r;
}

} // namespace resbok::platform
