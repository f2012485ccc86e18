/*
 * Checks a certificate guard that demands a pinned issuer or key for one domain and follows the
 * system's verdict for other hosts. A fixture certificate that passes is altered in one respect
 * per case and handed to Validate with the system's verdict, after which the guard's last error
 * and last issuer are read. The guard keeps that state between calls, so independent cases need a
 * guard each. The remaining tests cover the key normalisation behind the pin and the lookup that
 * names an intercepting product from the issuer text.
 */
#include "server/cert_guard.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace resbok::server;

namespace {

const QString keyHex = QStringLiteral("3059301306072a8648ce3d020106082a8648ce3d03010703420004aabbccdd");

// The last pin is the lowercase hex SHA-256 of the decoded key bytes, not of the hex text. It is
// computed with Qt directly, so PublicKeyHash is checked against an independent result.
CertPins pins()
{
    return {QStringLiteral("brastavik.test"), QStringLiteral("Pinned Authority One"),
            QStringLiteral("Pinned Authority Two"),
            QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromHex(keyHex.toLatin1()),
                                                         QCryptographicHash::Sha256)
                                    .toHex())};
}

// Passes through its issuer alone: the key ends in 1122, not aabbccdd as in keyHex, so a case that
// replaces the issuer leaves no pin matching. The expiry follows the clock, so the fixture does
// not age.
CertInfo goodCert()
{
    CertInfo c;
    c.CertName = QStringLiteral("www.brastavik.test");
    c.Subject = QStringLiteral("CN=www.brastavik.test, O=Brastavik");
    c.Issuer = QStringLiteral("CN=Pinned Authority One, O=Authorities, C=SE");
    c.Expiry = QDateTime::currentDateTime().addDays(30);
    c.PublicKey = QStringLiteral("3059301306072a8648ce3d020106082a8648ce3d030107034200041122");
    return c;
}

} // namespace

TEST(CertGuard, PinsTheMakersDomainAndLeavesOtherHostsToTheSystem)
{
    // `change` edits a fresh goodCert, so a row states only its difference; `os` is the system's
    // verdict passed to Validate.
    struct Case {
        const char* what;
        QString host;
        std::function<void(CertInfo&)> change;
        bool os;
        bool accepted;
    };
    const Case cases[] = {
        {"pinned issuer", "www.brastavik.test", [](CertInfo&) {}, true, true},
        {"system refuses", "www.brastavik.test", [](CertInfo&) {}, false, false},
        {"issuer not pinned", "www.brastavik.test",
         [](CertInfo& c) { c.Issuer = QStringLiteral("CN=Zscaler Root CA, O=Zscaler Inc."); }, true, false},
        {"pinned key instead of issuer", "brastavik.test",
         [](CertInfo& c) {
             c.Issuer = QStringLiteral("CN=Other");
             // Without separators and the two leading zero bytes this is keyHex again, so the hash
             // equals the pin and makes up for the unknown issuer.
             c.PublicKey = QStringLiteral("00 00:30 59:30:13:06:07:2a:86:48:ce:3d:02:01:06:08:2a:86:48:ce:3d:03:01:07:"
                                          "03:42:00:04:aa:bb:cc:dd");
         },
         true, true},
        {"quoted issuer in a longer name", "a.brastavik.test",
         [](CertInfo& c) { c.Issuer = QStringLiteral("O=X; \"Pinned Authority Two\", C=SE"); }, true, true},
        {"wildcard name", "x.brastavik.test", [](CertInfo& c) { c.CertName = QStringLiteral("*.brastavik.test"); },
         true, true},
        {"cn= subdomain token", "x.brastavik.test",
         [](CertInfo& c) { c.CertName = QStringLiteral("CN=api.brastavik.test"); }, true, true},
        {"domain followed by a further label", "www.brastavik.test",
         [](CertInfo& c) { c.CertName = QStringLiteral("www.brastavik.test.evil.example"); }, true, false},
        {"expiry now", "www.brastavik.test", [](CertInfo& c) { c.Expiry = QDateTime::currentDateTime(); }, true, false},
        {"outside the domain, system accepts", "www.elsewhere.test",
         [](CertInfo& c) { c.Issuer = QStringLiteral("CN=Anyone"); }, true, true},
        {"outside the domain, system refuses", "www.elsewhere.test", [](CertInfo&) {}, false, false},
        {"trailing dot is the same host", "www.brastavik.test.",
         [](CertInfo& c) { c.Issuer = QStringLiteral("CN=Anyone"); }, true, false},
        {"lookalike domain is outside", "www.notbrastavik.test",
         [](CertInfo& c) { c.Issuer = QStringLiteral("CN=Anyone"); }, true, true},
    };
    for (const Case& c : cases) {
        // A new guard per case, since an accepted certificate does not clear an earlier report.
        TCertGuard guard(pins());
        CertInfo cert = goodCert();
        c.change(cert);
        EXPECT_EQ(guard.Validate(c.host, cert, c.os), c.accepted) << c.what;
        // A refusal outside the pinned domain is the system's alone and leaves no report, though
        // the issuer is still recorded below.
        EXPECT_EQ(guard.LastError().isEmpty(), c.accepted || !guard.IsMakerHost(c.host)) << c.what;
        EXPECT_EQ(guard.LastIssuer(), c.accepted ? QString() : cert.Issuer) << c.what;
    }
}

TEST(CertGuard, ReportsSayWhyAndNameTheHost)
{
    TCertGuard guard(pins());
    CertInfo rogue = goodCert();
    rogue.Issuer = QStringLiteral("CN=Zscaler Root CA");
    ASSERT_FALSE(guard.Validate(QStringLiteral("www.brastavik.test"), rogue, true));
    const QStringList lines = guard.LastError().split(QStringLiteral("\r\n"));
    // Seven parts also means no line break after the last line, which would add an empty eighth.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("Säkerhetsvarning: certifikatet avvisades, anslutningen avbröts."));
    EXPECT_EQ(lines[1], QStringLiteral("  Issuer   : CN=Zscaler Root CA"));
    EXPECT_EQ(lines[2], QStringLiteral("  CertName : www.brastavik.test"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("  Expiry   : ")));
    EXPECT_EQ(lines[5], QStringLiteral("  Key      : ") + PublicKeyHash(rogue.PublicKey));
    EXPECT_EQ(lines[6], QStringLiteral("  Host     : www.brastavik.test"));

    // Pins pass, the system refused: the system's report.
    ASSERT_FALSE(guard.Validate(QStringLiteral("www.brastavik.test"), goodCert(), false));
    EXPECT_TRUE(guard.LastError().startsWith(
        QStringLiteral("Säkerhetsvarning: operativsystemet underkände certifikatet, anslutningen avbröts.\r\n")));

    // An accepted certificate leaves the last report in place.
    ASSERT_TRUE(guard.Validate(QStringLiteral("www.brastavik.test"), goodCert(), true));
    // The text is still the system's report from the call before, so callers must go by Validate's
    // result and not by an empty LastError.
    EXPECT_FALSE(guard.LastError().isEmpty());
}

TEST(CertGuard, KeyTextsHashAlikeWithoutSeparatorsAndLeadingZeros)
{
    EXPECT_EQ(PublicKeyHash(QStringLiteral("00 00:AB:cd\t01")), PublicKeyHash(QStringLiteral("abcd01")));
    // Stripping zeros stops at the last byte, so an all-zero text stays distinct from undecodable
    // text, which gives an empty array.
    EXPECT_EQ(HexToBytes(QStringLiteral("0000")), QByteArray(1, '\0'));
    EXPECT_TRUE(HexToBytes(QStringLiteral("abc")).isEmpty());
    EXPECT_TRUE(HexToBytes(QStringLiteral("zz")).isEmpty());
    // Even in length, so it is the sign that must be refused, which a plain integer parser would
    // accept.
    EXPECT_TRUE(HexToBytes(QStringLiteral("+1")).isEmpty());
    // No key gives no hash, rather than the SHA-256 of zero bytes.
    EXPECT_TRUE(PublicKeyHash(QString()).isEmpty());
}

TEST(CertGuard, InterceptorsAreFoundAsWholeWordsInTableOrder)
{
    struct Case {
        const char* issuer;
        TInterceptorKind kind;
        const char* name;
    };
    // With several matches the earlier table row wins, so a two-word name must stand before its
    // own first word. The reported name is the table's label and need not occur in the issuer.
    const Case cases[] = {
        {"CN=Kaspersky Anti-Virus Personal Root Certificate", TInterceptorKind::ikLocalScanner, "Kaspersky"},
        {"CN=Cisco Umbrella Secondary SubCA", TInterceptorKind::ikNetworkProxy, "Cisco Umbrella"},
        {"CN=Ciscoproxy CA", TInterceptorKind::ikNone, ""},
        {"CN=Cisco Sophos Combo", TInterceptorKind::ikNetworkProxy, "Cisco"},
        {"O=FORTIGATE, CN=FGT60", TInterceptorKind::ikNetworkProxy, "Fortinet"},
        {"CN=ESET SSL Filter CA", TInterceptorKind::ikLocalScanner, "ESET"},
        {"CN=Let's Encrypt R3", TInterceptorKind::ikNone, ""},
    };
    for (const Case& c : cases) {
        // Starts filled so that a lookup without a match is seen to clear it.
        QString name = QStringLiteral("stale");
        EXPECT_EQ(FindInterceptor(QString::fromUtf8(c.issuer), name), c.kind) << c.issuer;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.issuer;
    }
}
