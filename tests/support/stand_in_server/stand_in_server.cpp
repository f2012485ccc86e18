#include "support/stand_in_server/stand_in_server.h"

#include <QDeadlineTimer>
#include <QDir>

namespace resbok::test {

StandInServer::~StandInServer()
{
    stop();
}

bool StandInServer::start()
{
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/stand-in-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    const QString script = QStringLiteral(RESBOK_SOURCE_DIR "/tests/support/stand_in_server/stand_in_server.py");
    process_->start(QStringLiteral("python3"), {script, QStringLiteral("--dir"), dir_->path()});
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("python3 did not start: ") + process_->errorString();
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(60000);
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!process_->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))
            && process_->state() != QProcess::Running)
            break;
        out += process_->readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("READY ")) {
        error_ = QStringLiteral("the stand-in server did not start: ")
            + QString::fromUtf8(process_->readAllStandardError());
        stop();
        return false;
    }
    port_ = line.mid(6).toInt();
    return port_ > 0;
}

void StandInServer::stop()
{
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->closeWriteChannel(); // the server ends when its input closes
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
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
