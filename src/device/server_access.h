#pragma once
// What the device-access object needs of the maker's web server: plain files under the web
// root, the "kavlon/" and "quindle/" folders answered with their folder login. The device library
// only declares it; the owner of both the device object and the server link implements it.

#include <QByteArray>
#include <QString>

namespace resbok::device {

struct ServerReply {
    bool transferred = false; // false: no answer at all (transport failure), see error
    int status = 0;
    QByteArray body;
    QString error;
};

class ServerAccess {
public:
    virtual ~ServerAccess() = default;
    // GET web root + folder + the URL-encoded name, with the folder login handler installed; at
    // most maxBytes are taken. folder is "" or ends in '/'.
    virtual ServerReply GetFile(const QString& folder, const QString& name, qint64 maxBytes) = 0;
};

} // namespace resbok::device
