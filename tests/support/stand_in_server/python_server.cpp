#include "support/stand_in_server/python_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace resbok::test {

PythonServer::~PythonServer()
{
    stop();
}

// The server is started with posix_spawn: a process start through Qt shares the starting
// thread's memory with the child for a moment, which leaves the thread sanitizer's view of the
// test process damaged afterwards.
int PythonServer::start(const QByteArray& script, const QList<QByteArray>& arguments, int timeoutMs)
{
    stop();
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("no pipe");
        return 0;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        error_ = QStringLiteral("no pipe");
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Debian's interpreter when it is there: a python3 first on PATH may be a shim that costs a
    // second of shell start-up per server, and may not see Debian's modules.
    QByteArray program(QFile::exists(QStringLiteral("/usr/bin/python3")) ? "/usr/bin/python3" : "python3");
    QList<QByteArray> words {program, script};
    words += arguments;
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (spawned != 0) {
        error_ = QStringLiteral("python3 did not start: ") + QString::fromLocal8Bit(std::strerror(spawned));
        stop();
        return 0;
    }
    pid_ = pid;

    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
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
    const int port = line.startsWith("READY ") ? line.mid(6).toInt() : 0;
    if (port <= 0) {
        error_ = QStringLiteral("the server did not start (its messages are in the test's output)");
        stop();
    }
    return port;
}

void PythonServer::stop()
{
    if (input_ >= 0)
        close(input_);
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

} // namespace resbok::test
