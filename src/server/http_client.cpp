/*
 * Runs one blocking HTTPS request at a time per call over a fresh libcurl handle and returns
 * status, body and content type. A call goes from send to perform, which sets up the handle, lets
 * the callbacks fill a Transfer on its stack, and turns a libcurl failure into an exception. The
 * certificate is judged during the handshake through a TlsJudgement, whose refusal perform reads
 * afterwards. When a 401 comes back, send may ask the caller for a login and perform the request
 * once more.
 */
#include "server/http_client.h"

#include "server/curl_error_text.h"
#include "server/cert_guard.h"
#include "server/secret_vault.h"
#include "server/server_exceptions.h"
#include "server/tls_certificate.h"

#include <QCoreApplication>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace resbok::server {

namespace {

// The once_flag makes clients built at the same moment on several threads share a single
// initialisation; the constructor calls this, so it precedes every handle made here.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Libcurl keeps only pointers to the two lists, so they have to live through the transfer. The
// destructor releases them and the handle also when perform throws.
struct CurlHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    curl_slist* resolve = nullptr;
    ~CurlHandle()
    {
        curl_slist_free_all(headers);
        curl_slist_free_all(resolve);
        if (handle)
            curl_easy_cleanup(handle);
    }
};

// State of one perform call, reached by the callbacks through their user pointer. The flags
// overCap and aborted record why a callback stopped the transfer, which libcurl's result code
// alone does not tell.
struct Transfer {
    QByteArray body;
    qint64 maxBytes = 0;
    bool overCap = false;
    QByteArray contentType;
    QByteArray wwwAuthenticate;
    const ProgressHandler* progress = nullptr;
    bool aborted = false;
    bool upload = false;
};

// With a cap of 10 and 8 bytes stored, a chunk of 5 is refused whole, while a chunk of 2 still
// fits. Returning fewer bytes than were offered makes libcurl fail the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 n = qint64(size) * qint64(count);
    if (t->body.size() + n > t->maxBytes) {
        t->overCap = true;
        return 0; // stops the transfer
    }
    t->body.append(data, qsizetype(n));
    return size_t(n);
}

// Libcurl passes one header line per call. Names are compared in lower case, but the value is cut
// from the untouched line, so a realm keeps its capitals; 13 and 17 are the lengths of the names
// with their colons.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) { // a new answer (after a redirect or a 100): forget the last one's
        t->contentType.clear();
        t->wwwAuthenticate.clear();
    } else if (line.toLower().startsWith("content-type:")) {
        t->contentType = line.mid(13).trimmed();
    } else if (line.toLower().startsWith("www-authenticate:")) {
        t->wwwAuthenticate = line.mid(17).trimmed();
    }
    return size * count;
}

// Reports the sending direction when the request has a body, otherwise the receiving one. A
// nonzero return tells libcurl to abort.
int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->progress == nullptr || !*t->progress)
        return 0;
    const bool ok = t->upload ? (*t->progress)(ulNow, ulTotal) : (*t->progress)(dlNow, dlTotal);
    if (!ok)
        t->aborted = true;
    return ok ? 0 : 1;
}

// Libcurl calls this before the handshake of a new connection, the last point where the judge can
// still be put in place.
CURLcode onSslContext(CURL*, void* sslCtx, void* user)
{
    installCertificateJudge(static_cast<ssl_ctx_st*>(sslCtx), static_cast<TlsJudgement*>(user));
    return CURLE_OK;
}

// The challenge Basic realm="Resbok" gives Resbok: the search ignores case, 6 skips past "realm=",
// and the quotes are dropped. A challenge without a realm gives an empty text.
QString realmOf(const QByteArray& challenge)
{
    const qsizetype at = challenge.toLower().indexOf("realm=");
    if (at < 0)
        return {};
    QByteArray rest = challenge.mid(at + 6);
    if (rest.startsWith('"'))
        rest = rest.mid(1, rest.indexOf('"', 1) - 1);
    return QString::fromUtf8(rest);
}

QString tr(const char* text)
{
    return QCoreApplication::translate("HttpClient", text);
}

// Same scheme, host and port: the host a request's login is meant for.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    // A missing port counts as 443, so an address with an explicit :443 matches the same one
    // without it.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

} // namespace

QString RedactedUrl(const QString& url)
{
    return QUrl(url).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// The guard is captured by reference and must outlive every copy of the validator. The report runs
// on whichever thread calls the validator.
CertValidator GuardValidator(TCertGuard& guard, std::function<void(const QString& report)> onRejected)
{
    return [&guard, onRejected = std::move(onRejected)](const QString& host, const CertInfo& cert, bool os) {
        const bool accepted = guard.Validate(host, cert, os);
        if (!accepted && onRejected)
            onRejected(guard.LastError());
        return accepted;
    };
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options))
{
    initCurlOnce();
}

HttpResponse HttpClient::get(const QString& url, qint64 maxBytes) const
{
    HttpRequest request;
    request.url = url;
    request.maxBytes = maxBytes;
    return send(request);
}

// The handler is asked at most once, and the second answer is returned as it is, even if it is
// another 401. A request that already carried a user name never reaches the handler.
HttpResponse HttpClient::send(const HttpRequest& request) const
{
    QByteArray challenge;
    QString answeredBy;
    HttpResponse response = perform(request, request.user, request.password, &challenge, &answeredBy);
    // The challenge is judged by the URL that asked (after redirects), and a host the request
    // was only sent on to never gets a login meant for the request's own host.
    if (response.status == 401 && request.user.isEmpty() && request.auth
        && sameOrigin(QUrl(request.url), QUrl(answeredBy))) {
        AuthAnswer answer;
        request.auth(AuthChallenge{answeredBy, realmOf(challenge)}, answer);
        if (!answer.user.isEmpty()) {
            try {
                response = perform(request, answer.user, answer.password, nullptr, nullptr);
            } catch (...) {
                // The wiping below is skipped when perform throws, so the login is cleared here
                // before the exception goes on.
                WipeText(answer.user);
                WipeText(answer.password);
                throw;
            }
        }
        WipeText(answer.user);
        WipeText(answer.password);
    }
    return response;
}

HttpResponse HttpClient::perform(const HttpRequest& request, const QString& user, const QString& password,
                                 QByteArray* wwwAuthenticate, QString* effectiveUrl) const
{
    CurlHandle h;
    if (h.handle == nullptr)
        throw ENetException(tr("HTTP-klienten kunde inte startas."));
    CURL* c = h.handle;

    const QUrl url(request.url);
    const QByteArray urlBytes = url.toEncoded();
    TlsJudgement judgement;
    judgement.host = url.host();
    // A validator in the options replaces the process-wide guard altogether.
    judgement.validator = options_.validator ? options_.validator : GuardValidator(CertGuard());

    Transfer t;
    t.maxBytes = request.maxBytes;
    // Borrowed from the request, which is enough because perform blocks until the transfer has
    // ended.
    t.progress = &request.progress;
    t.upload = !request.body.isEmpty();

    // Starts empty, so CurlErrorText falls back to libcurl's general text if nothing is written
    // here.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects have their own protocol list; without it an answer could lead the request on to
    // another protocol than https.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_3));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // A resumed session skips the certificate: every connection shows and has judged its own.
    curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &judgement);
    const QByteArray caFile = options_.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    for (const QByteArray& entry : options_.resolve)
        h.resolve = curl_slist_append(h.resolve, entry.constData());
    if (h.resolve)
        curl_easy_setopt(c, CURLOPT_RESOLVE, h.resolve);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options_.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options_.timeoutMs));
    // Less than one byte per second over stallSeconds ends the transfer as a timeout, long before
    // the limit for the whole transfer.
    if (options_.stallSeconds > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(options_.stallSeconds));
    }

    const QByteArray language = "Accept-Language: " + options_.acceptLanguage;
    h.headers = curl_slist_append(h.headers, language.constData());
    // A header name with nothing after the colon removes the header: libcurl then does not wait
    // for a 100 answer before sending a larger body.
    h.headers = curl_slist_append(h.headers, "Expect:");
    const QByteArray type = "Content-Type: " + request.contentType;
    if (!request.contentType.isEmpty())
        h.headers = curl_slist_append(h.headers, type.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.headers);

    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // Libcurl does not copy the body, so the request must stay unchanged until the transfer
        // ends. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }

    QByteArray userBytes = user.toUtf8();
    QByteArray passwordBytes = password.toUtf8();
    WipeOnExit wipeUser(userBytes);
    WipeOnExit wipePassword(passwordBytes);
    // An empty user name sends no login at all, so the server's 401 can come back to send.
    if (!userBytes.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, userBytes.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, passwordBytes.constData());
        // Never sent on to another host after a redirect.
        curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }

    // Refuses an answer whose announced length is over the cap; onBody catches one that announces
    // no length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    if (request.progress) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    }

    const CURLcode code = curl_easy_perform(c);
    // Curl keeps copies of the credentials in the handle; the handle dies with h, and our copies
    // are wiped by the guards above.
    if (code != CURLE_OK) {
        const QString where = RedactedUrl(request.url);
        const QString detail = CurlErrorText(code, QString::fromUtf8(errorText));
        // The order matters: a refused certificate, a full buffer and an abort each also arrive as
        // an ordinary libcurl error, so the specific causes are tested before the general message.
        if (judgement.rejected)
            throw ECertificateRejected(tr("Serverns certifikat godtogs inte (%1): %2").arg(where, detail));
        if (t.overCap || code == CURLE_FILESIZE_EXCEEDED)
            throw ENetException(tr("Svaret från %1 är större än tillåtna %2 byte.").arg(where).arg(request.maxBytes));
        if (t.aborted)
            throw ENetException(tr("Överföringen till %1 avbröts.").arg(where));
        throw ENetException(tr("%1: %2").arg(where, detail));
    }

    HttpResponse response;
    // Libcurl writes a long through this pointer, so an int must not be passed directly.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    response.body = std::move(t.body);
    response.contentType = t.contentType;
    if (wwwAuthenticate)
        *wwwAuthenticate = t.wwwAuthenticate;
    if (effectiveUrl) {
        // After a redirect the last URL answered; without one the request's URL as written.
        long redirects = 0;
        // This text belongs to the handle and is copied into a QString before h goes away.
        const char* answered = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
        curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &answered);
        *effectiveUrl = redirects > 0 && answered ? QString::fromUtf8(answered) : request.url;
    }
    return response;
}

} // namespace resbok::server
