/*
 * Wraps the text in a JSON object, sends it through a proxy built for this one call, and answers
 * false on a ServerException.
 */
#include "server/connection_log.h"

#include "server/server_exceptions.h"
#include "server/server_methods_client.h"

#include <QJsonObject>

namespace resbok::server {

bool PostConnectionLog(const RestConnection& rest, const QString& text)
{
    try {
        TServerMethods1Client proxy(rest);
        return proxy.Log(QJsonObject{{QStringLiteral("log"), text}});
    } catch (const ServerException&) {
        return false;
    }
}

} // namespace resbok::server
