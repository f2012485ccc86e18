/*
 * Runs a Python server script in a fresh temporary folder and hands out the paths, host entries
 * and URLs that follow from that folder and from the port start() got.
 */
#include "support/stand_in_server/stand_in_server.h"

#include "support/build_paths.h"

#include <QDir>
#include <QFile>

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
    // The certificate cache lies in the build folder, not in dir_, so it outlasts the temporary
    // folder.
    port_ = server_.start(QFile::encodeName(SourceDir() + "/tests/support/stand_in_server/stand_in_server.py"),
                          {"--dir", QFile::encodeName(dir_->path()), "--cert-cache", QFile::encodeName(BinaryDir() + "/stand-in-certs")},
                          60000);
    if (port_ == 0)
        error_ = QStringLiteral("the stand-in server did not start: ") + server_.error();
    return port_ > 0;
}

void StandInServer::stop()
{
    server_.stop();
}

QString StandInServer::caFile() const
{
    // Needs the folder made by start(): dir_ is null before that.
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
