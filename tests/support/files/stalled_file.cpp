/*
 * Replaces read() so that reads of one chosen file block until released. A StalledFile object
 * names the file and arms the check; readers then sleep on a condition variable, and a test can
 * follow them through the two counters. The state is global, so one object at a time.
 */
#include "support/files/stalled_file.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex lock;
std::condition_variable released;
std::atomic<bool> armed {false};
QByteArray stalledPath;
int waiting = 0;
int stalled = 0;

bool isStalled(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 && QByteArray(target, n) == stalledPath;
}

} // namespace

// Takes the place of the C library's read() for the whole test program.
extern "C" ssize_t read(int fd, void* data, size_t size)
{
    if (armed.load(std::memory_order_acquire)) {
        const int saved = errno;
        std::unique_lock<std::mutex> hold(lock);
        // Checked again under the lock, as Release may have run since the first look.
        if (armed.load(std::memory_order_relaxed) && isStalled(fd)) {
            ++waiting;
            ++stalled;
            // Waiting gives up the mutex, so the counters can be read and Release can run
            // meanwhile.
            released.wait(hold, [] { return !armed.load(std::memory_order_relaxed); });
            --waiting;
        }
        errno = saved;
    }
    return ::syscall(SYS_read, fd, data, size);
}

namespace resbok::test {

StalledFile::StalledFile(const QString& path)
{
    const std::lock_guard<std::mutex> hold(lock);
    const QString real = QFileInfo(path).canonicalFilePath();
    stalledPath = QFile::encodeName(real.isEmpty() ? path : real);
    // The total starts over, but waiting does not: a reader released earlier may still have to
    // count itself out.
    stalled = 0;
    armed.store(true, std::memory_order_release);
}

StalledFile::~StalledFile()
{
    Release();
}

int StalledFile::Waiting() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return waiting;
}

int StalledFile::Stalled() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return stalled;
}

void StalledFile::Release()
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Changed under the lock so that a reader about to sleep cannot miss the wake-up.
        armed.store(false, std::memory_order_release);
    }
    released.notify_all();
}

} // namespace resbok::test
