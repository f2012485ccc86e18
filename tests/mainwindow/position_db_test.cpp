// The position database from the stand-in server into a simulated recorder of each family:
// the list file, the downloads, the checks and the install, with the own positions kept.

#include "device/flash_fixture.h"
#include "mainwindow/device/device_server_access.h"
#include "server/server_files.h"
#include "support/position_fixture/position_images.h"
#include "support/stand_in_server/stand_in_http.h"

#include <QDate>

using namespace resbok;
using namespace resbok::device;
using resbok::sim::Bytes;
using resbok::sim::SimArea;
using resbok::sim::SimImageArea;

namespace {

constexpr std::size_t kImageSize = 0x10000;

Bytes databaseImage() { return sim::kavlonImage(kImageSize, sim::sampleDatabase()); }

const char* kList = "; databases\r\n"
                    "MIN_VER 1.0\r\n"
                    "CURRENT_VER 1.9\r\n"
                    "DB 060300000E0109 new.bin 0001020509 01\r\n"
                    "DB\t060200000E0109 db62.bin 0001020509 02\r\n"
                    "DB 050900000E0109 db59.bin 0001\r\n"
                    "DB 060200000F0109 other.bin 00\r\n"
                    "DB 060200010E0109 bigger.bin 00\r\n"
                    "DB 060200000E0108 oldfw.bin 00\r\n"
                    "NAME_DB 01 Nyaste\r\n"
                    "NAME_DB 02 Sverige komplett\r\n"
                    "NAME_DB 02 Andra namnet\r\n";

class PositionDbTest : public test::StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        test::pointAtStandIn(rest, server);
        http = std::make_unique<server::HttpClient>(test::standInOptions(server));
        files = std::make_unique<server::ServerFiles>(http.get(), &rest, server.baseUrl());
        access = std::make_unique<DeviceServerAccess>(*files);
    }

    std::unique_ptr<device::testing::FlashLink> kavlonUnit(std::uint16_t ownPositions = 0)
    {
        auto link = std::make_unique<device::testing::FlashLink>(sim::Family::Kavlon);
        TZentravoxKavlon& d = *link->dev;
        d.Kavlon_Type.Ver_Hi = 1;
        d.Kavlon_Type.Ver_Lo = 9;
        d.Kavlon_Type.software_config.Data = 0x0E;
        d.IsCam = true;
        d.Server = access.get();
        link->rec.recorder.setKavlonEeprom(resbok::sim::kavlonEepromWithOwnPositions(ownPositions));
        return link;
    }

    server::RestConnection rest;
    std::unique_ptr<server::HttpClient> http;
    std::unique_ptr<server::ServerFiles> files;
    std::unique_ptr<DeviceServerAccess> access;
};

int count(const sim::RecorderSim& r, const std::string& command) { return r.count(command); }

} // namespace

TEST_F(PositionDbTest, SecondFamilyListDownloadAndInstallReadBackEqual)
{
    const Bytes image = databaseImage();
    const QByteArray bin(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    test::putFile(server, QStringLiteral("kavlon.txt"), kList);
    test::putFile(server, QStringLiteral("kavlon/db62.zip"), sim::storedZip({{"db62.bin", bin}}));
    test::putFile(server, QStringLiteral("kavlon/db59.zip"), sim::storedZip({{"db59.bin", bin}}));
    auto unit = kavlonUnit();
    TZentravoxKavlon& d = *unit->dev;
    ASSERT_TRUE(unit->ok);

    ASSERT_TRUE(d.DownloadDatabaseList(false)) << d.ErrorString.toStdString();
    ASSERT_EQ(d.NumDB, 2); // 6.3, another configuration, software or firmware are skipped
    EXPECT_EQ(d.DatabaseList[0].Filename, QStringLiteral("db62.bin"));
    EXPECT_EQ(d.DatabaseList[0].ZipFilename, QStringLiteral("db62.zip"));
    EXPECT_EQ(d.DatabaseList[0].Description, QStringLiteral("Sverige komplett"));
    EXPECT_EQ(d.DatabaseList[1].Description, QStringLiteral("Databas för Kavlon med firmware 1.9"));
    EXPECT_FALSE(d.DatabaseList[0].Downloaded);

    ASSERT_TRUE(d.DownloadDatabase(0)) << d.ErrorString.toStdString();
    const DatabaseListStruct& e = d.DatabaseList[0];
    EXPECT_EQ(e.FileDate, QDateTime(QDate(2026, 3, 19), QTime(10, 30)));
    EXPECT_EQ(e.TopAddress, 0x3100u);
    EXPECT_EQ(e.buffer, image);

    ASSERT_TRUE(d.InstallDatabase(0, false, 0)) << d.ErrorString.toStdString();
    EXPECT_EQ(unit->rec.recorder.readFlash(0, 0x3100), Bytes(image.begin(), image.begin() + 0x3100));
    const Bytes ee = unit->rec.recorder.kavlonEeprom();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(ee[79], 2);
    EXPECT_EQ(ee[80], 134);
    EXPECT_EQ(ee[81], today.year() - 2000);
    EXPECT_EQ(ee[82], today.month());
    EXPECT_EQ(ee[83], today.day());

    // Only cameras and the journal are wanted: the other areas go, the journal stays.
    ASSERT_TRUE(d.DownloadDatabase(1)) << d.ErrorString.toStdString();
    const Bytes& small = d.DatabaseList[1].buffer;
    EXPECT_EQ(small[1], 2);
    EXPECT_EQ(small[2], 0);
    EXPECT_EQ(small[12], 1);
    EXPECT_EQ(sim::get24(small, 13), 0x300000u);
    EXPECT_EQ(d.DatabaseList[1].TopAddress, 0x200u + 200);
}

TEST_F(PositionDbTest, OwnPositionsAreKeptThroughAnInstall)
{
    const Bytes image = databaseImage();
    test::putFile(server, QStringLiteral("kavlon.txt"), kList);
    test::putFile(server, QStringLiteral("kavlon/db62.zip"),
                  sim::storedZip({{"db62.bin", QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()))}}));
    auto unit = kavlonUnit(2);
    TZentravoxKavlon& d = *unit->dev;
    // The unit's old database: three cameras, then two own positions; a journal above.
    const Bytes own = [] {
        Bytes b = sim::cameraRecord(57.7f, 11.97f, 70, 0x26);
        const Bytes c = sim::cameraRecord(60.17f, 24.94f, 50, 0x31);
        b.insert(b.end(), c.begin(), c.end());
        return b;
    }();
    Bytes old = sim::kavlonImage(0x400, {{{0, 0x200, 0x2FF, 3}, sim::cameraRun(3, 58.0f)}, {{1, 0x300000, 0x41FFFF, 0}, {}}});
    std::copy(own.begin(), own.end(), old.begin() + 0x200 + 30);
    unit->rec.recorder.writeFlash(0, old);
    const Bytes journal = device::testing::patternBytes(4096);
    unit->rec.recorder.writeFlash(0x300000, journal);

    ASSERT_TRUE(d.GetPersonalCams(0)) << d.ErrorString.toStdString();
    EXPECT_EQ(d.NumPC, 2);
    EXPECT_EQ(d.NumCam, 3);
    QByteArray file;
    ASSERT_TRUE(d.PersonalCamToStream(file));
    EXPECT_EQ(file.size(), 660);

    ASSERT_TRUE(d.DownloadDatabaseList(false)) << d.ErrorString.toStdString();
    ASSERT_TRUE(d.DownloadDatabase(0)) << d.ErrorString.toStdString();
    ASSERT_TRUE(d.InstallDatabase(0, true, 3)) << d.ErrorString.toStdString();
    const Bytes flash = unit->rec.recorder.readFlash(0, 0x3100 + 50);
    EXPECT_EQ(sim::get24(flash, 2 + 4), 0x200u + 200 - 1 + 50);                      // camera room grew by 5
    EXPECT_EQ(Bytes(flash.begin() + 0x200, flash.begin() + 0x200 + 50), sim::cameraRun(5)); // the new cameras
    EXPECT_EQ(Bytes(flash.begin() + 0x200 + 50, flash.begin() + 0x200 + 70), own);   // then the kept ones
    EXPECT_EQ(Bytes(flash.begin() + 0x1000 + 50, flash.begin() + 0x1100 + 50), Bytes(image.begin() + 0x1000, image.begin() + 0x1100));
    EXPECT_EQ(unit->rec.recorder.readFlash(0x300000, 4096), journal);
    const Bytes ee = unit->rec.recorder.kavlonEeprom();
    EXPECT_EQ(ee[120] | ee[121] << 8, 2);

    // Read again after the install, through a new connection: the same two positions.
    unit->dev->DirectDisconnect();
    ASSERT_TRUE(unit->dev->DirectConnect(unit->rec.devPath(), 9600));
    ASSERT_TRUE(d.GetPersonalCams(0));
    EXPECT_EQ(d.NumPC, 2);
    EXPECT_EQ(d.NumCam, 5);
}

TEST_F(PositionDbTest, AnImageThatFailsItsCheckProgramsNothing)
{
    auto unit = kavlonUnit(1);
    TZentravoxKavlon& d = *unit->dev;
    const Bytes before = unit->rec.recorder.kavlonEeprom();
    // A downloaded image whose camera room holds the database's cameras but not the unit's own
    // position; and one whose reserve would reach the journal.
    Bytes full = sim::kavlonImage(0x1000, {{{0, 0x200, 0x200 + 49, 5}, sim::cameraRun(5)}, {{1, 0x300000, 0x41FFFF, 0}, {}}});
    d.DatabaseList.resize(2);
    d.NumDB = 2;
    d.DatabaseListUsed = true;
    for (DatabaseListStruct& e : d.DatabaseList) {
        e.buffer = full;
        e.memsize = 0x1000;
        e.TopAddress = 0x200 + 50;
        e.Downloaded = true;
    }
    d.PersonalCamList.push_back(KameraPosToFileRecord(KameraPos{57.7f, 11.97f, 70, 0x06}));
    d.PersonalCamList.back().Latitude = FloatToPic32(95.0f); // damaged on the way
    d.NumPC = 1;
    EXPECT_FALSE(d.InstallDatabase(0, true, 0));
    EXPECT_TRUE(unit->out.memo.last().startsWith(QStringLiteral("Databasen är skadad, internt fel, fel: ")))
        << unit->out.memo.last().toStdString();
    d.DatabaseList[1].buffer = sim::kavlonImage(0x1000, {{{0, 0x200, 0x200 + 49, 5}, sim::cameraRun(5)},
                                                         {{1, 0x240, 0xFFF, 0}, {}}});
    EXPECT_FALSE(d.InstallDatabase(1, false, 3));
    EXPECT_EQ(unit->out.memo.last(), QStringLiteral("Ingen plats för extra reserverat utrymme för egna positioner (3)"));
    EXPECT_EQ(count(unit->rec.recorder, "*d"), 0);
    EXPECT_EQ(count(unit->rec.recorder, "*t"), 0);
    EXPECT_EQ(unit->rec.recorder.kavlonEeprom(), before);
}

TEST_F(PositionDbTest, DamagedOversizedOrRefusedDownloadsAreRefused)
{
    test::putFile(server, QStringLiteral("kavlon.txt"), kList);
    auto unit = kavlonUnit();
    TZentravoxKavlon& d = *unit->dev;
    ASSERT_TRUE(d.DownloadDatabaseList(false));

    test::putFile(server, QStringLiteral("kavlon/db62.zip"), QByteArray("PK\x03\x04 not really an archive"));
    EXPECT_FALSE(d.DownloadDatabase(0));
    EXPECT_FALSE(d.DatabaseList[0].Downloaded);

    // An entry that says it unpacks to more than 16 MiB.
    QByteArray big = sim::storedZip({{"db62.bin", QByteArray(64, '\xFF')}});
    const qsizetype dir = big.indexOf(QByteArray("PK\x01\x02", 4));
    big[dir + 24] = 1;
    big[dir + 25] = 0;
    big[dir + 26] = 0;
    big[dir + 27] = 1;
    test::putFile(server, QStringLiteral("kavlon/db62.zip"), big);
    EXPECT_FALSE(d.DownloadDatabase(0));

    // An error page is not an archive, whatever it holds.
    const Bytes image = databaseImage();
    const QByteArray good = sim::storedZip({{"db62.bin", QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()))}});
    test::putFile(server, QStringLiteral("kavlon/db62.zip"), good);
    test::failNext(server, QStringLiteral("db62.zip"), 503, good);
    EXPECT_FALSE(d.DownloadDatabase(0));
    EXPECT_TRUE(d.ErrorString.contains(QStringLiteral("503")));
    EXPECT_TRUE(d.DownloadDatabase(0)) << d.ErrorString.toStdString();

    // The whole list is dropped when one download of it fails.
    test::putFile(server, QStringLiteral("kavlon/db59.zip"), QByteArray("broken"));
    EXPECT_FALSE(d.DownloadDatabaseList(true));
    EXPECT_EQ(d.NumDB, 0);
}

TEST_F(PositionDbTest, NamesFromTheListAreEncodedInTheAddress)
{
    const Bytes image = databaseImage();
    test::putFile(server, QStringLiteral("kavlon.txt"), "MIN_VER 1\nCURRENT_VER 1\nDB\t060200000E0109 db#1%.bin 0001020509\n");
    test::putFile(server, QStringLiteral("kavlon/db#1%.zip"),
                  sim::storedZip({{"db#1%.bin", QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()))}}));
    auto unit = kavlonUnit();
    TZentravoxKavlon& d = *unit->dev;
    ASSERT_TRUE(d.DownloadDatabaseList(true)) << d.ErrorString.toStdString();
    ASSERT_EQ(d.NumDB, 1);
    EXPECT_TRUE(d.DatabaseList[0].Downloaded);
}

TEST_F(PositionDbTest, FirstFamilyConversionAndInstall)
{
    QByteArray records;
    for (int i = 0; i < 1000; ++i) {
        sim::SimFileRecord r;
        r.lat = 55.5f + 0.005f * float(i);
        r.lon = 13.0f + 0.003f * float(i);
        r.bearing = 3;
        r.speed = 90;
        r.flags = i % 100 == 7 ? 0x04 : 0x17; // ten records not valid
        records += sim::fileRecordBytes(r);
    }
    test::putFile(server, QStringLiteral("quindle/Zentravox.zip"), sim::storedZip({{"db.out", records}}));
    device::testing::FlashLink unit(sim::Family::Zentravox);
    TZentravoxKavlon& d = *unit.dev;
    d.Server = access.get();
    d.IsModel = 3;
    d.MaxCam = int((d.flashsize - 16) / 10);
    // The unit's header (its settings and check number) and two positions, one of them the user's.
    Bytes header = {2, 0, 0x05, 2, 3, 5, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 17, 4, 22};
    Bytes own = sim::pic32(57.7f);
    for (std::uint8_t b : sim::pic32(11.97f))
        own.push_back(b);
    own.push_back(0x26);
    own.push_back(70);
    Bytes cam = own;
    cam[8] = 0x02;
    header.insert(header.end(), cam.begin(), cam.end());
    header.insert(header.end(), own.begin(), own.end());
    unit.rec.recorder.writeFlash(0, header);

    ASSERT_TRUE(d.GetPersonalCams(0)) << d.ErrorString.toStdString();
    EXPECT_EQ(d.NumCam, 2);
    EXPECT_EQ(d.NumPC, 1);

    ASSERT_TRUE(d.DownloadDatabaseList(false)) << d.ErrorString.toStdString();
    ASSERT_EQ(d.NumDB, 1);
    const DatabaseListStruct& e = d.DatabaseList[0];
    EXPECT_TRUE(e.Downloaded);
    EXPECT_EQ(e.Filename, QStringLiteral("Zentravox.OUT"));
    EXPECT_EQ(e.TopAddress, 9916u);
    EXPECT_EQ(e.Description, QStringLiteral("Zentravox databas daterad 2026-03-19 10:30:00"));
    EXPECT_EQ(e.buffer[8 + 16], 0x80 | 0x10 | 0x40 | 3); // flags bits 2, 1 and 4 with the bearing

    ASSERT_TRUE(d.InstallDatabase(0, true, 0)) << d.ErrorString.toStdString();
    const Bytes flash = unit.rec.recorder.readFlash(0, 9926);
    EXPECT_EQ(flash[0] | flash[1] << 8, 991);
    EXPECT_EQ(Bytes(flash.begin() + 2, flash.begin() + 15), Bytes(header.begin() + 2, header.begin() + 15));
    EXPECT_EQ(Bytes(flash.begin() + 16, flash.begin() + 9916), Bytes(e.buffer.begin() + 16, e.buffer.begin() + 9916));
    EXPECT_EQ(Bytes(flash.begin() + 9916, flash.begin() + 9926), own);
    ASSERT_TRUE(d.GetPersonalCams(0));
    EXPECT_EQ(d.NumPC, 1);
    EXPECT_EQ(d.NumCam, 991);
}

TEST_F(PositionDbTest, FirstFamilyUnitsWithLittleFlash)
{
    QByteArray records;
    for (int i = 0; i < 3300; ++i) {
        sim::SimFileRecord r;
        r.lat = 55.5f + 0.001f * float(i);
        r.country = i == 0 ? "de" : "se";
        records += sim::fileRecordBytes(r);
    }
    test::putFile(server, QStringLiteral("quindle/Zentravox.zip"), sim::storedZip({{"db.out", records}}));
    device::testing::FlashLink unit(sim::Family::Zentravox);
    TZentravoxKavlon& d = *unit.dev;
    d.Server = access.get();
    d.flashsize = 32768; // takes Nordic positions only, at most 3,275 of them
    d.MaxCam = int((d.flashsize - 16) / 10);
    EXPECT_FALSE(d.DownloadDatabaseList(false));
    EXPECT_TRUE(d.ErrorString.startsWith(QStringLiteral("Databasen ryms inte i minnet"))) << d.ErrorString.toStdString();
    EXPECT_EQ(d.NumDB, 0);

    // No archive, or an archive with an impossible date: refused with the reason, nothing kept.
    d.flashsize = 540672;
    const std::pair<QByteArray, const char*> broken[] {
        {QByteArray("no archive"), "ingen ZIP-fil"},
        {sim::storedZip({{"db.out", records}}, (46u << 25) | (13u << 21) | (1u << 16)), "datumstämpel"},
    };
    for (const auto& [archive, reason] : broken) {
        test::putFile(server, QStringLiteral("quindle/Zentravox.zip"), archive);
        EXPECT_FALSE(d.DownloadDatabaseList(false)) << reason;
        EXPECT_TRUE(d.ErrorString.startsWith(QStringLiteral("Databasarkivet från servern är skadat")));
        EXPECT_TRUE(d.ErrorString.contains(QString::fromUtf8(reason))) << d.ErrorString.toStdString();
        EXPECT_EQ(d.NumDB, 0);
        EXPECT_TRUE(d.DatabaseList.empty());
    }

    d.flashsize = 16384; // takes nothing: no empty database to write over its positions
    EXPECT_FALSE(d.DownloadDatabaseList(false));
    EXPECT_FALSE(d.ErrorString.isEmpty());
    EXPECT_EQ(d.NumDB, 0);
}

TEST_F(PositionDbTest, ServedDatabasesGoIntoConnectedRecordersOfBothFamilies)
{
    for (const sim::Family family : {sim::Family::Kavlon, sim::Family::Zentravox}) {
        device::testing::SimulatedRecorder rec(family);
        TZentravoxKavlon d(rec.locations());
        d.Server = access.get();
        ASSERT_TRUE(d.Connect(true, true, true)) << d.ErrorString.toStdString();
        ASSERT_TRUE(d.DownloadDatabaseList(true)) << d.ErrorString.toStdString();
        ASSERT_EQ(d.NumDB, 1);
        ASSERT_TRUE(d.InstallDatabase(0, true, 0)) << d.ErrorString.toStdString();
        const DatabaseListStruct& e = d.DatabaseList[0];
        EXPECT_EQ(e.FileDate, QDateTime(QDate(2026, 3, 19), QTime(10, 30)));
        const Bytes flash = rec.recorder.readFlash(0, e.TopAddress);
        if (family == sim::Family::Kavlon) {
            EXPECT_EQ(e.Description, QStringLiteral("Fartkameror Sverige"));
            EXPECT_EQ(flash, Bytes(e.buffer.begin(), e.buffer.begin() + e.TopAddress));
            EXPECT_EQ(sim::get24(flash, 2 + 7), 3u); // three cameras
        } else {
            EXPECT_EQ(flash[0] | flash[1] << 8, 3);
            EXPECT_EQ(Bytes(flash.begin() + 16, flash.begin() + 20), sim::pic32(57.72050f));
        }
        d.Disconnect();
    }
}

TEST_F(PositionDbTest, InstalledAreasAreMatchedAgainstTheOfferedDatabases)
{
    const Bytes image = databaseImage();
    const QByteArray bin(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    test::putFile(server, QStringLiteral("kavlon/db62.zip"), sim::storedZip({{"db62.bin", bin}}));
    test::putFile(server, QStringLiteral("kavlon/db59.zip"), sim::storedZip({{"db59.bin", bin}}));
    auto unit = kavlonUnit();
    TZentravoxKavlon& d = *unit->dev;
    ASSERT_TRUE(unit->ok);
    const auto offer = [&](const char* dbLines) {
        test::putFile(server, QStringLiteral("kavlon.txt"), QByteArray("MIN_VER 1.0\r\nCURRENT_VER 1.9\r\n") + dbLines);
        d.KavlonTxt_Loaded = false; // the list is loaded once per run
        d.kavlontxt.clear();
    };
    const char* both = "DB 060200000E0109 db62.bin 0001020509\r\nDB 050900000E0109 db59.bin 0001\r\n";
    offer(both);
    EXPECT_FALSE(d.VerifyInstalledMemoryAreas(true)); // no connected unit
    d.IsConnected = true;

    // The whole database (cameras, journal, ISA points, speed data, pay stations) is the first offer.
    ASSERT_TRUE(d.DownloadDatabaseList(true)) << d.ErrorString.toStdString();
    ASSERT_TRUE(d.InstallDatabase(0, false, 0)) << d.ErrorString.toStdString();
    EXPECT_TRUE(d.VerifyInstalledMemoryAreas(false));

    // Offered only the cameras-and-journal database, the unit holds areas nobody asked for.
    offer("DB 050900000E0109 db59.bin 0001\r\n");
    EXPECT_FALSE(d.VerifyInstalledMemoryAreas(false));
    EXPECT_TRUE(d.VerifyInstalledMemoryAreas(true));

    // With that one installed, the strict match holds; a list offering only the whole database
    // requires areas the unit lacks, in both modes.
    ASSERT_TRUE(d.DownloadDatabaseList(true)) << d.ErrorString.toStdString();
    ASSERT_TRUE(d.InstallDatabase(0, false, 0)) << d.ErrorString.toStdString();
    EXPECT_TRUE(d.VerifyInstalledMemoryAreas(false));
    offer("DB 060200000E0109 db62.bin 0001020509\r\n");
    EXPECT_FALSE(d.VerifyInstalledMemoryAreas(true));
    offer(both);
    EXPECT_TRUE(d.VerifyInstalledMemoryAreas(false));

    // The unit's index cannot be read: no answer.
    unit->rec.recorder.injectFault('e', {sim::Fault::Silence});
    EXPECT_FALSE(d.VerifyInstalledMemoryAreas(true));

    // A list line that is not hex: no answer, with the reason, and the list fetched anew next time.
    offer("DB 06020X000E0109 db62.bin 0001020509\r\n");
    EXPECT_FALSE(d.VerifyInstalledMemoryAreas(true));
    EXPECT_TRUE(d.ErrorString.startsWith(QStringLiteral("kavlon.txt från servern har en felaktig rad: "))) << d.ErrorString.toStdString();
    EXPECT_FALSE(d.KavlonTxt_Loaded);
    test::putFile(server, QStringLiteral("kavlon.txt"), QByteArray("MIN_VER 1.0\r\nCURRENT_VER 1.9\r\n") + both);
    EXPECT_TRUE(d.VerifyInstalledMemoryAreas(false));
}
