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
