#pragma once
// The plain files on the maker's web server and the uploads to the maker: the index file
// "resbok.txt" with its key look-ups, the cleaning of downloaded text lists, the folders that
// ask for a login, the folder download, the one-piece and chunked uploads and the report list.
// Every operation runs on its caller's thread. These are the device-access object's server
// operations; it (or the main window) owns one ServerFiles with the shared client and connection.

#include "server/ftp_client.h"
#include "server/http_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace resbok::server {

class RestConnection;

// "resbok.txt" as it came from the server, or why it could not be had.
struct IndexDownload {
    std::optional<QByteArray> body;
    QString error;
};

inline constexpr qint64 UploadChunkSize = 4 * 1024 * 1024;
inline constexpr qint64 IndexFileMaxBytes = 1024 * 1024;
inline constexpr qint64 FolderFileMaxBytes = 64 * 1024 * 1024;

class ServerFiles {
public:
    // http and rest may be null (no client, no connection); webServer ends in '/'.
    ServerFiles(const HttpClient* http, const RestConnection* rest, QString webServer);
    // The deployment's web root.
    ServerFiles(const HttpClient* http, const RestConnection* rest);

    bool LoadResbokIni();
    // The same in two halves, so that the fetch can run on a worker: the request alone (no state
    // of this object changes, any thread), and taking its outcome in as the index file.
    IndexDownload FetchResbokIni() const;
    bool LoadResbokIni(const IndexDownload& download);
    // Takes a downloaded "resbok.txt" as the index: false, and nothing loaded, when it is empty
    // or lacks the start-up keys.
    bool LoadResbokIniText(const QByteArray& body);
    QString GetIniString(const QString& item) const;
    int GetIniInt(const QString& item) const;
    bool ResbokIni_Loaded() const { return loaded_; }

    // Trims every line of blanks and control characters, drops empty lines and ";" comments.
    // False (and the list emptied) when nothing is left.
    static bool CleanStringList(QStringList& list);
    // Splits downloaded ANSI text into lines (CR LF, LF or CR).
    static QStringList AnsiLines(const QByteArray& bytes);

    // Answers the credential challenge of the "kavlon/" and "quindle/" folders.
    static void NetHTTPClient1AuthEvent(const AuthChallenge& challenge, AuthAnswer& answer);

    // GET WebServer + relative (as it stands) with the folder login handler installed; the
    // status is returned, a transport failure (also one stopped by progress) raises. For the
    // firmware and database downloads.
    HttpResponse GetFile(const QString& relative, qint64 maxBytes = FolderFileMaxBytes,
                         const ProgressHandler& progress = {}) const;

    bool DownloadQuindle(const QString& path, QByteArray* stream);
    bool Upload(const QString& filename, QIODevice* stream);
    bool UploadLarge(const QString& filename, QIODevice* stream,
                     const std::function<void(qint64 done, qint64 total)>& onProgress = {});
    bool ListReports(const QString& prefix, QStringList* list);
    QDateTime DatabaseDate();

    // The FTP login to the deployment's FTP host with the quindle folder's login, on the FTP
    // client set here (none by default: then it reports false without a connection). The
    // revealed host, user name and password are wiped after use.
    void setFtp(const FtpClient* ftp) { ftp_ = ftp; }
    bool ConnectFTP();
    // The same login, under the name the quindle folder's operations give it.
    bool ConnectQuindle() { return ConnectFTP(); }

    const QString& WebServer() const { return webServer_; }
    QString ErrorString;

private:
    QString lookUp(const QString& item) const;

    const HttpClient* http_;
    const RestConnection* rest_;
    const FtpClient* ftp_ = nullptr;
    QString webServer_;
    std::optional<QStringList> resbokIni_;
    bool loaded_ = false;
};

// Percent-encodes a folder path: UTF-8, every byte but A-Z a-z 0-9 - . _ ~ / as %XX.
QString UrlEncodePath(const QString& text);

} // namespace resbok::server
