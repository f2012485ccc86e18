#include "server/ftp_client.h"

#include "server/curl_error_text.h"
#include "server/secret_vault.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace resbok::server {

namespace {

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A host name of dot-separated labels (letters, digits, inner hyphens), an IPv4 address, or an
// IPv6 address in brackets: nothing that could carry a user, a port, a path or a query.
bool isPlainHost(const QString& host)
{
    if (host.isEmpty() || host.size() > 253
        || std::any_of(host.begin(), host.end(), [](QChar c) { return c.unicode() <= 0x20 || c.unicode() >= 0x7F; }))
        return false;
    if (host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        const QByteArray inner = host.mid(1, host.size() - 2).toLatin1();
        in6_addr address;
        return inet_pton(AF_INET6, inner.constData(), &address) == 1;
    }
    for (const QString& label : host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('-')))
                return false;
    }
    return true;
}

} // namespace

QString FtpClient::LoginRefusal(const QString& host, const QString& user, const QString& password)
{
    // The host is one of the program's secrets: the reason does not repeat it.
    if (!isPlainHost(host))
        return QCoreApplication::translate("FtpClient", "FTP-servern är inget giltigt värdnamn eller adress");
    if (hasControlCharacter(user))
        return QCoreApplication::translate("FtpClient", "FTP-användarnamnet innehåller otillåtna tecken");
    if (hasControlCharacter(password))
        return QCoreApplication::translate("FtpClient", "FTP-lösenordet innehåller otillåtna tecken");
    return {};
}

bool FtpClient::Login(const QString& host, const QString& user, const QString& password, QString* error) const
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Control characters would end the FTP command they travel in and start another; a host with
    // a port, user, path or query would change the address.
    if (const QString refusal = LoginRefusal(host, user, password); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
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
