#pragma once
// A server certificate as the HTTP layer hands it to the certificate guard.

#include <QDateTime>
#include <QString>

namespace resbok::server {

struct CertInfo {
    QString CertName;   // subject common name, then the DNS names of the certificate, comma separated
    QString SerialNum;
    QDateTime Expiry;
    QDateTime Start;
    QString Subject;    // "CN=..., O=..., C=..."
    QString Issuer;     // "CN=..., O=..., C=..."
    QString ProtocolName;
    QString AlgSignature;
    QString AlgEncryption;
    int KeySize = 0;
    QString PublicKey;  // the DER SubjectPublicKeyInfo as hexadecimal text
};

} // namespace resbok::server
