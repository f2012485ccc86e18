// The REST proxy against the stand-in server: what it sends, what it returns, how it fails.
#include "server/connection_log.h"
#include "server/rest_connection.h"
#include "server/server_exceptions.h"
#include "server/server_messages.h"
#include "server/server_methods_client.h"
#include "support/stand_in_server/stand_in_http.h"

#include <QJsonArray>

using namespace resbok::server;
using namespace resbok::test;

namespace {

class RestProxy : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        pointAtStandIn(rest, server);
    }
    RestConnection rest;
};

} // namespace

TEST_F(RestProxy, CallsReturnTheServersAnswers)
{
    TServerMethods1Client proxy(rest);
    const QJsonArray reports = proxy.GetReports(QStringLiteral("0000000000000001"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].toObject().value(QStringLiteral("odometer")).toInt(), 123456);
    EXPECT_EQ(reports[0].toObject().value(QStringLiteral("purpose")).toString(), QStringLiteral("Kundbesök"));
    EXPECT_TRUE(proxy.GetReports(QStringLiteral("unknown")).isEmpty()); // the same method again

    // Decimal commas and the ";" travel inside one path segment.
    EXPECT_EQ(proxy.ReverseGeo(QStringLiteral("57,70887;11,97456")),
              QStringLiteral("57,70887;11,97456;Storgatan 1;Storgatan 1;411 38;Göteborg;Storgatan 1, 411 38 Göteborg;4"));
    // The blank in "hw 3" has to survive the trip inside a path segment, and the two arguments
    // must not change places: the file name in the answer shows both.
    EXPECT_EQ(proxy.ListKavlonFirmware(QStringLiteral("00000000000000AB"), QStringLiteral("hw 3")),
              QJsonArray{QStringLiteral("hw 3_00000000000000AB.bin")});
    EXPECT_TRUE(proxy.OkKavlonFirmware(QStringLiteral("3"), QStringLiteral("9.9")));
    // The second version makes sure the answer is really read, as a proxy that returned true
    // whatever came back would pass the line above.
    EXPECT_FALSE(proxy.OkKavlonFirmware(QStringLiteral("3"), QStringLiteral("9.8")));
    EXPECT_EQ(proxy.DatabaseDate(), QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    EXPECT_EQ(proxy.GetReports_Cache(QStringLiteral("7")), QStringLiteral("cache/GetReports/7"));

    EXPECT_TRUE(proxy.Log(QJsonObject{{QStringLiteral("log"), QStringLiteral("Resbok 4.2 Debian kontor anna")}}));
    EXPECT_EQ(received(server).value(QStringLiteral("logs")).toArray(),
              QJsonArray{QStringLiteral("Resbok 4.2 Debian kontor anna")});
}

TEST_F(RestProxy, FailuresRaiseTheirOwnKinds)
{
    TServerMethods1Client proxy(rest);

    failNext(server, QStringLiteral("GetReports"), 503, R"({"error":"busy"})");
    try {
        proxy.GetReports(QStringLiteral("0000000000000001"));
        // Without this a call that returned normally would skip the catch block and the test would
        // pass.
        ADD_FAILURE() << "no exception";
    } catch (const TDSRestProtocolException& e) {
        EXPECT_EQ(e.Status(), 503);
        // Only the start and the end of the message are fixed here; what stands between them is
        // left open.
        EXPECT_TRUE(ServerErrorMessage(e).startsWith(QStringLiteral("Ett fel har uppstått på Brastaviks server.")));
        EXPECT_TRUE(ServerErrorMessage(e).endsWith(QStringLiteral("TDSRestProtocolException 503\r\nHTTP/1.1 503 busy")));
    }

    // Success status with something other than the agreed JSON is never a success.
    for (const QByteArray& body : {QByteArray("<html>OK</html>"), QByteArray(R"({"result":[]})"),
                                   QByteArray(R"({"result":["yes"]})"), QByteArray(R"({"answer":[true]})")}) {
        // Each body breaks the agreement at another depth: no JSON at all, a result without an
        // element, text where a boolean belongs, and no "result" member.
        failNext(server, QStringLiteral("OkKavlonFirmware"), 200, body);
        EXPECT_THROW(proxy.OkKavlonFirmware(QStringLiteral("3"), QStringLiteral("9.9")), EServerAnswerException)
            << body.constData();
    }

    failNext(server, QStringLiteral("ListReports"), 0, {}, true); // connection dropped without an answer
    // With no answer there is no status to carry, so the network exception is raised here and not
    // TDSRestProtocolException.
    EXPECT_THROW(proxy.ListReports(QStringLiteral("x")), ENetException);

    // Comes last because it changes the login of the shared connection, and later calls through it
    // would be turned away as well.
    rest.setLogin(QStringLiteral("api"), QStringLiteral("wrong"));
    try {
        TServerMethods1Client(rest).ClientIP();
        ADD_FAILURE() << "no exception";
    } catch (const TDSRestProtocolException& e) {
        EXPECT_EQ(e.Status(), 401);
    }
}

TEST_F(RestProxy, AnswerOverTheCapIsRefused)
{
    // A 17 MiB report list is more than any answer may be.
    failNext(server, QStringLiteral("GetReports"), 200, QByteArray(17 * 1024 * 1024, ' '));
    TServerMethods1Client proxy(rest);
    // The kind expected is the network one, as for a broken transfer, and not the one raised for
    // an answer that breaks the agreed form.
    EXPECT_THROW(proxy.GetReports(QStringLiteral("1")), ENetException);
}

TEST_F(RestProxy, ConnectionLogSwallowsEveryFailure)
{
    // No exception may leave this function: one that did would fail the test by itself. Success
    // and both failures are told by the return value alone.
    EXPECT_TRUE(PostConnectionLog(rest, QStringLiteral("Resbok kontor 0x00000000000000AB")));
    failNext(server, QStringLiteral("Log"), 500);
    EXPECT_FALSE(PostConnectionLog(rest, QStringLiteral("second")));
    failNext(server, QStringLiteral("Log"), 0, {}, true);
    EXPECT_FALSE(PostConnectionLog(rest, QStringLiteral("third")));
    // Just the first line is in the server's log, so neither failed line was stored or sent again
    // along with a later one.
    EXPECT_EQ(received(server).value(QStringLiteral("logs")).toArray(),
              QJsonArray{QStringLiteral("Resbok kontor 0x00000000000000AB")});
}
