#include "mainwindow/device/device_server_access.h"

#include "server/server_exceptions.h"

namespace resbok {

device::ServerReply DeviceServerAccess::GetFile(const QString& folder, const QString& name, qint64 maxBytes)
{
    device::ServerReply reply;
    // Names come from the server's own list; none may leave its folder.
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\'))) {
        reply.error = QStringLiteral("Ogiltigt filnamn: ") + name;
        return reply;
    }
    try {
        server::HttpResponse response = files_.GetFile(folder + server::UrlEncodePath(name), maxBytes);
        reply.transferred = true;
        reply.status = response.status;
        reply.body = std::move(response.body);
    } catch (const server::ServerException& e) {
        reply.error = e.message();
    }
    return reply;
}

} // namespace resbok
