#pragma once
// What the device-access object needs of the maker's web server: plain files under the web
// root, the "kavlon/" and "quindle/" folders answered with their folder login. The device library
// only declares it; the owner of both the device object and the server link implements it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace resbok::device {

struct ServerReply {
    bool transferred = false; // false: no answer at all (transport failure), see error
    int status = 0;
    QByteArray body;
    QString error;
};

// Bytes received and expected (0 while unknown), called now and then while a download runs, also
// while it waits for the server; false stops the download (it then fails).
using DownloadProgress = std::function<bool(qint64 done, qint64 total)>;

class ServerAccess {
public:
    virtual ~ServerAccess() = default;
    // GET web root + folder + the URL-encoded name, with the folder login handler installed; at
    // most maxBytes are taken. folder is "" or ends in '/'.
    virtual ServerReply GetFile(const QString& folder, const QString& name, qint64 maxBytes,
                                const DownloadProgress& progress = {}) = 0;

    // The firmware methods of the server's REST interface. RestAvailable is false when there is no
    // REST connection; the calls give nullopt when the call failed (transport, status or answer).
    virtual bool RestAvailable() const { return false; }
    virtual std::optional<QStringList> ListKavlonFirmware(const QString& /*id*/, const QString& /*hw*/)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> OkKavlonFirmware(const QString& /*hw*/, const QString& /*version*/)
    {
        return std::nullopt;
    }
};

} // namespace resbok::device
