#pragma once
// The certificate guard: every HTTPS connection to the maker's domain or a subdomain has its
// certificate pinned (a pinned issuing authority or public key, a name within the domain, an
// expiry in the future) on top of the system's verdict on the chain; other hosts get the
// system's verdict alone. A rejection leaves a readable report for the user and for support.

#include "server/cert_info.h"

#include <QString>
#include <QStringList>

#include <mutex>

namespace resbok::server {

struct CertPins {
    QString domain;      // lower case
    QString issuer1;
    QString issuer2;
    QString keyHash;     // 64 hex digits
};

// The pins of this build's deployment data.
CertPins deployedPins();

class TCertGuard {
public:
    explicit TCertGuard(CertPins pins);

    // Decides on a certificate for a request to host; osVerdict is the system's verdict on the
    // chain (including the host name). A rejection records its report and the issuer.
    bool Validate(const QString& host, const CertInfo& certificate, bool osVerdict);

    QString LastError() const;
    QString LastIssuer() const;
    const CertPins& pins() const { return pins_; }

    bool IsMakerHost(const QString& host) const;
    bool CheckCertificate(const QString& host, const CertInfo& certificate, bool osVerdict, QString& report) const;
    bool PinCheck(const CertInfo& certificate, QString& report) const;
    bool IssuerIsPinned(const QString& issuer) const;
    bool NameMatchesDomain(const QString& certName) const;
    bool KeyHashIsPinned(const QString& publicKey) const;

private:
    CertPins pins_;
    mutable std::mutex lock_;
    QString lastError_;
    QString lastIssuer_;
};

// The process-wide guard, pinned with the deployment data.
TCertGuard& CertGuard();

QStringList SplitCertTokens(const QString& text);
QString CleanCertToken(const QString& token);
QByteArray HexToBytes(const QString& text);
QString PublicKeyHash(const QString& publicKeyHex);

// The two reports (six lines, CR LF separated).
QString PinReport(const CertInfo& certificate);
QString OsReport(const CertInfo& certificate);

enum class TInterceptorKind { ikNone, ikNetworkProxy, ikLocalScanner };

struct TInterceptorRow {
    const char* Pattern;
    const char* Name;
    TInterceptorKind Kind;
};

extern const TInterceptorRow InterceptorTable[32];

// The first table row whose pattern occurs as a whole word in the issuer (any letter case).
TInterceptorKind FindInterceptor(const QString& issuer, QString& name);

} // namespace resbok::server
