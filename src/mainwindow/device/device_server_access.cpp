/*
 * Gives the device code its files through files_ and its firmware answers through the REST
 * connection. A ServerException does not leave these methods: it becomes an error text or an empty
 * optional, while other exceptions pass through. Neither connection is owned, so both must outlive
 * this object.
 */
#include "mainwindow/device/device_server_access.h"

#include "server/server_exceptions.h"
#include "server/server_methods_client.h"

#include <QJsonArray>

namespace resbok {

device::ServerReply DeviceServerAccess::GetFile(const QString& folder, const QString& name, qint64 maxBytes,
                                                const device::DownloadProgress& progress)
{
    device::ServerReply reply;
    // Names come from the server's own list; none may leave its folder.
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\'))) {
        // Refused before any request is made; the reply carries only the error.
        reply.error = QStringLiteral("Ogiltigt filnamn: ") + name;
        return reply;
    }
    try {
        // Only the name is encoded; the folder is joined as given and must already end in its
        // separator.
        server::HttpResponse response = files_.GetFile(folder + server::UrlEncodePath(name), maxBytes, progress);
        // Says only that the call returned; the status must be judged separately.
        reply.transferred = true;
        reply.status = response.status;
        reply.body = std::move(response.body);
    } catch (const server::ServerException& e) {
        reply.error = e.message();
    }
    return reply;
}

std::optional<QStringList> DeviceServerAccess::ListKavlonFirmware(const QString& id, const QString& hw)
{
    // No value means the server could not be asked, whereas an empty list is its answer.
    if (rest_ == nullptr)
        return std::nullopt;
    try {
        server::TServerMethods1Client proxy(*rest_);
        QStringList names;
        for (const QJsonValue& v : proxy.ListKavlonFirmware(id, hw))
            names << v.toString();
        return names;
    } catch (const server::ServerException&) {
        return std::nullopt;
    }
}

std::optional<bool> DeviceServerAccess::OkKavlonFirmware(const QString& hw, const QString& version)
{
    if (rest_ == nullptr)
        return std::nullopt;
    try {
        server::TServerMethods1Client proxy(*rest_);
        return proxy.OkKavlonFirmware(hw, version);
    } catch (const server::ServerException&) {
        // A failed call stays distinct from the server answering false.
        return std::nullopt;
    }
}

} // namespace resbok
