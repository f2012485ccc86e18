/*
 * Turns a libcurl result code into a Swedish sentence for the user. The reason comes from a fixed
 * table searched by code and is translated at each call, not when the table is built. Libcurl's
 * own words, taken from the caller's detail or else from curl_easy_strerror, are added for entries
 * flagged in the table and for codes outside it.
 */
#include "server/curl_error_text.h"

#include <QCoreApplication>

namespace resbok::server {

namespace {

struct Reason {
    CURLcode code;
    const char* text;
    bool detailHelps;  // curl's own words name what the Swedish reason cannot (which certificate check)
};

// The texts are only marked for translation here and looked up later by tr, so the context
// NetworkError must be the same in both places. A code should stand here once, because the search
// stops at its first match.
const Reason kReasons[] = {
    {CURLE_COULDNT_RESOLVE_HOST, QT_TRANSLATE_NOOP("NetworkError", "Servern hittades inte (namnet kunde inte slås upp)"), false},
    {CURLE_COULDNT_RESOLVE_PROXY, QT_TRANSLATE_NOOP("NetworkError", "Proxyservern hittades inte"), false},
    {CURLE_COULDNT_CONNECT, QT_TRANSLATE_NOOP("NetworkError", "Ingen anslutning till servern (den nekades eller svarade inte)"), false},
    {CURLE_OPERATION_TIMEDOUT, QT_TRANSLATE_NOOP("NetworkError", "Servern svarade inte i tid"), false},
    {CURLE_GOT_NOTHING, QT_TRANSLATE_NOOP("NetworkError", "Servern stängde anslutningen utan att svara"), false},
    {CURLE_SEND_ERROR, QT_TRANSLATE_NOOP("NetworkError", "Data kunde inte skickas till servern"), false},
    {CURLE_RECV_ERROR, QT_TRANSLATE_NOOP("NetworkError", "Data kunde inte tas emot från servern"), false},
    {CURLE_PARTIAL_FILE, QT_TRANSLATE_NOOP("NetworkError", "Överföringen bröts innan allt hade tagits emot"), false},
    {CURLE_TOO_MANY_REDIRECTS, QT_TRANSLATE_NOOP("NetworkError", "Servern skickade vidare för många gånger"), false},
    {CURLE_UNSUPPORTED_PROTOCOL, QT_TRANSLATE_NOOP("NetworkError", "Adressens protokoll är inte tillåtet"), false},
    {CURLE_URL_MALFORMAT, QT_TRANSLATE_NOOP("NetworkError", "Adressen är felaktig"), false},
    {CURLE_LOGIN_DENIED, QT_TRANSLATE_NOOP("NetworkError", "Inloggningen nekades"), false},
    {CURLE_REMOTE_ACCESS_DENIED, QT_TRANSLATE_NOOP("NetworkError", "Servern nekade åtkomst"), false},
    {CURLE_REMOTE_FILE_NOT_FOUND, QT_TRANSLATE_NOOP("NetworkError", "Filen finns inte på servern"), false},
    {CURLE_WRITE_ERROR, QT_TRANSLATE_NOOP("NetworkError", "Det mottagna kunde inte tas om hand"), false},
    {CURLE_READ_ERROR, QT_TRANSLATE_NOOP("NetworkError", "Det som skulle skickas kunde inte läsas"), false},
    {CURLE_ABORTED_BY_CALLBACK, QT_TRANSLATE_NOOP("NetworkError", "Överföringen avbröts"), false},
    {CURLE_OUT_OF_MEMORY, QT_TRANSLATE_NOOP("NetworkError", "Slut på minne"), false},
    {CURLE_PEER_FAILED_VERIFICATION, QT_TRANSLATE_NOOP("NetworkError", "Serverns certifikat kunde inte godkännas"), true},
    {CURLE_SSL_CONNECT_ERROR, QT_TRANSLATE_NOOP("NetworkError", "Den säkra anslutningen (TLS) kunde inte upprättas"), true},
    {CURLE_SSL_CACERT_BADFILE, QT_TRANSLATE_NOOP("NetworkError", "De betrodda certifikaten kunde inte läsas"), true},
    {CURLE_SSL_CERTPROBLEM, QT_TRANSLATE_NOOP("NetworkError", "Problem med det egna certifikatet"), true},
    {CURLE_SSL_CIPHER, QT_TRANSLATE_NOOP("NetworkError", "Ingen gemensam krypteringsmetod med servern"), true},
    {CURLE_SSL_ENGINE_INITFAILED, QT_TRANSLATE_NOOP("NetworkError", "Den säkra anslutningen (TLS) kunde inte startas"), true},
    {CURLE_SSL_ISSUER_ERROR, QT_TRANSLATE_NOOP("NetworkError", "Serverns certifikat har fel utfärdare"), true},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, QT_TRANSLATE_NOOP("NetworkError", "Serverns nyckel är inte den väntade"), true},
    {CURLE_SSL_CRL_BADFILE, QT_TRANSLATE_NOOP("NetworkError", "Spärrlistan för certifikat kunde inte läsas"), true},
};

// Qt answers with the source text itself when no translation is installed, so the Swedish wording
// is also the fallback.
QString tr(const char* text)
{
    return QCoreApplication::translate("NetworkError", text);
}

} // namespace

QString CurlErrorText(CURLcode code, const QString& detail)
{
    // A detail of nothing but blanks counts as empty, which keeps the parentheses from ending up
    // without words.
    const QString words = detail.trimmed().isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail.trimmed();
    // CURLE_OPERATION_TIMEDOUT gives its plain reason whatever the detail says, while
    // CURLE_SSL_CIPHER with the detail "no match" gives "Ingen gemensam krypteringsmetod med
    // servern (no match)".
    for (const Reason& r : kReasons)
        if (r.code == code)
            return r.detailHelps ? tr(r.text) + QStringLiteral(" (") + words + QLatin1Char(')') : tr(r.text);
    // Code 16 is not in the table, so with the detail "framing error" it becomes "Nätverksfel 16
    // (framing error)". The words go in last, so a percent sign in them is not taken for a marker.
    return tr("Nätverksfel %1 (%2)").arg(int(code)).arg(words);
}

} // namespace resbok::server
