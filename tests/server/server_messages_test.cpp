/*
 * Checks the Swedish texts a user reads when talking to the server fails, and the reading of an
 * HTTP status out of free text. Nothing here opens a connection: exceptions are built in place and
 * certificates are filled in by hand before a guard judges them. Messages are compared paragraph
 * by paragraph, down to the technical line at the end, so a changed wording or order shows up as a
 * failure.
 */
#include "server/cert_guard.h"
#include "server/server_exceptions.h"
#include "server/server_messages.h"

#include <gtest/gtest.h>

#include <memory>

using namespace resbok::server;

namespace {

// The blank line between paragraphs. The technical line and its detail are a single \r\n apart, so
// they count as one paragraph when a message is split on this.
const QString para = QStringLiteral("\r\n\r\n");

} // namespace

// The status comes from the exception's own number or, for other types, from an HTTP marker in its
// text: the runtime_error with "HTTP/1.1 401 Unauthorized" gets the login message and "Exception
// 401". An ENetException keeps the connection message even when its text holds a status, as with
// 302.
TEST(ServerMessages, ChosenByStatusOrFailureKind)
{
    struct Case {
        // Held by pointer to the base so that the real type survives; a std::exception copied by
        // value would lose what the message is chosen by.
        std::shared_ptr<std::exception> e;
        QString expected;
    };
    const QString unexpected = QStringLiteral("Ett oväntat fel har uppstått.");
    // 503 and 429 share one text, while 401 and 404 have their own. A status of 200 explains no
    // failure, so it gets the general text but still appears in the technical line. With an empty
    // detail that line ends after the number, without a trailing \r\n.
    const Case cases[] = {
        {std::make_shared<TDSRestProtocolException>(503, QStringLiteral("Service Unavailable")),
         QStringLiteral("Ett fel har uppstått på Brastaviks server.") + para
             + QStringLiteral("Försök igen om en stund. Står felet kvar, hör av dig till Brastavik.") + para
             + QStringLiteral("Teknisk information: TDSRestProtocolException 503\r\nService Unavailable")},
        {std::make_shared<std::runtime_error>("Fel: HTTP/1.1 401 Unauthorized"),
         QStringLiteral("Brastaviks server svarar, men släpper just nu inte igenom programmets inloggning.") + para
             + QStringLiteral("Det beror nästan alltid på ett tillfälligt fel på servern, inte på din dator eller din "
                              "internetanslutning. Försök igen om en stund. Står felet kvar, hör av dig till Brastavik.")
             + para + QStringLiteral("Teknisk information: Exception 401\r\nFel: HTTP/1.1 401 Unauthorized")},
        {std::make_shared<TDSRestProtocolException>(404, QString()),
         QStringLiteral("Brastaviks server svarar, men hittar inte den tjänst programmet frågar efter.") + para
             + QStringLiteral("Kontakta Brastavik och uppge den tekniska informationen nedan.") + para
             + QStringLiteral("Teknisk information: TDSRestProtocolException 404")},
        {std::make_shared<ENetException>(QStringLiteral("Couldn't connect to server")),
         QStringLiteral("Programmet kunde inte nå Brastaviks server.") + para
             + QStringLiteral("Kontrollera internetanslutning och eventuell brandvägg.") + para
             + QStringLiteral("Teknisk information: ENetException\r\nCouldn't connect to server")},
        {std::make_shared<ENetException>(QStringLiteral("HTTP/1.1 302 Found")),
         QStringLiteral("Programmet kunde inte nå Brastaviks server.") + para
             + QStringLiteral("Kontrollera internetanslutning och eventuell brandvägg.") + para
             + QStringLiteral("Teknisk information: ENetException 302\r\nHTTP/1.1 302 Found")},
        {std::make_shared<EServerAnswerException>(QStringLiteral("inget resultat")),
         unexpected + para + QStringLiteral("Teknisk information: EServerAnswerException\r\ninget resultat")},
        {std::make_shared<std::runtime_error>("HTTP/1.1 200 OK"),
         unexpected + para + QStringLiteral("Teknisk information: Exception 200\r\nHTTP/1.1 200 OK")},
        {std::make_shared<TDSRestProtocolException>(429, QString()),
         QStringLiteral("Ett fel har uppstått på Brastaviks server.") + para
             + QStringLiteral("Försök igen om en stund. Står felet kvar, hör av dig till Brastavik.") + para
             + QStringLiteral("Teknisk information: TDSRestProtocolException 429")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerErrorMessage(*c.e), c.expected) << c.e->what();
}

TEST(ServerMessages, StatusIsReadAfterTheFirstHttpMarker)
{
    // Two markers with different numbers: the first one decides, and text before it is skipped.
    EXPECT_EQ(HttpStatusFromText(QStringLiteral("x HTTP/1.1 503 y HTTP/1.1 401")), 503);
    EXPECT_EQ(HttpStatusFromText(QStringLiteral("HTTP/2 404")), 404);
    // 0 stands for no status, whether the number is absent, not numeric or without a marker.
    EXPECT_EQ(HttpStatusFromText(QStringLiteral("HTTP/1.1")), 0);
    EXPECT_EQ(HttpStatusFromText(QStringLiteral("HTTP/1.1 abc")), 0);
    EXPECT_EQ(HttpStatusFromText(QStringLiteral("no status")), 0);
}

TEST(ServerMessages, CertificateMessageNamesTheInterceptor)
{
    // No issuer below matches "One" or "Two", so the guard must refuse every case.
    const CertPins pins{QStringLiteral("brastavik.test"), QStringLiteral("One"), QStringLiteral("Two"), {}};
    CertInfo cert;
    cert.CertName = QStringLiteral("www.brastavik.test");
    // Counted from now so the certificate is still valid whenever the test runs. Together with the
    // matching name this leaves the issuer as the reason for refusal.
    cert.Expiry = QDateTime::currentDateTime().addDays(1);

    struct Case {
        const char* issuer;
        QString first;
        // Just the end of the second paragraph is compared; its beginning may change without
        // failing here.
        QString secondEnd;
    };
    // The first issuer holds two known names, and the message must settle on Cisco. A company
    // proxy and a program on the computer lead to different advice, and an unknown issuer is not
    // named at all.
    const Case cases[] = {
        {"CN=Cisco Sophos Inspection",
         QStringLiteral("Trafiken till Brastaviks server inspekteras av ert företags säkerhetsproxy (Cisco), och "
                        "programmet avbröt därför anslutningen."),
         QStringLiteral("Kontakta er IT-avdelning och be dem undanta brastavik.test från TLS-inspektionen.")},
        {"CN=Avast Web/Mail Shield Root",
         QStringLiteral("Säkerhetsprogrammet Avast på datorn granskar den krypterade trafiken till Brastaviks server, "
                        "och programmet avbröt därför anslutningen."),
         QStringLiteral("Undanta brastavik.test från HTTPS-skanningen i säkerhetsprogrammets inställningar, eller "
                        "kontakta er IT-avdelning.")},
        {"CN=Unknown CA",
         QStringLiteral("Programmet kunde inte lita på det certifikat Brastaviks server visade upp, och avbröt "
                        "anslutningen."),
         QStringLiteral("Det kan också vara ett certifikat hos Brastavik som behöver förnyas.")},
    };
    for (const Case& c : cases) {
        // A new guard for each case, so its report cannot be left over from the one before.
        TCertGuard guard(pins);
        cert.Issuer = QString::fromUtf8(c.issuer);
        ASSERT_FALSE(guard.Validate(QStringLiteral("www.brastavik.test"), cert, true));
        const QStringList parts = CertificateErrorMessage(guard, pins.domain).split(para);
        // Stops here on a wrong count, since the checks below index all three parts.
        ASSERT_EQ(parts.size(), 3) << c.issuer;
        EXPECT_EQ(parts[0], c.first);
        EXPECT_TRUE(parts[1].endsWith(c.secondEnd)) << parts[1].toStdString();
        EXPECT_EQ(parts[2], QStringLiteral("Teknisk information: ") + guard.LastError());
    }
}
