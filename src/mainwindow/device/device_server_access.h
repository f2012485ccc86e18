#pragma once
// The device-access object's way to the maker's web server, over the server link's files.

#include "device/server_access.h"
#include "server/server_files.h"

namespace resbok {

class DeviceServerAccess : public device::ServerAccess {
public:
    explicit DeviceServerAccess(const server::ServerFiles& files) : files_(files) {}
    device::ServerReply GetFile(const QString& folder, const QString& name, qint64 maxBytes) override;

private:
    const server::ServerFiles& files_;
};

} // namespace resbok
