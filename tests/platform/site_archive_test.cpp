#include "platform/site_archive.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resbok::platform;

TEST(SiteArchive, EntryNamesAreSafeAndWindowsBackupsKept)
{
    const struct {
        const char* name;
        const char* target;  // nullptr: refused
    } cases[] = {
        {"Log_0000000000000001.bin", "Log_0000000000000001.bin"},
        {"Backup/Places.bin", "Backup/Places.bin"},
        {"backup\\Log_0000000000000001.bin", "Backup/Log_0000000000000001.bin"},
        {"BACKUP\\Places.bin", "Backup/Places.bin"},
        {"backup\\..\\x.bin", nullptr},
        {"backup\\a\\b.bin", nullptr},
        {"other\\x.bin", nullptr},
        {"../x.bin", nullptr},
        {"a/../../x.bin", nullptr},
        {"/etc/x.bin", nullptr},
        {"C:x.bin", nullptr},
        {"./x.bin", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto target = SiteEntryTarget(QString::fromUtf8(c.name));
        if (c.target)
            EXPECT_EQ(target.value_or("<refused>"), QString::fromUtf8(c.target)) << c.name;
        else
            EXPECT_FALSE(target) << c.name << " -> " << target->toStdString();
    }
}

TEST(SiteArchive, OneBadEntryRefusesTheArchiveBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString zip = dir.path() + "/site.zip";
    const QString staging = dir.path() + "/staging";
    ASSERT_TRUE(QDir().mkpath(staging));

    // The bad entry comes last, so a check made entry by entry while unpacking would have
    // written the first ones already.
    ASSERT_TRUE(fixture::writeFile(zip, fixture::zipOf({{"Places.bin", "p"}, {"../evil.bin", "x"}})));
    SiteUnpack r = UnpackSiteArchive(zip, staging);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("../evil.bin"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/evil.bin"));

    ASSERT_TRUE(fixture::writeFile(zip, fixture::zipOf({{"Places.bin", "p"}, {"Log_1.bin", QByteArray(2000, 'l')}})));
    r = UnpackSiteArchive(zip, staging, 1000);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("för stor"));
    EXPECT_TRUE(QDir(staging).isEmpty());

    ASSERT_TRUE(fixture::writeFile(zip, "PK\x03\x04 no archive"));
    r = UnpackSiteArchive(zip, staging);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(QDir(staging).isEmpty());

    ASSERT_TRUE(fixture::writeFile(zip, fixture::zipOf({{"Places.bin", "p"}, {"backup\\Places.bin", "b"}, {"Backup/", ""}})));
    r = UnpackSiteArchive(zip, staging);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.files, 2);
    EXPECT_EQ(fixture::readFile(staging + "/Places.bin"), "p");
    EXPECT_EQ(fixture::readFile(staging + "/Backup/Places.bin"), "b");
}

TEST(SiteArchive, ClearingAndMovingNeverFollowLinks)
{
    QTemporaryDir dir;
    const QString outside = dir.path() + "/outside";
    const QString site = dir.path() + "/ZipSite";
    ASSERT_TRUE(QDir().mkpath(outside + "/deep"));
    ASSERT_TRUE(QDir().mkpath(site + "/Backup"));
    ASSERT_TRUE(fixture::writeFile(outside + "/keep.bin", "k"));
    ASSERT_TRUE(fixture::writeFile(outside + "/deep/keep.bin", "k"));
    ASSERT_TRUE(fixture::writeFile(site + "/Log_1.bin", "l"));
    ASSERT_TRUE(fixture::writeFile(site + "/Backup/.hidden", "h"));
    ASSERT_TRUE(QFile::link(outside, site + "/folderlink"));
    ASSERT_TRUE(QFile::link(outside + "/keep.bin", site + "/filelink"));
    ASSERT_TRUE(QFile::link(outside, site + "/Backup/inner"));

    ClearFolderContents(site);
    EXPECT_TRUE(QFileInfo(site).isDir());
    EXPECT_TRUE(QDir(site).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFile::exists(outside + "/keep.bin"));
    EXPECT_TRUE(QFile::exists(outside + "/deep/keep.bin"));

    // Moving over a link replaces the link, not what it points to.
    const QString from = dir.path() + "/staging";
    ASSERT_TRUE(QDir().mkpath(from));
    ASSERT_TRUE(fixture::writeFile(from + "/deep", "new"));
    ASSERT_TRUE(QFile::link(outside + "/deep", site + "/deep"));
    EXPECT_TRUE(MoveFolderContents(from, site));
    EXPECT_EQ(fixture::readFile(site + "/deep"), "new");
    EXPECT_TRUE(QFile::exists(outside + "/deep/keep.bin"));
}
