#include "platform/held_lock_file.h"

#include "platform/system_error_text.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace resbok::platform {

namespace {

bool sameFile(int fd, const QByteArray& native)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(native.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

} // namespace

HeldLockFile::HeldLockFile(HeldLockFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    other.fd_ = -1;
    other.path_.clear();
}

HeldLockFile& HeldLockFile::operator=(HeldLockFile&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

HeldLockFile::Take HeldLockFile::take(const QString& path)
{
    release();
    reason_.clear();
    const QByteArray native = QFile::encodeName(path);
    const auto failed = [this](const QString& why) {
        reason_ = why;
        return Take::Failed;
    };
    // A few rounds: the file found may be removed by its holder between our open and our lock.
    for (int round = 0; round < 16; ++round) {
        bool created = true;
        // Never through a symbolic link: a lock file is always made here as a plain file, so a
        // link in its place (dangling, or to another user's file) is no lock of anybody's.
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST)
                return failed(SystemErrorText(errno));
            created = false;
            fd = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                const int error = errno;
                if (error == ENOENT)
                    continue;  // its holder removed it meanwhile
                struct stat named {};
                if (::lstat(native.constData(), &named) == 0 && S_ISLNK(named.st_mode))
                    return failed(QStringLiteral("namnet är en symbolisk länk, ingen låsfil"));
                if (error == EISDIR)
                    return failed(QStringLiteral("namnet är en mapp, ingen låsfil"));
                return failed(SystemErrorText(error));
            }
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return failed(QStringLiteral("namnet är ingen vanlig fil"));
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int error = errno;
            if (error == EAGAIN || error == EACCES) {
                // A running holder has it (also one that took over the file we just made).
                ::close(fd);
                return Take::Busy;
            }
            // A file system without locks (some network shares): the name alone decides, as it
            // always did.
        }
        // The lock counts only on the file the name still refers to: its holder may have
        // removed it (and somebody made a new one) between our open and our lock.
        if (!sameFile(fd, native)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
        return created ? Take::Created : Take::TakenOver;
    }
    return Take::Busy;
}

bool HeldLockFile::stillNamed() const
{
    return fd_ >= 0 && sameFile(fd_, QFile::encodeName(path_));
}

void HeldLockFile::release()
{
    if (fd_ < 0)
        return;
    if (stillNamed())
        ::unlink(QFile::encodeName(path_).constData());
    forget();
}

void HeldLockFile::forget()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
}

namespace held_locks {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<QString, HeldLockFile> byPath;
};

// Never destroyed: a program that ends without giving a lock back leaves its file, as a crash does.
Registry& registry()
{
    static auto* held = new Registry;
    return *held;
}

} // namespace

Take take(const QString& path, QString* reason)
{
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    // Holds whose file has gone (removed with its folder, say) are no one's any more.
    for (auto it = r.byPath.begin(); it != r.byPath.end();) {
        if (it->second.stillNamed()) {
            ++it;
        } else {
            it->second.forget();
            it = r.byPath.erase(it);
        }
    }
    if (r.byPath.contains(path))
        return Take::Own;
    HeldLockFile hold;
    const HeldLockFile::Take got = hold.take(path);
    switch (got) {
    case HeldLockFile::Take::Created:
    case HeldLockFile::Take::TakenOver:
        r.byPath[path] = std::move(hold);
        return got == HeldLockFile::Take::Created ? Take::Created : Take::TakenOver;
    case HeldLockFile::Take::Busy:
        return Take::Busy;
    case HeldLockFile::Take::Failed:
        break;
    }
    if (reason)
        *reason = hold.reason();
    return Take::Failed;
}

void release(const QString& path)
{
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    const auto mine = r.byPath.find(path);
    if (mine != r.byPath.end()) {
        mine->second.release();
        r.byPath.erase(mine);
        return;
    }
    HeldLockFile leftover;
    if (QFileInfo::exists(path) && leftover.take(path) == HeldLockFile::Take::TakenOver)
        leftover.release();
}

void forget(const QString& path)
{
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    const auto mine = r.byPath.find(path);
    if (mine != r.byPath.end()) {
        mine->second.forget();
        r.byPath.erase(mine);
    }
}

} // namespace held_locks

} // namespace resbok::platform
