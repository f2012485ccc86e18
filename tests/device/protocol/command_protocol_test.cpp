#include "device/device_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace resbok::device;
using resbok::device::testing::SimulatedRecorder;
using resbok::sim::Fault;
namespace sim = resbok::sim;

namespace {

class KavlonLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rec.recorder.ok());
        ASSERT_TRUE(dev.DirectConnect(rec.devPath(), 9600));
    }
    // A command whose reply is only the status byte, judged from the port.
    bool restart(bool clearErrors)
    {
        dev.AddKavlonCommand('h');
        return dev.SendCommand() && dev.GetKavlonAckNack(true, clearErrors, true);
    }

    SimulatedRecorder rec{sim::Family::Kavlon};
    TZentravoxKavlon dev{rec.locations()};
};

} // namespace

TEST_F(KavlonLink, StatusByteJudgement)
{
    struct Case {
        const char* name;
        std::vector<std::pair<char, Fault>> faults;
        bool clearErrors;
        bool ok;
        int error;
        QString text;
    };
    const std::vector<Case> cases = {
        {"ACK", {}, false, true, ErrNone, ""},
        {"NAK with flags", {{'h', {Fault::Nak, 0x11}}}, false, false, ErrRecorderReported,
         "Flashminnet svarar ej i tid Ingen kontakt med eeprom "},
        {"NAK with old flags, ignored", {{'h', {Fault::Nak, 0x10}}}, true, true, ErrNone, ""},
        {"NAK with flags 0 is never success", {{'h', {Fault::Nak, 0}}}, true, false, ErrRecorderReported,
         "Enheten svarade NAK utan felorsak"},
        {"NAK, then no ACK after the flags", {{'h', {Fault::Nak, 0x10}}, {'c', {Fault::WrongStatus, 0x41}}}, true, false,
         ErrUnexpectedByte, "Oväntat tecken i buffern, hex: 41"},
        {"wrong byte", {{'h', {Fault::WrongStatus, 0xAB}}}, false, false, ErrUnexpectedByte,
         "Oväntat tecken i buffern, hex: AB"},
        {"silence", {{'h', {Fault::Silence}}}, false, false, ErrNoAnswer, "Inget svar från enhet"},
        {"no answer to the flag fetch", {{'h', {Fault::Nak, 0x10}}, {'c', {Fault::Silence}}}, false, false, ErrNoAnswer,
         "Inget svar från enhet"},
    };
    for (const Case& c : cases) {
        for (const auto& [letter, fault] : c.faults)
            rec.recorder.injectFault(letter, fault);
        dev.Error = 0;
        dev.ErrorString.clear();
        EXPECT_EQ(restart(c.clearErrors), c.ok) << c.name;
        EXPECT_EQ(dev.Error, c.error) << c.name;
        EXPECT_EQ(dev.ErrorString, c.text) << c.name;
    }
}

TEST_F(KavlonLink, ShortAndMissingReplies)
{
    rec.recorder.injectFault('i', {Fault::ShortReply, 100});
    EXPECT_FALSE(dev.LoadKavlonProgramFlashData());
    EXPECT_EQ(dev.Error, ErrShortReply);
    EXPECT_EQ(dev.ErrorString, "Timeout, för få tecken i inkommande buffer, 100 av önskade 257");

    rec.recorder.injectFault('i', {Fault::Silence});
    EXPECT_FALSE(dev.LoadKavlonProgramFlashData());
    EXPECT_EQ(dev.Error, ErrNoAnswer);
    EXPECT_EQ(dev.ErrorString, "Timeout, ingen inkommande data");

    // Stale bytes from before a command are purged by the send.
    rec.recorder.writeRaw({0x15, 0x15, 0x15});
    ASSERT_EQ(resbok::device::testing::waitForQueue(dev.port(), 3), 3);
    ASSERT_TRUE(dev.LoadKavlonProgramFlashData());
    EXPECT_EQ(dev.Kavlon300.h, 0x0123456789ABCDEFull);
}

TEST_F(KavlonLink, GpsSerialFlagsAloneAreToleratedDuringTransfers)
{
    struct Case {
        int flags;
        bool ok;
        int gpsErrors;
    };
    for (const Case c : {Case{0x0C, true, 1}, Case{0x04, true, 1}, Case{0x0D, false, 1}, Case{0x00, false, 0}}) {
        dev.GPSUARTErrors = 0;
        rec.recorder.injectFault('h', {Fault::Nak, c.flags});
        dev.AddKavlonCommand('h');
        ASSERT_TRUE(dev.SendCommand());
        ASSERT_EQ(dev.port().Read(1), 1);
        EXPECT_EQ(dev.KavlonAckIgnoreGPSUART(dev.port().RX_Buffer[0]), c.ok) << c.flags;
        EXPECT_EQ(dev.GPSUARTErrors, c.gpsErrors) << c.flags;
    }
}

TEST_F(KavlonLink, ClearRxBufferKeepsTheLastBytes)
{
    dev.AddKavlonCommand('z'); // unknown to the recorder: no answer
    ASSERT_TRUE(dev.SendCommand());
    rec.recorder.writeRaw({1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_TRUE(dev.ClearRxBuffer(7));
    ASSERT_EQ(dev.ReceiveData(7), 7);
    EXPECT_EQ(dev.InBuffer[0], 3);
    EXPECT_EQ(dev.InBuffer[6], 9);

    EXPECT_FALSE(dev.ClearRxBuffer(7)); // nothing waiting
    EXPECT_EQ(dev.Error, ErrNoAnswer);
    rec.recorder.writeRaw({1, 2});
    EXPECT_FALSE(dev.ClearRxBuffer(7));
    EXPECT_EQ(dev.Error, ErrShortReply);
}

TEST_F(KavlonLink, UnplugDuringAReplyIsReportedAsGone)
{
    rec.recorder.injectFault('i', {Fault::UnplugMidReply});
    EXPECT_FALSE(dev.LoadKavlonProgramFlashData());
    EXPECT_EQ(dev.Error, ErrShortReply);
    EXPECT_FALSE(dev.port().PortOpen());
    dev.AddKavlonCommand('a');
    EXPECT_FALSE(dev.SendCommand());
    EXPECT_EQ(dev.Error, ErrSendFailed);
}

TEST(ZentravoxLink, HexReplies)
{
    SimulatedRecorder rec(sim::Family::Zentravox);
    TZentravoxKavlon dev(rec.locations());
    ASSERT_TRUE(dev.DirectConnect(rec.devPath(), 9600));

    dev.AddZentravoxCommand('B');
    ASSERT_TRUE(dev.SendZentravoxCommand());
    ASSERT_EQ(dev.GetZentravoxAnswer(18), 18);
    EXPECT_EQ(dev.InBuffer[2], 0x41);

    rec.recorder.injectFault('A', {Fault::NonHex});
    dev.AddZentravoxCommand('A');
    ASSERT_TRUE(dev.SendZentravoxCommand());
    EXPECT_EQ(dev.GetZentravoxAnswer(1), -1);
    EXPECT_EQ(dev.Error, ErrNonHex);

    rec.recorder.injectFault('B', {Fault::ShortReply, 11});
    dev.AddZentravoxCommand('B');
    ASSERT_TRUE(dev.SendZentravoxCommand());
    EXPECT_EQ(dev.GetZentravoxAnswer(18), 5); // whole pairs only
}

TEST_F(KavlonLink, ClearKavlonNackFetchesTheFlagsWithoutText)
{
    struct Case {
        const char* name;
        std::vector<std::pair<char, Fault>> faults;
        bool ok;
        int error;
    };
    const std::vector<Case> cases = {
        {"ACK", {}, true, ErrNone},
        {"NAK, flags, ACK", {{'h', {Fault::Nak, 0x01}}}, true, ErrNone},
        {"NAK, flags, other byte", {{'h', {Fault::Nak, 0x01}}, {'c', {Fault::WrongStatus, 0x30}}}, false, ErrUnexpectedByte},
        {"other byte", {{'h', {Fault::WrongStatus, 0x31}}}, false, ErrUnexpectedByte},
    };
    for (const Case& c : cases) {
        for (const auto& [letter, fault] : c.faults)
            rec.recorder.injectFault(letter, fault);
        dev.Error = 0;
        dev.ErrorString.clear();
        dev.AddKavlonCommand('h');
        ASSERT_TRUE(dev.SendCommand()) << c.name;
        EXPECT_EQ(dev.ClearKavlonNack(), c.ok) << c.name;
        EXPECT_EQ(dev.Error, c.error) << c.name;
        EXPECT_TRUE(dev.ErrorString.isEmpty()) << c.name;
    }
}
