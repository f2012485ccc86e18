/*
 * Turns a failed server call into Swedish text for the user: what happened, usually what to do
 * about it, and last a technical paragraph. The server path reduces the exception to an HTTP
 * status and picks its paragraphs by that status before it looks at the exception's type. The
 * certificate path gives the guard's last issuer to FindInterceptor and words the explanation by
 * the kind that comes back. Both collect paragraphs in a list and join them at the end. No state
 * is kept here; the certificate text reads what the guard holds at the time of the call.
 */
#include "server/server_messages.h"

#include "server/cert_guard.h"
#include "server/server_exceptions.h"

#include <QCoreApplication>
#include <QStringList>

namespace resbok::server {

namespace {

// The context name must match the one in the translation catalogue; when no entry is found, Qt
// returns the Swedish source text unchanged.
QString tr(const char* text)
{
    return QCoreApplication::translate("ServerMessages", text);
}

QString paragraphs(const QStringList& parts)
{
    return parts.join(QStringLiteral("\r\n\r\n"));
}

} // namespace

// For "HTTP/1.1 503 Busy" the blank is at index 8, the digits run from 9 up to 12, and the result
// is 503. Text before "HTTP/" is skipped, so a status line quoted inside a longer message is found
// too.
int HttpStatusFromText(const QString& text)
{
    const qsizetype http = text.indexOf(QLatin1String("HTTP/"));
    if (http < 0)
        return 0;
    const qsizetype blank = text.indexOf(QLatin1Char(' '), http);
    if (blank < 0)
        return 0;
    qsizetype end = blank + 1;
    while (end < text.size() && text[end] >= QLatin1Char('0') && text[end] <= QLatin1Char('9'))
        ++end;
    // No digit directly after the blank, as with two blanks in a row, counts as no status.
    if (end == blank + 1)
        return 0;
    bool ok = false;
    // At most nine digits are converted, because a number of nine digits always fits an int.
    const int status = text.mid(blank + 1, std::min<qsizetype>(end - blank - 1, 9)).toInt(&ok);
    return ok ? status : 0;
}

QString ExceptionClassName(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const ServerException*>(&e))
        return QString::fromLatin1(own->className());
    // Exceptions from outside the ServerException family get this fixed word, not their C++ type
    // name.
    return QStringLiteral("Exception");
}

QString ExceptionMessage(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const ServerException*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

QString ServerErrorMessage(const std::exception& e)
{
    const QString message = ExceptionMessage(e);
    const auto* protocol = dynamic_cast<const TDSRestProtocolException*>(&e);
    // The protocol exception carries its status as a number; for other exceptions it has to be
    // read from the message text, and 0 means none was found.
    const int status = protocol != nullptr ? protocol->Status() : HttpStatusFromText(message);

    QStringList parts;
    // Status groups come before the type test, so an ENetException whose message contains
    // "HTTP/1.1 503" is explained as a server fault, not as a connection problem. A status outside
    // the groups, such as 400, falls through to the type test.
    if (status == 401 || status == 403) {
        parts << tr("Brastaviks server svarar, men släpper just nu inte igenom programmets inloggning.")
              << tr("Det beror nästan alltid på ett tillfälligt fel på servern, inte på din dator eller din "
                    "internetanslutning. Försök igen om en stund. Står felet kvar, hör av dig till Brastavik.");
    } else if (status == 404) {
        parts << tr("Brastaviks server svarar, men hittar inte den tjänst programmet frågar efter.")
              << tr("Kontakta Brastavik och uppge den tekniska informationen nedan.");
    } else if (status == 408 || status == 429 || (status >= 500 && status <= 599)) {
        parts << tr("Ett fel har uppstått på Brastaviks server.")
              << tr("Försök igen om en stund. Står felet kvar, hör av dig till Brastavik.");
    } else if (dynamic_cast<const ENetException*>(&e) != nullptr) {
        parts << tr("Programmet kunde inte nå Brastaviks server.")
              << tr("Kontrollera internetanslutning och eventuell brandvägg.");
    } else {
        parts << tr("Ett oväntat fel har uppstått.");
    }

    // A std::runtime_error with the text "HTTP/1.1 503 Busy" ends as "Teknisk information:
    // Exception 503" with the message on the next line. Status 0 and an empty message are left
    // out.
    QString technical = tr("Teknisk information: ") + ExceptionClassName(e);
    if (status != 0)
        technical += QLatin1Char(' ') + QString::number(status);
    if (!message.isEmpty())
        technical += QStringLiteral("\r\n") + message;
    parts << technical;
    return paragraphs(parts);
}

QString CertificateErrorMessage(const TCertGuard& guard, const QString& domain)
{
    QString name;
    // FindInterceptor also fills name, which the two interceptor cases put into their text.
    const TInterceptorKind kind = FindInterceptor(guard.LastIssuer(), name);
    QStringList parts;
    switch (kind) {
    case TInterceptorKind::ikNetworkProxy:
        // The %s is replaced after translation, so a translated sentence can place the product
        // name where its grammar needs it.
        parts << tr("Trafiken till Brastaviks server inspekteras av ert företags säkerhetsproxy (%s), och "
                    "programmet avbröt därför anslutningen.")
                     .replace(QLatin1String("%s"), name)
              << tr("Proxyn byter ut serverns certifikat mot ett eget, så programmet kan inte kontrollera att det "
                    "verkligen är Brastavik det kommunicerar med. Felet ligger inte hos Brastavik. Kontakta er "
                    "IT-avdelning och be dem undanta ")
                     + domain + tr(" från TLS-inspektionen.");
        break;
    case TInterceptorKind::ikLocalScanner:
        parts << tr("Säkerhetsprogrammet %s på datorn granskar den krypterade trafiken till Brastaviks server, och "
                    "programmet avbröt därför anslutningen.")
                     .replace(QLatin1String("%s"), name)
              << tr("Säkerhetsprogrammet byter ut serverns certifikat mot ett eget, så programmet kan inte "
                    "kontrollera att det verkligen är Brastavik det kommunicerar med. Felet ligger inte hos "
                    "Brastavik. Undanta ")
                     + domain + tr(" från HTTPS-skanningen i säkerhetsprogrammets inställningar, eller kontakta er "
                                   "IT-avdelning.");
        break;
    case TInterceptorKind::ikNone:
        parts << tr("Programmet kunde inte lita på det certifikat Brastaviks server visade upp, och avbröt "
                    "anslutningen.")
              << tr("Det kan betyda att någon avlyssnar trafiken, till exempel genom en proxy i nätverket. Det kan "
                    "också vara ett certifikat hos Brastavik som behöver förnyas.");
        break;
    }
    parts << tr("Teknisk information: ") + guard.LastError();
    return paragraphs(parts);
}

QString CertificateErrorMessage()
{
    return CertificateErrorMessage(CertGuard(), CertGuard().pins().domain);
}

} // namespace resbok::server
