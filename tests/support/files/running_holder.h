#pragma once
// A lock file as another running program holds it: open, with an exclusive lock on the whole
// file (made here with plain system calls, not with the program's own lock code). When it ends
// the lock goes and the file stays, as after a program that was killed.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace resbok::test {

class RunningHolder {
public:
    explicit RunningHolder(const QString& path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RunningHolder() { end(); }
    RunningHolder(const RunningHolder&) = delete;
    RunningHolder& operator=(const RunningHolder&) = delete;

    bool holds() const { return fd_ >= 0; }
    void end()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace resbok::test
