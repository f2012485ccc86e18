#pragma once
// Starts the stand-in for the maker's server (stand_in_server.py) on a free loopback port for
// one test and stops it afterwards. Its certificates are made fresh in a temporary folder.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "support/stand_in_server/python_server.h"

#include <memory>

namespace resbok::test {

class StandInServer {
public:
    StandInServer() = default;
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    // Launches the server and waits until it listens; false (with error()) when it did not.
    bool start();
    void stop();

    int port() const { return port_; }
    QString error() const { return error_; }
    // The root certificate to trust in place of the system's store.
    QString caFile() const;
    // The web root: files written here are served.
    QString webRoot() const;
    // "host:port:127.0.0.1" for every host name the server answers to.
    QList<QByteArray> resolveEntries() const;
    // "https://<host>:<port>/"
    QString baseUrl(const QString& host = QStringLiteral("www.brastavik.test")) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    PythonServer server_;
    int port_ = 0;
    QString error_;
};

} // namespace resbok::test
