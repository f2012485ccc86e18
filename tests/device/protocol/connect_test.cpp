/*
 * Takes a device through connecting, identifying, reading and saving settings, and disconnecting
 * against simulated recorders of both families. Connect finds a port, asks who answers, reads the
 * settings block and fills in model, memory sizes and capabilities; failing underway must leave
 * the port closed. The simulator logs the commands it receives, and tests compare that log to show
 * what was sent and what was not. Its identity and settings must be prepared before Connect, which
 * reads them. The last tests follow how ports are banned, released and recognised again.
 */
#include "device/protocol/recorder_dates.h"
#include "device/device_fixture.h"
#include "support/recorder_sim/sim_records.h"

#include <QTimeZone>

#include <stdexcept>
#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace connect_test {

using namespace resbok::device;
using resbok::device::testing::SimulatedRecorder;
using resbok::sim::Fault;
namespace sim = resbok::sim;

namespace {

// Builds the expected journal times in UTC, so the comparison does not depend on the time zone of
// the machine running the tests.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

} // namespace

TEST(Connect, SecondFamilyIdentifiesAndDisconnects)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    TZentravoxKavlon dev(rec.locations());
    ASSERT_TRUE(dev.Connect(true, true, true)) << dev.ErrorString.toStdString();
    EXPECT_TRUE(dev.IsConnected);
    EXPECT_TRUE(dev.IsKavlon);
    EXPECT_FALSE(dev.IsZentravox);
    EXPECT_EQ(dev.Portname, rec.devPath());
    EXPECT_EQ(dev.port().CurrentBaudrate(), 9600u);
    EXPECT_EQ(dev.IsModel, 4);
    EXPECT_EQ(dev.UnitNameString, "Kavlon Resbok Betalstation Cam");
    EXPECT_EQ(dev.UnitVersionString, "1.9");
    EXPECT_EQ(dev.VersionType, "release");
    EXPECT_EQ(dev.MemoryTypeString, "32Mbit");
    // The size is given in bytes and is larger than the name suggests: 32 Mbit would be 4194304,
    // and this is 131072 more. Code that computes limits must use flashsize and not the name.
    EXPECT_EQ(dev.flashsize, 4325376u);
    EXPECT_EQ(dev.eepromsize, 128);
    EXPECT_TRUE(dev.IsFlashChecksum);
    EXPECT_TRUE(dev.IsGPSTalkCapable);
    EXPECT_EQ(dev.LatestLogg, utc(2026, 12, 1, 10, 20, 30));
    EXPECT_EQ(dev.KavlonEE.ResbokCount, 10);
    EXPECT_EQ(dev.GetSerial(), 0x0123456789ABCDEFull);

    // Already connected: nothing is sent again.
    const auto sent = rec.recorder.commands().size();
    EXPECT_TRUE(dev.Connect(true, true, true));
    EXPECT_EQ(rec.recorder.commands().size(), sent);

    EXPECT_TRUE(dev.Disconnect());
    EXPECT_FALSE(dev.IsConnected);
    EXPECT_FALSE(dev.port().PortOpen());
    EXPECT_EQ(dev.LastPortname, rec.devPath());
    // The log shows the order and that nothing is repeated. "*i" belongs to GetSerial, which
    // fetches the serial number when asked, so Connect itself needs just "*a" and "*g".
    EXPECT_EQ(rec.recorder.commands(), (std::vector<std::string>{"*a", "*g", "*i", "*b"}));
}

TEST(Connect, AConnectionHeldForOnePieceOfWorkEndsOnEveryWayOut)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    TZentravoxKavlon dev(rec.locations());
    try {
        // The object connects when created and disconnects when destroyed. The exception leaves
        // the block before any explicit disconnect, so the "*b" checked below can come only from
        // the destructor.
        RecorderConnection connection(dev);
        ASSERT_TRUE(connection);
        throw std::runtime_error("the work failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(dev.IsConnected);
    EXPECT_FALSE(dev.port().PortOpen());
    EXPECT_EQ(rec.recorder.commands().back(), "*b");

    // Makes the next identification go unanswered, so the object is created without a connection
    // and its destructor has nothing to end.
    rec.recorder.injectFault('a', {Fault::Silence});
    const auto sent = rec.recorder.commands().size();
    {
        RecorderConnection failed(dev, true, false);
        EXPECT_FALSE(failed);
    }
    EXPECT_EQ(rec.recorder.commands().size(), sent + 1);  // only the refused "*a"; no "*b" sent
}

TEST(Connect, SecondFamilyModelsAndVersions)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    // 128-Mbit unit (512-byte EEPROM, read with "*u") with GPRS, firmware 1.8 beta 3, no journal.
    rec.recorder.setKavlonIdent(sim::kavlonIdentBytes({1, 8, 3, 0x40, 0x02, 0x02}));
    sim::KavlonSettings s;
    s.eepromSize = 512;
    s.bvChar = 'b';
    s.bvSub = 3;
    rec.recorder.setKavlonEeprom(sim::kavlonEepromBytes(s));
    TZentravoxKavlon dev(rec.locations());
    ASSERT_TRUE(dev.Connect(true, true, true)) << dev.ErrorString.toStdString();
    // The larger block needs the command with a 16-bit length: 512 does not fit in the single
    // length byte that "*g" carries.
    EXPECT_EQ(rec.recorder.count("*u"), 1);
    EXPECT_TRUE(dev.IsPic32);
    EXPECT_TRUE(dev.IsGPRS);
    EXPECT_EQ(dev.IsModel, 5);
    EXPECT_EQ(dev.MemoryTypeString, "128Mbit");
    // Here the size is exactly 128 Mbit divided by eight, 16777216 bytes.
    EXPECT_EQ(dev.flashsize, 16777216u);
    EXPECT_EQ(dev.UnitNameString, "Kavlon GPRS Cam");
    EXPECT_EQ(dev.UnitVersionString, "1.8 beta 3");
    EXPECT_TRUE(dev.IsFlashChecksum);
    EXPECT_EQ(dev.LatestLogg, noJournalTime()); // no journal function
}

TEST(Connect, OldErrorFlagsDoNotHideTheRecorder)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    // A NAK with flags still shows that a recorder is answering. Connect goes on after it, and the
    // old flags must not remain as an error of the new connection.
    rec.recorder.injectFault('a', {Fault::Nak, 0x20});
    TZentravoxKavlon dev(rec.locations());
    EXPECT_TRUE(dev.Connect(true, true, true));
    EXPECT_TRUE(dev.IsKavlon);
    EXPECT_EQ(dev.Error, 0);

    rec.recorder.injectFault('i', {Fault::Silence});
    // An empty optional keeps a failed read apart from a real number, which 0 would not.
    EXPECT_EQ(dev.GetSerial(), std::nullopt); // the serial cannot be read: no number at all
}

// Whatever goes wrong while identifying, the caller sees the same outcome: ErrNoAnswer, not
// connected, port closed. The more specific code of the failing step is not passed on.
TEST(Connect, RefusedIdentificationAndBadBlockEndDisconnected)
{
    struct Case {
        const char* name;
        char letter;
        Fault fault;
    };
    const Case cases[] = {
        {"NAK without flags", 'a', {Fault::Nak, 0}},
        {"wrong status byte", 'a', {Fault::WrongStatus, 0x42}},
        {"settings block unreadable", 'g', {Fault::Silence}},
        {"unplugged while identifying", 'g', {Fault::Unplug}},
    };
    for (const Case& c : cases) {
        // A new simulator and device for each row, since one of the faults unplugs the recorder.
        SimulatedRecorder rec(sim::Family::Kavlon);
        rec.recorder.injectFault(c.letter, c.fault);
        TZentravoxKavlon dev(rec.locations());
        EXPECT_FALSE(dev.Connect(true, true, true)) << c.name;
        EXPECT_EQ(dev.Error, ErrNoAnswer) << c.name;
        EXPECT_FALSE(dev.IsConnected) << c.name;
        EXPECT_FALSE(dev.port().PortOpen()) << c.name;
        // The goodbye command is for an established connection; a failed attempt closes the port
        // without sending it.
        EXPECT_EQ(rec.recorder.count("*b"), 0) << c.name;
    }

    SimulatedRecorder rec(sim::Family::Kavlon);
    sim::Bytes block = sim::kavlonEepromBytes({});
    // Byte 31 seals bytes 0 to 30. Inverting it leaves the settings intact but makes the seal
    // wrong, so the block must be rejected on the seal alone.
    block[31] ^= 0xFF;
    rec.recorder.setKavlonEeprom(block);
    TZentravoxKavlon dev(rec.locations());
    EXPECT_FALSE(dev.Connect(true, true, true));
    EXPECT_EQ(dev.Error, ErrNoAnswer);
    // The half-done second-family attempt leaves no capability behind.
    EXPECT_FALSE(dev.IsCam || dev.IsResbok || dev.IsPayStation || dev.IsGPSTalkCapable);
}

TEST(Connect, NoRecorderPort)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    rec.fake.removePort("ttyACM0");
    TZentravoxKavlon dev(rec.locations());
    EXPECT_FALSE(dev.Connect(true, true, true));
    // With no port to try, the error differs from that of a port where nobody answers, so the user
    // can be told to check the cable rather than the unit.
    EXPECT_EQ(dev.Error, ErrPortNotOpened);
    EXPECT_EQ(dev.GeneralAttachError, TVexcom::NoPortFound);
}

TEST(Connect, FirstFamilyIdentifies)
{
    SimulatedRecorder rec(sim::Family::Zentravox);
    TZentravoxKavlon dev(rec.locations());
    ASSERT_TRUE(dev.Connect(true, true, true));
    EXPECT_TRUE(dev.IsZentravox);
    EXPECT_FALSE(dev.IsKavlon);
    EXPECT_TRUE(dev.IsResbok);
    EXPECT_EQ(dev.IsModel, 3);
    EXPECT_EQ(dev.UnitNameString, "Zentravox");
    EXPECT_EQ(dev.UnitVersionString, "2.9L (Modell 3) 0x41");
    EXPECT_EQ(dev.MemoryTypeString, "AT45DB041");
    EXPECT_EQ(dev.MaxCam, 54065);
    EXPECT_EQ(dev.eepromsize, 128);
    EXPECT_TRUE(dev.IsFirmwareUpdateable);
    EXPECT_TRUE(dev.IsGPSTalkCapable); // from 2.9
    EXPECT_EQ(dev.Zentravox_Type.Year, 2025);
    EXPECT_EQ(dev.LatestLogg, utc(2026, 11, 30, 17, 45, 0));
    // Needs no command of its own in this family: the log below shows none beyond presence,
    // identity, settings and goodbye.
    EXPECT_EQ(dev.GetSerial(), 12345678u);
    EXPECT_TRUE(dev.Disconnect());
    EXPECT_EQ(rec.recorder.commands(), (std::vector<std::string>{"&A", "&B", "&J", "&D"}));
}

TEST(Connect, FirstFamilyReadyByteAndOldFirmware)
{
    // 0 and 4 are accepted as whole values. 6 contains the bit of 4 and is still refused, so
    // testing that bit alone would be wrong.
    for (const auto& [ready, ok] : {std::pair{0, true}, std::pair{4, true}, std::pair{1, false}, std::pair{6, false}}) {
        SimulatedRecorder rec(sim::Family::Zentravox);
        rec.recorder.setReadyByte(static_cast<std::uint8_t>(ready));
        TZentravoxKavlon dev(rec.locations());
        EXPECT_EQ(dev.Connect(true, true, true), ok) << ready;
    }

    // Firmware 2.4 has no readable settings block and so no journal time.
    SimulatedRecorder rec(sim::Family::Zentravox);
    rec.recorder.setZentravoxIdent(sim::zentravoxIdentBytes({2, 4, 0x41, 1, 2020}));
    TZentravoxKavlon dev(rec.locations());
    ASSERT_TRUE(dev.Connect(true, true, true));
    // Size 0 means that there is no block to read, and therefore "&J" is not sent at all.
    EXPECT_EQ(dev.eepromsize, 0);
    EXPECT_EQ(rec.recorder.count("&J"), 0);
    EXPECT_EQ(dev.LatestLogg, noJournalTime());

    // An unreadable block does not fail the connection.
    SimulatedRecorder rec2(sim::Family::Zentravox);
    // This differs from the second family, where an unreadable settings block ends the attempt.
    // Here the connection stands and just the journal time is missing.
    rec2.recorder.injectFault('J', {Fault::ShortReply, 30});
    TZentravoxKavlon dev2(rec2.locations());
    EXPECT_TRUE(dev2.Connect(true, true, true));
    EXPECT_EQ(dev2.LatestLogg, noJournalTime());
}

// Saving must renew the XOR seals along with the values. The second family has three sealed areas:
// 0 to 30 with the seal in 31, 32 to 94 in 95, and 96 to 126 in 127. The two changes touch the
// second and third areas.
TEST(Connect, SettingsBlocksAreSavedWithTheirSeals)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    TZentravoxKavlon dev(rec.locations());
    ASSERT_TRUE(dev.Connect(true, true, true));
    dev.KavlonEE.pin = 4711;
    dev.KavlonEE.flags8.setBit(5, true);
    ASSERT_TRUE(dev.SaveKavlonEE());
    const sim::Bytes stored = rec.recorder.kavlonEeprom();
    // 4711 is 0x1267, stored low byte first: 0x67 in byte 122 and 0x12 in 123.
    EXPECT_EQ(stored[122] | (stored[123] << 8), 4711);
    EXPECT_EQ(stored[94] & 0x20, 0x20);
    EXPECT_EQ(stored[31], sim::xorSeal(stored, 0, 30));
    EXPECT_EQ(stored[95], sim::xorSeal(stored, 32, 94));
    EXPECT_EQ(stored[127], sim::xorSeal(stored, 96, 126));
    // Reading the block back shows that the new seals are accepted by the same check that Connect
    // relies on.
    ASSERT_TRUE(dev.LoadKavlonEE(true));
    EXPECT_EQ(dev.KavlonEE.pin, 4711);

    // 'f' is the write command, and its NAK must reach the caller as a failed save instead of
    // being taken as old flags.
    rec.recorder.injectFault('f', {Fault::Nak, 0x10});
    EXPECT_FALSE(dev.SaveKavlonEE());
    EXPECT_EQ(dev.Error, ErrRecorderReported);
    dev.Disconnect();

    SimulatedRecorder first(sim::Family::Zentravox);
    TZentravoxKavlon dev2(first.locations());
    ASSERT_TRUE(dev2.Connect(true, true, true));
    dev2.ZentravoxEE.MaxLog = 0x0BCD;
    ASSERT_TRUE(dev2.SaveZentravoxEE());
    const sim::Bytes ee = first.recorder.zentravoxEeprom();
    EXPECT_EQ(ee[22] | (ee[23] << 8), 0x0BCD);
    EXPECT_EQ(ee[4], 2020 >> 8); // bytes below 16 are never written

    first.recorder.injectFault('I', {Fault::Silence});
    // A silent first-family recorder during a write is reported as a failed send with its own
    // text, not as ErrNoAnswer.
    EXPECT_FALSE(dev2.SaveZentravoxEE());
    EXPECT_EQ(dev2.Error, ErrSendFailed);
    EXPECT_EQ(dev2.ErrorString, "Kan ej skriva data till eeprom");
}

// On this firmware the seal in byte 95 covers bytes 32 to 62 and not up to 94. Saving must use the
// range that the recorder itself uses, or the written block would not match its seal.
TEST(Connect, OldFirmwareSealsAreaTwoShort)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    rec.recorder.setKavlonIdent(sim::kavlonIdentBytes({0, 6, 1, 0, 0, 0x04}));
    sim::KavlonSettings s;
    s.oldArea2Seal = true;
    s.bvChar = 0;
    s.triggerVolt = 0;
    sim::Bytes block = sim::kavlonEepromBytes(s);
    block[88] = block[89] = 0;
    // Sealed again after the bytes have been changed; the order matters, as a seal is computed
    // from the block's current content.
    sim::sealKavlonEeprom(block, true);
    rec.recorder.setKavlonEeprom(block);
    TZentravoxKavlon dev(rec.locations());
    ASSERT_TRUE(dev.Connect(true, true, true));
    // Stored in byte 34, inside the short range, so the seal has to be computed anew.
    dev.KavlonEE.X_RedLimit = 9;
    ASSERT_TRUE(dev.SaveKavlonEE());
    const sim::Bytes stored = rec.recorder.kavlonEeprom();
    EXPECT_EQ(stored[34], 9);
    EXPECT_EQ(stored[95], sim::xorSeal(stored, 32, 62));
}

// An adapter with this vendor and product number may belong to some other device, so the port is
// put on the banned list instead of being sent commands. The ban lasts until no candidate port is
// plugged in, which lets the user release it by pulling the cable and inserting it again.
TEST(Connect, FtdiPortIsBannedUntilNoRecorderPortIsLeft)
{
    SimulatedRecorder rec(sim::Family::Zentravox, "ttyUSB0", "0403", "6001");
    TZentravoxKavlon dev(rec.locations());
    EXPECT_FALSE(dev.Connect(true, true, true));
    EXPECT_TRUE(rec.recorder.commands().empty()); // not probed at all
    EXPECT_TRUE(dev.BannedList.contains(rec.devPath("ttyUSB0")));
    EXPECT_FALSE(dev.IsAttached(false));

    rec.fake.removePort("ttyUSB0");
    // This call does two things: it reports that nothing is attached and, finding no port left,
    // empties the banned list. Without a call between unplugging and replugging, the ban would
    // remain.
    EXPECT_FALSE(dev.IsAttached(false));
    EXPECT_TRUE(dev.BannedList.isEmpty());

    rec.fake.addPort("ttyUSB0", rec.recorder.portPath(), "0403", "6001");
    // The same name and numbers as before are now accepted, since the list was emptied in between.
    EXPECT_TRUE(dev.IsAttached(false));
    EXPECT_EQ(dev.AttachedPort, rec.devPath("ttyUSB0"));
}

TEST(Connect, IsAttachedOnTheSamePort)
{
    SimulatedRecorder rec(sim::Family::Kavlon, "ttyACM3");
    TZentravoxKavlon dev(rec.locations());
    ASSERT_TRUE(dev.Connect(true, true, true));
    ASSERT_TRUE(dev.Disconnect());
    // With true, the port must be the one used last, here ttyACM3; with false, another recorder
    // port will do.
    EXPECT_TRUE(dev.IsAttached(true));
    rec.fake.removePort("ttyACM3");
    rec.fake.addPort("ttyACM5", rec.recorder.portPath());
    // Cleared so that the refused check can be seen to leave it empty, although a recorder is
    // present on ttyACM5.
    dev.AttachedPort.clear();
    EXPECT_FALSE(dev.IsAttached(true));
    EXPECT_TRUE(dev.AttachedPort.isEmpty()); // nothing else changes
    EXPECT_TRUE(dev.IsAttached(false));
}

}  // namespace connect_test
