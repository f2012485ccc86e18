/*
 * Holds the server address and login and builds the base address for requests. Construction sets
 * only host and port from the deployment; setLogin or setLoginFromStore must run before there is a
 * login, and each wipes the former one first.
 */
#include "server/rest_connection.h"

#include "deploy/deployment.h"
#include "server/secret_vault.h"

namespace resbok::server {

RestConnection::RestConnection()
    : Host(QString::fromUtf8(deploy::deployment().restHost)), Port(deploy::deployment().restPort)
{
}

RestConnection::~RestConnection()
{
    WipeText(user_);
    WipeText(password_);
}

void RestConnection::setLogin(const QString& user, const QString& password)
{
    WipeText(user_);
    WipeText(password_);
    user_ = user;
    password_ = password;
}

void RestConnection::setLoginFromStore()
{
    WipeText(user_);
    WipeText(password_);
    user_ = RevealStoredSecret(TSecretId::sidApiUser);
    password_ = RevealStoredSecret(TSecretId::sidApiPassword);
}

QString RestConnection::baseUrl() const
{
    // An empty part stays empty, so leaving one out does not produce a double slash.
    auto withSlash = [](QString part) {
        if (!part.isEmpty() && !part.endsWith(QLatin1Char('/')))
            part += QLatin1Char('/');
        return part;
    };
    return QStringLiteral("https://%1:%2/").arg(Host).arg(Port) + withSlash(UrlPath) + withSlash(Context)
        + withSlash(RESTContext);
}

} // namespace resbok::server
