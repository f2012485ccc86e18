// The FTP login to the deployment's FTP host with the quindle folder's login, against a stand-in
// FTP server on 127.0.0.1.

#include "server/ftp_client.h"
#include "server/secret_vault.h"
#include "server/server_files.h"
#include "support/stand_in_server/ftp_stand_in.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace resbok::server;

TEST(FtpLogin, QuindleLoginIsAPassiveLoginToTheDeployedHost)
{
    const QString host = GetFolderSecret(TSecretId::sidFtpHost);
    const QString user = GetFolderSecret(TSecretId::sidQuindleUser);
    const QString password = GetFolderSecret(TSecretId::sidQuindlePassword);
    ASSERT_FALSE(host.isEmpty());
    resbok::test::FtpStandIn server;
    ASSERT_TRUE(server.start(user, password)) << server.error().toStdString();

    FtpOptions options;
    options.port = server.port();
    options.connectTimeoutMs = 5000;
    options.timeoutMs = 20000;
    options.resolve << host.toUtf8() + ':' + QByteArray::number(server.port()) + ":127.0.0.1";
    const FtpClient client(options);

    // The program has no FTP client: the login reports false and connects nowhere.
    ServerFiles files(nullptr, nullptr, QStringLiteral("https://www.brastavik.test/"));
    EXPECT_FALSE(files.ConnectQuindle());
    EXPECT_FALSE(files.ConnectFTP());
    EXPECT_TRUE(server.log().isEmpty());

    files.setFtp(&client);
    EXPECT_TRUE(files.ConnectQuindle());
    EXPECT_TRUE(files.ConnectFTP());
    const QString login = QStringLiteral("login ") + user;
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.log().size() >= 4; }, 5000));
    EXPECT_EQ(server.log(), (QStringList{login, QStringLiteral("passive"), login, QStringLiteral("passive")}));

    QString error;
    EXPECT_FALSE(client.Login(host, user, password + QStringLiteral("x"), &error));
    EXPECT_FALSE(error.isEmpty());
    // The server writes its log on its own time: wait for the line.
    const QString refused = QStringLiteral("refused ") + user;
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.log().contains(refused); }, 5000));
    // A host that is not a plain name is never put into the address.
    EXPECT_FALSE(client.Login(QStringLiteral("user@") + host, user, password));

    server.stop();
    EXPECT_FALSE(files.ConnectQuindle());
}

// A login is refused before anything is sent when the user name or password carries control
// characters (CR/LF would end the FTP command and start another) or the host is not a plain host
// name or address (a port, user, path or query in it would change where the login goes).
TEST(FtpLogin, UnsafeLoginValuesAreRefusedBeforeAnythingIsSent)
{
    resbok::test::FtpStandIn server;
    ASSERT_TRUE(server.start(QStringLiteral("resbok"), QStringLiteral("hemligt"))) << server.error().toStdString();
    FtpOptions options;
    options.port = server.port();
    options.connectTimeoutMs = 5000;
    options.timeoutMs = 20000;
    const FtpClient client(options);

    const QString badHost = QStringLiteral("FTP-servern är inget giltigt värdnamn eller adress");
    const QString badUser = QStringLiteral("FTP-användarnamnet innehåller otillåtna tecken");
    const QString badPassword = QStringLiteral("FTP-lösenordet innehåller otillåtna tecken");
    const struct {
        const char* host;
        const char* user;
        const char* password;
        QString reason;
    } refused[] = {
        {"127.0.0.1", "resbok\r\nDELE viktig.bin", "hemligt", badUser},
        {"127.0.0.1", "resbok\n", "hemligt", badUser},
        {"127.0.0.1", "resbok", "hemligt\r\nRMD /", badPassword},
        {"127.0.0.1", "resbok", "hem\tligt", badPassword},
        {"127.0.0.1", "resbok", "hemligt\x7f", badPassword},
        {"127.0.0.1?x", "resbok", "hemligt", badHost},
        {"127.0.0.1:2121", "resbok", "hemligt", badHost},
        {"127.0.0.1/", "resbok", "hemligt", badHost},
        {"resbok@127.0.0.1", "resbok", "hemligt", badHost},
        {"127.0.0.1#x", "resbok", "hemligt", badHost},
        {"ftp.brastavik.test\r\n", "resbok", "hemligt", badHost},
        {"ftp..brastavik.test", "resbok", "hemligt", badHost},
        {"-ftp.brastavik.test", "resbok", "hemligt", badHost},
        {"[::1]:21", "resbok", "hemligt", badHost},
        {"[127.0.0.1]", "resbok", "hemligt", badHost},
        {"", "resbok", "hemligt", badHost},
    };
    for (const auto& c : refused) {
        QString error;
        EXPECT_FALSE(client.Login(QString::fromUtf8(c.host), QString::fromUtf8(c.user), QString::fromUtf8(c.password), &error))
            << c.host << " " << c.user;
        EXPECT_EQ(error, c.reason) << c.host << " " << c.user;
    }
    // Plain names and addresses may be tried.
    for (const char* host : {"127.0.0.1", "ftp.brastavik.test", "FTP-1.brastavik.test", "[::1]", "[2001:db8::7]"})
        EXPECT_EQ(FtpClient::LoginRefusal(QString::fromUtf8(host), QStringLiteral("resbok"), QStringLiteral("hemligt")), QString())
            << host;
    // Only the good login reached the server.
    EXPECT_TRUE(client.Login(QStringLiteral("127.0.0.1"), QStringLiteral("resbok"), QStringLiteral("hemligt")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.log().size() >= 2; }, 5000));
    EXPECT_EQ(server.log(), (QStringList{QStringLiteral("login resbok"), QStringLiteral("passive")}));
}
