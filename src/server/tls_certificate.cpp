/*
 * Reads certificates into CertInfo and decides within the TLS handshake whether a connection may
 * go on. installCertificateJudge registers judgeChain on the context; during a handshake OpenSSL
 * calls it with the peer's chain and the TlsJudgement. judgeChain sets the expected host, runs
 * OpenSSL's own verification, describes the leaf with certInfoOf and lets the validator decide.
 * The judgement is shared with the code that installed it, which can read from rejected that the
 * certificate was the reason for a failed connection.
 */
#include "server/tls_certificate.h"

#include <QStringList>
#include <QTimeZone>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace resbok::server {

namespace {

// Converts the various ASN.1 string types to one encoding. OpenSSL allocates the buffer, so it is
// freed after copying; a negative length means failure and gives an empty text.
QString asn1Text(const ASN1_STRING* value)
{
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

// "CN=..., O=..., C=..." (most specific first).
QString nameText(const X509_NAME* name)
{
    QStringList parts;
    // Names are normally stored from country down to common name, so the loop runs backwards:
    // C=SE, O=Example, CN=host becomes "CN=host, O=Example, C=SE". Attribute types unknown to
    // OpenSSL are shown as "?".
    for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        const char* shortName = nid != NID_undef ? OBJ_nid2sn(nid) : "?";
        parts << QString::fromLatin1(shortName) + QLatin1Char('=') + asn1Text(X509_NAME_ENTRY_get_data(entry));
    }
    return parts.join(QStringLiteral(", "));
}

QDateTime timeOf(const ASN1_TIME* time)
{
    std::tm tm{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1)
        return {};
    // A std::tm counts years from 1900 and months from 0, so October 2026 arrives as 126 and 9.
    // Certificate times are UTC and are converted to local time after the date is built.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     QTimeZone::utc())
        .toLocalTime();
}

QString certNameOf(X509* certificate)
{
    QStringList names;
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const int cn = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (cn >= 0)
        names << asn1Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, cn)));
    // This call returns a newly allocated list that must be freed below, unlike the subject name,
    // which still belongs to the certificate.
    auto* alternatives = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (alternatives != nullptr) {
        for (int i = 0; i < sk_GENERAL_NAME_num(alternatives); ++i) {
            const GENERAL_NAME* entry = sk_GENERAL_NAME_value(alternatives, i);
            if (entry->type == GEN_DNS) {
                const QString dns = asn1Text(entry->d.dNSName);
                if (!names.contains(dns, Qt::CaseInsensitive))
                    names << dns;
            }
        }
        GENERAL_NAMES_free(alternatives);
    }
    return names.join(QStringLiteral(", "));
}

int judgeChain(X509_STORE_CTX* store, void* arg)
{
    auto* judgement = static_cast<TlsJudgement*>(arg);
    // OpenSSL stores the connection in the store context under this index, which gives access to
    // its server name and protocol version.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    // The name this connection asked for (it differs from the request's after a redirect); an
    // address literal sends none, and then the request's host stands.
    const char* serverName = ssl != nullptr ? SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name) : nullptr;
    const QString hostName = serverName != nullptr ? QString::fromUtf8(serverName) : judgement->host;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store);
    const QByteArray host = hostName.toUtf8();
    if (!host.isEmpty()) {
        // An address literal is checked as an address, a name as a name.
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) != 1)
            X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size()));
    }
    // The result is only an input to the validator, whose answer decides whether the handshake
    // continues.
    const bool osVerdict = X509_verify_cert(store) == 1;

    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (leaf == nullptr) {
        judgement->rejected = true;
        return 0;
    }
    const CertInfo info = certInfoOf(leaf, ssl != nullptr ? QString::fromLatin1(SSL_get_version(ssl)) : QString());
    if (!judgement->validator(hostName, info, osVerdict)) {
        // The flag is set here but never cleared, so a judgement used for several handshakes keeps
        // an earlier refusal.
        judgement->rejected = true;
        // When OpenSSL itself found no fault, the refusal needs an error code of its own;
        // otherwise the stopped handshake would report a verification result of OK.
        if (X509_STORE_CTX_get_error(store) == X509_V_OK)
            X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    // Clears an error left by OpenSSL's verification, so the result the connection reports agrees
    // with the validator's acceptance.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

} // namespace

// The certificate must not be null and stays the caller's. Values from get0 functions are
// borrowed, while the BIGNUM, its hex text and the DER buffer are allocated and freed here. Fields
// whose conversion fails stay at their defaults.
CertInfo certInfoOf(X509* certificate, const QString& protocol)
{
    CertInfo info;
    info.CertName = certNameOf(certificate);
    info.Subject = nameText(X509_get_subject_name(certificate));
    info.Issuer = nameText(X509_get_issuer_name(certificate));
    info.Start = timeOf(X509_get0_notBefore(certificate));
    info.Expiry = timeOf(X509_get0_notAfter(certificate));
    info.ProtocolName = protocol;
    if (const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate)) {
        if (BIGNUM* number = ASN1_INTEGER_to_BN(serial, nullptr)) {
            if (char* hex = BN_bn2hex(number)) {
                // BN_bn2hex writes upper-case digits in whole bytes, so serial number 10 reads
                // "0A".
                info.SerialNum = QString::fromLatin1(hex);
                OPENSSL_free(hex);
            }
            BN_free(number);
        }
    }
    info.AlgSignature = QString::fromLatin1(OBJ_nid2ln(X509_get_signature_nid(certificate)));
    if (EVP_PKEY* key = X509_get0_pubkey(certificate)) {
        info.AlgEncryption = QString::fromLatin1(EVP_PKEY_get0_type_name(key));
        info.KeySize = EVP_PKEY_get_bits(key);
        unsigned char* der = nullptr;
        // With a null pointer passed in, i2d_PUBKEY allocates the buffer itself. The bytes cover
        // the algorithm identifier as well as the key, and toHex writes them in lower case, which
        // matters when the text is compared.
        const int length = i2d_PUBKEY(key, &der);
        if (length > 0) {
            info.PublicKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(der), length).toHex());
            OPENSSL_free(der);
        }
    }
    return info;
}

void installCertificateJudge(ssl_ctx_st* ctx, TlsJudgement* judgement)
{
    // SSL_VERIFY_PEER makes a return of 0 from judgeChain end a client's handshake. The context
    // keeps the bare judgement pointer, so the judgement must outlive the handshakes made with it.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, judgeChain, judgement);
}

} // namespace resbok::server
