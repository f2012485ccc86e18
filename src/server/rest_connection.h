#pragma once
// The REST connection to the maker's server: address, login and the HTTP layer's options. It
// holds the revealed login for the whole run and wipes it when it goes.

#include "server/http_client.h"

#include <QString>

namespace resbok::server {

class RestConnection {
public:
    RestConnection();   // host and port from the deployment data, no login yet
    ~RestConnection();
    RestConnection(const RestConnection&) = delete;
    RestConnection& operator=(const RestConnection&) = delete;

    QString Host;
    int Port = 443;
    QString UrlPath = QStringLiteral("api/server.dll");
    QString Context = QStringLiteral("datasnap/");
    QString RESTContext = QStringLiteral("rest/");
    HttpOptions Http;

    void setLogin(const QString& user, const QString& password);
    // Reveals the deployment's REST login from the credential store.
    void setLoginFromStore();
    const QString& userName() const { return user_; }
    const QString& password() const { return password_; }

    // "https://host:port/api/server.dll/datasnap/rest/"
    QString baseUrl() const;

private:
    QString user_;
    QString password_;
};

} // namespace resbok::server
