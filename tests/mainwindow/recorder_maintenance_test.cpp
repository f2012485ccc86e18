// The maintenance commands' work against a simulated recorder and the stand-in server, with the
// window's part recorded: firmware update, recorder settings, and their refusals.

#include "device/device_fixture.h"
#include "mainwindow/device/recorder_maintenance.h"
#include "mainwindow/firmware_fixture.h"
#include "support/position_fixture/position_images.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace resbok;
using namespace resbok::device;
using resbok::sim::Bytes;
using resbok::sim::Fault;

namespace {

struct RecordingUi : MaintenanceUi {
    void SetTimer1(bool enable) override { timer1 = enable; }
    void EnableStatusWindow(bool) override { statusOpen = true; }
    void DisplayStatus(const QString& text) override { status << text; }
    void DisplayStatusError(const QString& error, bool) override { errors << error; }
    void OfferCancel(std::function<void()> cancel) override
    {
        offers << bool(cancel);
        if (cancel && clickAvbrytOnOffer == offers.count(true))
            cancel();
    }
    void KeepStatusUntilClosed() override { kept = status.isEmpty() ? QString() : status.back(); }
    std::optional<int> Choose(const QString& question, const QStringList& choices, bool info) override
    {
        asked << question;
        offered = choices;
        informationButton = info;
        return choice;
    }
    std::optional<OwnPositionsChoice> AskOwnPositions(const std::vector<FileRecord>& positions, int count, bool second,
                                                      int reserved) override
    {
        ownPositionsShown = {int(positions.size()), count, second ? reserved : -1};
        return ownPositions;
    }
    QString AskOwnPositionsFile() override { return ownPositionsFile; }
    bool Upload(const QString& name, const QByteArray& data) override
    {
        if (!files)
            return false;
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        uploaded << name;
        return files->Upload(name, &buffer);
    }
    void ShowRecorderInStatusBar() override { ++statusBar; }
    std::optional<EEPROM_data> EditSettings(const EEPROM_data& block, int) override
    {
        shownBlock = block;
        if (beforeSave)
            beforeSave();
        if (!edit)
            return std::nullopt;
        EEPROM_data b = block;
        edit(b);
        return b;
    }
    void ShowErrorDialog(const QString& text) override { dialogs << text; }

    bool timer1 = true, statusOpen = false, informationButton = false;
    QString kept; // the last line of a status window kept open until the user closes it
    QStringList status, errors, asked, offered, dialogs;
    std::optional<int> choice;
    int statusBar = 0;
    EEPROM_data shownBlock;
    std::function<void(EEPROM_data&)> edit;
    std::function<void()> beforeSave;
    std::optional<OwnPositionsChoice> ownPositions;
    std::array<int, 3> ownPositionsShown{};
    QString ownPositionsFile;
    server::ServerFiles* files = nullptr;
    QStringList uploaded;
    QList<bool> offers;          // each offer of "Avbryt" (true) and its withdrawal (false)
    int clickAvbrytOnOffer = 0;  // "Avbryt" is clicked at once when this offer (1, 2, ...) comes
};

class MaintenanceTest : public test::DeviceServerTest {
protected:
    void SetUp() override
    {
        DeviceServerTest::SetUp();
        rec.replugOnRestart();
        dev = std::make_unique<TZentravoxKavlon>(rec.locations());
        dev->Server = access.get();
        dev->FirmwareBackupFolder = dataDir.path();
        test::putFile(server, QStringLiteral("kavlon/a.bin"), test::kavlonFirmware(2, 1, 0, "Kavlon 2.1"));
        test::putFile(server, QStringLiteral("kavlon/b.bin"), test::kavlonFirmware(2, 2, 0, "Kavlon 2.2"));
        test::putFile(server, QStringLiteral("kavlon/fwlist_00000E.txt"), "a.bin\nb.bin\n");
    }

    QTemporaryDir dataDir;
    device::testing::SimulatedRecorder rec{sim::Family::Kavlon};
    std::unique_ptr<TZentravoxKavlon> dev;
    RecordingUi ui;
};

} // namespace

TEST_F(MaintenanceTest, FirmwareUpdateChosenFromTheListEndsWithTheNewVersionShown)
{
    ui.choice = 1;
    UpdateFirmwareWork(*dev, ui);
    EXPECT_EQ(ui.asked, QStringList{QStringLiteral("Välj en av nedanstående firmwares.")});
    EXPECT_EQ(ui.offered, (QStringList{QStringLiteral("Kavlon 2.1"), QStringLiteral("Kavlon 2.2")}));
    EXPECT_TRUE(ui.informationButton);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ui.statusBar, 1);
    // The recorder's own name and version text after its restart, as the status bar shows them
    // (not the image's description).
    EXPECT_EQ(ui.kept, QStringLiteral("Klart! Enheten har nu firmware Kavlon Resbok Betalstation Cam 2.2 alpha 0"));
    EXPECT_TRUE(ui.timer1);
    EXPECT_FALSE(dev->IsConnected);
    EXPECT_EQ(dev->VerLo, 2);
}

TEST_F(MaintenanceTest, FirmwareUpdateFailuresAreReportedAndThePollRunsAgain)
{
    // A cancelled choice, a failed download, and an unplug while programming, which names the
    // saved flash and what to do.
    ui.choice = std::nullopt;
    UpdateFirmwareWork(*dev, ui);
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(ui.errors[0], QStringLiteral("Operationen avbruten av användaren"));

    test::failNext(server, QStringLiteral("b.bin"), 500, "fel");
    UpdateFirmwareWork(*dev, ui);
    ASSERT_EQ(ui.errors.size(), 2);
    EXPECT_EQ(ui.errors[1], QStringLiteral("Fel vid hämtning av firmwareuppdateringar"));

    ui.choice = 0;
    rec.recorder.injectFault('d', Fault(Fault::Unplug, 0, {}, 1, 4224 * 2));
    UpdateFirmwareWork(*dev, ui);
    ASSERT_EQ(ui.errors.size(), 3);
    EXPECT_TRUE(ui.errors[2].startsWith(QStringLiteral("Fel vid programmering av firmware")));
    const QStringList saved = QDir(dataDir.path()).entryList({QStringLiteral("FlashBackup_*.bin")});
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(ui.errors[2].contains(QDir::toNativeSeparators(QDir(dataDir.path()).filePath(saved[0]))));
    EXPECT_TRUE(ui.errors[2].contains(QStringLiteral("Uppdatera Zentravox/Kavlon databas")));
    EXPECT_TRUE(ui.timer1);
    EXPECT_EQ(ui.statusBar, 0);
}

TEST_F(MaintenanceTest, SettingsChangedAreReadBackAndOnlyTheChangesAreWritten)
{
    ui.edit = [](EEPROM_data& b) { b.MinLogMoving = 321; };
    // The recorder logs a trip while the window is open.
    ui.beforeSave = [this] {
        TZentravoxKavlon reader(rec.locations());
        ASSERT_TRUE(reader.Connect());
        reader.KavlonEE.ResbokCount = 14;
        ASSERT_TRUE(reader.SaveKavlonEE());
        reader.Disconnect();
    };
    ASSERT_TRUE(ChangeUnitSettingsWork(*dev, ui)) << ui.dialogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ui.shownBlock.ResbokCount, 10);

    TZentravoxKavlon reader(rec.locations());
    ASSERT_TRUE(reader.Connect());
    ASSERT_TRUE(reader.LoadKavlonEE(true));
    EXPECT_EQ(reader.KavlonEE.MinLogMoving, 321);
    EXPECT_EQ(reader.KavlonEE.ResbokCount, 14);
    reader.Disconnect();
}

TEST_F(MaintenanceTest, SettingsAreNotWrittenToARecorderSwappedWhileTheWindowWasOpen)
{
    device::testing::SimulatedRecorder other(sim::Family::Kavlon);
    other.recorder.setProgramFlash(sim::programFlashBytes(0x1111222233334444ull));
    const Bytes untouched = other.recorder.kavlonEeprom();
    ui.edit = [](EEPROM_data& b) { b.MinLogMoving = 321; };
    ui.beforeSave = [&] {
        rec.fake.removePort("ttyACM0");
        rec.fake.addPort("ttyACM0", other.recorder.portPath());
    };
    EXPECT_FALSE(ChangeUnitSettingsWork(*dev, ui));
    ASSERT_EQ(ui.dialogs.size(), 1);
    EXPECT_TRUE(ui.dialogs[0].startsWith(QStringLiteral("En annan enhet är ansluten")));
    EXPECT_EQ(other.recorder.kavlonEeprom(), untouched);
    EXPECT_EQ(other.recorder.count("*f") + other.recorder.count("*t"), 0);
}

TEST_F(MaintenanceTest, DatabaseUpdateSavesAndSendsTheOwnPositionsBeforeItInstalls)
{
    const Bytes image = sim::kavlonImage(0x10000, sim::sampleDatabase());
    test::putFile(server, QStringLiteral("kavlon.txt"),
                  "MIN_VER 1.0\r\nCURRENT_VER 1.9\r\nDB 060200000E0109 db62.bin 0001020509\r\n");
    test::putFile(server, QStringLiteral("kavlon/db62.zip"),
                  sim::storedZip({{"db62.bin", QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()))}}));
    // Two own positions after three cameras.
    rec.recorder.setKavlonEeprom(sim::kavlonEepromWithOwnPositions(2));
    Bytes old = sim::kavlonImage(0x400, {{{0, 0x200, 0x2FF, 3}, sim::cameraRun(3, 58.0f)}, {{1, 0x300000, 0x41FFFF, 0}, {}}});
    const Bytes own = sim::cameraRun(2, 57.0f);
    std::copy(own.begin(), own.end(), old.begin() + 0x200 + 30);
    rec.recorder.writeFlash(0, old);
    ui.files = files.get();

    // Saving into a folder that is not there fails the update before anything is installed.
    ui.ownPositions = OwnPositionsChoice{20, true, true, false};
    ui.ownPositionsFile = dataDir.filePath(QStringLiteral("saknas/egna.Zentravox"));
    UpdateDatabaseWork(*dev, ui, 0x42, QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7)));
    EXPECT_EQ(ui.ownPositionsShown, (std::array<int, 3>{2, 2, 50}));
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].startsWith(QStringLiteral("Kunde inte spara de egna positionerna")));
    EXPECT_EQ(rec.recorder.readFlash(0, old.size()), old);
    EXPECT_TRUE(ui.timer1);

    ui.ownPositions = OwnPositionsChoice{3, true, true, true};
    ui.ownPositionsFile = dataDir.filePath(QStringLiteral("egna.Zentravox"));
    UpdateDatabaseWork(*dev, ui, 0x42, QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7)));
    EXPECT_EQ(ui.errors.size(), 1) << ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ui.status.contains(QStringLiteral("Klart!")));
    QFile saved(ui.ownPositionsFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.size(), 660);
    ASSERT_EQ(ui.uploaded.size(), 1);
    EXPECT_TRUE(ui.uploaded[0].startsWith(QStringLiteral("0000000000000042 ")));
    EXPECT_TRUE(ui.uploaded[0].endsWith(QStringLiteral(" Resbok.Zentravox")));
    const QJsonObject uploads = test::received(server)[QStringLiteral("uploads")].toObject();
    EXPECT_EQ(uploads[ui.uploaded[0]].toObject()[QStringLiteral("size")].toInt(), 660);
    // The new database is in, moved up by the two kept positions and the 3 reserved places.
    EXPECT_EQ(rec.recorder.readFlash(0x1000 + (2 + 3) * 10, 0x100), Bytes(image.begin() + 0x1000, image.begin() + 0x1100));
    const Bytes ee = rec.recorder.kavlonEeprom();
    EXPECT_EQ(ee[120] | ee[121] << 8, 2);
}

// A list line that is no hex fails the update as any failed download does: the reason is shown,
// the port closed, the poll running; and the list is fetched anew, so a mended server is seen.
TEST_F(MaintenanceTest, ABrokenDatabaseListFailsTheUpdateAndIsFetchedAgain)
{
    const Bytes image = sim::kavlonImage(0x10000, sim::sampleDatabase());
    test::putFile(server, QStringLiteral("kavlon.txt"),
                  "MIN_VER 1.0\r\nCURRENT_VER 1.9\r\nDB 06020X000E0109 db62.bin 0001020509\r\n");
    test::putFile(server, QStringLiteral("kavlon/db62.zip"),
                  sim::storedZip({{"db62.bin", QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()))}}));
    // A unit with three cameras and no own positions.
    rec.recorder.setKavlonEeprom(sim::kavlonEepromWithOwnPositions(0));
    rec.recorder.writeFlash(0, sim::kavlonImage(0x400, {{{0, 0x200, 0x2FF, 3}, sim::cameraRun(3, 58.0f)}, {{1, 0x300000, 0x41FFFF, 0}, {}}}));
    UpdateDatabaseWork(*dev, ui, 0x42, QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7)));
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].startsWith(QStringLiteral("Fel vid hämtning av databas. kavlon.txt från servern har en felaktig rad")))
        << ui.errors[0].toStdString();
    EXPECT_TRUE(ui.errors[0].contains(QStringLiteral("\"0X\" är inget hexadecimalt tal"))) << ui.errors[0].toStdString();
    EXPECT_TRUE(ui.timer1);
    EXPECT_FALSE(dev->IsConnected);
    EXPECT_EQ(dev->NumDB, 0);

    // Mended, but the database itself is refused once: the cause is named.
    test::putFile(server, QStringLiteral("kavlon.txt"),
                  "MIN_VER 1.0\r\nCURRENT_VER 1.9\r\nDB 060200000E0109 db62.bin 0001020509\r\n");
    test::failNext(server, QStringLiteral("db62.zip"), 503, "upptagen");
    UpdateDatabaseWork(*dev, ui, 0x42, QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7)));
    ASSERT_EQ(ui.errors.size(), 2);
    EXPECT_EQ(ui.errors[1], QStringLiteral("Fel vid nedladdning av databasen. Databasen gick inte att hämta, HTTP-status 503"));
    EXPECT_TRUE(ui.timer1);
    EXPECT_FALSE(dev->IsConnected);

    UpdateDatabaseWork(*dev, ui, 0x42, QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7)));
    EXPECT_EQ(ui.errors.size(), 2) << ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ui.status.contains(QStringLiteral("Klart!")));
}

// "Avbryt" during the server steps: clicked while the database downloads, the update stops before
// anything reaches the recorder, says why, and leaves the poll running and the port closed; a
// second update runs through (the mark does not linger).
TEST_F(MaintenanceTest, ACancelledDatabaseDownloadWritesNothingToTheRecorder)
{
    const Bytes image = sim::kavlonImage(0x10000, sim::sampleDatabase());
    test::putFile(server, QStringLiteral("kavlon.txt"),
                  "MIN_VER 1.0\r\nCURRENT_VER 1.9\r\nDB 060200000E0109 db62.bin 0001020509\r\n");
    test::putFile(server, QStringLiteral("kavlon/db62.zip"),
                  sim::storedZip({{"db62.bin", QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()))}}));
    rec.recorder.setKavlonEeprom(sim::kavlonEepromWithOwnPositions(0));
    const Bytes old = sim::kavlonImage(0x400, {{{0, 0x200, 0x2FF, 3}, sim::cameraRun(3, 58.0f)}, {{1, 0x300000, 0x41FFFF, 0}, {}}});
    rec.recorder.writeFlash(0, old);
    const Bytes settings = rec.recorder.kavlonEeprom();

    ui.clickAvbrytOnOffer = 2;  // the list step offers it first, the download second
    UpdateDatabaseWork(*dev, ui, 0x42, QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7)));
    EXPECT_EQ(ui.offers, (QList<bool>{true, false, true, false}));
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(ui.errors[0], QStringLiteral("Operationen avbruten av användaren"));
    EXPECT_FALSE(ui.status.contains(QStringLiteral("Programmerar in ny databas...")));
    EXPECT_EQ(rec.recorder.readFlash(0, old.size()), old);
    EXPECT_EQ(rec.recorder.kavlonEeprom(), settings);
    EXPECT_TRUE(ui.timer1);
    EXPECT_FALSE(dev->IsConnected);
    EXPECT_FALSE(dev->Cancelled);

    ui.clickAvbrytOnOffer = 0;
    UpdateDatabaseWork(*dev, ui, 0x42, QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7)));
    EXPECT_EQ(ui.errors.size(), 1) << ui.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ui.status.contains(QStringLiteral("Klart!")));
}
