// The certificate guard inside real TLS handshakes with the stand-in server.
#include "server/cert_guard.h"
#include "server/server_exceptions.h"
#include "server/server_messages.h"
#include "support/stand_in_server/stand_in_http.h"

#include <QJsonArray>

using namespace resbok::server;
using namespace resbok::test;

namespace {

class TlsGuard : public StandInTest {
protected:
    TCertGuard guard{deployedPins()};
    HttpClient client() { return HttpClient(standInOptions(server, &guard)); }

    // Requests the server logged whose path holds marker.
    int requestsWith(const QString& marker)
    {
        int n = 0;
        for (const QJsonValue& r : received(server).value(QStringLiteral("requests")).toArray())
            n += r.toObject().value(QStringLiteral("path")).toString().contains(marker) ? 1 : 0;
        return n;
    }
    bool handshakeFailedFor(const QString& host)
    {
        for (const QJsonValue& h : received(server).value(QStringLiteral("handshakes")).toArray()) {
            const QJsonObject o = h.toObject();
            if (o.value(QStringLiteral("sni")).toString() == host && !o.value(QStringLiteral("ok")).toBool())
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(TlsGuard, AcceptsThePinnedChain)
{
    const HttpResponse r = client().get(server.baseUrl() + QStringLiteral("resbok.txt"));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("PAY_VER 12"));
    EXPECT_TRUE(guard.LastError().isEmpty());
    const QJsonArray requests = received(server).value(QStringLiteral("requests")).toArray();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests[0].toObject().value(QStringLiteral("language")).toString(), QStringLiteral("sv-SE"));
}

TEST_F(TlsGuard, RefusedCertificateGetsNoRequestByte)
{
    struct Case {
        const char* host;
        const char* reportHeading;
    };
    const Case cases[] = {
        // Trusted chain, but an issuer that is not pinned (an inspecting proxy's).
        {"proxied.brastavik.test", "Säkerhetsvarning: certifikatet avvisades, anslutningen avbröts."},
        {"expired.brastavik.test", "Säkerhetsvarning: certifikatet avvisades, anslutningen avbröts."},
        {"wrongname.brastavik.test", "Säkerhetsvarning: certifikatet avvisades, anslutningen avbröts."},
    };
    for (const Case& c : cases) {
        const QString host = QString::fromLatin1(c.host);
        const QString marker = QStringLiteral("secret-marker-") + host;
        try {
            client().get(server.baseUrl(host) + marker);
            ADD_FAILURE() << c.host << " was accepted";
        } catch (const ECertificateRejected&) {
        }
        EXPECT_TRUE(guard.LastError().startsWith(QString::fromUtf8(c.reportHeading))) << c.host;
        EXPECT_TRUE(guard.LastError().endsWith(QStringLiteral("  Host     : ") + host)) << c.host;
        EXPECT_EQ(requestsWith(marker), 0) << c.host;
        EXPECT_TRUE(handshakeFailedFor(host)) << c.host;
    }
    // The inspecting proxy's issuer names it in the user's message; a key in the query stays out
    // of the exception's text.
    try {
        client().get(server.baseUrl(QStringLiteral("proxied.brastavik.test")) + QStringLiteral("geo?key=hemlig-nyckel"));
        ADD_FAILURE() << "accepted";
    } catch (const ECertificateRejected& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("hemlig"))) << e.message().toStdString();
    }
    EXPECT_TRUE(CertificateErrorMessage(guard, QStringLiteral("brastavik.test")).contains(QStringLiteral("(Zscaler)")));
}

TEST_F(TlsGuard, RedirectIntoTheMakersDomainIsPinnedToo)
{
    // Asked outside the domain, sent on to a maker host with an unpinned certificate.
    failNext(server, QStringLiteral("hop"), 302, {}, false,
             QJsonObject{{QStringLiteral("Location"),
                          QString(server.baseUrl(QStringLiteral("proxied.brastavik.test")) + QStringLiteral("landed"))}});
    EXPECT_THROW(client().get(server.baseUrl(QStringLiteral("other.elsewhere.test")) + QStringLiteral("hop")),
                 ECertificateRejected);
    EXPECT_TRUE(guard.LastError().endsWith(QStringLiteral("  Host     : proxied.brastavik.test")));
    EXPECT_EQ(requestsWith(QStringLiteral("landed")), 0);
}

TEST_F(TlsGuard, OtherHostsGetTheSystemsVerdictAlone)
{
    // Issued straight by the trusted root, by no pinned authority: fine outside the maker's domain.
    EXPECT_EQ(client().get(server.baseUrl(QStringLiteral("other.elsewhere.test")) + QStringLiteral("resbok.txt")).status,
              200);

    // Without the stand-in's root the system refuses: no report, but the issuer is kept.
    HttpOptions untrusted = standInOptions(server, &guard);
    untrusted.caFile.clear(); // the system store
    EXPECT_THROW(HttpClient(untrusted).get(server.baseUrl(QStringLiteral("other.elsewhere.test"))), ENetException);
    EXPECT_TRUE(guard.LastError().isEmpty());
    EXPECT_TRUE(guard.LastIssuer().contains(QStringLiteral("Brastavik Test Root CA")));
}
