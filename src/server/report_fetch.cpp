/*
 * Gathers a journal's driver reports from two sources, one after the other. The recorder ID and
 * the plate are turned into two sets of keys: the k keys query the REST interface, the p keys list
 * and download report files. Both steps work on one vector, and the time of its newest entry
 * decides how far back the file step looks. A failure in the first step drops everything, one in
 * the second keeps what has arrived.
 */
#include "server/report_fetch.h"

#include "journal/records/date_time.h"
#include "server/server_exceptions.h"
#include "server/server_files.h"
#include "server/server_methods_client.h"

#include <QLocale>

#include <exception>

namespace resbok::server {

namespace {

QString dateTimeText(double dt)
{
    return QLocale().toString(toQDateTime(dt), QLocale::ShortFormat);
}

} // namespace

// A key that cannot be formed stays empty, and both fetchers skip empty keys. ID 0x1A2B gives k1
// "0000000000001a2b" and p1 "1a2b"; ID 0 leaves p1 empty. Plate "abc 123" gives k2 "ABC123" and p3
// "ABC 123".
ReportKeys ReportKeysFor(quint64 id, const QString& regplate)
{
    ReportKeys k;
    k.k1 = QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toLower();
    // The cut to ten characters comes before the blanks are removed, so blanks count towards the
    // ten.
    k.k2 = regplate.left(10).toUpper().remove(QLatin1Char(' '));
    k.k3 = QStringLiteral("0x") + k.k1;
    k.p1 = k.k1;
    while (k.p1.startsWith(QLatin1Char('0')))
        k.p1.remove(0, 1);
    k.p2 = k.k2;
    if (k.k2.size() == 6)
        k.p3 = k.k2.left(3) + QLatin1Char(' ') + k.k2.mid(3);
    return k;
}

bool GetApiReports(const RestConnection& rest, const QString& rawKey, std::vector<FtpReporterStruct2>& reports,
                   StatusSink& status)
{
    const QString key = rawKey.trimmed();
    if (key.isEmpty())
        return true;
    status.SyncMemo(QStringLiteral("Ansluter till Brastavik API...(") + key + QLatin1Char(')'));
    QJsonArray answer;
    try {
        TServerMethods1Client proxy(rest);
        answer = proxy.GetReports(key);
    } catch (const std::exception&) {
        status.SyncMemo(QStringLiteral("Misslyckad anslutning till Brastavik API"));
        reports.clear();
        return false;
    }
    // No entries for a key is a success, so the caller goes on to its next key.
    if (answer.isEmpty()) {
        status.SyncMemo(QStringLiteral("Inga funna data"));
        return true;
    }
    status.SyncMemo(QStringLiteral("Antal poster funna: ") + QString::number(answer.size()));
    if (!ParseApiReports(answer, reports)) {
        status.SyncMemo(QStringLiteral("Fel vid inläsning av data från server"));
        return false;
    }
    return true;
}

// Collects the names for all keys before the first download: a failed listing leaves reports
// unchanged, a failed download leaves the ones appended so far.
bool GetFtpReports(ServerFiles& files, const QStringList& keys, double start, double end,
                   std::vector<FtpReporterStruct2>& reports, StatusSink& status)
{
    bool any = false;
    for (const QString& k : keys)
        any = any || !k.isEmpty();
    if (!any)
        return true;
    if (start > end) {
        status.SyncMemo(QStringLiteral("Datumfel (GetFtpReports)"));
        return false;
    }
    status.SyncMemo(QStringLiteral("Ansluter till Brastavik's server, hämtar lista..."));
    QStringList names;
    for (const QString& key : keys) {
        if (key.isEmpty())
            continue;
        QStringList listed;
        if (!files.ListReports(key, &listed)) {
            status.SyncMemo(QStringLiteral("kunde inte hämta lista på filer"));
            return false;
        }
        // The server lists by prefix: "ABC12" also lists "ABC123_...". Only this key's own files.
        for (const QString& name : std::as_const(listed))
            if (ReportFileBelongsTo(name, key))
                names << name;
    }
    for (const QString& name : std::as_const(names)) {
        // The time comes from the name alone, so files outside the range are not downloaded. Both
        // bounds are inclusive.
        const double time = ReportFileNameToTime(name);
        if (time < start || time > end)
            continue;
        FtpReporterStruct2 r;
        r.Filename = name;
        r.TimeStamp = time;
        status.SyncMemo(QStringLiteral("Hämtar post med tidsstämpel: ") + dateTimeText(time));
        status.SyncStatus(QStringLiteral("Hämtar kompletterande data från servern..."));
        QByteArray text;
        if (!files.DownloadQuindle(QStringLiteral("reporter/") + name, &text))
            return false;
        ParseReportFile(text, r);
        reports.push_back(r);
    }
    return true;
}

ReportFetch FetchReports(const RestConnection& rest, ServerFiles& files, const ReportKeys& keys, double firstStart,
                         double lastEnd, StatusSink& status)
{
    ReportFetch fetch;
    for (const QString& key : {keys.k1, keys.k2, keys.k3}) {
        if (!GetApiReports(rest, key, fetch.reports, status)) {
            fetch.apiFailed = true;
            fetch.reports.clear();
            return fetch;
        }
    }
    SortReports(fetch.reports);
    double start = encodeDateTime(2000, 1, 1);
    // back() is the newest report only because of the sort above. Times count days, so 1.0 / 86400
    // is one second: 45000.5 gives about 45000.5000116. Without it the inclusive lower bound would
    // admit a file with the newest report's own time.
    if (!fetch.reports.empty())
        start = fetch.reports.back().TimeStamp + 1.0 / 86400;
    start = std::max(start, firstStart);
    // Also keeps a reversed range away from GetFtpReports, which would report it as a failure.
    if (lastEnd > start) {
        if (!GetFtpReports(files, {keys.p1, keys.p2, keys.p3}, start, lastEnd, fetch.reports, status)) {
            status.SyncMemo(QStringLiteral("Misslyckades att hämta rapporter från servern"));
            fetch.filesFailed = true;
        }
        SortReports(fetch.reports);
    }
    return fetch;
}

} // namespace resbok::server
