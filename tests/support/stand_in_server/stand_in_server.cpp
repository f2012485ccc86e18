#include "support/stand_in_server/stand_in_server.h"

#include <QDeadlineTimer>
#include <QDir>

namespace resbok::test {

StandInServer::~StandInServer()
{
    stop();
}

// The server process belongs to a thread of its own. Qt starts a child process sharing the
// memory of the thread that starts it, which leaves the thread sanitizer blind to that thread's
// locks from then on; started from the test's own thread, every later hand-over of the test
// would look like a race.
bool StandInServer::start()
{
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/stand-in-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    stopping_ = false;
    std::promise<int> ready;
    std::future<int> port = ready.get_future();
    runner_ = std::thread([this, &ready] { run(ready); });
    port_ = port.get();
    if (port_ > 0)
        return true;
    stop();
    return false;
}

void StandInServer::run(std::promise<int>& ready)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const QString script = QStringLiteral(RESBOK_SOURCE_DIR "/tests/support/stand_in_server/stand_in_server.py");
    process.start(QStringLiteral("python3"), {script, QStringLiteral("--dir"), dir_->path()});
    int port = 0;
    if (!process.waitForStarted(10000)) {
        error_ = QStringLiteral("python3 did not start: ") + process.errorString();
    } else {
        QByteArray out;
        QDeadlineTimer deadline(60000);
        while (!out.contains('\n') && !deadline.hasExpired()) {
            if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))
                && process.state() != QProcess::Running)
                break;
            out += process.readAllStandardOutput();
        }
        const QByteArray line = out.left(out.indexOf('\n')).trimmed();
        if (line.startsWith("READY "))
            port = line.mid(6).toInt();
        else
            error_ = QStringLiteral("the stand-in server did not start: ")
                + QString::fromUtf8(process.readAllStandardError());
    }
    ready.set_value(port);  // `ready` is gone once the starting thread goes on

    // Whatever the server writes is drained so that it never blocks on a full pipe.
    while (port > 0 && !stopping_ && process.state() == QProcess::Running) {
        process.waitForFinished(50);
        process.readAllStandardOutput();
        process.readAllStandardError();
    }
    if (process.state() != QProcess::NotRunning) {
        process.closeWriteChannel(); // the server ends when its input closes
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

void StandInServer::stop()
{
    stopping_ = true;
    if (runner_.joinable())
        runner_.join();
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
                             "expired.brastavik.test", "wrongname.brastavik.test", "other.elsewhere.test"})
        entries << QByteArray(host) + ':' + QByteArray::number(port_) + ":127.0.0.1";
    return entries;
}

QString StandInServer::baseUrl(const QString& host) const
{
    return QStringLiteral("https://%1:%2/").arg(host).arg(port_);
}

} // namespace resbok::test
