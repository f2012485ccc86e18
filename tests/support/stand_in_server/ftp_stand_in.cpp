#include "support/stand_in_server/ftp_stand_in.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace resbok::test {

FtpStandIn::~FtpStandIn() { stop(); }

bool FtpStandIn::start(const QString& user, const QString& password)
{
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ftp-stand-in-XXXXXX"));
    int in[2], out[2];
    if (!dir_->isValid() || pipe2(in, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("no temporary folder or pipe");
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        error_ = QStringLiteral("no pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Debian's own interpreter: the python3 first on PATH may not see Debian's modules.
    QByteArray program("/usr/bin/python3");
    QByteArray script(RESBOK_SOURCE_DIR "/tests/support/stand_in_server/ftp_stand_in.py");
    QByteArray dirOption("--dir"), dir = QFile::encodeName(dir_->path());
    QByteArray userOption("--user"), userValue = user.toUtf8();
    QByteArray passwordOption("--password"), passwordValue = password.toUtf8();
    char* argv[] = {program.data(), script.data(), dirOption.data(), dir.data(), userOption.data(), userValue.data(),
                    passwordOption.data(), passwordValue.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (spawned != 0) {
        error_ = QStringLiteral("/usr/bin/python3 did not start: ") + QString::fromLocal8Bit(std::strerror(spawned));
        stop();
        return false;
    }
    pid_ = pid;

    QByteArray got;
    QDeadlineTimer deadline(30000);
    while (!got.contains('\n') && !deadline.hasExpired()) {
        pollfd ready{output_, POLLIN, 0};
        const int r = poll(&ready, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buffer[128];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, n);
    }
    const QByteArray line = got.left(got.indexOf('\n')).trimmed();
    if (!line.startsWith("READY ")) {
        error_ = QStringLiteral("the FTP stand-in did not start (is python3-pyftpdlib installed?)");
        stop();
        return false;
    }
    port_ = line.mid(6).toInt();
    return port_ > 0;
}

void FtpStandIn::stop()
{
    if (input_ >= 0)
        close(input_); // the server ends when its input closes
    input_ = -1;
    if (pid_ > 0) {
        int status = 0;
        QDeadlineTimer deadline(5000);
        pid_t ended = 0;
        while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && !deadline.hasExpired())
            QThread::msleep(10);
        if (ended == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    pid_ = 0;
    if (output_ >= 0)
        close(output_);
    output_ = -1;
}

QStringList FtpStandIn::log() const
{
    QFile f(dir_ ? dir_->path() + QStringLiteral("/ftp.log") : QString());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace resbok::test
