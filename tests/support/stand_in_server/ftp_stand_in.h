#pragma once
// Starts the stand-in FTP server (ftp_stand_in.py, Debian's python3-pyftpdlib) on a free
// loopback port with one login, and stops it afterwards.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/stand_in_server/python_server.h"

#include <memory>

namespace resbok::test {

class FtpStandIn {
public:
    FtpStandIn() = default;
    ~FtpStandIn();
    FtpStandIn(const FtpStandIn&) = delete;
    FtpStandIn& operator=(const FtpStandIn&) = delete;

    // False (with error()) when it did not start.
    bool start(const QString& user, const QString& password);
    void stop();

    int port() const { return port_; }
    QString error() const { return error_; }
    // The server's log so far: "login <user>", "refused <user>", "passive", "active".
    QStringList log() const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    PythonServer server_;
    int port_ = 0;
    QString error_;
};

} // namespace resbok::test
