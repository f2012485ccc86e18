// The pay-station tables at the first Timer1 tick: fetched from the stand-in server over pinned
// HTTPS when its index file names a newer version or a table file is missing, installed in the
// data folder with their version, and what a failed or bad download does to start-up.
#include "form_fixture.h"

#include "journal/records/date_time.h"
#include "journal/pay/pay_price.h"
#include "journal/pay/pay_refresh.h"
#include "journal/pay/pay_tables.h"
#include "platform/settings_store.h"
#include "platform/zip_archive.h"
#include "support/pay_fixture/sample_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <array>
#include <optional>

using namespace resbok;
using namespace resbok::test;

namespace {

const std::array<QString, 3> kTables = {QStringLiteral("PayStation.dat"), QStringLiteral("PaySchedule.dat"),
                                        QStringLiteral("PayDef.dat")};
const QString kPackagePath = QStringLiteral("/PayDef.zip");

QByteArray IndexNaming(int payVer)
{
    return QByteArray(kCurrentIndex).replace(QByteArray("PAY_VER 12"), QByteArray(QByteArray("PAY_VER ") + QByteArray::number(payVer)));
}

void SetStoredPayVer(std::optional<int> payVer)
{
    platform::SettingsStore settings;
    if (payVer)
        settings.setValue(QLatin1String(platform::keys::PayVer), *payVer);
    else
        settings.remove(QLatin1String(platform::keys::PayVer));
    settings.sync();
}

std::optional<int> StoredPayVer()
{
    platform::SettingsStore settings;
    if (!settings.contains(QLatin1String(platform::keys::PayVer)))
        return std::nullopt;
    return settings.value(QLatin1String(platform::keys::PayVer)).toInt();
}

// The three files of a folder, empty for a missing one.
std::array<QByteArray, 3> ReadTables(const QString& folder)
{
    std::array<QByteArray, 3> out;
    for (std::size_t i = 0; i < kTables.size(); ++i) {
        QFile f(folder + QLatin1Char('/') + kTables[i]);
        if (f.open(QIODevice::ReadOnly))
            out[i] = f.readAll();
    }
    return out;
}

class PayTablesStartupTest : public FormTest {
protected:
    // The tables the stand-in serves, unpacked from its package.
    std::array<QByteArray, 3> ServedTables()
    {
        std::array<QByteArray, 3> out;
        auto zip = platform::ZipReader::openFile(server_->webRoot() + QStringLiteral("PayDef.zip"));
        EXPECT_TRUE(zip);
        if (!zip)
            return out;
        for (std::size_t i = 0; i < kTables.size(); ++i) {
            const auto entry = zip->find(kTables[i]);
            EXPECT_TRUE(entry) << kTables[i].toStdString();
            if (entry) {
                EXPECT_EQ(zip->read(*entry, out[i]), platform::ZipReader::ReadStatus::Ok);
            }
        }
        return out;
    }

    MainFormOptions OptionsIn(const QString& folder)
    {
        MainFormOptions o = Options();
        o.homePath = folder;
        return o;
    }
};

} // namespace

TEST_F(PayTablesStartupTest, FirstStartFetchesInstallsAndLoadsTheTables)
{
    SetStoredPayVer(std::nullopt);
    const int before = StandInRequestCount(*server_, kPackagePath);

    auto form = Started();

    EXPECT_EQ(StandInRequestCount(*server_, kPackagePath), before + 1);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(terminated, -1);
    EXPECT_FALSE(form->FirstLoad);
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_EQ(ReadTables(data.path()), ServedTables());
    EXPECT_EQ(StoredPayVer(), 12);

    // The window holds the new tables at once, and they price a passage: the served city
    // schedule charges 22 kr at 07:15 on a working Thursday; its free schedule nothing.
    const PayTables& tables = form->Journal.payTables;
    ASSERT_TRUE(tables.PayDefLoaded);
    EXPECT_EQ(tables.paystation.size(), 3u);
    EXPECT_EQ(CalcPrice(tables, 0, encodeDateTime(2024, 5, 2, 7, 15)), 22);
    EXPECT_EQ(CalcPrice(tables, 0, encodeDateTime(2024, 5, 2, 12, 0)), 9);
    EXPECT_EQ(CalcPrice(tables, 1, encodeDateTime(2024, 5, 2, 7, 15)), 0);

    // What the program reads back from the folder is the same set.
    PayTables reloaded;
    ASSERT_TRUE(LoadPayTables(data.path(), reloaded).ok);
    EXPECT_EQ(reloaded.paydef.size(), tables.paydef.size());
}

TEST_F(PayTablesStartupTest, FetchesOnlyForANewerVersionOrAMissingFile)
{
    struct Case {
        const char* name;
        int stored, served;
        const char* removed;  // a table file deleted before start, or none
        bool fetched;
    };
    const Case cases[] = {
        {"newer version served", 12, 13, nullptr, true},
        {"same version, all files there", 12, 12, nullptr, false},
        {"same version, a file missing", 12, 12, "PaySchedule.dat", true},
        {"older version served", 13, 12, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(fixture::writeSampleTables(folder.path()));
        if (c.removed) {
            ASSERT_TRUE(QFile::remove(folder.path() + QLatin1Char('/') + QLatin1String(c.removed)));
        }
        const std::array<QByteArray, 3> old = ReadTables(folder.path());
        SetStoredPayVer(c.stored);
        putFile(*server_, QStringLiteral("resbok.txt"), IndexNaming(c.served));
        const int before = StandInRequestCount(*server_, kPackagePath);

        auto form = Started(true, OptionsIn(folder.path()));

        EXPECT_EQ(StandInRequestCount(*server_, kPackagePath), before + (c.fetched ? 1 : 0));
        EXPECT_EQ(ReadTables(folder.path()), c.fetched ? ServedTables() : old);
        EXPECT_EQ(StoredPayVer(), c.fetched ? c.served : c.stored);
        EXPECT_FALSE(form->FirstLoad);
        EXPECT_TRUE(dialogs->shown.empty());
    }
}

TEST_F(PayTablesStartupTest, FailedDownloadEndsStartUpAndLeavesTablesAndVersion)
{
    struct Case {
        const char* name;
        bool oldTables;
        int status;
        bool drop;
    };
    const Case cases[] = {
        {"not found, tables installed", true, 404, false},
        {"server unavailable, first start", false, 503, false},
        {"connection dropped", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        if (c.oldTables) {
            ASSERT_TRUE(fixture::writeSampleTables(folder.path()));
        }
        const std::array<QByteArray, 3> old = ReadTables(folder.path());
        SetStoredPayVer(11);
        dialogs->shown.clear();
        terminated = -1;
        FailNextStandInRequest(*server_, kPackagePath, c.status, "<html>fel</html>", c.drop);

        auto form = Started(true, OptionsIn(folder.path()));

        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
        EXPECT_EQ(dialogs->shown[0].text, PayDefDownloadErrorText());
        EXPECT_EQ(terminated, 1);
        // The rest of the first tick did not run and nothing restarts it.
        EXPECT_TRUE(form->FirstLoad);
        EXPECT_FALSE(form->MainLayout->isEnabled());
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/Workdays.bin")));
        EXPECT_EQ(ReadTables(folder.path()), old);
        EXPECT_EQ(StoredPayVer(), 11);
        EXPECT_FALSE(form->Journal.payTables.PayDefLoaded);
    }
}

TEST_F(PayTablesStartupTest, BadPackageOrFailedWriteIsReportedAndStartUpGoesOnWithTheOldTables)
{
    struct Case {
        const char* name;
        bool notZip;           // the server answers 200 with a web page instead of the package
        bool folderInPlace;    // a folder stands where PayDef.dat belongs, so no write can replace it
        const char* says;
    };
    const Case cases[] = {
        {"not a ZIP archive", true, false, "är skadad och har inte installerats"},
        {"table cannot be written", false, true, "kunde inte sparas i datamappen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(fixture::writeSampleTables(folder.path()));
        if (c.folderInPlace) {
            ASSERT_TRUE(QFile::remove(folder.path() + QStringLiteral("/PayDef.dat")));
            ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("PayDef.dat")));
        }
        const std::array<QByteArray, 3> old = ReadTables(folder.path());
        SetStoredPayVer(11);
        dialogs->shown.clear();
        if (c.notZip)
            FailNextStandInRequest(*server_, kPackagePath, 200, "<html><body>Underhåll pågår</body></html>");

        auto form = Started(true, OptionsIn(folder.path()));

        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
        EXPECT_TRUE(dialogs->shown[0].text.contains(QString::fromUtf8(c.says))) << dialogs->shown[0].text.toStdString();
        EXPECT_TRUE(dialogs->shown[0].text.contains("fortsätter med de betalstationstabeller som redan finns"));
        EXPECT_EQ(terminated, -1);
        EXPECT_FALSE(form->FirstLoad);
        EXPECT_TRUE(form->MainLayout->isEnabled());
        // Nothing of the new set was kept: the two files written before the failed one have
        // their old content back.
        EXPECT_EQ(ReadTables(folder.path()), old);
        EXPECT_TRUE(QFileInfo(folder.path() + QStringLiteral("/PayDef.dat")).isDir() == c.folderInPlace);
        EXPECT_EQ(StoredPayVer(), 11);
    }
}
