/*
 * Runs the command layer against a simulated recorder and checks how replies, refusals and silence
 * become return values, error codes and Swedish texts. A command is first added to the frame and
 * then sent, and the reply is judged by a separate call that must follow the send. Faults are
 * injected per command letter before the command goes out. Error, ErrorString and the receive
 * buffer belong to the device object and live on between commands, so tests that loop over cases
 * reset the error state first. Later tests cover background work, memory reads and the speed type
 * query on the same link.
 */
#include "device/device_fixture.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace resbok::device;
using resbok::device::testing::SimulatedRecorder;
using resbok::sim::Fault;
namespace sim = resbok::sim;

namespace {

// Gives each test an open line to a simulated second-family recorder. DirectConnect opens the port
// without identifying the unit, so IsKavlon stays false and tests that depend on it set it
// themselves.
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

    // Declared before dev because dev is built from its locations. Members are destroyed in
    // reverse order, so the recorder also outlives the device using it.
    SimulatedRecorder rec{sim::Family::Kavlon};
    TZentravoxKavlon dev{rec.locations()};
};

} // namespace

TEST_F(KavlonLink, StatusByteJudgement)
{
    // Faults are paired with the letter of the command they spoil: 'h' is the command itself and
    // 'c' the fetch of the error flags that follows a NAK.
    struct Case {
        const char* name;
        std::vector<std::pair<char, Fault>> faults;
        bool clearErrors;
        bool ok;
        int error;
        QString text;
    };
    // Each flag bit has its own text, and the texts are joined: 0x11 is 0x01 plus 0x10, hence two
    // sentences, each with a trailing space. With clearErrors set, a NAK counts as success if it
    // carried flags and an ACK follows them; flags of 0 give no such excuse.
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
        // The device is shared by the rows, so an error left from the previous row could otherwise
        // pass for the result of this one.
        dev.Error = 0;
        dev.ErrorString.clear();
        EXPECT_EQ(restart(c.clearErrors), c.ok) << c.name;
        EXPECT_EQ(dev.Error, c.error) << c.name;
        EXPECT_EQ(dev.ErrorString, c.text) << c.name;
    }
}

TEST_F(KavlonLink, ShortAndMissingReplies)
{
    // Some bytes but too few give ErrShortReply and a text with both counts; no bytes at all give
    // ErrNoAnswer. Callers can thus tell a broken transfer from a silent unit.
    rec.recorder.injectFault('i', {Fault::ShortReply, 100});
    EXPECT_FALSE(dev.LoadKavlonProgramFlashData());
    EXPECT_EQ(dev.Error, ErrShortReply);
    EXPECT_EQ(dev.ErrorString, "Timeout, för få tecken i inkommande buffer, 100 av önskade 257");

    // The fault spoils one reply, so the load further down gets a normal answer again.
    rec.recorder.injectFault('i', {Fault::Silence});
    EXPECT_FALSE(dev.LoadKavlonProgramFlashData());
    EXPECT_EQ(dev.Error, ErrNoAnswer);
    EXPECT_EQ(dev.ErrorString, "Timeout, ingen inkommande data");

    // Stale bytes from before a command are purged by the send.
    rec.recorder.writeRaw({0x15, 0x15, 0x15});
    // Waits until the three bytes really are in the input queue. If they arrived after the send,
    // its purge would miss them and they would be read as the start of the reply.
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
    // The tolerated bits are 0x04 and 0x08. 0x0D also has 0x01 set, so the transfer fails, yet the
    // GPS error is still counted. Flags of 0 name no GPS error and are neither tolerated nor
    // counted.
    for (const Case c : {Case{0x0C, true, 1}, Case{0x04, true, 1}, Case{0x0D, false, 1}, Case{0x00, false, 0}}) {
        dev.GPSUARTErrors = 0;
        rec.recorder.injectFault('h', {Fault::Nak, c.flags});
        dev.AddKavlonCommand('h');
        ASSERT_TRUE(dev.SendCommand());
        // The status byte is read straight from the port, because KavlonAckIgnoreGPSUART judges a
        // byte already received and fetches just the flags itself.
        ASSERT_EQ(dev.port().Read(1), 1);
        EXPECT_EQ(dev.KavlonAckIgnoreGPSUART(dev.port().RX_Buffer[0]), c.ok) << c.flags;
        EXPECT_EQ(dev.GPSUARTErrors, c.gpsErrors) << c.flags;
    }
}

TEST_F(KavlonLink, ClearRxBufferKeepsTheLastBytes)
{
    // The send empties the input queue, and since no answer follows, the queue afterwards holds
    // exactly the bytes written next.
    dev.AddKavlonCommand('z'); // unknown to the recorder: no answer
    ASSERT_TRUE(dev.SendCommand());
    rec.recorder.writeRaw({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Nine bytes are waiting and seven are to be kept, so 1 and 2 are dropped and the next read
    // begins with 3.
    ASSERT_TRUE(dev.ClearRxBuffer(7));
    ASSERT_EQ(dev.ReceiveData(7), 7);
    EXPECT_EQ(dev.InBuffer[0], 3);
    EXPECT_EQ(dev.InBuffer[6], 9);

    EXPECT_FALSE(dev.ClearRxBuffer(7)); // nothing waiting
    EXPECT_EQ(dev.Error, ErrNoAnswer);
    rec.recorder.writeRaw({1, 2});
    // Two waiting bytes cannot fill the seven asked for, which is a short reply and not silence.
    EXPECT_FALSE(dev.ClearRxBuffer(7));
    EXPECT_EQ(dev.Error, ErrShortReply);
}

TEST_F(KavlonLink, UnplugDuringAReplyIsReportedAsGone)
{
    rec.recorder.injectFault('i', {Fault::UnplugMidReply});
    EXPECT_FALSE(dev.LoadKavlonProgramFlashData());
    // The half reply was read before the line went, or the hang-up took it with it: which one
    // depends on when the reading thread ran.
    EXPECT_TRUE(dev.Error == ErrShortReply || dev.Error == ErrNoAnswer) << dev.Error;
    // The failed read also closes the port, so the next command fails at the send instead of
    // waiting for an answer.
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
    // The length counts decoded bytes, not characters: 18 bytes travel as 36 hex digits, and
    // InBuffer holds the decoded values.
    ASSERT_EQ(dev.GetZentravoxAnswer(18), 18);
    EXPECT_EQ(dev.InBuffer[2], 0x41);

    rec.recorder.injectFault('A', {Fault::NonHex});
    dev.AddZentravoxCommand('A');
    ASSERT_TRUE(dev.SendZentravoxCommand());
    // -1 marks a character that is no hex digit, as distinct from a short reply, which returns the
    // number of bytes it did get.
    EXPECT_EQ(dev.GetZentravoxAnswer(1), -1);
    EXPECT_EQ(dev.Error, ErrNonHex);

    rec.recorder.injectFault('B', {Fault::ShortReply, 11});
    dev.AddZentravoxCommand('B');
    ASSERT_TRUE(dev.SendZentravoxCommand());
    // Eleven characters make five pairs, and the odd last digit is dropped.
    EXPECT_EQ(dev.GetZentravoxAnswer(18), 5); // whole pairs only
}

// ClearKavlonNack accepts an ACK directly, or a NAK whose flags can be fetched and are followed by
// an ACK. Unlike GetKavlonAckNack it leaves ErrorString empty even when it fails, so a caller that
// wants a message must supply it.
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

TEST_F(KavlonLink, SingleBytesAndWaitingForOne)
{
    rec.recorder.writeRaw({'x', 'y', 0x06, 'z'});
    // Waiting consumes everything up to and including the wanted byte: 'x', 'y' and 0x06 are gone,
    // and 'z' is next.
    EXPECT_TRUE(dev.WaitForChar(0x06));
    const std::optional<std::uint8_t> next = dev.ReceiveChar();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, 'z');
    // Nothing more comes: both give up after the read deadline instead of waiting 15 seconds.
    EXPECT_FALSE(dev.ReceiveChar().has_value());
    EXPECT_FALSE(dev.WaitForChar(0x06));
    // Cancellation takes precedence: the wait fails although the wanted byte has been written.
    dev.Cancelled = true;
    rec.recorder.writeRaw({0x06});
    EXPECT_FALSE(dev.WaitForChar(0x06));
}

TEST_F(KavlonLink, RunAsyncReportsTheTasksExceptionAndFinishesOnTheMainThread)
{
    struct Case {
        const char* name;
        std::function<void()> work;
        int error;
        QString text;
    };
    const std::vector<Case> cases = {
        {"work on the recorder", [this] { dev.PlaySound(3); }, ErrNone, ""},
        {"standard exception", [] { throw std::runtime_error("kabeln lossnade"); }, ErrTaskException,
         "std::runtime_error: kabeln lossnade"},
        {"another class", [] { throw std::out_of_range("post 7"); }, ErrTaskException, "std::out_of_range: post 7"},
    };
    // Set by hand because the fixture does not identify the unit, and PlaySound is to send its
    // command as for a second-family recorder.
    dev.IsKavlon = true;
    for (const Case& c : cases) {
        dev.Error = 0;
        dev.ErrorString.clear();
        // Set before the start to show that RunAsync clears an old cancellation before the work
        // runs; otherwise new work would stop at once.
        dev.Cancelled = true;
        // Written by the worker and read by the main thread, hence atomic. The completion flag can
        // be a plain bool, as it is set and polled on the main thread.
        std::atomic<bool> workerThread{false};
        bool done = false, doneOnMain = false, cancelledSeen = true;
        dev.RunAsync(
            [&] {
                workerThread = QThread::currentThread() != qApp->thread();
                cancelledSeen = dev.Cancelled;
                c.work();
            },
            [&] {
                done = true;
                doneOnMain = QThread::currentThread() == qApp->thread();
            });
        // The wait must run the event loop, because the completion callback is delivered through
        // it to this thread. A blocking wait would keep it from ever arriving.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000)) << c.name;
        EXPECT_TRUE(workerThread) << c.name;
        EXPECT_TRUE(doneOnMain) << c.name;
        EXPECT_FALSE(cancelledSeen) << c.name;
        EXPECT_EQ(dev.Error, c.error) << c.name;
        // The text is the class name of the exception, a colon and its message. The worker catches
        // the exception, so it does not end the program.
        EXPECT_EQ(dev.ErrorString, c.text) << c.name;
    }
    // Counts across the rows: the sound command went out once, and the throwing rows sent none.
    EXPECT_EQ(rec.recorder.count("*m"), 1);
}

TEST_F(KavlonLink, RamReadsTakeTheirBytesLeastSignificantFirst)
{
    rec.recorder.setRam(0x012345, {0x11, 0x22, 0x33, 0x44});
    // As a number the single is 0xBFC00000, stored from its lowest byte: 00 00 C0 BF.
    rec.recorder.setRam(0x000800, {0x00, 0x00, 0xC0, 0xBF}); // -1.5 as an IEEE single
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::uint32_t l24 = 0, l32 = 0;
    float f = 0;
    ASSERT_TRUE(dev.ReadKavlonRamByte(0x012345, b));
    ASSERT_TRUE(dev.ReadKavlonRamWord(0x012345, w));
    // Three bytes fill the low part of a 32-bit value and the top byte must be 0: 11 22 33 gives
    // 0x00332211.
    ASSERT_TRUE(dev.ReadKavlonRamLongShort(0x012345, l24));
    ASSERT_TRUE(dev.ReadKavlonRamLong(0x012345, l32));
    ASSERT_TRUE(dev.ReadKavlonRamFloat(0x000800, f));
    EXPECT_EQ(b, 0x11);
    EXPECT_EQ(w, 0x2211);
    EXPECT_EQ(l24, 0x332211u);
    EXPECT_EQ(l32, 0x44332211u);
    EXPECT_EQ(f, -1.5f);
    std::uint8_t buf[6] = {};
    // Starts one byte before the stored four and ends one after them, so a read shifted by one
    // address would show.
    ASSERT_TRUE(dev.ReadKavlonRamBuffer(0x012344, 6, buf));
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 6), (std::vector<std::uint8_t>{0, 0x11, 0x22, 0x33, 0x44, 0}));
    // "*o", address 24 bits and length 16 bits, low byte first.
    EXPECT_EQ(rec.recorder.frames().front(), (sim::Bytes{'*', 'o', 0x45, 0x23, 0x01, 0x01, 0x00}));
    EXPECT_EQ(rec.recorder.frames().back(), (sim::Bytes{'*', 'o', 0x44, 0x23, 0x01, 0x06, 0x00}));

    // A refused read fetches the flags and leaves the value alone.
    rec.recorder.injectFault('o', {Fault::Nak, 0x10});
    // A recognisable value, to prove that the failed read does not write to its output.
    l32 = 7;
    EXPECT_FALSE(dev.ReadKavlonRamLong(0x012345, l32));
    EXPECT_EQ(l32, 7u);
    EXPECT_EQ(dev.Error, ErrRecorderReported);
    EXPECT_EQ(dev.ErrorString, "Ingen kontakt med eeprom ");
    rec.recorder.injectFault('o', {Fault::ShortReply, 2});
    EXPECT_FALSE(dev.ReadKavlonRamLong(0x012345, l32));
    EXPECT_EQ(dev.Error, ErrShortReply);

    // The command carries 24 address bits: a read that reaches past them is refused unsent, as
    // the recorder would read another address. Nothing to read, or more than the reply buffer
    // holds, is refused unsent too, each with its own reason.
    const struct {
        std::uint32_t address;
        std::uint16_t length;
        const char* refusal;   // nullptr: sent
    } reads[] = {{0xFFFFFF, 1, nullptr},
                 {0xFFFFFC, 4, nullptr},
                 {0x1000000, 1, "Adressen 0x1000000 ligger utanför enhetens minne (24 bitar)"},
                 {0xFFFFFE, 4, "Adressen 0xFFFFFE ligger utanför enhetens minne (24 bitar)"},
                 {0x81012345, 2, "Adressen 0x81012345 ligger utanför enhetens minne (24 bitar)"},
                 {0x012345, 0, "Läsning av 0 byte ur enhetens arbetsminne skickas inte"},
                 {0x012345, 20000, "Läsning av 20000 byte ur enhetens arbetsminne ryms inte i mottagningsbufferten (högst 16383 byte)"}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.length);
        // Counted before the call, so that a refused read can be shown to add no frame and an
        // accepted one exactly one.
        const std::size_t frames = rec.recorder.frames().size();
        // As large as the longest length in the table, so the output buffer is not what limits the
        // read.
        std::uint8_t out[20000] = {};
        EXPECT_EQ(dev.ReadKavlonRamBuffer(r.address, r.length, out), r.refusal == nullptr) << std::hex << r.address;
        EXPECT_EQ(rec.recorder.frames().size(), frames + (r.refusal ? 0 : 1)) << std::hex << r.address;
        if (r.refusal) {
            EXPECT_EQ(dev.ErrorString, QString::fromUtf8(r.refusal));
        }
    }
}

TEST_F(KavlonLink, SpeedTypeQuery)
{
    EXPECT_FALSE(dev.SpeedTypeToSpeedLimit(0x0102)); // no second-family unit identified
    EXPECT_EQ(rec.recorder.count("*n"), 0);
    dev.IsKavlon = true;

    // The fifth byte holds two speed codes: in 0xB6 the low half 6 is the main speed, 50, and the
    // high half 11 the alternative, 100. The second byte is a set of weekday bits, where 4 alone
    // means Wednesday.
    rec.recorder.setSpeedType(0x0102, {90, 4, 7, 30, 0xB6, 1, 2, 3, 0x1F, 5, 6, 0x60});
    ASSERT_TRUE(dev.SpeedTypeToSpeedLimit(0x0102));
    // The type number goes out low byte first, so 0x0102 is sent as 02 01.
    EXPECT_EQ(rec.recorder.frames().back(), (sim::Bytes{'*', 'n', 0x02, 0x01}));
    const SpeedTypeStruct& t = dev.KavlonSpeedType;
    EXPECT_EQ(t.Hastighet, 90);
    EXPECT_EQ(t.Veckodag, "Onsdag");
    EXPECT_EQ(t.Timme, 7);
    EXPECT_EQ(t.Minut, 30);
    EXPECT_EQ(t.HuvudHastighet, 50);       // code 6
    EXPECT_EQ(t.AlternativHastighet, 100); // code 11
    EXPECT_EQ(std::vector<int>({t.Datumkod1, t.Tidkod1, t.Tidkod2, t.Dagar1, t.Datumkod2, t.Tidkod21, t.Dagar2}),
              std::vector<int>({1, 2, 3, 0x1F, 5, 6, 0x60}));

    // Several days at once, or none, is no one weekday; code 15 is "no speed".
    rec.recorder.setSpeedType(7, {0, 3, 0, 0, 0xF0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(dev.SpeedTypeToSpeedLimit(7));
    EXPECT_EQ(dev.KavlonSpeedType.Veckodag, "okänd");
    EXPECT_EQ(dev.KavlonSpeedType.HuvudHastighet, 5);
    EXPECT_EQ(dev.KavlonSpeedType.AlternativHastighet, 255);

    // An answer without its acknowledgement is not taken.
    rec.recorder.injectFault('n', {Fault::WrongStatus, 0x00});
    EXPECT_FALSE(dev.SpeedTypeToSpeedLimit(0x0102));
    // The previous answer is still in place, since the new one is decoded only after its
    // acknowledgement has been accepted.
    EXPECT_EQ(dev.KavlonSpeedType.Veckodag, "okänd");
    // The query needs twelve data bytes and a status byte, so twelve bytes in total are one too
    // few.
    rec.recorder.injectFault('n', {Fault::ShortReply, 12});
    EXPECT_FALSE(dev.SpeedTypeToSpeedLimit(0x0102));
    EXPECT_EQ(dev.Error, ErrShortReply);
}
