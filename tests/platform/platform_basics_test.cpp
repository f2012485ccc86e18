/*
 * Checks how computer and user names are shortened, and that Windows-1252 text survives conversion
 * both ways.
 */
#include "platform/host_info.h"
#include "platform/win1252.h"

#include <gtest/gtest.h>

using namespace resbok::platform;

TEST(HostInfo, NamesAreCutTheWayLockFilesNeedThem)
{
    EXPECT_EQ(cutAtFirstDot("kontor.example.se"), "kontor");
    EXPECT_EQ(cutAtFirstDot("kontor"), "kontor");
    EXPECT_EQ(stripDomain("FIRMA\\anna"), "anna");
    EXPECT_EQ(stripDomain("anna"), "anna");
    EXPECT_FALSE(computerName().contains('.'));
    EXPECT_FALSE(userName().isEmpty());
}

TEST(Win1252, DecodesTheHighHalfAndRoundTripsEveryByte)
{
    EXPECT_EQ(win1252::decode("\x80\xe5\xe4\xf6\xc5\x96"), QString::fromUtf8("€åäöÅ–"));
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in Windows-1252, yet decode must give them
    // something that encode turns back.
    EXPECT_EQ(win1252::encode(win1252::decode(all)), all);
    EXPECT_EQ(win1252::encode(QString::fromUtf8("Göteborg ☃")), QByteArray("G\xf6teborg ?"));
}
