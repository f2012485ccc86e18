#pragma once
// OpenSSL side of the certificate check: the fields of a certificate as the guard reads them,
// and the verify hook that libcurl installs into each TLS handshake.

#include "server/cert_info.h"
#include "server/http_client.h"

struct x509_st;
struct ssl_ctx_st;

namespace resbok::server {

CertInfo certInfoOf(x509_st* certificate, const QString& protocol = {});

// One handshake's judgement: which host was asked for and who decides.
struct TlsJudgement {
    QString host;
    CertValidator validator;
    bool rejected = false;
};

// Replaces the chain verification of ctx: OpenSSL's verdict (chain and host name) first, then
// the judgement's validator. A refusal stops the handshake before any request byte is sent.
void installCertificateJudge(ssl_ctx_st* ctx, TlsJudgement* judgement);

} // namespace resbok::server
