/*
 * Runs the loading and the refresh of the pay tables on real files in a temporary folder, with a
 * fake downloader in place of the server. A refresh goes from the version and file check through
 * the fetch to the written files, the stored version and the tables handed back. The failure tests
 * therefore look at all of these and expect each to be as before. The packages are zip archives
 * built from the sample tables, and a variant with one more station shows which set ended up
 * where.
 */
#include "journal/pay/pay_refresh.h"
#include "journal/pay/pay_tables.h"
#include "journal/records/text_field.h"
#include "platform/settings_store.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/pay_fixture/pay_bytes.h"
#include "support/pay_fixture/sample_tables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace resbok;

namespace {

// The closing slash is needed because file names are appended straight to the folder, as in folder
// + "PayDef.dat".
QString folderOf(const QTemporaryDir& dir)
{
    return dir.path() + "/";
}

// The server side of the refresh: hands out a fixed answer and counts the requests.
class FakeDownloader final : public PayDefDownloader {
public:
    // A downloader without a package plays a failed connection.
    explicit FakeDownloader(std::optional<QByteArray> package) : package_(std::move(package)) {}
    PayDefDownload FetchPayDefPackage() override
    {
        // Counted before the answer is chosen, so a failed fetch is also seen as a request.
        ++calls;
        if (!package_)
            return {std::nullopt, QStringLiteral("connection refused")};
        // The package is copied and not moved out, so the same server can answer several refreshes
        // in one test.
        return {package_, {}};
    }
    int calls = 0;
private:
    std::optional<QByteArray> package_;
};

// Extra entries follow the three real tables, so a stray entry taken by mistake would overwrite a
// good table and be noticed.
QByteArray packageOf(const fixture::SampleTables& t, std::vector<std::pair<QString, QByteArray>> extra = {})
{
    std::vector<std::pair<QString, QByteArray>> entries = {
        {"PayStation.dat", t.stations}, {"PaySchedule.dat", t.schedules}, {"PayDef.dat", t.defs}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return fixture::zipOf(entries);
}

// A second version of the tables: one more station.
fixture::SampleTables newerTables()
{
    fixture::SampleTables t = fixture::sampleTables();
    // Adds exactly one record and leaves the other two tables alone, so a station count one higher
    // identifies this version.
    t.stations += fixture::stationBytes({"Nybron", 63.0f, 18.0f, 63.0f, 18.0f, fixture::kBridge});
    return t;
}

} // namespace

TEST(PayTables, LoadsAllThreeFromTheDataFolderInAnyLetterCase)
{
    QTemporaryDir dir;
    const fixture::SampleTables t = fixture::sampleTables();
    // On a file system that respects letter case, opening the fixed names directly would miss this
    // file and the next.
    ASSERT_TRUE(fixture::writeFile(dir.path() + "/paystation.dat", t.stations));
    ASSERT_TRUE(fixture::writeFile(dir.path() + "/PAYSCHEDULE.DAT", t.schedules));
    ASSERT_TRUE(fixture::writeFile(dir.path() + "/PayDef.dat", t.defs));
    PayTables tables;
    // Fatal, because the station lookup below would read outside an empty vector if loading
    // failed.
    ASSERT_TRUE(LoadPayTables(folderOf(dir), tables).ok);
    EXPECT_TRUE(tables.PayDefLoaded);
    EXPECT_EQ(tables.paystation.size(), std::size_t(fixture::kStationCount));
    EXPECT_EQ(tables.payschedule.size(), std::size_t(fixture::kScheduleCount));
    EXPECT_EQ(WcharToStr(tables.paystation[fixture::kTingstad].name), "Tingstadstunneln");
    // Indexes outside the tables are answered with a null pointer or with flags of 0, so callers
    // can pass on what a record holds without a range check of their own.
    EXPECT_EQ(tables.schedule(fixture::kMissingSchedule), nullptr);
    EXPECT_EQ(tables.definition(-1), nullptr);
    EXPECT_EQ(tables.flagsOf(fixture::kMissingSchedule).Data, 0u);
}

TEST(PayTables, DamagedOrMissingFileIsRefusedAndTheTablesHeldStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(fixture::writeSampleTables(dir.path()));
    PayTables tables;
    ASSERT_TRUE(LoadPayTables(folderOf(dir), tables).ok);
    // Taken after the good load; every refused load below must leave this count as it is.
    const std::size_t stations = tables.paystation.size();

    struct Case { const char* file; QByteArray bytes; };
    const QByteArray st = fixture::stationBytes({"A", 1, 1, 1, 1, 0});
    for (const Case& c : {Case {"PayStation.dat", st + st + QByteArray(1, '\0')},  // 553 bytes
                          Case {"PaySchedule.dat", QByteArray()},
                          Case {"PayDef.dat", QByteArray(375, '\0')}}) {
        SCOPED_TRACE(c.file);
        // Restores all three files first, so each round has exactly one bad file and the damage of
        // the round before cannot cause the refusal.
        ASSERT_TRUE(fixture::writeSampleTables(dir.path()));
        ASSERT_TRUE(fixture::writeFile(dir.path() + "/" + c.file, c.bytes));
        EXPECT_FALSE(LoadPayTables(folderOf(dir), tables).ok);
        EXPECT_TRUE(tables.PayDefLoaded);
        EXPECT_EQ(tables.paystation.size(), stations);
        // Starts from tables that were never loaded. In the last two rounds the station file is
        // good, so an empty station list also proves that nothing is handed over until all three
        // files decode.
        PayTables empty;
        EXPECT_FALSE(EnsurePayTablesLoaded(folderOf(dir), empty));
        EXPECT_TRUE(empty.paystation.empty());
    }
    // A file that is absent takes another path than one with bad bytes, and must also leave fresh
    // tables marked as not loaded.
    ASSERT_TRUE(fixture::writeSampleTables(dir.path()));
    QFile::remove(dir.path() + "/PayDef.dat");
    PayTables none;
    EXPECT_FALSE(LoadPayTables(folderOf(dir), none).ok);
    EXPECT_FALSE(none.PayDefLoaded);
}

TEST(PayRefresh, FetchesOnlyWhenTheVersionIsNewerOrAFileIsMissing)
{
    QTemporaryDir dir;
    platform::SettingsStore settings(dir.path() + "/Resbok.conf");
    // This subfolder is not created here, so the first refresh has to make it.
    const QString folder = folderOf(dir) + "data/";
    FakeDownloader server(packageOf(newerTables()));

    // Nothing installed: fetched, written, version stored, tables handed over.
    PayTables tables;
    PayRefreshResult r = CheckForPayDefUpdate(folder, settings, 7, server, &tables);
    EXPECT_EQ(r.status, PayRefreshStatus::Installed) << r.error.toStdString();
    EXPECT_EQ(server.calls, 1);
    EXPECT_EQ(settings.value("MainForm/PayVer").toInt(), 7);
    EXPECT_EQ(tables.paystation.size(), std::size_t(fixture::kStationCount + 1));
    EXPECT_EQ(fixture::readFile(folder + "PayStation.dat"), newerTables().stations);

    // Same version, all files there: nothing happens.
    EXPECT_EQ(CheckForPayDefUpdate(folder, settings, 7, server).status, PayRefreshStatus::UpToDate);
    // An unchanged count shows that the answer was reached without asking the server.
    EXPECT_EQ(server.calls, 1);
    // A missing file forces a fetch.
    QFile::remove(folder + "PaySchedule.dat");
    EXPECT_EQ(CheckForPayDefUpdate(folder, settings, 7, server).status, PayRefreshStatus::Installed);
    EXPECT_EQ(server.calls, 2);
    // A newer version forces a fetch.
    EXPECT_EQ(CheckForPayDefUpdate(folder, settings, 8, server).status, PayRefreshStatus::Installed);
    EXPECT_EQ(server.calls, 3);
    EXPECT_EQ(settings.value("MainForm/PayVer").toInt(), 8);
    PayTables reloaded;
    // After three installs the files in the folder must still form a complete, readable set.
    EXPECT_TRUE(LoadPayTables(folder, reloaded).ok);
}

TEST(PayRefresh, AFailedRefreshKeepsTheOldTablesAndVersion)
{
    QTemporaryDir dir;
    platform::SettingsStore settings(dir.path() + "/Resbok.conf");
    // The stored version is lower than the 4 offered below, so every case really gets as far as a
    // fetch.
    settings.setValue("MainForm/PayVer", 3);
    const QString folder = folderOf(dir);
    const fixture::SampleTables old = fixture::sampleTables();
    ASSERT_TRUE(fixture::writeSampleTables(dir.path(), old));

    fixture::SampleTables damaged = newerTables();
    // One byte less leaves a size that is no whole number of records.
    damaged.defs.chop(1);
    fixture::SampleTables empty = newerTables();
    empty.stations.clear();
    const fixture::SampleTables n = newerTables();
    // The station table is one record length above the limit, while the other two are good.
    const QByteArray oversized = fixture::zipOf({{"PayStation.dat", QByteArray(kPayTableMaxBytes + 276, '\0')},
                                                 {"PaySchedule.dat", n.schedules}, {"PayDef.dat", n.defs}});

    struct Case { const char* what; std::optional<QByteArray> package; PayRefreshStatus status; };
    // A web page sent instead of the archive counts as a bad package and not as a failed download,
    // because the transfer itself worked.
    const Case cases[] = {
        {"download fails", std::nullopt, PayRefreshStatus::DownloadFailed},
        {"not a zip archive", QByteArray("<html>Not found</html>"), PayRefreshStatus::BadPackage},
        {"a table is damaged", packageOf(damaged), PayRefreshStatus::BadPackage},
        {"a table is empty", packageOf(empty), PayRefreshStatus::BadPackage},
        {"a table is missing", fixture::zipOf({{"PayStation.dat", n.stations}, {"PayDef.dat", n.defs}}),
         PayRefreshStatus::BadPackage},
        {"a table is oversized", oversized, PayRefreshStatus::BadPackage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDownloader server(c.package);
        PayTables tables;
        tables.PayDefLoaded = true;  // stands for the tables in use
        // A single blank station serves as a marker: tables handed over from the package would
        // change the count.
        tables.paystation.resize(1);
        const PayRefreshResult r = CheckForPayDefUpdate(folder, settings, 4, server, &tables);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(server.calls, 1);
        // If the new version were stored after a failure, the next check would find it up to date
        // and never try again.
        EXPECT_EQ(settings.value("MainForm/PayVer").toInt(), 3);
        EXPECT_EQ(tables.paystation.size(), 1u);
        // All three files are compared although only one table is bad, so a good table written
        // before the bad one was found would be caught.
        EXPECT_EQ(fixture::readFile(folder + "PayStation.dat"), old.stations);
        EXPECT_EQ(fixture::readFile(folder + "PaySchedule.dat"), old.schedules);
        EXPECT_EQ(fixture::readFile(folder + "PayDef.dat"), old.defs);
    }
    EXPECT_EQ(PayDefDownloadErrorText(), QStringLiteral("Programmet kan ej hämta aktuell betaldefinition från Brastavik's server"));
}

TEST(PayRefresh, TakesOnlyTheThreeTablesFromThePackage)
{
    QTemporaryDir dir;
    platform::SettingsStore settings(dir.path() + "/Resbok.conf");
    const QString folder = folderOf(dir) + "data/";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The extras are a path leading out of the folder, an unrelated name, and a table name inside
    // a subfolder. Matching on the bare file name would let the last one replace the real
    // definitions with "z".
    FakeDownloader server(packageOf(fixture::sampleTables(), {{"../escape.dat", "x"}, {"Log_1.bin", "y"},
                                                               {"sub/PayDef.dat", "z"}}));
    EXPECT_EQ(CheckForPayDefUpdate(folder, settings, 1, server).status, PayRefreshStatus::Installed);
    EXPECT_FALSE(QFile::exists(dir.path() + "/escape.dat"));
    EXPECT_FALSE(QFile::exists(folder + "Log_1.bin"));
    EXPECT_FALSE(QFile::exists(folder + "sub"));
    // Hidden files are counted too, so a leftover temporary file would also fail here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_EQ(fixture::readFile(folder + "PayDef.dat"), fixture::sampleTables().defs);
}
