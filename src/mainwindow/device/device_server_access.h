#pragma once
// The device-access object's way to the maker's web server, over the server link's files.

#include "device/maintenance/server_access.h"
#include "server/rest_connection.h"
#include "server/server_files.h"

namespace resbok {

class DeviceServerAccess : public device::ServerAccess {
public:
    // rest: the REST connection of the firmware methods; null when there is none.
    explicit DeviceServerAccess(const server::ServerFiles& files, const server::RestConnection* rest = nullptr)
        : files_(files), rest_(rest)
    {
    }
    device::ServerReply GetFile(const QString& folder, const QString& name, qint64 maxBytes,
                                const device::DownloadProgress& progress = {}) override;
    bool RestAvailable() const override { return rest_ != nullptr; }
    std::optional<QStringList> ListKavlonFirmware(const QString& id, const QString& hw) override;
    std::optional<bool> OkKavlonFirmware(const QString& hw, const QString& version) override;

private:
    const server::ServerFiles& files_;
    const server::RestConnection* rest_;
};

} // namespace resbok
