// Turning stored journal points into trips, and the recorder dates, without a recorder.
#include "device/flash_fixture.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace resbok::device;
using resbok::device::testing::FlashLink;
namespace sim = resbok::sim;

namespace {

// Recorder times are UTC. The default day, 10 June 2026, falls in summer time, so the expected
// trip times are two hours later.
sim::SimTime at(int h, int mi, int s = 0, int d = 10, int mo = 6, int y = 2026) { return {y, mo, d, h, mi, s}; }

// Kind 0 is a start, 1 an end, 2 a passage and 3 a button press. The meter is a running reading,
// not the length of a trip.
sim::SimPoint point(int kind, float lat, float lon, sim::SimTime t, float meter, int driver = 0, int travelType = 0,
                    int reason = 0)
{
    return {lat, lon, t, meter, kind, reason, driver, travelType};
}

// Expected trip times, in Qt's local time, unlike the UTC of at().
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// The points as the recorder stores them, decoded by the program's own codec.
std::vector<LogBook> decoded(const std::vector<sim::SimPoint>& points)
{
    // The encoded bytes are a temporary that lives until the end of the push_back statement, so
    // decode has to finish with them there.
    std::vector<LogBook> out;
    for (const sim::SimPoint& p : points)
        out.push_back(LogBook::decode(sim::logBookPointBytes(p).data()));
    return out;
}

} // namespace

TEST(JournalDecode, PointsBecomeTripsWithPassageButtonAndRejectedPoints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A passage or button point both ends a trip and starts the next. A rejected end leaves the
    // start waiting: the start on point 7 outlives the six bad ends on 8 to 13 and is closed by
    // 14. A rejected start leaves nothing waiting: 15 has a latitude above 90 and 17 (8:20) lies
    // before the last accepted end (8:30), so the ends on 16 and 18 find no start.
    std::vector<sim::SimPoint> points = {
        point(1, 57.60f, 11.90f, at(6, 0), 0),                    // 0 an end point first
        point(0, 57.70f, 11.97f, at(6, 30), 1000, 3, 2),          // 1 start
        point(2, 57.72f, 12.00f, at(6, 40), 5000),                // 2 passage: trip 0 ends
        point(2, 57.72f, 12.00f, at(6, 40, 5), 5010),             // 3 the same passage again
        point(3, 57.80f, 12.10f, at(7, 0), 17010, 0, 1),          // 4 button: trip 1 ends
        point(1, 57.85f, 12.20f, at(7, 20), 27010, 0, 0, 5),      // 5 backup end: trip 2 ends
        point(1, 57.85f, 12.20f, at(7, 25), 27020),               // 6 a second end
        point(0, 57.85f, 12.20f, at(8, 0), 0, 4),                 // 7 start
        point(1, 57.85f, 12.20f, at(8, 10), 0),                   // 8 no distance
        point(1, 59.33f, 18.06f, at(8, 20), 5000),                // 9 shorter than the straight line
        point(1, 57.86f, 12.21f, at(7, 50), 6000),                // 10 ends before it starts
        point(1, 57.86f, 12.21f, at(8, 25), nan),                 // 11 meter not a number
        point(1, 0.5f, 0.5f, at(8, 26), 2000),                    // 12 no position
        point(1, 57.86f, 12.21f, {2026, 13, 1, 8, 27, 0}, 2000),  // 13 no such month
        point(1, 57.86f, 12.21f, at(8, 30), 3000),                // 14 end: trip 3
        point(0, 91.0f, 12.0f, at(9, 0), 0),                      // 15 bad start
        point(1, 57.86f, 12.21f, at(9, 10), 100),                 // 16
        point(0, 57.86f, 12.21f, at(8, 20), 0),                   // 17 starts before the last end
        point(1, 57.87f, 12.22f, at(8, 40), 900),                 // 18
    };
    std::vector<LogBook> lb = decoded(points);
    FlashLink link(resbok::sim::Family::Kavlon);
    TZentravoxKavlon& d = *link.dev;
    // Both the returned count and the size are asserted, because the checks below index LogData
    // and would run past its end if trips were missing.
    ASSERT_EQ(d.LogBookToLogData(lb), 4);
    ASSERT_EQ(d.LogData.size(), 4u);

    const ResbokDataStruct& t0 = d.LogData[0];
    EXPECT_FLOAT_EQ(t0.StartLat, 57.70f);
    EXPECT_FLOAT_EQ(t0.StartLon, 11.97f);
    EXPECT_EQ(t0.StartTid, local(2026, 6, 10, 8, 30)); // summer time: UTC + 2
    // QDateTime compares instants, so the clock reading is checked separately to show that the
    // value is also expressed in local time.
    EXPECT_EQ(t0.StartTid.time(), QTime(8, 30));
    EXPECT_FLOAT_EQ(t0.SlutLat, 57.72f);
    EXPECT_EQ(t0.SlutTid, local(2026, 6, 10, 8, 40));
    // 5000 - 1000: a distance is the difference between two meter readings.
    EXPECT_FLOAT_EQ(t0.Distance, 4000);
    EXPECT_EQ(t0.TravelType, 2);
    EXPECT_EQ(t0.UserID, 3u);
    EXPECT_FALSE(t0.KnappPunkt);

    // From the passage point: travel type 255; the doubled passage does not split it.
    const ResbokDataStruct& t1 = d.LogData[1];
    EXPECT_FLOAT_EQ(t1.StartLat, 57.72f);
    EXPECT_EQ(t1.StartTid, t0.SlutTid);
    EXPECT_EQ(t1.SlutTid, local(2026, 6, 10, 9, 0));
    // 12000 equals 17010 - 5010, the reading of the doubled passage on point 3, although the start
    // time is still that of point 2.
    EXPECT_FLOAT_EQ(t1.Distance, 12000);
    EXPECT_EQ(t1.TravelType, kPassageTravelType);
    // The passage point carries driver 0, so the driver from the start on point 1 is kept.
    EXPECT_EQ(t1.UserID, 3u);
    EXPECT_FALSE(t1.KnappPunkt);

    // From the button point: its travel type and the button mark.
    const ResbokDataStruct& t2 = d.LogData[2];
    EXPECT_EQ(t2.StartTid, local(2026, 6, 10, 9, 0));
    EXPECT_FLOAT_EQ(t2.SlutLat, 57.85f);
    EXPECT_FLOAT_EQ(t2.Distance, 10000);
    // Comes from the button point that starts the trip; the end on point 5 has travel type 0.
    EXPECT_EQ(t2.TravelType, 1);
    EXPECT_TRUE(t2.KnappPunkt);

    const ResbokDataStruct& t3 = d.LogData[3];
    EXPECT_EQ(t3.StartTid, local(2026, 6, 10, 10, 0));
    EXPECT_EQ(t3.SlutTid, local(2026, 6, 10, 10, 30));
    // 3000 - 0, measured from the start on point 7, so the rejected readings in between left no
    // trace.
    EXPECT_FLOAT_EQ(t3.Distance, 3000);
    EXPECT_EQ(t3.UserID, 4u);

    // Messages follow the order of the points and number them from 0. Being listed does not always
    // mean rejection: the backup end on point 5 is reported, yet it closes trip 2.
    EXPECT_EQ(link.out.status, (QStringList{
                                   "Förväntad startpunkt på post 0 ej funnen.",
                                   "Dubbellagrad passagepunkt på post 3",
                                   "Backup-slutpunkt, kontrollera körjournal på post 5",
                                   "Oväntad ytterligare slutpunkt efter tidigare slutpunkt på post 6",
                                   "Körsträckan är noll eller negativ på post 8",
                                   "körsträckan är kortare än fågelvägen mellan start och slutpunkt på post 9",
                                   "tidsstämpel på startpunkt ligger senare i tid än slutpunkt på post 10",
                                   "NAN (Not a number) upptäckt på trippmätaren på post 11",
                                   "ogiltiga slutkoordinater på post 12",
                                   "Ogiltig tidsstämpel på post 13",
                                   "Ogiltiga startkoordinater på post 15",
                                   "Förväntad startpunkt på post 16 ej funnen.",
                                   "Föregående post har senare tidsstämpel än post 17",
                                   "Förväntad startpunkt på post 18 ej funnen.",
                               }));
    // The whole run is one status batch, however many messages it holds.
    EXPECT_EQ(link.out.begins, 1);
    EXPECT_EQ(link.out.ends, 1);
}

TEST(JournalDecode, OlderPointTypesBecomeKindAndReason)
{
    // Types 6 to 11 become ends (Rec 1), 12 a button point (3), 13 a passage (2) and the others
    // starts (0). With 14 and 15 included, the table covers every value of a four-bit field. Type
    // 8, for example, gives Rec 1 with reason 5, the backup end of the previous test.
    const struct {
        std::uint8_t type;
        std::uint8_t rec, reason;
    } table[] = {{0, 0, 0}, {1, 0, 4}, {2, 0, 12}, {3, 0, 11}, {4, 0, 9}, {5, 0, 0}, {6, 1, 0}, {7, 1, 3},
                 {8, 1, 5}, {9, 1, 10}, {10, 1, 1}, {11, 1, 0}, {12, 3, 8}, {13, 2, 7}, {14, 0, 0}, {15, 0, 0}};
    for (const auto& row : table) {
        sim::Bytes b = sim::olderPointBytes(point(0, 57.5f, 12.5f, at(10, 11, 12), 1234.5f));
        // Byte 18 holds the travel type in its upper four bits and the point type in its lower
        // four: 0x78 is travel type 7 with type 8.
        b[18] = static_cast<std::uint8_t>(0x70 | row.type);
        const LogBook p = toLogBook(ResbokData::decode(b.data()));
        EXPECT_EQ(p.Rec, row.rec) << int(row.type);
        EXPECT_EQ(p.Reason, row.reason) << int(row.type);
        EXPECT_EQ(p.TravelType, 7);
        EXPECT_EQ(p.Driver, 0);
        EXPECT_FLOAT_EQ(p.Pos.lat, 57.5f);
        EXPECT_FLOAT_EQ(p.Pos.lon, 12.5f);
        EXPECT_FLOAT_EQ(p.Distance, 1234.5f);
        // The year is stored as an offset from 2000.
        EXPECT_EQ(p.Time.Year, 26);
        EXPECT_EQ(p.Time.Month, 6);
        EXPECT_EQ(p.Time.Day, 10);
        EXPECT_EQ(p.Time.Hour, 10);
        EXPECT_EQ(p.Time.Minute, 11);
        EXPECT_EQ(p.Time.Second, 12);
    }
}

TEST(JournalDecode, DatesAreRepairedAcrossTheWeekRollover)
{
    FlashLink link(resbok::sim::Family::Kavlon);
    TZentravoxKavlon& d = *link.dev;
    QDateTime out;

    // 1024 weeks too old: moved forward, the date bytes rewritten.
    std::uint8_t y = 99, m = 6, day = 1;
    // Year byte 99 means 1999, while 61 and 26 below fall in the 2000s. The three date bytes are
    // passed by reference, which is how the caller's copy gets repaired.
    ASSERT_TRUE(d.GoodDateTime(y, m, day, 12, 0, 0, out));
    const QDateTime old(QDate(1999, 6, 1), QTime(12, 0), QTimeZone::utc());
    // 1024 weeks of 7 days are 7168 days, the span after which the ten-bit GPS week number starts
    // over.
    const QDateTime moved = old.addDays(7168);
    EXPECT_EQ(out, moved);
    EXPECT_EQ(moved.date(), QDate(2019, 1, 15));
    EXPECT_EQ(y, 19);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(day, 15);
    EXPECT_TRUE(d.AutoAdjustDateTime);
    // The object keeps the date before and after the repair, not just the flag that one took
    // place.
    EXPECT_EQ(d.BadDate, old);
    EXPECT_EQ(d.GoodDate, moved);

    // The recorder's own fault: March 2060 or later.
    y = 61, m = 3, day = 5;
    EXPECT_FALSE(d.GoodDateTime(y, m, day, 12, 0, 0, out));
    EXPECT_TRUE(d.Date7168Bug);
    // Cleared by hand so that the check further down speaks for the later calls and not for this
    // one.
    d.Date7168Bug = false;

    // No such date.
    y = 26, m = 2, day = 30;
    EXPECT_FALSE(d.GoodDateTime(y, m, day, 12, 0, 0, out));
    // A refused date still sets the output, to a fixed value, so the result of the previous call
    // does not linger in it.
    EXPECT_EQ(out, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));

    // A point an hour ahead of this computer's clock (a slow clock) is taken as it is.
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(3600);
    y = static_cast<std::uint8_t>(ahead.date().year() - 2000), m = static_cast<std::uint8_t>(ahead.date().month()),
    day = static_cast<std::uint8_t>(ahead.date().day());
    ASSERT_TRUE(d.GoodDateTime(y, m, day, ahead.time().hour(), ahead.time().minute(), ahead.time().second(), out));
    // Compared in whole seconds, since the fields passed in lose the milliseconds of the current
    // time.
    EXPECT_EQ(out.toSecsSinceEpoch(), ahead.toSecsSinceEpoch());
    // The first call set this flag and the test never cleared it, so GoodDateTime has to reset it
    // itself.
    EXPECT_FALSE(d.AutoAdjustDateTime);
    EXPECT_FALSE(d.Date7168Bug);

    // Well past the allowance it is a rollover the other way: moved back by 1024 weeks.
    const QDateTime future = QDateTime::currentDateTimeUtc().addDays(3);
    // One hour ahead was accepted above and three days ahead is not, so the allowance lies
    // somewhere between them.
    y = static_cast<std::uint8_t>(future.date().year() - 2000), m = static_cast<std::uint8_t>(future.date().month()),
    day = static_cast<std::uint8_t>(future.date().day());
    ASSERT_TRUE(d.GoodDateTime(y, m, day, future.time().hour(), future.time().minute(), future.time().second(), out));
    EXPECT_TRUE(d.AutoAdjustDateTime);
    EXPECT_EQ(out.toSecsSinceEpoch(), future.addDays(-7168).toSecsSinceEpoch());

    // A point stored a minute ago by a recorder with the rollover fault is moved to today, not refused.
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-60);
    // The expected values are derived from this one clock reading, so passing midnight during the
    // test cannot upset the day comparison. The minute subtracted keeps the repaired time in the
    // past.
    const QDateTime stored = recent.addDays(-7168);
    y = static_cast<std::uint8_t>(stored.date().year() - 2000), m = static_cast<std::uint8_t>(stored.date().month()),
    day = static_cast<std::uint8_t>(stored.date().day());
    ASSERT_TRUE(d.GoodDateTime(y, m, day, stored.time().hour(), stored.time().minute(), stored.time().second(), out));
    EXPECT_TRUE(d.AutoAdjustDateTime);
    EXPECT_EQ(out.toSecsSinceEpoch(), recent.toSecsSinceEpoch());
    // The day byte is rewritten to the repaired date here too, as in the 1999 case.
    EXPECT_EQ(day, recent.date().day());
}
