#pragma once
// Helpers for the tests that talk to the stand-in server through the real HTTP layer.

#include "server/cert_guard.h"
#include "server/http_client.h"
#include "server/rest_connection.h"
#include "support/stand_in_server/stand_in_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace resbok::test {

inline server::HttpOptions standInOptions(const StandInServer& s, server::TCertGuard* guard = nullptr)
{
    server::HttpOptions options;
    options.caFile = s.caFile();
    options.resolve = s.resolveEntries();
    options.timeoutMs = 30000;
    if (guard != nullptr)
        options.validator = server::GuardValidator(*guard);
    return options;
}

inline void pointAtStandIn(server::RestConnection& rest, const StandInServer& s)
{
    rest.Host = QStringLiteral("www.brastavik.test");
    rest.Port = s.port();
    rest.Http = standInOptions(s);
    rest.setLoginFromStore();
}

// Sends a command to the stand-in's control endpoint.
inline void control(const StandInServer& s, const QJsonObject& command)
{
    server::HttpClient http(standInOptions(s));
    server::HttpRequest request;
    request.method = "POST";
    request.url = s.baseUrl() + QStringLiteral("__control");
    request.body = QJsonDocument(command).toJson();
    request.contentType = "application/json";
    ASSERT_EQ(http.send(request).status, 200);
}

inline void putFile(const StandInServer& s, const QString& relative, const QByteArray& content)
{
    control(s, QJsonObject{{QStringLiteral("files"),
                            QJsonObject{{relative, QString::fromLatin1(content.toBase64())}}}});
}

// The next request whose path holds match gets this answer instead (or a dropped connection).
inline void failNext(const StandInServer& s, const QString& match, int status, const QByteArray& body = {},
                     bool drop = false, const QJsonObject& headers = {})
{
    control(s, QJsonObject{{QStringLiteral("fail"),
                            QJsonObject{{QStringLiteral("match"), match},
                                        {QStringLiteral("status"), status},
                                        {QStringLiteral("body"), QString::fromUtf8(body)},
                                        {QStringLiteral("drop"), drop},
                                        {QStringLiteral("headers"), headers},
                                        {QStringLiteral("count"), 1}}}});
}

// The next `count` requests whose path holds match are answered as usual, after `seconds`.
inline void slowNext(const StandInServer& s, const QString& match, double seconds, int count = 1)
{
    control(s, QJsonObject{{QStringLiteral("slow"), QJsonObject{{QStringLiteral("match"), match},
                                                                {QStringLiteral("delay"), seconds},
                                                                {QStringLiteral("count"), count}}}});
}

// The next request whose path holds match waits, unanswered, until release(match) (or a reset).
inline void holdNext(const StandInServer& s, const QString& match)
{
    control(s, QJsonObject{{QStringLiteral("hold"), QJsonObject{{QStringLiteral("match"), match},
                                                                {QStringLiteral("count"), 1}}}});
}

inline void release(const StandInServer& s, const QString& match)
{
    control(s, QJsonObject{{QStringLiteral("release"), match}});
}

// What the stand-in received: requests, handshakes, uploads, log lines.
inline QJsonObject received(const StandInServer& s)
{
    server::HttpClient http(standInOptions(s));
    const auto response = http.get(s.baseUrl() + QStringLiteral("__control/log"));
    return QJsonDocument::fromJson(response.body).object();
}

// A started stand-in server per test.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.error().toStdString(); }
    StandInServer server;
};

} // namespace resbok::test
