// The device poll's and read-out's rules without a window.

#include "mainwindow/device/device_rules.h"

#include "journal/records/date_time.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace resbok;

TEST(DeviceRules, IdsTextsAndFlashHeader)
{
    // Zero, one, and all bits set in 32 or 64 bits are no real ids; 2 is the lowest value that
    // must pass.
    for (quint64 id : {0ull, 1ull, 0xFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull})
        EXPECT_TRUE(InvalidUnitId(id)) << id;
    EXPECT_FALSE(InvalidUnitId(2));
    EXPECT_EQ(SerialText(12345678, true), "12345678");
    EXPECT_EQ(SerialText(0xABCDEF, false), "0x0000000000ABCDEF");
    // 0xBC614E is 12345678 in decimal: the flag chooses between decimal digits and 16 hex digits,
    // here without the 0x that SerialText puts in front.
    EXPECT_EQ(ProvisionalJournalName(0xBC614E, true), "Zentravox 12345678");
    EXPECT_EQ(ProvisionalJournalName(0xABCDEF, false), "Kavlon 0000000000ABCDEF");
    // The float nearest to 12.345 lies slightly above it, so two decimals round up to 12,35. The
    // decimal sign is a comma.
    EXPECT_EQ(UnitMemoryStatusText(12.345f, 30), " -- Använt körjournalsminne: 12,35%, ca 30 dagar kvar");
    // A negative day count drops the part about days left, while a negative percentage below drops
    // the whole text.
    EXPECT_EQ(UnitMemoryStatusText(0, -1), " -- Använt körjournalsminne: 0,00%");
    EXPECT_EQ(UnitMemoryStatusText(-1, 30), "");  // the recorder could not tell

    // A configuration that passes; each case below spoils one field of a copy, so a rejection can
    // be put down to that field alone.
    device::CFG good;
    good.MaxPos = 10;
    good.MemoryType = 5;
    good.CheckNumber = 77;
    EXPECT_FALSE(ZentravoxConfigUnusable(good, 2));
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(device::CFG&);
        int major;
    } cases[] = {
        {"erased MaxPos", [](device::CFG& c) { c.MaxPos = 0xFFFF; }, 2},
        {"MaxPos FF55", [](device::CFG& c) { c.MaxPos = 0xFF55; }, 2},
        {"layout version", [](device::CFG& c) { c.FlashLayoutVersion = 1; }, 2},
        {"check number 0", [](device::CFG& c) { c.CheckNumber = 0; }, 2},
        {"check number erased", [](device::CFG& c) { c.CheckNumber = 0xFFFFFFFF; }, 2},
        {"memory type on version 2", [](device::CFG& c) { c.MemoryType = 3; }, 2},
    };
    for (const Case& c : cases) {
        device::CFG cfg = good;
        c.spoil(cfg);
        EXPECT_TRUE(ZentravoxConfigUnusable(cfg, c.major)) << c.what;
    }
    device::CFG older = good;
    // The same memory type 3 that is refused for major version 2 is accepted for version 1.
    older.MemoryType = 3;
    EXPECT_FALSE(ZentravoxConfigUnusable(older, 1));
}

TEST(DeviceRules, ARecorderStateWithoutRoomShortensItsPortFirstAndKeepsItsMemory)
{
    // Widths are measured with the font at hand and used as fractions of each other, so the test
    // holds whatever font the machine has.
    const QFontMetrics metrics {QFont()};
    const QString port = QStringLiteral("/tmp/resbok-demo-ThhXlK/recorder/dev/ttyACM0");
    const QString rest = QStringLiteral(") Kavlon Resbok Betalstation Cam 1.9 -- Använt körjournalsminne: 1,48%");
    const QString text = QLatin1Char('(') + port + rest;
    const int whole = metrics.horizontalAdvance(text);
    EXPECT_EQ(FitRecorderStateText(text, metrics, whole), text);

    // Half the port's width is missing, an amount that shortening the port can make up by itself.
    const int room = whole - metrics.horizontalAdvance(port) / 2;
    const QString shown = FitRecorderStateText(text, metrics, room);
    EXPECT_LE(metrics.horizontalAdvance(shown), room);
    // The port keeps its beginning and gets the ellipsis, and everything from the closing
    // parenthesis on is untouched.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("(/tmp")) && shown.contains(QChar(0x2026)) && shown.endsWith(rest))
        << shown.toStdString();

    // Too little room for even a shortened port: the name and the memory alone, then the name cut
    // before the whole memory part, then what is left cut at its end.
    const QString name = QStringLiteral("Kavlon Resbok Betalstation Cam 1.9");
    const QString memory = QStringLiteral(" -- Använt körjournalsminne: 1,48%");
    ASSERT_EQ(RecorderStateEssentialText(text), name + memory);
    const int essential = metrics.horizontalAdvance(name + memory);
    // Even an empty port would leave the parentheses and a space in front of the name, which is
    // wider than this room, so the port part goes completely.
    EXPECT_EQ(FitRecorderStateText(text, metrics, essential), name + memory);
    const QString shortName = FitRecorderStateText(text, metrics, essential - metrics.horizontalAdvance(name) / 2);
    // section() takes what stands before the ellipsis, which must be a beginning of the name.
    EXPECT_TRUE(shortName.endsWith(QChar(0x2026) + memory) && name.startsWith(shortName.section(QChar(0x2026), 0, 0)))
        << shortName.toStdString();
    // Half the memory part's width cannot hold that part whole, so it is no longer protected and
    // the cut moves to the end of the text.
    const QString cut = FitRecorderStateText(text, metrics, metrics.horizontalAdvance(memory) / 2);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)) && name.startsWith(cut.chopped(1))) << cut.toStdString();
    // A text without a port is all of it essential, and cut at its end.
    const QString other = QStringLiteral("Körjournalen kunde inte sparas, apparaten ansluts när den har sparats");
    EXPECT_EQ(RecorderStateEssentialText(other), other);
    const QString otherCut = FitRecorderStateText(other, metrics, metrics.horizontalAdvance(other) / 2);
    EXPECT_TRUE(otherCut.endsWith(QChar(0x2026)) && other.startsWith(otherCut.chopped(1))) << otherCut.toStdString();
}

TEST(DeviceRules, ReadoutDueAndFirmwareAdvisory)
{
    const QDateTime latest(QDate(2026, 11, 30), QTime(17, 45));
    // False means there is no earlier read-out to compare with, so the last argument does not
    // count.
    EXPECT_TRUE(ReadoutDue(latest, false, 0));
    // A date in 1999 is not taken as a real trip time: nothing is due even though no earlier
    // read-out exists.
    EXPECT_FALSE(ReadoutDue(QDateTime(QDate(1999, 12, 31), QTime(23, 0)), false, 0));
    EXPECT_FALSE(ReadoutDue(latest, true, fromQDateTime(latest)));  // equal to the last end: nothing new
    EXPECT_TRUE(ReadoutDue(latest, true, fromQDateTime(latest.addSecs(-60))));

    FirmwareFacts f;
    f.major = 2;
    f.minor = 5;
    f.versionLetter = 'b';
    f.indexVersion = 517;
    EXPECT_TRUE(FirmwareAdvisoryDue(f));  // 516 < 517 when the server cannot be asked
    // One letter further the version is no longer below 517, so the advisory goes away.
    f.versionLetter = 'c';
    EXPECT_FALSE(FirmwareAdvisoryDue(f));
    // Set while the index comparison says no, so the answer below can only come from the server's
    // value; -1 stands for no answer.
    f.serverAnswer = 0;
    EXPECT_TRUE(FirmwareAdvisoryDue(f));  // the server's answer alone decides
    f.indexVersion = -1;
    f.serverAnswer = -1;
    EXPECT_FALSE(FirmwareAdvisoryDue(f));  // no index value: no advisory
    // The two expectations on z differ in the updateable flag alone.
    FirmwareFacts z {true, 2, 9, 0, false, -1, 600};
    EXPECT_FALSE(FirmwareAdvisoryDue(z));  // not updateable
    z.updateable = true;
    EXPECT_TRUE(FirmwareAdvisoryDue(z));
}

TEST(DeviceRules, ConversionKeepsTheStartOdometerUntilATripCarriesItIntoTheJournal)
{
    std::vector<device::ResbokDataStruct> trips(4);
    // One trip for each code: 1 business, 2 private, 255 a passage to ignore, 3 left to automatic
    // choice.
    const std::uint8_t types[] = {1, 2, 255, 3};
    for (int i = 0; i < 4; ++i) {
        trips[i].StartTid = QDateTime(QDate(2026, 11, 2 + i), QTime(8, 0));
        trips[i].SlutTid = trips[i].StartTid.addSecs(1800);
        trips[i].Distance = 1000;
        trips[i].TravelType = types[i];
    }
    // Set apart from the travel type, so the button flag must come from this field and not from
    // code 3.
    trips[3].KnappPunkt = true;
    const std::vector<ResbokStruct> out = ConvertReadout(trips, 4, 12345, true);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].o_travel_type, t_buisness);
    EXPECT_EQ(out[0].travel_type_source, t_unit);
    EXPECT_EQ(out[1].o_travel_type, t_private);
    EXPECT_EQ(out[2].o_travel_type, t_ignore);
    EXPECT_EQ(out[2].travel_type_source, t_places);
    EXPECT_TRUE(out[2].flags.GetBit(rflag::Passage));
    EXPECT_EQ(out[3].o_travel_type, t_auto);
    EXPECT_TRUE(out[3].flags.GetBit(rflag::ButtonPoint));
    // The odometer is typed in units a thousand times larger than those of trip_in: 12345 becomes
    // 12345000. It goes on the first trip and is locked there.
    EXPECT_FLOAT_EQ(out[0].trip_in, 12345000.0f);
    EXPECT_TRUE(out[0].flags.GetBit(rflag::TripInLocked));
    EXPECT_FLOAT_EQ(out[0].scalefactor, 1.0f);

    // The merge dropped the carrier: the typed start odometer must stay.
    EXPECT_FALSE(StartOdometerTaken({out[1], out[2]}, out[0]));
    // The value counts as taken once the trip carrying it is found among the journal's trips; the
    // list above lacks out[0], so the value must be kept for a later read-out.
    EXPECT_TRUE(StartOdometerTaken(out, out[0]));
    // A journal with trips ignores the value.
    EXPECT_FALSE(ConvertReadout(trips, 4, 12345, false)[0].flags.GetBit(rflag::TripInLocked));
}

namespace resbok::test_errors {
// Lives in a named, nested namespace because the whole qualified name is part of the expected
// text.
struct RecorderGone : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace resbok::test_errors

TEST(DeviceRules, UnexpectedErrorNamesTheExceptionClassAsWritten)
{
    EXPECT_EQ(UnexpectedErrorText(std::runtime_error("kaputt")), "Oväntat fel: std::runtime_error: kaputt");
    // The class actually thrown is named, not a base such as std::logic_error.
    EXPECT_EQ(UnexpectedErrorText(std::out_of_range("index 7")), "Oväntat fel: std::out_of_range: index 7");
    EXPECT_EQ(UnexpectedErrorText(resbok::test_errors::RecorderGone("port stängd")),
              "Oväntat fel: resbok::test_errors::RecorderGone: port stängd");
}
