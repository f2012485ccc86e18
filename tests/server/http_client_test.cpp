// The HTTP layer itself: any thread, progress, stopping, rejection hook.
#include "server/server_exceptions.h"
#include "support/stand_in_server/stand_in_http.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace resbok::server;
using namespace resbok::test;

namespace {
using HttpLayer = StandInTest;
}

TEST_F(HttpLayer, BlockingCallsFromSeveralThreadsAtOnce)
{
    const HttpClient http(standInOptions(server));
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                try {
                    if (http.get(server.baseUrl() + QStringLiteral("resbok.txt")).body.contains("PAY_VER"))
                        ++good;
                } catch (const ServerException&) {
                }
            }
        });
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
    request.progress = [&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
        return true;
    };
    EXPECT_EQ(http.send(request).body.size(), 3 * 1024 * 1024);
    EXPECT_EQ(lastDone, 3 * 1024 * 1024);
    EXPECT_EQ(lastTotal, 3 * 1024 * 1024);

    request.progress = [](qint64 done, qint64) { return done == 0; };
    EXPECT_THROW(http.send(request), ENetException);

    request.progress = {};
    request.maxBytes = 1024 * 1024;
    EXPECT_THROW(http.send(request), ENetException);
}

TEST_F(HttpLayer, RejectionHookGetsTheReport)
{
    TCertGuard guard(deployedPins());
    QStringList reports;
    HttpOptions options = standInOptions(server);
    options.validator = GuardValidator(guard, [&](const QString& report) { reports << report; });
    EXPECT_THROW(HttpClient(options).get(server.baseUrl(QStringLiteral("expired.brastavik.test"))), ECertificateRejected);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], guard.LastError());
}
