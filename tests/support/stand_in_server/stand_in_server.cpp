#include "support/stand_in_server/stand_in_server.h"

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

StandInServer::~StandInServer()
{
    stop();
}

// The server is started with posix_spawn: a process start through Qt shares the starting
// thread's memory with the child for a moment, which leaves the thread sanitizer's view of the
// test process damaged afterwards.
bool StandInServer::start()
{
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/stand-in-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("no pipe");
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
    // Debian's interpreter when it is there: a python3 first on PATH may be a shim that costs a
    // second of shell start-up per server, and a test run starts hundreds of them.
    QByteArray program(QFile::exists(QStringLiteral("/usr/bin/python3")) ? "/usr/bin/python3" : "python3");
    QByteArray script(RESBOK_SOURCE_DIR "/tests/support/stand_in_server/stand_in_server.py");
    QByteArray dirOption("--dir");
    QByteArray dir = QFile::encodeName(dir_->path());
    QByteArray cacheOption("--cert-cache");
    QByteArray cache(RESBOK_BINARY_DIR "/stand-in-certs");
    char* argv[] = {program.data(), script.data(), dirOption.data(), dir.data(), cacheOption.data(), cache.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (spawned != 0) {
        error_ = QStringLiteral("python3 did not start: ") + QString::fromLocal8Bit(std::strerror(spawned));
        stop();
        return false;
    }
    pid_ = pid;

    QByteArray got;
    QDeadlineTimer deadline(60000);
    while (!got.contains('\n') && !deadline.hasExpired()) {
        pollfd ready {output_, POLLIN, 0};
        const int r = poll(&ready, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buffer[256];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, n);
    }
    const QByteArray line = got.left(got.indexOf('\n')).trimmed();
    if (!line.startsWith("READY ")) {
        error_ = QStringLiteral("the stand-in server did not start (its messages are in the test's output)");
        stop();
        return false;
    }
    port_ = line.mid(6).toInt();
    return port_ > 0;
}

void StandInServer::stop()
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

QString StandInServer::caFile() const
{
    return dir_->path() + QStringLiteral("/certs/ca.pem");
}

QString StandInServer::webRoot() const
{
    return dir_->path() + QStringLiteral("/www/");
}

QList<QByteArray> StandInServer::resolveEntries() const
{
    QList<QByteArray> entries;
    for (const char* host : {"www.brastavik.test", "brastavik.test", "proxied.brastavik.test",
                             "expired.brastavik.test", "wrongname.brastavik.test", "other.elsewhere.test",
                             "maps.elsewhere.test"})
        entries << QByteArray(host) + ':' + QByteArray::number(port_) + ":127.0.0.1";
    return entries;
}

QString StandInServer::baseUrl(const QString& host) const
{
    return QStringLiteral("https://%1:%2/").arg(host).arg(port_);
}

} // namespace resbok::test
