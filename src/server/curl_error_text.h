#pragma once
// Why a transfer over the network failed, in Swedish: one table for the codes libcurl gives.

#include <QString>

#include <curl/curl.h>

namespace resbok::server {

// code: curl's result; detail: its error buffer (may be empty). The Swedish reason; curl's own
// words follow in parentheses only where they say more than the reason does (certificate and TLS
// problems, and codes the table does not know).
QString CurlErrorText(CURLcode code, const QString& detail);

} // namespace resbok::server
