#pragma once
// Fetches the pay-station package "PayDef.zip" from the root of the maker's web server through
// the server link's pinned HTTPS client, for the refresh of the tables at start-up.

#include "journal/pay/pay_refresh.h"
#include "journal/pay/pay_tables.h"

namespace resbok {

namespace server {
class ServerFiles;
}

// The package holds three tables of at most kPayTableMaxBytes each; a larger answer is refused
// before it is all in memory.
inline constexpr qint64 kPayPackageMaxBytes = 3 * kPayTableMaxBytes + 1024 * 1024;

class ServerPayDefDownloader final : public PayDefDownloader {
public:
    explicit ServerPayDefDownloader(const server::ServerFiles& files) : files_(files) {}
    // Any answer but 200, a transport failure, a refused certificate or an answer over the cap
    // comes back as a failed download.
    PayDefDownload FetchPayDefPackage() override;

private:
    const server::ServerFiles& files_;
};

} // namespace resbok
