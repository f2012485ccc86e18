// The HTTP layer itself: any thread, progress, stopping, rejection hook.
#include "server/curl_error_text.h"
#include "server/server_exceptions.h"
#include "support/stand_in_server/stand_in_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace resbok::server;
using namespace resbok::test;

namespace {
using HttpLayer = StandInTest;
}

// Four threads share one const client and fetch three times each, so 4 * 3 = 12 good answers are
// due.
TEST_F(HttpLayer, BlockingCallsFromSeveralThreadsAtOnce)
{
    const HttpClient http(standInOptions(server));
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                // An exception leaving a thread's function would end the whole program, so a
                // failed fetch is swallowed here and shows up only as a count below 12.
                try {
                    if (http.get(server.baseUrl() + QStringLiteral("resbok.txt")).body.contains("PAY_VER"))
                        ++good;
                } catch (const ServerException&) {
                }
            }
        });
    // Joined before the count is read, and before the client and counter that the threads use by
    // reference go out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good, 12);
}

TEST_F(HttpLayer, ProgressReportsAndCanStopATransfer)
{
    putFile(server, QStringLiteral("big.bin"), QByteArray(3 * 1024 * 1024, 'x'));
    const HttpClient http(standInOptions(server));
    HttpRequest request;
    request.url = server.baseUrl() + QStringLiteral("big.bin");
    qint64 lastDone = 0;
    qint64 lastTotal = 0;
    // Returning true lets the transfer go on. The last report must show the full size both as done
    // and as total.
    request.progress = [&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
        return true;
    };
    EXPECT_EQ(http.send(request).body.size(), 3 * 1024 * 1024);
    EXPECT_EQ(lastDone, 3 * 1024 * 1024);
    EXPECT_EQ(lastTotal, 3 * 1024 * 1024);

    // Lets reports with 0 bytes pass and stops at the first one with data, so the transfer is
    // broken off while under way.
    request.progress = [](qint64 done, qint64) { return done == 0; };
    EXPECT_THROW(http.send(request), ENetException);

    // The hook is removed so that only the cap can cause the throw: 1 MiB allowed against a 3 MiB
    // file.
    request.progress = {};
    request.maxBytes = 1024 * 1024;
    EXPECT_THROW(http.send(request), ENetException);
}

TEST_F(HttpLayer, RejectionHookGetsTheReport)
{
    TCertGuard guard(deployedPins());
    QStringList reports;
    HttpOptions options = standInOptions(server);
    // The hook writes to reports by reference, so the list has to outlive the client. One refused
    // certificate must give exactly one report, with the same text as the guard's last error.
    options.validator = GuardValidator(guard, [&](const QString& report) { reports << report; });
    EXPECT_THROW(HttpClient(options).get(server.baseUrl(QStringLiteral("expired.brastavik.test"))), ECertificateRejected);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], guard.LastError());
}

// Why a transfer failed is told in Swedish; curl's own words only where they add something.
TEST(NetworkErrorText, CurlsReasonsAreSwedish)
{
    struct Case {
        CURLcode code;
        const char* detail;
        const char* text;
    };
    // For the first three codes curl's detail is dropped, as the Swedish sentence says enough. For
    // the last two it follows in brackets, and when the detail is empty curl's standard text for
    // the code stands in.
    const Case cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: brastavik.test", "Servern hittades inte (namnet kunde inte slås upp)"},
        {CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 9: Connection refused",
         "Ingen anslutning till servern (den nekades eller svarade inte)"},
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 15000 milliseconds", "Servern svarade inte i tid"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL: certificate subject name 'x' does not match target host name 'y'",
         "Serverns certifikat kunde inte godkännas (SSL: certificate subject name 'x' does not match target host name 'y')"},
        {CURLE_SSL_CONNECT_ERROR, "", "Den säkra anslutningen (TLS) kunde inte upprättas (SSL connect error)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurlErrorText(c.code, QString::fromUtf8(c.detail)), QString::fromUtf8(c.text)) << int(c.code);
    // A code without a Swedish sentence of its own gets the general one with its number. The
    // expected text asks curl for its wording, so it follows the library in use.
    EXPECT_EQ(CurlErrorText(CURLE_UNKNOWN_OPTION, QString()),
              QStringLiteral("Nätverksfel %1 (%2)").arg(int(CURLE_UNKNOWN_OPTION)).arg(QString::fromUtf8(curl_easy_strerror(CURLE_UNKNOWN_OPTION))));
}

TEST(NetworkErrorText, ARefusedConnectionIsToldInSwedish)
{
    // A port on this computer that nobody listens on.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address asks for port 0, which makes the system pick a free one, and getsockname
    // then tells which. The socket never listens and is closed before the port is used, so a
    // connection there is refused.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(probe);
    const int port = ntohs(address.sin_port);

    HttpOptions options;
    // Binds the invented name to this computer for this port alone, so that no name server is
    // asked and the failure is the refused connection rather than an unknown host.
    options.resolve = {QByteArray("brastavik.test:") + QByteArray::number(port) + ":127.0.0.1"};
    try {
        HttpClient(options).get(QStringLiteral("https://brastavik.test:%1/resbok.txt").arg(port));
        ADD_FAILURE() << "nobody listens there";
    } catch (const ENetException& e) {
        const QString text = e.message();
        EXPECT_EQ(text, QStringLiteral("https://brastavik.test:%1/resbok.txt: Ingen anslutning till servern (den nekades eller svarade inte)").arg(port));
    }
}
