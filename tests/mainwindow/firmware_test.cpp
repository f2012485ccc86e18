// Firmware from the stand-in server into a simulated recorder of each family: the list, the
// downloads and their checks, the install with the saved flash, the restart as the new version,
// and the failures on the way.

#include "device/device_fixture.h"
#include "mainwindow/firmware_fixture.h"
#include "support/position_fixture/position_images.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace resbok;
using namespace resbok::device;
using resbok::sim::Bytes;
using resbok::sim::Fault;

namespace {

// Also spelled as text in kKavlonId below. The personal file's name uses the text and the serial
// field uses this number, so the two must change together.
constexpr std::uint64_t kKavlonSerial = 0x0123456789ABCDEFull; // the simulator's
constexpr std::uint32_t kZentravoxSerial = 12345678;
using test::kavlonFirmware;
using test::kKavlonImage;

// Copies the simulator's byte vector into a QByteArray, so a saved file or a served file can be
// compared with or built from simulator bytes.
QByteArray bytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// A first-family firmware file: hardware code, serial, version at 16/17 and the sum word.
QByteArray zentravoxFirmware(std::uint8_t hi, std::uint8_t lo, std::uint8_t hw, std::uint32_t serial, int sumOffset = 0)
{
    // The file is 24272 summed bytes followed by a two-byte sum word. The pattern seed comes from
    // the version, 3.1 giving 49, so images of different versions are filled from different seeds.
    Bytes b = device::testing::patternBytes(24274, hi * 16 + lo);
    b[9] = hw;
    for (int i = 0; i < 4; ++i)
        b[12 + std::size_t(i)] = std::uint8_t(serial >> (8 * i));
    b[16] = hi;
    b[17] = lo;
    // Sixteen-bit addition that wraps at 65536, stored low byte first. It has to run after the
    // hardware code, serial and version are set, since those bytes are part of the sum. A nonzero
    // sumOffset gives a file of the right length whose sum word is wrong by that amount.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 24272; ++i)
        sum = std::uint16_t(sum + b[i]);
    sum = std::uint16_t(sum + sumOffset);
    b[24272] = std::uint8_t(sum);
    b[24273] = std::uint8_t(sum >> 8);
    return bytes(b);
}

// Joins a simulated recorder to the device object under test. The device object keeps raw pointers
// to out and to the base class's access, so dev is declared last: members are destroyed in reverse
// order, and it goes before the recorder, the memo lines and the server objects.
class FirmwareTest : public test::DeviceServerTest {
protected:
    // A recorder of the family, connected the whole way, whose restarts unplug and replug it.
    void attach(sim::Family family)
    {
        // The recorder has to exist before the device object, which is built from its locations.
        // Server, memo and backup folder are all set before Connect, so the connection already
        // runs with them in place.
        rec = std::make_unique<device::testing::SimulatedRecorder>(family);
        rec->replugOnRestart();
        dev = std::make_unique<TZentravoxKavlon>(rec->locations());
        dev->output().setMemo(&out);
        dev->Server = access.get();
        dev->FirmwareBackupFolder = dataDir.path();
        ASSERT_TRUE(dev->Connect()) << dev->ErrorString.toStdString();
    }
    void TearDown() override
    {
        // dev is null when a test ends before a device object was made.
        if (dev) {
            dev->Disconnect();
            dev->output().setMemo(nullptr);
        }
    }
    // Lists the flash backups in the temporary folder by name pattern. An empty result means that
    // no backup was made or that it was removed again, so the tests pair it with a look at the
    // flash itself.
    QStringList savedFlashFiles() const { return QDir(dataDir.path()).entryList({QStringLiteral("FlashBackup_*.bin")}); }
    bool memoHas(const QString& text) const
    {
        // Matches part of a line, which suits messages that go on with a path or another detail.
        // Calling contains on out.memo itself asks for a whole line instead.
        return std::any_of(out.memo.begin(), out.memo.end(), [&](const QString& l) { return l.contains(text); });
    }

    QTemporaryDir dataDir;
    device::testing::OutputLines out;
    std::unique_ptr<device::testing::SimulatedRecorder> rec;
    std::unique_ptr<TZentravoxKavlon> dev;
};

const QString kKavlonId = QStringLiteral("0123456789ABCDEF");

// Puts a second-family list and its files on the server. The list line holds the literal text
// fw_{id}.bin while the file is stored under the real id, so the download works if the device
// object fills in its own id. Without a personal image its line is left out, even if a file from
// an earlier call is still there.
void offerKavlon(const test::StandInServer& s, const QByteArray& general, const QByteArray& personal = {})
{
    QByteArray list = "general 2.1.bin\n";
    test::putFile(s, QStringLiteral("kavlon/general 2.1.bin"), general);
    if (!personal.isEmpty()) {
        list += "fw_{id}.bin\n";
        test::putFile(s, QStringLiteral("kavlon/fw_") + kKavlonId + QStringLiteral(".bin"), personal);
    }
    // The list is looked up by hardware text. The 0E at the end is the software byte; a unit with
    // software byte 0A needs fwlist_00000A.txt, as the last test shows.
    test::putFile(s, QStringLiteral("kavlon/fwlist_00000E.txt"), list);
}

} // namespace

// Checks text building and line parsing on a device object with no recorder and no server, by
// setting its fields directly.
TEST(FirmwareTexts, HardwareVersionAndListLines)
{
    TZentravoxKavlon dev;
    dev.IsKavlon = true;
    dev.Kavlon_Type.config_hi.Data = 0xA0;
    dev.Kavlon_Type.config_lo.Data = 0x02;
    dev.Kavlon_Type.software_config.Data = 0x0E;
    dev.Kavlon_Type.HW_Ver = 0;
    // The low configuration byte 0x02 becomes 0x03 here, and stays 0x02 for hardware version 3
    // below.
    EXPECT_EQ(dev.KavlonHardwareText(), QStringLiteral("A0030E")); // bit 0 set for hardware version 0
    dev.Kavlon_Type.HW_Ver = 3;
    EXPECT_EQ(dev.KavlonHardwareText(), QStringLiteral("A0020E"));
    dev.VerHi = 2;
    dev.VerLo = 5;
    EXPECT_EQ(dev.KavlonVersionText(), QStringLiteral("2.5c0"));
    dev.VersionType = QStringLiteral("beta");
    dev.KavlonEE.BV_char = 'b';
    dev.KavlonEE.BV_subversion = 3;
    EXPECT_EQ(dev.KavlonVersionText(), QStringLiteral("2.5b3"));
    EXPECT_EQ(dev.CheckKavlonFirmwareVersion(), -2); // no server link

    // The accepted lines show that outer spaces are trimmed, that the name is all that follows the
    // fourth comma, with its own commas kept, and that the hardware number is cut to its low byte:
    // 321 - 256 = 65. A comment line, an empty line, a missing field and a field that is not a
    // number are refused.
    const struct {
        const char* line;
        bool ok;
        int hi, lo, hw;
        std::uint64_t serial;
        const char* name;
    } cases[] = {
        {" 3,1,65,0,fw31.bin ", true, 3, 1, 65, 0, "fw31.bin"},
        {"3,1,321,12345678,fw,with,commas.bin", true, 3, 1, 65, 12345678, "fw,with,commas.bin"},
        {"; 3,1,65,0,comment.bin", false, 0, 0, 0, 0, ""},
        {"", false, 0, 0, 0, 0, ""},
        {"3,1,65,fw.bin", false, 0, 0, 0, 0, ""},
        {"3,x,65,0,fw.bin", false, 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        std::uint8_t hi = 0, lo = 0, hw = 0;
        std::uint64_t serial = 0;
        QString name;
        ASSERT_EQ(TZentravoxKavlon::DecodeLine(QString::fromUtf8(c.line), hi, lo, hw, serial, name), c.ok) << c.line;
        // For a refused line the output values are not checked, so callers have no promise about
        // them.
        if (c.ok) {
            EXPECT_EQ(hi, c.hi);
            EXPECT_EQ(lo, c.lo);
            EXPECT_EQ(hw, c.hw);
            EXPECT_EQ(serial, c.serial);
            EXPECT_EQ(name, QString::fromUtf8(c.name));
        }
    }
}

// The full second-family path: list, install of the personal image, restart, and the flash put
// back. The general image carries serial 0 and the personal one the unit's own serial.
TEST_F(FirmwareTest, SecondFamilyUpdateRestartsAsTheNewVersionWithItsFlashBack)
{
    attach(sim::Family::Kavlon);
    // A position database at the start of flash: the install must leave it as it was.
    const Bytes database = sim::kavlonImage(0x10000, sim::sampleDatabase());
    rec->recorder.writeFlash(0, database);
    // 260000 bytes reach past the 249216 bytes of whole blocks that the image touches, so the
    // comparison also catches damage just behind it.
    const Bytes before = rec->recorder.readFlash(0, 260000);
    offerKavlon(server, kavlonFirmware(2, 1, 0, "Kavlon 2.1"), kavlonFirmware(2, 2, kKavlonSerial, "Kavlon 2.2 special"));
    EXPECT_EQ(dev->CheckKavlonFirmwareVersion(), 0);

    // Entries keep the order of the list file here, general first, so index 1 below is the
    // personal image. The first family puts the personal image first instead.
    ASSERT_TRUE(dev->DownloadFirmwareList());
    ASSERT_EQ(dev->NumFW, 2);
    EXPECT_EQ(dev->FirmwareList[0].Description, QStringLiteral("Kavlon 2.1"));
    EXPECT_FALSE(dev->FirmwareList[0].personal);
    EXPECT_EQ(dev->FirmwareList[1].Description, QStringLiteral("Kavlon 2.2 special"));
    EXPECT_TRUE(dev->FirmwareList[1].personal);

    ASSERT_TRUE(dev->InstallFirmware(1)) << out.memo.join(QLatin1Char('\n')).toStdString();
    // This family restarts twice during an update, the first family once.
    EXPECT_EQ(rec->recorder.restarts(), 2);
    EXPECT_TRUE(dev->IsConnected);
    EXPECT_EQ(dev->VerHi, 2);
    EXPECT_EQ(dev->VerLo, 2);
    EXPECT_EQ(rec->recorder.readFlash(0, before.size()), before);
    EXPECT_TRUE(savedFlashFiles().isEmpty()); // not needed once the flash is back
    EXPECT_EQ(dev->FirmwareBackupFile, QString());
}

// One bad file empties the whole list: the general image is good in each case, and still no entry
// may remain.
TEST_F(FirmwareTest, SecondFamilyListFailuresLeaveAnEmptyList)
{
    attach(sim::Family::Kavlon);
    const QByteArray good = kavlonFirmware(2, 1, 0, "Kavlon 2.1");
    const struct {
        // The error page is 246912 zero bytes, which is exactly image plus trailer (246784 + 128),
        // and zeros also XOR to zero. Length and XOR byte would both pass, so the refusal has to
        // come from the 404 status. The other two cases are wrong in length: 246911 bytes, and
        // 65536 + 128 = 65664.
        const char* what;
        QByteArray personal;
        bool serverError;
    } cases[] = {
        {"an error page", good, true},
        {"one byte short", good.left(good.size() - 1), false},
        {"a small unit's image on a large unit", kavlonFirmware(2, 1, 0, "x", 65536), false},
    };
    for (const auto& c : cases) {
        offerKavlon(server, good, c.personal);
        // The pattern fw_ fits the personal file but not the fwlist_ name, so the list itself
        // still arrives.
        if (c.serverError)
            test::failNext(server, QStringLiteral("fw_"), 404, QByteArray(246912, 0));
        EXPECT_FALSE(dev->DownloadFirmwareList()) << c.what;
        EXPECT_EQ(dev->NumFW, 0) << c.what;
        EXPECT_TRUE(dev->FirmwareList.empty()) << c.what;
    }
    // The message names the file with the id filled in, not the {id} text from the list.
    EXPECT_TRUE(memoHas(QStringLiteral("Fel vid nedladdning av firmware fw_0123456789ABCDEF.bin")));
}

// Both images have the right length, so the list accepts them and the refusal belongs to
// InstallFirmware.
TEST_F(FirmwareTest, SecondFamilyImageThatFailsItsChecksIsNeverWritten)
{
    attach(sim::Family::Kavlon);
    QByteArray badXor = kavlonFirmware(2, 1, 0, "bad");
    // Flips one bit after the XOR byte was computed, so the two no longer agree.
    badXor[100] = char(badXor[100] ^ 1);
    // A valid XOR byte but a serial that is neither 0 nor this unit's.
    const QByteArray otherUnit = kavlonFirmware(2, 1, 0x1111, "someone else's");
    for (const QByteArray& image : {badXor, otherUnit}) {
        offerKavlon(server, image);
        ASSERT_TRUE(dev->DownloadFirmwareList());
        // Connecting and listing may leave entries in the log; clearing it here makes the check
        // below speak for the install alone. An empty log means the image is refused before the
        // flash is even read for a backup.
        rec->recorder.clearLog();
        EXPECT_FALSE(dev->InstallFirmware(0));
        EXPECT_TRUE(rec->recorder.flashAccesses().empty());
        EXPECT_TRUE(savedFlashFiles().isEmpty());
    }
}

// With the unit gone the flash cannot be put back, so the backup file is the remaining copy and
// has to stay, complete and with its path known.
TEST_F(FirmwareTest, UnplugWhileProgrammingLeavesTheSavedFlashAndSaysWhere)
{
    attach(sim::Family::Kavlon);
    const Bytes database = sim::kavlonImage(0x10000, sim::sampleDatabase());
    rec->recorder.writeFlash(0, database);
    // The image rounded up to whole 4224-byte blocks: 246784 / 4224 is 58 in integer division,
    // plus one is 59 blocks, or 249216 bytes. The saved file must hold exactly this range as it
    // was before the install.
    const std::uint32_t backupSize = 4224u * (kKavlonImage / 4224 + 1);
    const Bytes before = rec->recorder.readFlash(0, backupSize);
    offerKavlon(server, kavlonFirmware(2, 1, 0, "Kavlon 2.1"));
    ASSERT_TRUE(dev->DownloadFirmwareList());
    rec->recorder.injectFault('d', Fault(Fault::Unplug, 0, {}, 1, 4224 * 3));

    EXPECT_FALSE(dev->InstallFirmware(0));
    const QStringList saved = savedFlashFiles();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved[0].startsWith(QStringLiteral("FlashBackup_0123456789ABCDEF_")));
    EXPECT_EQ(dev->FirmwareBackupFile, QDir(dataDir.path()).filePath(saved[0]));
    QFile file(dev->FirmwareBackupFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes(before));
    EXPECT_TRUE(memoHas(QStringLiteral("Flashminnet sparat i")));
}

// The full first-family path, followed on the same connection by two damaged files that must empty
// the list again.
TEST_F(FirmwareTest, FirstFamilyListsPersonalFirstAndRestartsAsTheNewVersion)
{
    attach(sim::Family::Zentravox);
    // 92 pages of 264 bytes are 24288 bytes, the smallest whole number of pages that holds a
    // 24274-byte firmware file.
    const Bytes before = rec->recorder.readFlash(0, 264 * 92);
    // Hardware code 65 is the 0x41 in the images. The second line fails on hardware and the third
    // on serial, and neither gets a file on the server here. The two that remain have serial 0 or
    // the unit's own, and the personal one moves to the front although it stands last.
    test::putFile(server, QStringLiteral("quindle/fw.txt"),
                  "; firmware\r\n"
                  "3,0,65,0,general30.bin\r\n"
                  "3,1,66,0,otherhardware.bin\r\n"
                  "3,2,65,99,someoneelse.bin\r\n"
                  "3,1,65,12345678,mine31.bin\r\n");
    test::putFile(server, QStringLiteral("quindle/general30.bin"), zentravoxFirmware(3, 0, 0x41, 0));
    test::putFile(server, QStringLiteral("quindle/mine31.bin"), zentravoxFirmware(3, 1, 0x41, kZentravoxSerial));

    ASSERT_TRUE(dev->DownloadFirmwareList());
    ASSERT_EQ(dev->NumFW, 2);
    EXPECT_EQ(dev->FirmwareList[0].Description, QStringLiteral("Beställd uppdatering till Zentravox, Firmware 3.1"));
    EXPECT_EQ(dev->FirmwareList[1].Description, QStringLiteral("Zentravox Firmware 3.0"));

    ASSERT_TRUE(dev->InstallFirmware(0)) << out.memo.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rec->recorder.restarts(), 1);
    EXPECT_EQ(dev->VerHi, 3);
    EXPECT_EQ(dev->VerLo, 1);
    EXPECT_EQ(rec->recorder.readFlash(0, before.size()), before);
    EXPECT_TRUE(savedFlashFiles().isEmpty());

    // A sum word off by one refuses the whole list.
    test::putFile(server, QStringLiteral("quindle/general30.bin"), zentravoxFirmware(3, 0, 0x41, 0, 1));
    EXPECT_FALSE(dev->DownloadFirmwareList());
    EXPECT_EQ(dev->NumFW, 0);

    // A file cut short whose bytes, padded with zeros to the image's length, would sum to the
    // zero sum word: refused for its length, never padded.
    QByteArray cut = zentravoxFirmware(3, 0, 0x41, 0).left(8723);
    // Clears the last 300 bytes to make room for filler. The largest amount to add is 65535, which
    // takes 257 bytes of 255, so 300 are enough.
    std::fill(cut.end() - 300, cut.end(), '\0');
    std::uint32_t sum = 0;
    for (char c : cut)
        sum += std::uint8_t(c);
    // Spreads the missing amount over the cleared bytes, at most 255 in each: 600 would become
    // 255, 255 and 90. The sum is then a multiple of 65536, so its low 16 bits match a zero sum
    // word. The outer remainder makes the amount 0, not 65536, when the sum already fits.
    for (std::uint32_t missing = (65536 - sum % 65536) % 65536, i = 0; missing > 0; ++i) {
        const std::uint32_t add = std::min<std::uint32_t>(missing, 255);
        cut[cut.size() - 300 + qsizetype(i)] = char(add);
        missing -= add;
    }
    test::putFile(server, QStringLiteral("quindle/general30.bin"), cut);
    // Earlier messages are dropped so that the line checked below must come from this download.
    out.memo.clear();
    EXPECT_FALSE(dev->DownloadFirmwareList());
    EXPECT_EQ(dev->NumFW, 0);
    EXPECT_TRUE(out.memo.contains(QStringLiteral("Felaktig storlek på firmwarefilen general30.bin")))
        << out.memo.join(QLatin1Char('\n')).toStdString();
}

// A failure after the image is written but before any restart: the old flash contents have to
// return and the backup file is then removed.
TEST_F(FirmwareTest, FirstFamilyStartMarkRefusedPutsThePositionsBack)
{
    attach(sim::Family::Zentravox);
    // Seed 3 differs from the image's seed of 48, so the comparison can tell the old contents from
    // a leftover image.
    rec->recorder.writeFlash(0, device::testing::patternBytes(264 * 92, 3));
    const Bytes before = rec->recorder.readFlash(0, 264 * 92);
    test::putFile(server, QStringLiteral("quindle/fw.txt"), "3,0,65,0,general30.bin\r\n");
    test::putFile(server, QStringLiteral("quindle/general30.bin"), zentravoxFirmware(3, 0, 0x41, 0));
    ASSERT_TRUE(dev->DownloadFirmwareList());
    // The two-byte start mark is refused after the image went in.
    rec->recorder.injectFault('H', Fault(Fault::Refused, 1, {}, 1, 2));
    EXPECT_FALSE(dev->InstallFirmware(0));
    EXPECT_EQ(rec->recorder.readFlash(0, before.size()), before);
    EXPECT_EQ(rec->recorder.restarts(), 0);
    EXPECT_TRUE(savedFlashFiles().isEmpty()); // the flash is as it was
}

// The settings read is corrupted once the image is in flash. The install must give up before the
// restart, put the flash back and leave the stored settings untouched.
TEST_F(FirmwareTest, SecondFamilySettingsThatDoNotLoadAfterTheImagePutTheFlashBack)
{
    attach(sim::Family::Kavlon);
    rec->recorder.writeFlash(0, sim::kavlonImage(0x10000, sim::sampleDatabase()));
    const Bytes before = rec->recorder.readFlash(0, 4224u * (kKavlonImage / 4224 + 1));
    const Bytes settings = rec->recorder.kavlonEeprom();
    offerKavlon(server, kavlonFirmware(2, 1, 0, "Kavlon 2.1"));
    ASSERT_TRUE(dev->DownloadFirmwareList());
    // Set after connecting and listing, so that it is the install that meets the bad read.
    rec->recorder.injectFault('g', Fault(Fault::Corrupt, 0, {}, 20));

    EXPECT_FALSE(dev->InstallFirmware(0));
    EXPECT_EQ(rec->recorder.readFlash(0, before.size()), before);
    EXPECT_EQ(rec->recorder.kavlonEeprom(), settings); // no block written that did not load
    EXPECT_EQ(rec->recorder.restarts(), 0);
    // Neither count can be negative, so a sum of zero means that neither command was sent. The f
    // command also carries the version mark, so no mark was written either.
    EXPECT_EQ(rec->recorder.count("*f") + rec->recorder.count("*t"), 0);
}

TEST_F(FirmwareTest, SettingsNotWrittenAfterTheRoleChangedEndAsAFailureWithTheFlashBack)
{
    // An image that changes the unit's journal role needs the settings written after the
    // restart; when that write is refused the update has failed, though the unit runs the image.
    struct Case {
        const char* what;
        sim::Family family;
    };
    for (const Case c : {Case {"second family becomes a journal recorder", sim::Family::Kavlon},
                         Case {"first family stops keeping a journal", sim::Family::Zentravox}}) {
        SCOPED_TRACE(c.what);
        out.memo.clear();
        // attach is not used here because the identity and the flash contents have to be in place
        // before Connect reads the unit.
        rec = std::make_unique<device::testing::SimulatedRecorder>(c.family);
        rec->replugOnRestart();
        Bytes before;
        if (c.family == sim::Family::Kavlon) {
            sim::KavlonIdent id;
            id.software = 0x0A; // camera and pay stations, no journal
            rec->recorder.setKavlonIdent(sim::kavlonIdentBytes(id));
            rec->recorder.writeFlash(0, sim::kavlonImage(0x10000, sim::sampleDatabase()));
            before = rec->recorder.readFlash(0, 4224u * (kKavlonImage / 4224 + 1));
            rec->recorder.setJournalAfterRestart(true);
            offerKavlon(server, kavlonFirmware(2, 1, 0, "Kavlon 2.1"));
            // offerKavlon names its list for software byte 0E. This unit reports 0A, so the same
            // general image is offered again under the name it will ask for.
            test::putFile(server, QStringLiteral("kavlon/fwlist_00000A.txt"), "general 2.1.bin\n");
            Fault refused(Fault::Nak, 2);
            refused.skip = 1; // the version mark before the restart goes in
            rec->recorder.injectFault('f', refused);
        } else {
            rec->recorder.writeFlash(0, device::testing::patternBytes(264 * 92, 3));
            before = rec->recorder.readFlash(0, 264 * 92);
            rec->recorder.setJournalAfterRestart(false);
            test::putFile(server, QStringLiteral("quindle/fw.txt"), "3,0,65,0,general30.bin\r\n");
            test::putFile(server, QStringLiteral("quindle/general30.bin"), zentravoxFirmware(3, 0, 0x41, 0));
            rec->recorder.injectFault('I', Fault(Fault::Refused, 1));
        }
        dev = std::make_unique<TZentravoxKavlon>(rec->locations());
        dev->output().setMemo(&out);
        dev->Server = access.get();
        dev->FirmwareBackupFolder = dataDir.path();
        ASSERT_TRUE(dev->Connect()) << dev->ErrorString.toStdString();
        // Compared after the install: a changed role shows that the unit restarted into the new
        // image even though InstallFirmware returned false.
        const bool journalBefore = dev->IsResbok;
        ASSERT_TRUE(dev->DownloadFirmwareList());

        EXPECT_FALSE(dev->InstallFirmware(0)) << out.memo.join(QLatin1Char('\n')).toStdString();
        EXPECT_NE(dev->IsResbok, journalBefore);
        EXPECT_TRUE(dev->ErrorString.contains(QStringLiteral("kunde inte sparas efter omstarten"))) << dev->ErrorString.toStdString();
        // The positions are back all the same, and nothing is left to recover.
        EXPECT_EQ(rec->recorder.readFlash(0, before.size()), before);
        EXPECT_TRUE(savedFlashFiles().isEmpty());
        // The next round replaces the recorder while this device object still exists, so it is
        // disconnected first.
        dev->Disconnect();
        dev->output().setMemo(nullptr);
    }
}
