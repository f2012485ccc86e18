#include "server/ftp_client.h"

#include "server/curl_error_text.h"
#include "server/secret_vault.h"

#include <curl/curl.h>

#include <mutex>

namespace resbok::server {

namespace {

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

} // namespace

bool FtpClient::Login(const QString& host, const QString& user, const QString& password, QString* error) const
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@'))) {
        if (error)
            *error = QStringLiteral("invalid host");
        return false;
    }
    CURL* c = curl_easy_init();
    if (!c) {
        if (error)
            *error = QStringLiteral("no curl handle");
        return false;
    }
    curl_slist* resolve = nullptr;
    for (const QByteArray& entry : options_.resolve)
        resolve = curl_slist_append(resolve, entry.constData());
    QByteArray userBytes = user.toUtf8();
    QByteArray passwordBytes = password.toUtf8();
    const QByteArray url = "ftp://" + host.toUtf8() + ':' + QByteArray::number(options_.port) + '/';
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, userBytes.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, passwordBytes.constData());
    curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr); // passive: the server opens the data port
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options_.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options_.timeoutMs));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, reason);
    if (resolve)
        curl_easy_setopt(c, CURLOPT_RESOLVE, resolve);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    curl_slist_free_all(resolve);
    WipeBytes(userBytes);
    WipeBytes(passwordBytes);
    if (rc != CURLE_OK && error)
        *error = CurlErrorText(rc, QString::fromUtf8(reason));
    return rc == CURLE_OK;
}

} // namespace resbok::server
