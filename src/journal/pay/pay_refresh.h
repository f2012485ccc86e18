#pragma once
// Refreshing the pay-station tables from the maker's package "PayDef.zip" at start-up. The
// journal core does not talk to the network: the caller hands in a downloader (the HTTPS client
// of the server link in the program, a fake in tests) and the table version the server's index
// file announces.

#include "journal/pay/pay_tables.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace resbok {

namespace platform {
class SettingsStore;
}

inline constexpr const char kPayDefPackage[] = "PayDef.zip";

// Unpacked entries of the package larger than this are refused.
inline constexpr quint64 kPayPackageEntryCap = static_cast<quint64>(kPayTableMaxBytes);

struct PayDefDownload {
    std::optional<QByteArray> bytes;  // the package, or none on failure
    QString error;                    // why it failed, for the log
};

class PayDefDownloader {
public:
    virtual ~PayDefDownloader() = default;
    // Fetches "PayDef.zip" from the root of the maker's web server.
    virtual PayDefDownload FetchPayDefPackage() = 0;
};

enum class PayRefreshStatus {
    UpToDate,        // PayVer is current and all three files are there; nothing fetched
    Installed,       // new tables written, PayVer updated
    DownloadFailed,  // the package could not be fetched
    BadPackage,      // not a ZIP archive, a table missing, damaged or oversized
    WriteFailed,     // the tables could not be written; the previous files are back in place
};

struct PayRefreshResult {
    PayRefreshStatus status = PayRefreshStatus::UpToDate;
    QString error;  // detail for the log
    bool ok() const { return status == PayRefreshStatus::UpToDate || status == PayRefreshStatus::Installed; }
};

// The message shown when the package cannot be fetched.
QString PayDefDownloadErrorText();

// Compares the stored PayVer (settings "MainForm/PayVer") with serverPayVer; when it is lower or
// a table file is missing from dataFolder, fetches the package, checks that it holds the three
// tables whole, and only then writes them (each atomically; a failure puts the previous files
// back). PayVer takes serverPayVer only after all three are in place. When `tables` is given it
// receives the new tables. Any failure leaves the previous files, tables and PayVer as they were.
PayRefreshResult CheckForPayDefUpdate(const QString& dataFolder, platform::SettingsStore& settings,
                                      int serverPayVer, PayDefDownloader& downloader,
                                      PayTables* tables = nullptr);

} // namespace resbok
