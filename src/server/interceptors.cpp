// TLS-inspecting proxies and local security programs that replace a server's certificate with
// their own: their names in an issuer tell the user why the maker's certificate was refused.
#include "server/cert_guard.h"

namespace resbok::server {

using enum TInterceptorKind;

// The search takes the first row that matches, so a longer pattern must stand before a shorter one
// it contains as a word, as the sixth row stands before the eighth; swapped, the general row would
// win. Several patterns may share one display name. The bound must equal the number of rows: with
// fewer rows the rest would be value-initialised and still be searched.
const TInterceptorRow InterceptorTable[32] = {
    {"Zscaler", "Zscaler", ikNetworkProxy},
    {"Netskope", "Netskope", ikNetworkProxy},
    {"Palo Alto Networks", "Palo Alto Networks", ikNetworkProxy},
    {"Fortinet", "Fortinet", ikNetworkProxy},
    {"FortiGate", "Fortinet", ikNetworkProxy},
    {"Cisco Umbrella", "Cisco Umbrella", ikNetworkProxy},
    {"OpenDNS", "Cisco Umbrella", ikNetworkProxy},
    {"Cisco", "Cisco", ikNetworkProxy},
    {"Check Point", "Check Point", ikNetworkProxy},
    {"Forcepoint", "Forcepoint", ikNetworkProxy},
    {"Websense", "Forcepoint", ikNetworkProxy},
    {"Blue Coat", "Symantec Blue Coat", ikNetworkProxy},
    {"Skyhigh", "Skyhigh Security", ikNetworkProxy},
    {"McAfee Web Gateway", "McAfee Web Gateway", ikNetworkProxy},
    {"Sophos", "Sophos", ikNetworkProxy},
    {"Barracuda", "Barracuda", ikNetworkProxy},
    {"WatchGuard", "WatchGuard", ikNetworkProxy},
    {"SonicWall", "SonicWall", ikNetworkProxy},
    {"iboss", "iboss", ikNetworkProxy},
    {"Menlo Security", "Menlo Security", ikNetworkProxy},
    {"Cato Networks", "Cato Networks", ikNetworkProxy},
    {"Cloudflare for Teams", "Cloudflare Zero Trust", ikNetworkProxy},
    {"Cloudflare Managed", "Cloudflare Zero Trust", ikNetworkProxy},
    {"Juniper", "Juniper", ikNetworkProxy},
    {"Avast", "Avast", ikLocalScanner},
    {"AVG Technologies", "AVG", ikLocalScanner},
    {"Kaspersky", "Kaspersky", ikLocalScanner},
    {"ESET SSL Filter", "ESET", ikLocalScanner},
    {"Bitdefender", "Bitdefender", ikLocalScanner},
    {"Trend Micro", "Trend Micro", ikLocalScanner},
    {"Dr.Web", "Dr.Web", ikLocalScanner},
    {"G DATA", "G DATA", ikLocalScanner},
};

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

// Tries one occurrence after another and accepts one only when no letter or digit touches either
// end. For "cat" in "catalog cat" the hit at 0 fails because an 'a' follows, while the hit at 8
// ends with the text and passes. The comparison is case-sensitive, so the caller lowers both sides
// first.
bool containsWord(const QString& text, const QString& word)
{
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        const bool startOk = at == 0 || !isWordChar(text[at - 1]);
        const bool endOk = end >= text.size() || !isWordChar(text[end]);
        if (startOk && endOk)
            return true;
    }
    return false;
}

} // namespace

// Writes name on both outcomes: without a match it is cleared, so a name from an earlier call
// cannot remain beside ikNone.
TInterceptorKind FindInterceptor(const QString& issuer, QString& name)
{
    const QString lower = issuer.toLower();
    for (const TInterceptorRow& row : InterceptorTable) {
        if (containsWord(lower, QString::fromUtf8(row.Pattern).toLower())) {
            name = QString::fromUtf8(row.Name);
            return row.Kind;
        }
    }
    name.clear();
    return ikNone;
}

} // namespace resbok::server
