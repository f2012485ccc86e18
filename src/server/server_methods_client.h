#pragma once
// The client proxy of the server class TServerMethods1: one method per server method, each one
// blocking HTTPS call on the caller's thread. The wire format is in docs/server-protocol.md.
// Transport failures raise ENetException, HTTP error statuses TDSRestProtocolException, and an
// answer that is not the agreed JSON result EServerAnswerException. The proxy catches nothing.

#include "server/http_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace resbok::server {

class RestConnection;

class TServerMethods1Client {
public:
    explicit TServerMethods1Client(const RestConnection& connection);

    QString ClientIP();
    int FindReport(const QString& value);
    QJsonArray GetReports(const QString& id);
    QString GetReports_Cache(const QString& id);       // the server's name of the cached result
    bool SendReport(const QJsonObject& report);
    QString Serial(const QString& value);
    bool ValidKavlonID(const QString& value);
    QString ReverseGeo(const QString& value);
    QJsonArray ListKavlonFirmware(const QString& id, const QString& hw);
    QString ListKavlonFirmware_Cache(const QString& id, const QString& hw);
    bool OkKavlonFirmware(const QString& hw, const QString& version);
    bool Log(const QJsonObject& logMessage);
    QDateTime DatabaseDate();
    bool Upload(const QString& filename, const QByteArray& data);
    bool UploadChunk(const QString& filename, qint32 offset, bool last, const QByteArray& data);
    // The file names under prefix; none when the server answers null instead of a list.
    std::optional<QJsonArray> ListReports(const QString& prefix);

    // Upload progress of the next POST with a body (done, total bytes).
    void setProgress(ProgressHandler progress) { progress_ = std::move(progress); }

    // The URL of a call, for tests and the documentation of the wire format.
    QString commandUrl(const QString& method, bool post, const QStringList& inputs) const;

private:
    QJsonValue call(const QString& method, bool post, const QStringList& inputs, const QByteArray& body = {},
                    const QByteArray& contentType = {}, bool cached = false);

    const RestConnection& connection_;
    HttpClient http_;
    ProgressHandler progress_;
};

// One path segment: UTF-8, every byte but A-Z a-z 0-9 - . _ ~ as %XX.
QString EncodePathSegment(const QString& text);

} // namespace resbok::server
