#include "platform/site_archive.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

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

TEST(SiteArchive, DataFolderIsPackedIntoAFileAndOpensAsASite)
{
    QTemporaryDir dir;
    const QString home = dir.path() + "/home/";
    ASSERT_TRUE(QDir().mkpath(home + "Backup"));
    const QString archive = dir.path() + "/site.zip";

    QStringList adding;
    SiteArchiveBuild built = BuildSiteArchive(home, archive, [&](const QString& n) { adding << n; });
    EXPECT_EQ(built.files, 0);
    EXPECT_TRUE(adding.isEmpty());
    EXPECT_FALSE(QFile::exists(archive));

    ASSERT_TRUE(fixture::writeFile(home + "Log_00000000000000A1.bin", QByteArray(300000, 'j')));
    ASSERT_TRUE(fixture::writeFile(home + "Places.bin", "p"));
    ASSERT_TRUE(fixture::writeFile(home + "Category.dat", "Pool\r\n"));
    ASSERT_TRUE(fixture::writeFile(home + "notes.txt", "n"));
    ASSERT_TRUE(fixture::writeFile(home + "Backup/Log_00000000000000A1.bin", "b"));
    ASSERT_TRUE(fixture::writeFile(home + "Backup/Log_00000000000000A1.bin.bak", "old"));
    built = BuildSiteArchive(home, archive, [&](const QString& n) { adding << n; });
    ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();
    EXPECT_EQ(built.files, 4);
    EXPECT_EQ(built.size, QFileInfo(archive).size());
    EXPECT_LT(built.size, 300000);  // deflated
    EXPECT_EQ(adding, (QStringList {"Log_00000000000000A1.bin", "Places.bin", "Category.dat", "Log_00000000000000A1.bin"}));

    const auto entries = fixture::unzip(archive);
    QStringList names;
    for (const auto& [name, bytes] : entries)
        names << name;
    EXPECT_EQ(names, (QStringList {"Log_00000000000000A1.bin", "Places.bin", "backup/Log_00000000000000A1.bin", "category.dat"}));

    const QString staging = dir.path() + "/staging";
    ASSERT_TRUE(QDir().mkpath(staging));
    const SiteUnpack unpacked = UnpackSiteArchive(archive, staging);
    ASSERT_TRUE(unpacked.ok) << unpacked.error.toStdString();
    EXPECT_EQ(fixture::readFile(staging + "/backup/Log_00000000000000A1.bin"), "b");
    EXPECT_EQ(fixture::readFile(staging + "/Log_00000000000000A1.bin"), QByteArray(300000, 'j'));
}

TEST(SiteArchive, LinkEntriesAreNotUnpacked)
{
    QTemporaryDir dir;
    const QString zip = dir.path() + "/site.zip";
    const QString staging = dir.path() + "/staging";
    ASSERT_TRUE(QDir().mkpath(staging));
    // An archive made on a Unix machine: a symbolic link whose data is its target, beside a file.
    ASSERT_TRUE(fixture::writeFile(zip, fixture::zipOf({{"Places.bin", "p"}, {"Log_1.bin", "/etc/passwd"}})));
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zip).constData(), 0, &err);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_file_set_external_attributes(za, 1, 0, ZIP_OPSYS_UNIX, 0120777u << 16), 0);
    ASSERT_EQ(zip_close(za), 0);

    const SiteUnpack r = UnpackSiteArchive(zip, staging);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(fixture::readFile(staging + "/Places.bin"), "p");
    EXPECT_FALSE(QFileInfo(staging + "/Log_1.bin").exists());
    EXPECT_FALSE(QFileInfo(staging + "/Log_1.bin").isSymLink());
}

namespace {

// The archive with the unpacked size that the central directory records for entry `index` set
// to `size`; the local headers and the data stay as they were.
QByteArray withRecordedSize(QByteArray zip, int index, quint32 size)
{
    qsizetype at = -1;
    for (int i = 0; i <= index; ++i)
        at = zip.indexOf(QByteArray("PK\x01\x02", 4), at + 1);
    for (int k = 0; k < 4; ++k)
        zip[at + 24 + k] = char(size >> (8 * k));
    return zip;
}

} // namespace

// Entries each under the cap that together would fill the disk are refused before anything is
// written; a failure part-way leaves nothing behind; a directory the archive reader cannot take
// apart is refused with the reason.
TEST(SiteArchive, TheWholeArchiveIsCappedAndAFailureLeavesNothing)
{
    QTemporaryDir dir;
    const QString zip = dir.path() + "/site.zip";
    const QString staging = dir.path() + "/staging";
    ASSERT_TRUE(QDir().mkpath(staging));

    // Six entries that say 496 MiB each: each passes the cap of one entry, not the sum.
    std::vector<std::pair<QString, QByteArray>> six;
    for (int i = 0; i < 6; ++i)
        six.emplace_back(QStringLiteral("Log_%1.bin").arg(i), QByteArray(100, 'x'));
    QByteArray bomb = fixture::zipOf(six);
    for (int i = 0; i < 6; ++i)
        bomb = withRecordedSize(bomb, i, 496u << 20);
    ASSERT_TRUE(fixture::writeFile(zip, bomb));
    SiteUnpack r = UnpackSiteArchive(zip, staging);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith("Arkivet packas upp till 2976 MB, mer än de 2048 MB")) << r.error.toStdString();
    EXPECT_TRUE(QDir(staging).isEmpty());

    // The second entry inflates to less than it says: the first, already written, goes again.
    ASSERT_TRUE(fixture::writeFile(zip, withRecordedSize(fixture::zipOf({{"Places.bin", "p"}, {"Log_1.bin", "lll"}}), 1, 5)));
    r = UnpackSiteArchive(zip, staging);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("Log_1.bin i arkivet är skadad")) << r.error.toStdString();
    EXPECT_TRUE(QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // 0xFFFFFFFF announces a 64-bit size that is not there.
    ASSERT_TRUE(fixture::writeFile(zip, withRecordedSize(fixture::zipOf({{"Places.bin", "p"}, {"Log_1.bin", "l"}}), 1, 0xFFFFFFFFu)));
    r = UnpackSiteArchive(zip, staging);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith("Filen kan ej öppnas: arkivets innehållsförteckning är skadad")) << r.error.toStdString();
}

// An archive whose files would not fit the staging folder's file system is refused, with the
// sizes, before anything is written (whatever the caps allow); an unpack that goes through tells
// its totals first and then every file.
TEST(SiteArchive, AnUnpackMustFitTheFreeSpaceAndTellsHowFarItHasCome)
{
    QTemporaryDir dir;
    const QString zip = dir.path() + "/site.zip";
    const QString staging = dir.path() + "/staging";
    ASSERT_TRUE(QDir().mkpath(staging));

    // Entries that say 3.75 GiB each, enough of them to pass what the disk has free.
    const quint32 each = 0xF0000000u;
    const qint64 available = QStorageInfo(staging).bytesAvailable();
    ASSERT_GT(available, 0);
    const int count = int(available / each) + 2;
    std::vector<std::pair<QString, QByteArray>> many;
    for (int i = 0; i < count; ++i)
        many.emplace_back(QStringLiteral("Log_%1.bin").arg(i), QByteArray(10, 'x'));
    QByteArray huge = fixture::zipOf(many);
    for (int i = 0; i < count; ++i)
        huge = withRecordedSize(huge, i, each);
    ASSERT_TRUE(fixture::writeFile(zip, huge));
    SiteUnpack r = UnpackSiteArchive(zip, staging, 4ull << 30, ~0ull);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Arkivet packas upp till %1 MB men bara ").arg(quint64(count) * each / (1 << 20))))
        << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("MB är ledigt i " + staging)) << r.error.toStdString();
    EXPECT_TRUE(QDir(staging).isEmpty());

    ASSERT_TRUE(fixture::writeFile(zip, fixture::zipOf({{"Places.bin", "pp"}, {"Backup/Log_1.bin", "lll"}})));
    std::vector<std::pair<int, quint64>> told;
    r = UnpackSiteArchive(zip, staging, kDefaultUnpackCap, kSiteArchiveTotalCap, [&](const SiteUnpackProgress& p) {
        EXPECT_EQ(p.ofFiles, 2);
        EXPECT_EQ(p.ofBytes, 5u);
        if (told.empty() || told.back().first != p.files)
            told.emplace_back(p.files, p.bytes);
    });
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(told, (std::vector<std::pair<int, quint64>> {{0, 0}, {1, 2}, {2, 5}}));
}
