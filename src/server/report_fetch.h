#pragma once
// Fetching the drivers' app reports of one journal: the report objects of the REST method
// GetReports under the recorder's keys, then the older report files of "reporter/" that are newer
// than the newest report object. Runs on its caller's thread (a worker); progress goes to the
// status sink.

#include "journal/figures/server_reports.h"
#include "journal/records/status_sink.h"

#include <QString>

#include <vector>

namespace resbok::server {

class RestConnection;
class ServerFiles;

struct ReportKeys {
    QString k1;  // the recorder ID as 16 lower-case hex digits
    QString k2;  // the registration number, upper case, no blanks
    QString k3;  // "0x" + k1
    // File-name keys: the ID without leading zeros, the plate, the plate with a blank after its
    // third character when it has six.
    QString p1, p2, p3;
};
ReportKeys ReportKeysFor(quint64 id, const QString& regplate);

struct ReportFetch {
    std::vector<FtpReporterStruct2> reports;  // sorted by time
    bool apiFailed = false;     // a REST key failed: nothing is to be merged
    bool filesFailed = false;   // listing or fetching report files failed; what came stays
};

// firstStart / lastEnd: the open journal's first trip start and last trip end.
ReportFetch FetchReports(const RestConnection& rest, ServerFiles& files, const ReportKeys& keys, double firstStart,
                         double lastEnd, StatusSink& status);

// The pieces, for tests.
bool GetApiReports(const RestConnection& rest, const QString& key, std::vector<FtpReporterStruct2>& reports,
                   StatusSink& status);
bool GetFtpReports(ServerFiles& files, const QStringList& keys, double start, double end,
                   std::vector<FtpReporterStruct2>& reports, StatusSink& status);

} // namespace resbok::server
