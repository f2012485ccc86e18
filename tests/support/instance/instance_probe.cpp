/*
 * Starts the probe program with its standard input and output on two pipes and lets a test talk to
 * it and collect its exit code. start() fills pid_, input_ and output_; waitLine() reads output_
 * through the buffer got_, send() writes to input_, and waitExit() reaps the child and keeps the
 * result in exit_. The destructor closes the input first, gives a child not yet reaped five
 * seconds to end by itself, then kills and reaps it.
 */
#include "support/instance/instance_probe.h"

#include "support/build_paths.h"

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

QString InstanceProbe::Program()
{
    return BinaryDir() + QStringLiteral("/tools/resbok-instance-probe");
}

InstanceProbe::~InstanceProbe()
{
    closeInput();
    // pid_ stays 0 when nothing was started, and kill() with 0 would signal the test's own process
    // group.
    if (pid_ > 0 && !exit_) {
        if (!waitExit(5000)) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    if (output_ >= 0)
        ::close(output_);
}

// posix_spawn, not QProcess: a process start through Qt leaves the thread sanitizer's view of
// the test process damaged.
bool InstanceProbe::start(const QStringList& arguments, const QMap<QByteArray, QByteArray>& env, const QString& folder)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so the child keeps descriptors 0 and 1 while the
    // O_CLOEXEC pipe ends vanish at exec. A leftover write end of its own input would keep it from
    // seeing end of file after closeInput().
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const QByteArray dir = QFile::encodeName(folder);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    QByteArray program = QFile::encodeName(Program());
    QList<QByteArray> words {program};
    for (const QString& a : arguments)
        words << a.toUtf8();
    // argv holds pointers into words, so words must stay unchanged until posix_spawn returns; envp
    // and variables are tied the same way.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    QList<QByteArray> variables;
    for (char** e = environ; *e; ++e) {
        const QByteArray v(*e);
        // An inherited variable that env also names is dropped here, so a new value does not
        // appear twice and an empty value removes the variable.
        if (!env.contains(v.left(v.indexOf('='))))
            variables << v;
    }
    for (auto it = env.begin(); it != env.end(); ++it)
        if (!it.value().isEmpty())
            variables << it.key() + '=' + it.value();
    std::vector<char*> envp;
    for (QByteArray& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (spawned != 0)
        return false;
    pid_ = pid;
    return true;
}

QString InstanceProbe::waitLine(const QString& prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        qsizetype end;
        // Buffered lines are used up before more is read. With "a\nREADY 1\nxy" and the prefix
        // "READY", "a" is dropped, "READY 1" is returned and "xy" waits in got_ for the next call.
        while ((end = got_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(got_.left(end));
            got_.remove(0, end + 1);
            if (line.startsWith(prefix))
                return line;
        }
        if (deadline.hasExpired())
            return {};
        pollfd ready {output_, POLLIN, 0};
        const int r = ::poll(&ready, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return {};
        char buffer[1024];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        // Zero means that the writing side is closed; a last line without a newline is not
        // returned.
        if (n <= 0)
            return {};
        got_.append(buffer, n);
    }
}

void InstanceProbe::send(const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    if (input_ >= 0)
        [[maybe_unused]] const ssize_t n = ::write(input_, bytes.constData(), std::size_t(bytes.size()));
}

void InstanceProbe::closeInput()
{
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

std::optional<int> InstanceProbe::waitExit(int timeoutMs)
{
    if (exit_ || pid_ <= 0)
        return exit_;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL (9)
            // gives 137.
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_;
        }
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(5);
    }
}

bool InstanceProbe::running()
{
    // A zero timeout polls once and also reaps an ended child. The test is whether a code exists,
    // so exit code 0 counts as ended too.
    return pid_ > 0 && !waitExit(0);
}

} // namespace resbok::test
