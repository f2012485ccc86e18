// GPS pass-through against the simulated recorder: the program finds the receiver's rate, talks
// to the receiver at that rate, names the receiver, and leaves the recorder in command mode.

#include "device/device_fixture.h"

#include <gtest/gtest.h>

using namespace resbok;
using namespace resbok::device;
using namespace resbok::device::testing;

namespace {

// Starts a simulated recorder and connects to it. The order of rec and dev matters: members are
// initialised in declaration order and dev needs the locations from rec, and dev is destroyed
// first, while the recorder still exists.
struct Attached {
    Attached(sim::Family family, const sim::GpsSetup& gps, sim::KavlonIdent ident = {})
        : rec(family), dev(rec.locations())
    {
        // The receiver and the identity must be in place before Connect, which already settles
        // from the firmware version whether the unit can talk to its GPS.
        rec.recorder.setGps(gps);
        if (family == sim::Family::Kavlon)
            rec.recorder.setKavlonIdent(sim::kavlonIdentBytes(ident));
        // One of the first two flags is true, so the connection is tried for the simulated family
        // alone.
        connected = dev.Connect(family == sim::Family::Kavlon, family == sim::Family::Zentravox, true);
    }
    // Command mode again: the recorder answers a plain command.
    bool inCommandMode()
    {
        // Checked first, so that no command is sent while the line still leads to the receiver.
        if (rec.recorder.inPassThrough())
            return false;
        // Loading the settings block serves as the plain command; it succeeds only if the recorder
        // answers.
        return dev.IsKavlon ? dev.LoadKavlonEE(true) : dev.LoadZentravoxEE();
    }
    SimulatedRecorder rec;
    TZentravoxKavlon dev;
    bool connected = false;
};

// The divisor is what the recorder reports, giving 12 MHz / (divisor + 1), so 1249 means 9600. The
// rate is what the receiver really listens at. They are separate so that a test can make them
// disagree.
sim::GpsSetup mediaTek(std::uint16_t divisor = 1249, std::uint32_t rate = 9600, std::string model = "0001")
{
    sim::GpsSetup g;
    g.receiver = sim::GpsReceiver::MediaTek;
    g.divisor = divisor;
    g.lineRate = rate;
    g.mediaTekModel = std::move(model);
    return g;
}

} // namespace

TEST(GpsPassThrough, RatesAndSentenceFields)
{
    // GoodBaud returns the nominal rate near a measured one, or 0 if none is near enough. 12000000
    // / 52 is 230769, 0.16 % above 230400. 14400 * 0.951 is 4.9 % low and still accepted, while 6
    // % off is refused.
    struct {
        double rate;
        std::uint32_t nominal;
    } const rates[] = {
        {12000000.0 / 52, 230400},   // divisor 51 on a unit without a PIC32 processor
        {12000000.0 / 1250, 9600},   // divisor 1249
        {9600 * 1.06, 0},            // 6 % off every nominal rate
        {74534, 74880},
        {14400 * 0.951, 14400},
    };
    for (const auto& r : rates)
        EXPECT_EQ(TZentravoxKavlon::GoodBaud(r.rate), r.nominal) << r.rate;

    const QByteArray s = "$PMTK705,AXN_3.8,0001,ABC";
    // Fields count from 0, which is the sentence name with its dollar sign. A field past the end
    // is empty, and the checksum after the asterisk is not part of the last field.
    EXPECT_EQ(TZentravoxKavlon::GetNMEA(s, 0), "$PMTK705");
    EXPECT_EQ(TZentravoxKavlon::GetNMEA(s, 1), "AXN_3.8");
    EXPECT_EQ(TZentravoxKavlon::GetNMEA(s, 3), "ABC");
    EXPECT_EQ(TZentravoxKavlon::GetNMEA(s, 4), "");
    EXPECT_EQ(TZentravoxKavlon::GetNMEA("$GPGGA,1,2*4B", 2), "2");
}

TEST(GpsPassThrough, SecondFamilyNamesItsMediaTekReceiverAndReturnsToCommandMode)
{
    Attached a(sim::Family::Kavlon, mediaTek());
    ASSERT_TRUE(a.connected) << a.dev.ErrorString.toStdString();
    ASSERT_TRUE(a.dev.IdentifyGPS()) << a.dev.ErrorString.toStdString();
    EXPECT_EQ(a.dev.GPSbaud, 9600u);
    // The model field "0001" appears as 1, so it is read as a number, not copied as text.
    EXPECT_EQ(a.dev.GPSInfoString, "MediaTek Firmware Release AXN_3.8_3333_1305 Model ID 1");
    // The whole sequence is compared, so a wrong rate, a missing step or an extra one fails.
    EXPECT_EQ(a.rec.recorder.passThroughRates(), (std::vector<std::uint32_t> {9600, 300, 9600}));
    EXPECT_TRUE(a.inCommandMode());
}

TEST(GpsPassThrough, ARateWithoutATermiosConstantIsSetOnTheLine)
{
    // 12 MHz / 161 = 74534 baud: the receiver runs at 74880.
    Attached a(sim::Family::Kavlon, mediaTek(160, 74880));
    ASSERT_TRUE(a.connected);
    ASSERT_TRUE(a.dev.IdentifyGPS());
    EXPECT_EQ(a.dev.GPSbaud, 74880u);
    // GPSbaud is just the program's own result; this checks the rate that the recorder saw on the
    // line.
    EXPECT_EQ(a.rec.recorder.passThroughRates().front(), 74880u);
    EXPECT_TRUE(a.dev.GPSInfoString.startsWith("MediaTek"));
    EXPECT_TRUE(a.inCommandMode());
}

TEST(GpsPassThrough, AnUnknownRateKeepsTheRecorderInCommandMode)
{
    Attached a(sim::Family::Kavlon, mediaTek(1142));  // 10499 baud: near no nominal rate
    ASSERT_TRUE(a.connected);
    EXPECT_FALSE(a.dev.IdentifyGPS());
    // 10499 is about 9 % above 9600, so GoodBaud finds no match and the result stays 0.
    // Identification must stop there, before pass-through is requested.
    EXPECT_EQ(a.dev.GPSbaud, 0u);
    EXPECT_EQ(a.rec.recorder.count("*b"), 0) << "the line would have been hung up at 0 baud";
    EXPECT_EQ(a.dev.port().CurrentBaudrate(), 9600u);
    EXPECT_TRUE(a.inCommandMode());
}

TEST(GpsPassThrough, NoReceiverOrABadModelFieldIsUnknownBackInCommandMode)
{
    {
        // "X1" is not a number, so the receiver answers but still cannot be named.
        Attached a(sim::Family::Kavlon, mediaTek(1249, 9600, "X1"));
        ASSERT_TRUE(a.connected);
        EXPECT_FALSE(a.dev.IdentifyGPS());
        EXPECT_EQ(a.dev.GPSInfoString, "Okänd");
        EXPECT_TRUE(a.inCommandMode());
    }
    {
        sim::GpsSetup silent = mediaTek();
        // The divisor still says 9600, so the program has no way to notice the mismatch
        // beforehand.
        silent.lineRate = 4800;  // the program talks at 9600: the receiver hears noise
        Attached a(sim::Family::Kavlon, silent);
        ASSERT_TRUE(a.connected);
        EXPECT_FALSE(a.dev.IdentifyGPS());
        EXPECT_EQ(a.dev.GPSInfoString, "Okänd");
        EXPECT_TRUE(a.inCommandMode());
    }
    {
        sim::KavlonIdent old;
        // Firmware 0.7 is too old for talking to the GPS.
        old.verHi = 0;
        old.verLo = 7;
        Attached a(sim::Family::Kavlon, mediaTek(), old);
        ASSERT_TRUE(a.connected);
        EXPECT_FALSE(a.dev.IsGPSTalkCapable);
        EXPECT_FALSE(a.dev.IdentifyGPS());
        // Empty rather than "Okänd": the receiver was never asked, which differs from asking and
        // getting no usable answer.
        EXPECT_EQ(a.dev.GPSInfoString, "");
    }
}

TEST(GpsPassThrough, FirstFamilyReceivers)
{
    {
        sim::GpsSetup g;
        g.receiver = sim::GpsReceiver::SkyTraq;
        Attached a(sim::Family::Zentravox, g);
        ASSERT_TRUE(a.connected) << a.dev.ErrorString.toStdString();
        ASSERT_TRUE(a.dev.IdentifyGPS());
        EXPECT_EQ(a.dev.GPSInfoString, "SkyTraq, Kernel 1.6.18 Version 1.6.21 Revision 2013-07-04");
        EXPECT_TRUE(a.inCommandMode());
    }
    {
        // Only the acknowledgement arrives: no name made of a buffer never filled.
        sim::GpsSetup g;
        g.receiver = sim::GpsReceiver::SkyTraq;
        g.skyTraqStopsAfterAck = true;
        Attached a(sim::Family::Zentravox, g);
        ASSERT_TRUE(a.connected);
        // The acknowledgement alone must not count as success.
        EXPECT_FALSE(a.dev.IdentifyGPS());
        EXPECT_EQ(a.dev.GPSInfoString, "Okänd");
        EXPECT_TRUE(a.inCommandMode());
    }
    {
        sim::GpsSetup g;
        g.receiver = sim::GpsReceiver::NemeriX;
        Attached a(sim::Family::Zentravox, g);
        ASSERT_TRUE(a.connected);
        ASSERT_TRUE(a.dev.IdentifyGPS());
        EXPECT_EQ(a.dev.GPSInfoString, "NemeriX NJ1030A v2.18");
        EXPECT_TRUE(a.inCommandMode());
    }
}

TEST(GpsPassThrough, SentencesWithAWrongChecksumAreRefusedAndTheFixIntervalIsMeasured)
{
    sim::GpsSetup g = mediaTek();
    g.ggaIntervalMs = 200;
    Attached a(sim::Family::Kavlon, g);
    ASSERT_TRUE(a.connected);
    ASSERT_TRUE(a.dev.GetGpsUpdateRate(true));
    EXPECT_EQ(a.dev.GpsUpdateRate, 200);
    EXPECT_TRUE(a.inCommandMode());

    sim::GpsSetup quiet = mediaTek();
    Attached b(sim::Family::Kavlon, quiet);
    ASSERT_TRUE(b.connected);
    // Pass-through is opened by hand here because ReceiveGPS reads whatever the line delivers;
    // DisableGPS below closes it again.
    ASSERT_TRUE(b.dev.EnableGPS(true));
    // "GPGGA,1" XORs to 0x4B; the sentence carries 4A.
    b.rec.recorder.writeRaw({'$', 'G', 'P', 'G', 'G', 'A', ',', '1', '*', '4', 'A', '\r', '\n'});
    QByteArray sentence;
    EXPECT_FALSE(b.dev.ReceiveGPS("$GPGGA", sentence, 1000));
    // The sentence is handed back even when its checksum is wrong, without the line ending, so
    // callers must go by the return value and not by the text.
    EXPECT_EQ(sentence, "$GPGGA,1*4A");
    // A false start and noise before the sentence are passed over.
    b.rec.recorder.writeRaw({'x', '$', 'G', 'P', '$', 'G', 'P', 'G', 'G', 'A', ',', '1', '*', '4', 'B', '\r', '\n'});
    // The second dollar sign must restart the checksum. With the abandoned "GP$" left in, the XOR
    // would be 78 instead of 4B and the good sentence would be refused.
    EXPECT_TRUE(b.dev.ReceiveGPS("$GPGGA", sentence, 1000));
    EXPECT_TRUE(b.dev.DisableGPS());
    EXPECT_TRUE(b.inCommandMode());
}
