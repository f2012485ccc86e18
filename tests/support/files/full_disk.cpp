/*
 * Replaces write() so that files under one folder run out of room. A FullDisk object sets the
 * folder and the room and then arms the check; its destructor disarms it. The state is global, so
 * one object at a time.
 */
#include "support/files/full_disk.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex lock;
std::atomic<bool> armed {false};
QByteArray folderPrefix;  // "/folder/"
long long room = 0;

bool underFolder(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    return QByteArray(target, n).startsWith(folderPrefix);
}

// Goes straight to the kernel; calling write() here would come back to the replacement.
ssize_t realWrite(int fd, const void* data, size_t size)
{
    return ::syscall(SYS_write, fd, data, size);
}

} // namespace

// Takes the place of the C library's write() for the whole test program.
extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    if (!armed.load(std::memory_order_acquire) || size == 0)
        return realWrite(fd, data, size);
    const int saved = errno;
    const std::lock_guard<std::mutex> hold(lock);
    if (!underFolder(fd)) {
        errno = saved;
        return realWrite(fd, data, size);
    }
    if (room <= 0) {
        errno = ENOSPC;
        return -1;
    }
    // With room 100, a write of 150 stores 100 and returns 100; the next one fails with ENOSPC.
    const size_t take = size_t(std::min<long long>(room, (long long)size));
    const ssize_t n = realWrite(fd, data, take);
    if (n > 0)
        room -= n;
    return n;
}

namespace resbok::test {

FullDisk::FullDisk(const QString& folder, long long roomBytes)
{
    const std::lock_guard<std::mutex> hold(lock);
    // Links are resolved because /proc/self/fd shows the real path.
    const QString real = QFileInfo(folder).canonicalFilePath();
    folderPrefix = QFile::encodeName(real.isEmpty() ? folder : real);
    // The closing slash keeps "/tmp/ab" from matching "/tmp/a".
    if (!folderPrefix.endsWith('/'))
        folderPrefix += '/';
    room = roomBytes;
    armed.store(true, std::memory_order_release);
}

FullDisk::~FullDisk()
{
    armed.store(false, std::memory_order_release);
}

} // namespace resbok::test
