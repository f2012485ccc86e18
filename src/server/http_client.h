#pragma once
// The HTTP layer: blocking HTTPS calls over libcurl with OpenSSL, usable from any thread (each
// call has its own handle). TLS 1.2 and 1.3 only; every certificate is judged inside the TLS
// handshake, so a refused server never receives a byte of the request. Every answer has a size
// cap. Transport failures raise ENetException; HTTP statuses are returned, not raised.

#include "server/cert_info.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace resbok::server {

class TCertGuard;

// Decides on a server certificate; osVerdict is OpenSSL's verdict on chain and host name.
using CertValidator = std::function<bool(const QString& host, const CertInfo& certificate, bool osVerdict)>;

// A server's credential challenge (HTTP 401). The handler fills user and password for this one
// request, or leaves them empty to let the 401 stand.
struct AuthChallenge {
    QString url;
    QString realm;
};
struct AuthAnswer {
    QString user;
    QString password;
};
using AuthHandler = std::function<void(const AuthChallenge&, AuthAnswer&)>;

// done and total in bytes (total 0 while unknown); return false to abort the transfer.
using ProgressHandler = std::function<bool(qint64 done, qint64 total)>;

// The certificate guard as validator; onRejected gets the guard's report of each refusal (the
// main window appends it to its memo, on the main thread).
CertValidator GuardValidator(TCertGuard& guard, std::function<void(const QString& report)> onRejected = {});

struct HttpOptions {
    int connectTimeoutMs = 15000;
    int timeoutMs = 600000;               // whole transfer; 0 for none
    int stallSeconds = 60;                // a transfer that moves no byte for this long fails
    QString caFile;                       // empty: the system's trust store
    QList<QByteArray> resolve;            // "host:port:address" entries (tests: .test names on 127.0.0.1)
    QByteArray acceptLanguage = "sv-SE";
    CertValidator validator;              // empty: the process-wide certificate guard
};

struct HttpRequest {
    QByteArray method = "GET";
    QString url;
    QByteArray body;
    QByteArray contentType;
    qint64 maxBytes = 16 * 1024 * 1024;   // cap on the answer's body
    QString user;                         // basic authentication up front (REST login)
    QString password;
    AuthHandler auth;                     // answers a 401 challenge with one retry
    ProgressHandler progress;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});

    HttpResponse send(const HttpRequest& request) const;
    HttpResponse get(const QString& url, qint64 maxBytes = 16 * 1024 * 1024) const;

    const HttpOptions& options() const { return options_; }

private:
    HttpResponse perform(const HttpRequest& request, const QString& user, const QString& password,
                         QByteArray* wwwAuthenticate, QString* effectiveUrl) const;
    HttpOptions options_;
};

// For the log: the URL without user information or query (which may carry a key).
QString RedactedUrl(const QString& url);

} // namespace resbok::server
