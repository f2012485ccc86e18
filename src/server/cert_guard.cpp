/*
 * Decides whether a server certificate is accepted for a host and keeps the report of the latest
 * rejection. Validate passes the question to CheckCertificate, which returns the system's verdict
 * for foreign hosts and also demands PinCheck for the maker's own. The pins are set at
 * construction and not changed afterwards, so the checks read them without a lock; the mutex
 * guards only the stored report and issuer. The free functions below bring issuer, name and key
 * texts into a form that can be compared.
 */
#include "server/cert_guard.h"

#include "deploy/deployment.h"

#include <QCryptographicHash>
#include <QLocale>

#include <cctype>

namespace resbok::server {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// An invalid expiry leaves its line without a value. The key line shows the hash and not the key,
// so it can be compared directly with the pinned hash.
QString report(const QString& heading, const CertInfo& c)
{
    const QLocale locale;
    const QString expiry = c.Expiry.isValid()
        ? locale.toString(c.Expiry.toLocalTime().date(), QLocale::ShortFormat) + QLatin1Char(' ')
            + locale.toString(c.Expiry.toLocalTime().time(), QLocale::ShortFormat)
        : QString();
    return QStringList{heading,
                       QStringLiteral("  Issuer   : ") + c.Issuer,
                       QStringLiteral("  CertName : ") + c.CertName,
                       QStringLiteral("  Subject  : ") + c.Subject,
                       QStringLiteral("  Expiry   : ") + expiry,
                       QStringLiteral("  Key      : ") + PublicKeyHash(c.PublicKey)}
        .join(kCrLf);
}

} // namespace

CertPins deployedPins()
{
    const auto& d = deploy::deployment();
    return {QString::fromUtf8(d.makerDomain).toLower(), QString::fromUtf8(d.pinnedIssuer1),
            QString::fromUtf8(d.pinnedIssuer2), QString::fromUtf8(d.pinnedKeyHash)};
}

TCertGuard& CertGuard()
{
    // Constructed at the first call; the language makes this happen once even if several threads
    // arrive together.
    static TCertGuard guard(deployedPins());
    return guard;
}

TCertGuard::TCertGuard(CertPins pins) : pins_(std::move(pins))
{
    // IsMakerHost and NameMatchesDomain compare lower-cased text with the domain exactly, so it
    // must be stored trimmed and in lower case. The other pins are compared without regard to
    // case.
    pins_.domain = pins_.domain.trimmed().toLower();
}

// The check runs outside the lock, which is held only while both fields are replaced. An accepted
// certificate leaves the previous rejection's report in place.
bool TCertGuard::Validate(const QString& host, const CertInfo& certificate, bool osVerdict)
{
    QString text;
    const bool decision = CheckCertificate(host, certificate, osVerdict, text);
    if (!decision) {
        std::lock_guard hold(lock_);
        lastError_ = text;
        lastIssuer_ = certificate.Issuer;
    }
    return decision;
}

QString TCertGuard::LastError() const
{
    std::lock_guard hold(lock_);
    return lastError_;
}

QString TCertGuard::LastIssuer() const
{
    std::lock_guard hold(lock_);
    return lastIssuer_;
}

bool TCertGuard::IsMakerHost(const QString& host) const
{
    QString h = host.trimmed().toLower();
    // "www.example.test." names the same host; without this the dot would escape the pins.
    if (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    // An empty host counts as the maker's, so the pins apply when the host is unknown. The dot
    // before the domain matters: with the domain example.test, "api.example.test" matches but
    // "notexample.test" does not.
    return h.isEmpty() || h == pins_.domain || h.endsWith(QLatin1Char('.') + pins_.domain);
}

bool TCertGuard::CheckCertificate(const QString& host, const CertInfo& certificate, bool osVerdict, QString& text) const
{
    text.clear();
    if (!IsMakerHost(host))
        return osVerdict;
    // The pins are checked even when the system has already said no, so that a pin failure decides
    // which report is given. An empty text after a rejection therefore means that the pins held
    // and the system refused.
    const bool pinOk = PinCheck(certificate, text);
    const bool decision = osVerdict && pinOk;
    if (!decision) {
        if (text.isEmpty())
            text = OsReport(certificate);
        text += kCrLf + QStringLiteral("  Host     : ") + host;
    }
    return decision;
}

bool TCertGuard::PinCheck(const CertInfo& certificate, QString& text) const
{
    // Either the issuer or the key is enough, but the name and the expiry must hold in both cases.
    // A renewed certificate with a new key thus passes as long as its issuer is pinned.
    const bool ok = (IssuerIsPinned(certificate.Issuer) || KeyHashIsPinned(certificate.PublicKey))
        && NameMatchesDomain(certificate.CertName) && certificate.Expiry.isValid()
        && certificate.Expiry > QDateTime::currentDateTime();
    if (!ok)
        text = PinReport(certificate);
    return ok;
}

// Compares whole tokens, not substrings: the issuer "O=Foo, CN=Foo CA" matches the pin "Foo CA"
// through its second token. A pin containing a comma or semicolon can never match, since the
// issuer is split at those.
bool TCertGuard::IssuerIsPinned(const QString& issuer) const
{
    const QStringList tokens = SplitCertTokens(issuer);
    for (const QString& raw : tokens) {
        const QString token = CleanCertToken(raw);
        for (const QString& pin : {pins_.issuer1, pins_.issuer2}) {
            // An unset pin must be skipped, or a blank token or a bare "CN=" would equal it.
            if (pin.isEmpty())
                continue;
            if (token.compare(pin, Qt::CaseInsensitive) == 0
                || token.compare(QStringLiteral("CN=") + pin, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

bool TCertGuard::NameMatchesDomain(const QString& certName) const
{
    // Without a domain no name can match, so the pin check fails.
    if (pins_.domain.isEmpty())
        return false;
    const QStringList tokens = SplitCertTokens(certName);
    for (const QString& raw : tokens) {
        QString token = CleanCertToken(raw).toLower();
        if (token.startsWith(QLatin1String("cn=")))
            token = token.mid(3).trimmed();
        if (token == pins_.domain || token == QStringLiteral("*.") + pins_.domain
            || token.endsWith(QLatin1Char('.') + pins_.domain))
            return true;
    }
    return false;
}

bool TCertGuard::KeyHashIsPinned(const QString& publicKey) const
{
    const QString hash = PublicKeyHash(publicKey);
    // A key that cannot be read gives an empty hash, which must not count as equal to an empty
    // pin.
    return !hash.isEmpty() && hash.compare(pins_.keyHash, Qt::CaseInsensitive) == 0;
}

// Splits at line breaks, semicolons and commas and drops empty parts, so "a,,b;c" gives a, b and
// c. Spaces stay, and callers remove them with CleanCertToken.
QStringList SplitCertTokens(const QString& text)
{
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList parts;
    QString current;
    for (QChar c : unified) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(';') || c == QLatin1Char(',')) {
            if (!current.isEmpty())
                parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        parts << current;
    return parts;
}

QString CleanCertToken(const QString& token)
{
    QString t = token.trimmed();
    // The size test keeps a lone quote from being taken as both the opening and the closing one.
    if (t.size() > 1 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2).trimmed();
    return t;
}

// Accepts hex digits with blanks, line breaks or colons between them. An odd number of digits or a
// foreign character gives an empty array, never a partial one.
QByteArray HexToBytes(const QString& text)
{
    QString rest;
    for (QChar c : text)
        if (c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char(' ')
            && c != QLatin1Char(':'))
            rest += c;
    if (rest.isEmpty() || rest.size() % 2 != 0)
        return {};
    QByteArray bytes;
    bytes.reserve(rest.size() / 2);
    for (qsizetype i = 0; i < rest.size(); i += 2) {
        bool ok = false;
        const uint value = rest.mid(i, 2).toUInt(&ok, 16);
        // toUInt accepts a sign or blank; demand two plain hex digits.
        if (!ok || !isxdigit(rest[i].toLatin1()) || !isxdigit(rest[i + 1].toLatin1()))
            return {};
        bytes.append(char(value));
    }
    // Leading zero bytes are dropped so that "00:AB:CD" and "ABCD" give the same bytes and hence
    // the same hash. The last byte is kept even if it is zero, so an empty result still means
    // unreadable text.
    qsizetype leading = 0;
    while (leading < bytes.size() - 1 && bytes[leading] == '\0')
        ++leading;
    return bytes.mid(leading);
}

QString PublicKeyHash(const QString& publicKeyHex)
{
    const QByteArray bytes = HexToBytes(publicKeyHex);
    if (bytes.isEmpty())
        return {};
    // The hash covers the decoded bytes, so letter case and separators in the key text do not
    // affect it.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString PinReport(const CertInfo& certificate)
{
    return report(QStringLiteral("Säkerhetsvarning: certifikatet avvisades, anslutningen avbröts."), certificate);
}

QString OsReport(const CertInfo& certificate)
{
    return report(QStringLiteral("Säkerhetsvarning: operativsystemet underkände certifikatet, anslutningen avbröts."),
                  certificate);
}

} // namespace resbok::server
