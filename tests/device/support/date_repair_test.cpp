// The date-stamp repair against a simulated second-family recorder with the 1024-week fault.
#include "device/device_fixture.h"

#include "device/support/date_repair.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace resbok::device;
using resbok::device::testing::SimulatedRecorder;
namespace sim = resbok::sim;

namespace {

// A fixed present moment, so the expected results do not shift with the computer's clock. It
// decides which stored dates count as ahead: 30 November 2026 is past, while 1 January 2027 is
// not.
const QDateTime kNow(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

sim::SimTime simTime(const QDate& d, int h, int mi) { return {d.year(), d.month(), d.day(), h, mi, 0}; }

// Three trips in October 2026; the second stored 7168 days early by the recorder's GPS.
std::vector<sim::SimPoint> journalWithRollover()
{
    std::vector<sim::SimPoint> points;
    float meter = 100;
    // Two points come from each trip, its start and its end, so the journal has six points and
    // index 2 is the start of the second trip. That trip, 2 October 2026, goes in as 16 February
    // 2007.
    for (int i = 0; i < 3; ++i) {
        QDate day(2026, 10, 1 + i);
        if (i == 1)
            day = day.addDays(-7168);
        sim::SimTrip t {57.70f, 11.97f, simTime(day, 7, 10), 57.705f, 12.02f, simTime(day, 7, 30), 4500.0f};
        for (const sim::SimPoint& p : sim::tripPoints(t, meter))
            points.push_back(p);
        // The trip itself is 4500 m long, so the next one starts 100 m further on and the meter
        // keeps rising even where the dates jump back.
        meter += 4600;
    }
    return points;
}

struct RepairRun {
    QStringList lines;
    std::vector<DatePoint> shown;
    bool pin = true;
    bool save = true;
    // The callbacks capture this object by pointer, so it has to outlive the returned value. They
    // read pin and save when called, which lets a test set the answers after construction but
    // before RunDateRepair. The points are copied into shown so they can be inspected after the
    // run.
    DateRepairUi ui()
    {
        return {[this](const QString& s) { lines << s; }, [this] { return pin; },
                [this](std::vector<DatePoint>& p) {
                    shown = p;
                    return save;
                }};
    }
};

} // namespace

TEST(DateRepair, DatesAreCorrectedAsFirstOffered)
{
    const struct {
        QDate stored, shown;
    } cases[] = {
        {QDate(2004, 6, 10), QDate(2024, 1, 25)},   // more than 7168 days back
        {QDate(2026, 11, 30), QDate(2026, 11, 30)}, // a plain date stays
        {QDate(2045, 8, 10), QDate(2025, 12, 25)},   // ahead: moved back once
        {QDate(2060, 3, 5), QDate(2060, 3, 5)},     // March 2060 and later is not moved
        {QDate(2027, 1, 1), QDate(2027, 1, 1)},     // moved back it would fall before 2009
    };
    for (const auto& c : cases) {
        // The recorder keeps a two-digit year, so 2045 goes in as 45. Read as 10 August 2045 it
        // lies ahead of now, and 7168 days earlier is 25 December 2025. For 10 June 2004 the shift
        // goes forward to 25 January 2024.
        const QDate got = CorrectedDate(std::uint8_t(c.stored.year() % 100), std::uint8_t(c.stored.month()),
                                        std::uint8_t(c.stored.day()), kNow);
        EXPECT_EQ(got, c.shown) << c.stored.toString(Qt::ISODate).toStdString();
    }
    // A month of 13 must give an invalid date rather than one rolled over into the next year.
    EXPECT_FALSE(CorrectedDate(26, 13, 1, kNow).isValid());
}

TEST(DateRepair, MarksAndEditsFollowTheOrderOfTheJournal)
{
    EEPROM_data ee;
    // These settings hold the current position, which DatePoints appends as a fifth point after
    // the four stored ones.
    ee.Year = 26, ee.Month = 12, ee.Day = 1, ee.Hour = 9;
    std::vector<ResbokData> stored(4);
    // Day 1 after day 3 puts row 1 before its predecessor although the date itself is plausible.
    const int days[] = {3, 1, 4, 5};
    for (int i = 0; i < 4; ++i) {
        stored[i].year = 26, stored[i].month = 10, stored[i].day = std::uint8_t(days[i]), stored[i].hour = 8;
    }
    stored[3].month = 13;  // no date
    std::vector<DatePoint> points = DatePoints(stored, ee, kNow);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[4].rec.point_logg_type, 6);
    // Row 1 is marked because 1 October comes after 3 October in the journal, and row 3 because
    // month 13 is no date. Both count as faulty, giving 2. Row 4 stays Normal although the row
    // before it has no date to compare with.
    const DateMarks marks = MarkDates(points, kNow);
    EXPECT_EQ(marks.marks, (std::vector<DateMark> {DateMark::Normal, DateMark::OutOfOrder, DateMark::Normal,
                                                   DateMark::Faulty, DateMark::Normal}));
    EXPECT_EQ(marks.faulty, 2);
    EXPECT_FALSE(AllDatesValid(points));

    // An edit replaces the date and keeps the row's time, so row 1 on 3 October is 08:00, equal to
    // row 0. Equal neighbours are accepted; the order may not run backwards.
    EXPECT_TRUE(DateEditAllowed(points, 1, QDate(2026, 10, 3), kNow));   // same moment as the row before
    EXPECT_FALSE(DateEditAllowed(points, 1, QDate(2026, 10, 2), kNow));  // before it
    EXPECT_FALSE(DateEditAllowed(points, 1, QDate(2026, 10, 5), kNow));  // after the next
    EXPECT_TRUE(DateEditAllowed(points, 0, QDate(2009, 1, 1), kNow));
    EXPECT_FALSE(DateEditAllowed(points, 4, QDate(2026, 12, 13), kNow)); // after now
    // 4 October is the date row 2 already has, yet it is refused as long as its neighbour cannot
    // be compared. Row 3 must be given a date first, as the next check does.
    EXPECT_FALSE(DateEditAllowed(points, 2, QDate(2026, 10, 4), kNow));  // the next row has no date
    EXPECT_TRUE(DateEditAllowed(points, 3, QDate(2026, 10, 5), kNow));

    // The time cell carries no zone name: the long time format would name the computer's zone
    // ("08:00:00 CET") for a time that is UTC, as the column's title says.
    const QLocale before;
    // The default locale is shared by the whole process, so it is put back right after the row is
    // built, before the result is checked.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    const QStringList row = DatePointRow(points[0], 0, QStringLiteral("Hemma"));
    QLocale::setDefault(before);
    EXPECT_EQ(row[5], QStringLiteral("08:00:00"));
}

TEST(DateRepair, SavingWritesTheRepairedDatesIntoFlashAndSettings)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    const auto points = journalWithRollover();
    sim::installKavlonJournal(rec.recorder, points, {false, 0x300000, 1000});
    TZentravoxKavlon d(rec.locations());
    RepairRun run;
    RunDateRepair(d, kNow, run.ui());
    ASSERT_EQ(run.lines.back(), "Uppdaterade datum är sparade till Kavlon utan fel") << run.lines.join('\n').toStdString();
    ASSERT_EQ(run.shown.size(), points.size());  // the stored points and the current position
    // Index 2 is the start of the second trip, shown with its 7168 days added back before anything
    // is saved.
    EXPECT_EQ(run.shown[2].date, QDate(2026, 10, 2));
    // The repair has to end the connection by itself; the test makes no call to Disconnect before
    // these checks.
    EXPECT_FALSE(d.IsConnected);
    EXPECT_FALSE(d.port().PortOpen());

    // Only the n stored points went to flash, 19 bytes each, at the journal area.
    const sim::Bytes flash = rec.recorder.readFlash(0x300000, (points.size() - 1) * 19 + 19);
    // Records are 19 bytes long, so the third one begins at byte 38. The range read holds five
    // stored points and one record more, 114 bytes, and that last record must still be erased
    // flash, all 0xFF.
    const ResbokData second = ResbokData::decode(flash.data() + 2 * 19);
    EXPECT_EQ(QDate(2000 + second.year, second.month, second.day), QDate(2026, 10, 2));
    EXPECT_EQ(std::vector<std::uint8_t>(flash.end() - 19, flash.end()), std::vector<std::uint8_t>(19, 0xFF));

    // Read out again, the journal needs no repair.
    ASSERT_TRUE(d.Connect(true, true, true));
    // The six points pair up into three trips again, now without the 1024-week fault being
    // detected.
    ASSERT_EQ(d.DownloadResbok(false), 3);
    EXPECT_FALSE(d.Date7168Bug);
    EXPECT_EQ(d.LogData[1].StartTid.toUTC(), QDateTime(QDate(2026, 10, 2), QTime(7, 10), Qt::UTC));
    d.Disconnect();
}

TEST(DateRepair, EveryWayOutLetsTheRecorderGoAndWritesNothing)
{
    {
        SimulatedRecorder rec(sim::Family::Kavlon);
        // With the port gone the run ends after the two connection messages, before any PIN or
        // save question.
        rec.recorder.unplug();
        rec.fake.removePort("ttyACM0");
        TZentravoxKavlon d(rec.locations());
        RepairRun run;
        RunDateRepair(d, kNow, run.ui());
        EXPECT_EQ(run.lines, (QStringList {"Ansluter till enheten...", "Kan ej ansluta till enheten..."}));
    }
    const struct {
        const char* name;
        bool pin, save, empty;
        sim::Family family;
        const char* last;
        std::uint32_t areaRecords = 1000;  // points the flash index's journal area holds
    } cases[] = {
        {"first family", true, true, false, sim::Family::Zentravox, "Justering kan endast göras på Kavlon med körjournal"},
        {"PIN refused", false, true, false, sim::Family::Kavlon, "Fel pinkod angiven"},
        {"empty journal", true, true, true, sim::Family::Kavlon, "Inga körjournaldata funna"},
        {"cancelled", true, false, false, sim::Family::Kavlon, "Operationen avbruten av användaren"},
        {"more points than the journal area holds", true, true, false, sim::Family::Kavlon,
         "Inställningarna anger 5 körjournalspunkter, men körjournalens minnesområde rymmer 2, justering kan ej göras", 2},
    };
    for (const auto& c : cases) {
        SimulatedRecorder rec(c.family);
        // The last point installed becomes the current position, so a journal of one point leaves
        // no stored points and counts as empty. The full journal of six leaves five, which is more
        // than an area of two can hold.
        if (c.family == sim::Family::Kavlon)
            sim::installKavlonJournal(rec.recorder, c.empty ? std::vector<sim::SimPoint> {journalWithRollover().front()}
                                                            : journalWithRollover(),
                                      {false, 0x300000, c.areaRecords});
        // Eight records, 152 bytes, reach past the five stored points, so a write beyond the
        // journal's end would show up as well.
        const sim::Bytes before = rec.recorder.readFlash(0x300000, 19 * 8);
        TZentravoxKavlon d(rec.locations());
        RepairRun run;
        run.pin = c.pin;
        run.save = c.save;
        RunDateRepair(d, kNow, run.ui());
        EXPECT_EQ(run.lines.back(), c.last) << c.name;
        EXPECT_FALSE(d.IsConnected) << c.name;
        EXPECT_FALSE(d.port().PortOpen()) << c.name;
        EXPECT_EQ(rec.recorder.readFlash(0x300000, 19 * 8), before) << c.name;
    }
}
