// The index file, the login folders and the uploads against the stand-in server.
#include "server/rest_connection.h"
#include "server/server_exceptions.h"
#include "server/server_files.h"
#include "support/stand_in_server/stand_in_http.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonArray>

using namespace resbok::server;
using namespace resbok::test;

namespace {

// Sets up the two connections that ServerFiles works with: an HTTP client for files and the REST
// connection for uploads, report lists and the like. Both belong to the fixture and are lent out
// as raw pointers, so they have to outlive each ServerFiles made from them.
class ServerFilesTest : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        pointAtStandIn(rest, server);
        http = std::make_unique<HttpClient>(standInOptions(server));
    }
    // Makes a new object at each call. The index file is loaded once per object, so a test that
    // wants it read again needs a fresh one.
    ServerFiles files() { return ServerFiles(http.get(), &rest, server.baseUrl()); }
    // Compares with the path as it went over the wire, so blanks and letters such as å must be
    // given percent-encoded.
    int requestsFor(const QString& path)
    {
        int n = 0;
        for (const QJsonValue& r : received(server).value(QStringLiteral("requests")).toArray())
            n += r.toObject().value(QStringLiteral("path")).toString() == path ? 1 : 0;
        return n;
    }

    RestConnection rest;
    std::unique_ptr<HttpClient> http;
};

} // namespace

TEST_F(ServerFilesTest, IndexFileKeysCommentsAndAnsiText)
{
    // The lines end in CRLF, LF or a lone CR, and each kind has to end a line. After a key any
    // number of blanks may stand before the value, as the four after MIN_WIN64_VER show.
    putFile(server, QStringLiteral("resbok.txt"),
            "; comment\r\n   ;indented comment\r\n\r\n"
            "CURR_WIN64_VER 4.2.0\r\n"
            "MIN_WIN64_VER    4.0.0\n"
            "PAY_VER 12\r"
            "KAVLON_FW\t7\r\n"
            "pay_ver 13\r\n"
            "ZENTRAVOX_FW abc\r\n"
            "KAVLON_GPRS_FW\r\n"
            "LATEST_WIN64_VERSION Ny version f\xf6r G\xf6teborg \x80\r\n");
    ServerFiles f = files();
    ASSERT_TRUE(f.LoadResbokIni()) << f.ErrorString.toStdString();
    EXPECT_EQ(f.GetIniString(QStringLiteral("CURR_WIN64_VER")), QStringLiteral("4.2.0"));
    EXPECT_EQ(f.GetIniString(QStringLiteral("MIN_WIN64_VER")), QStringLiteral("4.0.0"));
    // The later "pay_ver 13" in small letters must not replace this value.
    EXPECT_EQ(f.GetIniInt(QStringLiteral("PAY_VER")), 12);
    EXPECT_EQ(f.GetIniInt(QStringLiteral("KAVLON_FW")), -1);      // a tab is no separator
    EXPECT_EQ(f.GetIniInt(QStringLiteral("ZENTRAVOX_FW")), -1);   // no number
    EXPECT_EQ(f.GetIniInt(QStringLiteral("KAVLON_GPRS_FW")), -1); // key without value
    // The bytes F6 and 80 become ö and €, which holds for Windows-1252. In Latin-1 the byte 80
    // would be a control character, and in UTF-8 neither byte is valid here.
    EXPECT_EQ(f.GetIniString(QStringLiteral("LATEST_WIN64_VERSION")), QString::fromUtf8("Ny version för Göteborg €"));

    // Loaded once per run.
    putFile(server, QStringLiteral("resbok.txt"), "CURR_WIN64_VER 9\r\nMIN_WIN64_VER 9\r\nPAY_VER 99\r\n");
    // The second load answers true from what is already held: the value is still 12 rather than
    // 99, and the server has seen one request.
    ASSERT_TRUE(f.LoadResbokIni());
    EXPECT_EQ(f.GetIniInt(QStringLiteral("PAY_VER")), 12);
    EXPECT_EQ(requestsFor(QStringLiteral("/resbok.txt")), 1);
}

TEST_F(ServerFilesTest, IndexFileFailuresSayWhat)
{
    struct Case {
        QByteArray content;
        const char* error;
    };
    // A file with nothing but comments and blank lines counts as empty. The last case has proper
    // keys but lacks MIN_WIN64_VER, among others that the accepted file above has, and is refused
    // with the same words as an HTML page.
    const Case cases[] = {
        {"; only comments\r\n\r\n   \r\n", "resbok.txt är tom."},
        {"<html><body>503 Service Unavailable</body></html>", "resbok.txt saknar sina avsnitt, servern lämnade annat innehåll."},
        {"CURR_WIN64_VER 4.2.0\r\nPAY_VER 12\r\n", "resbok.txt saknar sina avsnitt, servern lämnade annat innehåll."},
    };
    for (const Case& c : cases) {
        putFile(server, QStringLiteral("resbok.txt"), c.content);
        ServerFiles f = files();
        EXPECT_FALSE(f.LoadResbokIni());
        EXPECT_EQ(f.ErrorString, QString::fromUtf8(c.error));
        // A refused file leaves nothing behind: in the third case PAY_VER 12 was in the content,
        // yet it must not be readable afterwards.
        EXPECT_TRUE(f.GetIniString(QStringLiteral("PAY_VER")).isEmpty());
    }
    ServerFiles noClient(nullptr, &rest, server.baseUrl());
    EXPECT_FALSE(noClient.LoadResbokIni());
    EXPECT_EQ(noClient.ErrorString, QStringLiteral("resbok.txt: ingen HTTP-klient tillgänglig."));

    failNext(server, QStringLiteral("resbok.txt"), 0, {}, true);
    ServerFiles dropped = files();
    EXPECT_FALSE(dropped.LoadResbokIni());
    // Only the opening words are compared, since the reason after them comes from the network
    // layer.
    EXPECT_TRUE(dropped.ErrorString.startsWith(QStringLiteral("resbok.txt gick inte att hämta: ")));
}

TEST_F(ServerFilesTest, FolderDownloadsAnswerTheLoginChallenge)
{
    putFile(server, QString::fromUtf8("quindle/reporter/rapport å 1.txt"), "odometer 123");
    QByteArray data;
    ServerFiles f = files();
    // The name is given relative to the quindle folder and unencoded, with a blank and a letter
    // outside ASCII.
    ASSERT_TRUE(f.DownloadQuindle(QString::fromUtf8("reporter/rapport å 1.txt"), &data));
    EXPECT_EQ(data, "odometer 123");
    EXPECT_EQ(requestsFor(QStringLiteral("/quindle/reporter/rapport%20%C3%A5%201.txt")), 2); // challenge, then login

    EXPECT_FALSE(f.DownloadQuindle(QStringLiteral("missing.txt"), &data)); // 404
    // Reading the log is a request in itself, so two readings with nothing between them differ by
    // one. The two names below, one climbing out of the folder and one with a backslash, must add
    // nothing to that.
    const int before = received(server).value(QStringLiteral("requests")).toArray().size();
    EXPECT_FALSE(f.DownloadQuindle(QStringLiteral("../resbok.txt"), &data));
    EXPECT_FALSE(f.DownloadQuindle(QStringLiteral("reporter\\x.txt"), &data));
    EXPECT_EQ(received(server).value(QStringLiteral("requests")).toArray().size(), before + 1); // only the log query

    // The kavlon folder wants its own login; a file there is reached through GetFile.
    putFile(server, QStringLiteral("kavlon/db.zip"), "PK");
    EXPECT_EQ(f.GetFile(QStringLiteral("kavlon/db.zip")).status, 200);
    // GetFile does send a path with "..", which DownloadQuindle turns down, and hands back the
    // server's status as it is.
    EXPECT_EQ(f.GetFile(QStringLiteral("quindle/../kavlon/db.zip")).status, 401); // quindle login is not kavlon's

    // The slash and the characters - . _ ~ stay as they are, å becomes its two UTF-8 bytes C3 A5,
    // and a blank becomes %20 rather than a plus sign.
    EXPECT_EQ(UrlEncodePath(QString::fromUtf8("reporter/å b~c-d_e.f")), QStringLiteral("reporter/%C3%A5%20b~c-d_e.f"));
}

// The folder login goes by the URL that asked for it, and only to the host the request was for.
TEST_F(ServerFilesTest, LoginChallengeAfterARedirect)
{
    // Makes the server answer a matching path with a 302 to another address. The rule lasts for
    // two requests, so a request repeated from its first address after a login challenge is sent
    // on once more.
    auto redirect = [&](const QString& from, const QString& to) {
        control(server, QJsonObject{{QStringLiteral("fail"),
                                     QJsonObject{{QStringLiteral("match"), from},
                                                 {QStringLiteral("status"), 302},
                                                 {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Location"), to}}},
                                                 {QStringLiteral("count"), 2}}}});
    };
    ServerFiles f = files();

    // Moved inside the maker's host from the kavlon folder to the quindle folder: the quindle login.
    putFile(server, QStringLiteral("quindle/moved.bin"), "FW");
    redirect(QStringLiteral("/kavlon/old.bin"), server.baseUrl() + QStringLiteral("quindle/moved.bin"));
    // The address asked for lies under kavlon, but the one demanding a login lies under quindle.
    // Choosing the login by the first address would offer the wrong one and end in 401.
    const HttpResponse moved = f.GetFile(QStringLiteral("kavlon/old.bin"));
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body, "FW");

    // Sent on to another host, which asks for a login: it is not answered, and the request is
    // not repeated with the folder login.
    redirect(QStringLiteral("/quindle/away.bin"),
             server.baseUrl(QStringLiteral("other.elsewhere.test")) + QStringLiteral("quindle/moved.bin"));
    EXPECT_EQ(f.GetFile(QStringLiteral("quindle/away.bin")).status, 401);
    // One request means the 401 was handed on as it came; a second try with the login would show
    // here as 2.
    EXPECT_EQ(requestsFor(QStringLiteral("/quindle/away.bin")), 1);
    for (const QJsonValue& r : received(server).value(QStringLiteral("requests")).toArray()) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("sni")).toString() == QStringLiteral("other.elsewhere.test")) {
            EXPECT_FALSE(o.value(QStringLiteral("auth")).toBool()) << o.value(QStringLiteral("path")).toString().toStdString();
        }
    }
}

TEST_F(ServerFilesTest, UploadLargeSendsFourMebibyteChunks)
{
    // 9 MiB and 5 bytes fill two chunks of 4 MiB and leave 1048581 bytes, so the last chunk is a
    // short one of odd length.
    QByteArray data(9 * 1024 * 1024 + 5, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) >> 7);
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    stream.seek(1234); // the upload starts from the beginning whatever the position

    std::vector<std::pair<qint64, qint64>> progress;
    ServerFiles f = files();
    ASSERT_TRUE(f.UploadLarge(QStringLiteral("flash.bin"), &stream,
                              [&](qint64 done, qint64 total) { progress.emplace_back(done, total); }));

    const QJsonObject upload = received(server).value(QStringLiteral("uploads")).toObject().value(QStringLiteral("flash.bin")).toObject();
    EXPECT_EQ(upload.value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
    const qint64 mib4 = 4194304;
    // Each row holds offset, length and whether it is the last chunk: 0 and 4194304 start full
    // chunks, and 8388608 starts the remainder, the only one marked as last.
    const QJsonArray expectedChunks{QJsonArray{0, mib4, false}, QJsonArray{mib4, mib4, false},
                                    QJsonArray{2 * mib4, data.size() - 2 * mib4, true}};
    EXPECT_EQ(upload.value(QStringLiteral("chunks")).toArray(), expectedChunks);
    const qint64 total = data.size();
    // One report comes before anything is sent and one after each chunk, so three chunks give four
    // reports: 0, 4194304, 8388608 and 9437189 bytes done.
    EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{{0, total}, {mib4, total}, {2 * mib4, total}, {total, total}}));
}

TEST_F(ServerFilesTest, EmptyAndRefusedUploads)
{
    QByteArray empty;
    QBuffer stream(&empty);
    stream.open(QIODevice::ReadOnly);
    std::vector<std::pair<qint64, qint64>> progress;
    ServerFiles f = files();
    // An empty stream still sends one chunk, of length 0 and marked as last, so that the server
    // gets to know of the file. Hence two reports with the same numbers, one before and one after
    // that chunk.
    ASSERT_TRUE(f.UploadLarge(QStringLiteral("empty.zip"), &stream,
                              [&](qint64 done, qint64 total) { progress.emplace_back(done, total); }));
    EXPECT_EQ(received(server).value(QStringLiteral("uploads")).toObject().value(QStringLiteral("empty.zip")).toObject().value(QStringLiteral("chunks")).toArray(),
              (QJsonArray{QJsonArray{0, 0, true}}));
    EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{{0, 0}, {0, 0}}));

    // The server refusing a chunk ends the upload with false; an error status raises.
    QByteArray data(5 * 1024 * 1024, 'x');
    QBuffer big(&data);
    big.open(QIODevice::ReadOnly);
    // 5 MiB would take two chunks, and it is the first that gets the refusal. A proper answer of
    // false is a result, so it is returned and not raised.
    failNext(server, QStringLiteral("UploadChunk"), 200, R"({"result":[false]})");
    EXPECT_FALSE(f.UploadLarge(QStringLiteral("big.bin"), &big));
    // The same stream can be used again although the refused upload has read from it, because an
    // upload starts from the beginning.
    failNext(server, QStringLiteral("UploadChunk"), 500, R"({"error":"disk full"})");
    EXPECT_THROW(f.UploadLarge(QStringLiteral("big.bin"), &big), TDSRestProtocolException);

    // One-piece upload.
    QByteArray positions("own positions");
    QBuffer small(&positions);
    small.open(QIODevice::ReadOnly);
    EXPECT_TRUE(f.Upload(QStringLiteral("mine.Zentravox"), &small));
    EXPECT_EQ(received(server).value(QStringLiteral("uploads")).toObject().value(QStringLiteral("mine.Zentravox")).toObject().value(QStringLiteral("size")).toInt(),
              positions.size());

    ServerFiles noRest(http.get(), nullptr, server.baseUrl());
    // Without a REST connection both uploads answer false instead of raising.
    EXPECT_FALSE(noRest.UploadLarge(QStringLiteral("x"), &small));
    EXPECT_FALSE(noRest.Upload(QStringLiteral("x"), &small));
}

TEST_F(ServerFilesTest, ListReportsAppendsNamesOrAnswersFalse)
{
    putFile(server, QStringLiteral("quindle/reporter/0000000000000001_a.txt"), "a");
    putFile(server, QStringLiteral("quindle/reporter/0000000000000001_b.txt"), "b");
    putFile(server, QStringLiteral("quindle/reporter/0000000000000002_a.txt"), "c");
    // Starts with an entry of its own to show that names are added after what the list holds. The
    // file of the other number, ending in 2, must stay out.
    QStringList list{QStringLiteral("kept")};
    ServerFiles f = files();
    ASSERT_TRUE(f.ListReports(QStringLiteral("0000000000000001"), &list));
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), QStringLiteral("0000000000000001_a.txt"),
                                 QStringLiteral("0000000000000001_b.txt")}));

    // No list (null) is no reports: an answer, with nothing to append.
    failNext(server, QStringLiteral("ListReports"), 200, R"({"result":[null]})");
    EXPECT_TRUE(f.ListReports(QStringLiteral("0"), &list));
    EXPECT_EQ(list.size(), 3);

    // A list with a number among the names and a bare number are both malformed, and the caller
    // sees false, not an exception.
    for (const QByteArray& body : {QByteArray(R"({"result":[["a", 3]]})"), QByteArray(R"({"result":[7]})")}) {
        failNext(server, QStringLiteral("ListReports"), 200, body);
        EXPECT_FALSE(f.ListReports(QStringLiteral("0"), &list)) << body.constData();
    }
    // An error status also ends in false here, unlike in UploadLarge, which lets the exception
    // through.
    failNext(server, QStringLiteral("ListReports"), 503);
    EXPECT_FALSE(f.ListReports(QStringLiteral("0"), &list));
    // Still three entries: not even the valid "a" from the mixed list was added, so an answer has
    // to be checked whole before the caller's list is touched.
    EXPECT_EQ(list.size(), 3);
}
