#pragma once
// A resbok-instance-probe process (tools/instance_probe_main.cpp): the running-copy guard alone,
// started with posix_spawn in an environment and folder of the test's choosing, its output read
// line by line with deadlines.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace resbok::test {

class InstanceProbe {
public:
    InstanceProbe() = default;
    ~InstanceProbe();
    InstanceProbe(const InstanceProbe&) = delete;
    InstanceProbe& operator=(const InstanceProbe&) = delete;

    // The probe's path in the build.
    static QString Program();
    // env: variables set (an empty value removes the variable) over the test's own environment.
    bool start(const QStringList& arguments, const QMap<QByteArray, QByteArray>& env = {},
               const QString& folder = {});
    // The next line that starts with prefix (lines before it are passed over); empty on timeout
    // or when the probe ended first.
    QString waitLine(const QString& prefix, int timeoutMs = 20000);
    void send(const QByteArray& line);
    void closeInput();
    // Its exit code once it has ended; nothing when it still runs after timeoutMs.
    std::optional<int> waitExit(int timeoutMs = 20000);
    bool running();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    QByteArray got_;
    std::optional<int> exit_;
};

} // namespace resbok::test
