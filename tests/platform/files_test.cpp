/*
 * Runs the zip, atomic write, settings and data folder code against real bytes and files, and
 * checks what is left on disk as well as the returned values. Archives are built in memory and
 * some are patched byte by byte. File tests work in a temporary folder that disappears with the
 * test. The settings tests instead open the store at its default path, so the first data folder
 * checks need a store that holds no Path value yet.
 */
#include "platform/atomic_file.h"
#include "platform/data_folder.h"
#include "platform/settings_store.h"
#include "platform/zip_archive.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>

using namespace resbok::platform;

TEST(Zip, WritesInMemoryAndReadsBackWithTheCapAndSizeChecks)
{
    ZipWriter w;
    ASSERT_TRUE(w.add("ResbokData.bin", QByteArray(100000, 'r')));
    ASSERT_TRUE(w.add("WorkDays.bin", QByteArray(168, 'w'), false));
    const auto bytes = w.finish();
    ASSERT_TRUE(bytes);

    // The entries are returned by value, since the temporary folder and the archive in it are
    // deleted when the lambda ends.
    const auto entries = [&] {
        QTemporaryDir dir;
        fixture::writeFile(dir.path() + "/a.zip", *bytes);
        return fixture::unzip(dir.path() + "/a.zip");
    }();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("ResbokData.bin"), QByteArray(100000, 'r'));

    ZipReader::OpenStatus status;
    auto reader = ZipReader::openMemory(*bytes, &status);
    ASSERT_TRUE(reader);
    const auto data = reader->find(u"ResbokData.bin");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size, 100000u);
    QByteArray out;
    // The cap is one byte below the entry's 100000, so this is the tightest refusal. It must leave
    // `out` empty, and the same buffer then serves the read that succeeds.
    EXPECT_EQ(reader->read(*data, out, 99999), ZipReader::ReadStatus::TooLarge);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(reader->read(*data, out), ZipReader::ReadStatus::Ok);
    EXPECT_EQ(out.size(), 100000);
    EXPECT_TRUE(reader->contentEquals(*data, QByteArray(100000, 'r')));
    // Same length and different only in the last byte: comparing sizes or just the first part
    // would call these equal.
    EXPECT_FALSE(reader->contentEquals(*data, QByteArray(QByteArray(99999, 'r') + 'x')));

    EXPECT_FALSE(ZipReader::openMemory("Brastavik Resbok and more", &status));
    EXPECT_EQ(status, ZipReader::OpenStatus::NotZip);
}

TEST(Zip, AnEntryLyingAboutItsSizeIsRefused)
{
    QByteArray archive = fixture::zipOf({{"ResbokData.bin", QByteArray(5000, 'x')}});
    // Patch the recorded unpacked size (local header offset 22, central directory 24) down to 4000.
    const qsizetype central = archive.indexOf(QByteArray("PK\x01\x02", 4));
    // Both records must tell the same lie, or a mere mismatch between them could be what gets
    // refused. 4000 is 0x0FA0, stored low byte first as A0 0F. The upper two bytes of the field
    // are already zero, because the real size 5000 also fits in 16 bits.
    for (qsizetype at : {qsizetype(22), central + 24}) {
        archive[at] = char(4000 & 0xff);
        archive[at + 1] = char(4000 >> 8);
    }
    auto reader = ZipReader::openMemory(archive);
    ASSERT_TRUE(reader);
    QByteArray out;
    // Opening succeeds, as the directory is well formed; the lie shows first when the entry is
    // read. Which failure status comes back is left open, but no partial data may remain in `out`.
    EXPECT_NE(reader->read(reader->entries().at(0), out), ZipReader::ReadStatus::Ok);
    EXPECT_TRUE(out.isEmpty());
}

TEST(Zip, EntryNamesThatCouldLeaveTheFolderAreUnsafe)
{
    for (const char* bad : {"../x", "a/../../x", "/etc/passwd", "a\\b", "C:x", ""})
        EXPECT_FALSE(isSafeEntryName(QString::fromUtf8(bad))) << bad;
    // Two dots inside a name are harmless: "a..b" is one ordinary component, while ".." as a whole
    // component climbs a level.
    for (const char* good : {"PayDef.dat", "sub/PaySchedule.dat", "a..b"})
        EXPECT_TRUE(isSafeEntryName(QString::fromUtf8(good))) << good;
}

TEST(AtomicFile, ReplacesWholeAndKeepsThePreviousContentAsBak)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Places.bin";
    const QString bak = withSuffixReplaced(path, ".bak");
    EXPECT_EQ(bak, dir.path() + "/Places.bak");
    // The first save has nothing to keep, so no .bak appears. After that each save moves the
    // content one step: once "third" is written the .bak holds "second", and "first" is gone.
    ASSERT_TRUE(writeFileAtomically(path, "first", bak));
    EXPECT_FALSE(QFileInfo::exists(bak));
    ASSERT_TRUE(writeFileAtomically(path, "second", bak));
    ASSERT_TRUE(writeFileAtomically(path, "third", bak));
    EXPECT_EQ(fixture::readFile(path), "third");
    EXPECT_EQ(fixture::readFile(bak), "second");
    // Hidden files are counted too, so a temporary left behind under a dot name would make this
    // more than 2.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    const auto failed = writeFileAtomically(dir.path() + "/missing/x.bin", "data");
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.error.isEmpty());
}

TEST(AtomicFile, ASaveRemovesOnlyItsOwnFilesOldLeftoversThatNobodyHolds)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // Two hours must count as old and a file written just now must not; the exact limit is not
    // pinned here.
    const QDateTime twoHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
    auto leftover = [&](const QString& name, bool old) {
        const QString path = folder + name;
        EXPECT_TRUE(fixture::writeFile(path, "a whole copy from a killed save"));
        if (old) {
            // The time is set after the content is written, since writing would move it back to
            // now.
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            EXPECT_TRUE(f.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
        }
        return path;
    };
    struct Case { QString name; bool old; bool removed; };
    const Case cases[] = {
        {".Log_0123456789ABCDEF.bin.a1B2c3", true, true},
        {".Log_0123456789ABCDEF.bin.Zz9Yy8", true, true},
        {".Log_0123456789ABCDEF.bin.Q7w8E9", false, false},   // may be another instance's save
        {".Log_0123456789ABCDEF.bin.Held01", true, false},    // held by a save still writing
        {".Log_FEDCBA9876543210.bin.a1B2c3", true, false},    // another journal's
        {".Places.bin.a1B2c3", true, false},                  // another file's
        {".Log_0123456789ABCDEF.bin.notes.txt", true, false}, // not a temporary of ours
    };
    for (const Case& c : cases)
        leftover(c.name, c.old);
    // flock belongs to the open file description, so this lock also shuts out a descriptor the
    // save opens in the same process. It lasts until `held` is closed. LOCK_NB makes a conflict
    // fail the test rather than hang it.
    QFile held(folder + ".Log_0123456789ABCDEF.bin.Held01");
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(writeFileAtomically(folder + "Log_0123456789ABCDEF.bin", "journal", folder + "Log_0123456789ABCDEF.bak"));
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(folder + c.name), !c.removed) << c.name.toStdString();
    EXPECT_EQ(fixture::readFile(folder + "Log_0123456789ABCDEF.bin"), "journal");

    // Once its writer is gone, the old temporary is the next save's to remove.
    held.close();
    // Saved without a backup name this time: the clearing of leftovers does not depend on one.
    ASSERT_TRUE(writeFileAtomically(folder + "Log_0123456789ABCDEF.bin", "journal 2"));
    EXPECT_FALSE(QFileInfo::exists(folder + ".Log_0123456789ABCDEF.bin.Held01"));
}

TEST(Settings, StoredPrivatelyUnderTheRegistryKeyPaths)
{
    const QString file = SettingsStore::defaultFilePath();
    EXPECT_TRUE(file.endsWith("/Brastavik/Resbok.conf"));
    {
        SettingsStore s;
        s.setValue(keys::PayVer, 17);
        s.setValue(SettingsStore::passwordKey(0xABCDEFull), "hemligt");
        // The values must be on disk before stat and the second store look at the file.
        ASSERT_TRUE(s.sync());
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The file holds a password, so only its owner may read or write it. The mask drops the file
    // type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    SettingsStore again;
    EXPECT_EQ(again.value(keys::PayVer).toInt(), 17);
    // The number in a password key is written as 16 upper-case hex digits with leading zeros, here
    // ten of them before ABCDEF.
    EXPECT_EQ(again.childKeys("Password"), QStringList {"0000000000ABCDEF"});
    EXPECT_TRUE(fixture::readFile(file).contains("[MainForm]"));
}

TEST(DataFolder, DefaultOrPathSettingAndCaseBlindLookups)
{
    SettingsStore s;
    EXPECT_TRUE(dataFolder(s).endsWith("/Brastavik AB/Resbok/"));
    EXPECT_EQ(dataFolder(s), defaultDataFolder());
    s.setValue(keys::Path, "/srv/resbok");
    // The folder always ends with a slash, added when the setting lacks one, so a file name can be
    // appended directly.
    EXPECT_EQ(dataFolder(s), "/srv/resbok/");

    QTemporaryDir dir;
    fixture::writeFile(dir.path() + "/PLACES.BIN", "x");
    fixture::writeFile(dir.path() + "/Log_1.a.b.lock", "");
    fixture::writeFile(dir.path() + "/log_1.C.D.LOCK", "");
    EXPECT_EQ(resolveFileName(dir.path(), "Places.bin"), dir.path() + "/PLACES.BIN");
    // With no match in any case the asked name comes back as it was, usable as the path of a new
    // file.
    EXPECT_EQ(resolveFileName(dir.path(), "Workdays.bin"), dir.path() + "/Workdays.bin");
    EXPECT_EQ(matchFilesAnyCase(dir.path(), "Log_1*.lock"), QStringList({"Log_1.a.b.lock", "log_1.C.D.LOCK"}));

    const QString tmp = privateTempFolder();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(tmp).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
