/*
 * Runs a Python script as a child process with one login and a fresh temporary folder, and reads
 * the log back from that folder, which stays after stop() so that log() still works then.
 */
#include "support/stand_in_server/ftp_stand_in.h"

#include "support/build_paths.h"

#include <QDir>
#include <QFile>

namespace resbok::test {

FtpStandIn::~FtpStandIn() { stop(); }

bool FtpStandIn::start(const QString& user, const QString& password)
{
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ftp-stand-in-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    port_ = server_.start(QFile::encodeName(SourceDir() + "/tests/support/stand_in_server/ftp_stand_in.py"),
                          {"--dir", QFile::encodeName(dir_->path()), "--user", user.toUtf8(), "--password", password.toUtf8()},
                          30000);
    if (port_ == 0)
        error_ = QStringLiteral("the FTP stand-in did not start (is python3-pyftpdlib installed?): ") + server_.error();
    return port_ > 0;
}

void FtpStandIn::stop()
{
    server_.stop();
}

QStringList FtpStandIn::log() const
{
    // Before start() there is no folder: the path is empty, open() fails and the list comes back
    // empty, as it does while no log file exists.
    QFile f(dir_ ? dir_->path() + QStringLiteral("/ftp.log") : QString());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace resbok::test
