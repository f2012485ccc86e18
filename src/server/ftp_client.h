#pragma once
// A passive FTP login over libcurl: connect, log in and list the start folder, so that both the
// control connection and a passive data connection are proven. The login travels as the FTP
// server asks for it; user name and password are handed to libcurl apart from the URL, so they
// never appear in an address that could be logged.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace resbok::server {

struct FtpOptions {
    int port = 21;
    int connectTimeoutMs = 15000;
    int timeoutMs = 60000;
    QList<QByteArray> resolve; // "host:port:address" entries (tests: a .test name on 127.0.0.1)
};

class FtpClient {
public:
    explicit FtpClient(FtpOptions options = {}) : options_(std::move(options)) {}

    // True when the server accepted the login and listed its start folder in passive mode.
    // error, when given, gets libcurl's reason of a failure.
    bool Login(const QString& host, const QString& user, const QString& password, QString* error = nullptr) const;

    // Why a login with these values is refused before anything is sent (control characters in
    // the user name or password, a host that is not a plain host name or address); empty when
    // it may be tried.
    static QString LoginRefusal(const QString& host, const QString& user, const QString& password);

    const FtpOptions& options() const { return options_; }

private:
    FtpOptions options_;
};

} // namespace resbok::server
