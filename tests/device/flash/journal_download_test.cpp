// Journal download through the simulated recorders and from flash images.
#include "device/flash_fixture.h"

#include <QTimeZone>
#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace journal_download_test {

using namespace resbok::device;
using resbok::device::testing::FlashLink;
using resbok::device::testing::Memory;
using resbok::device::testing::SimulatedRecorder;
namespace sim = resbok::sim;

namespace {

QDateTime utc(const sim::SimTime& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), QTimeZone::utc());
}

// `count` trips of 20 minutes, one a day from 2026-11-01 (UTC), moving east a little each time.
std::vector<sim::SimTrip> dailyTrips(int count, int month = 11)
{
    std::vector<sim::SimTrip> trips;
    for (int i = 0; i < count; ++i) {
        const float lat = 57.70f + 0.01f * static_cast<float>(i % 30);
        sim::SimTrip t;
        t.startLat = lat;
        t.startLon = 11.97f;
        t.start = {2026, month, 1 + i % 28, 7, 10, 0};
        t.stopLat = lat + 0.005f;
        t.stopLon = 12.02f;
        t.stop = {2026, month, 1 + i % 28, 7, 30, 15};
        t.metres = 4500.0f + static_cast<float>(i);
        trips.push_back(t);
    }
    return trips;
}

std::vector<sim::SimPoint> pointsOf(const std::vector<sim::SimTrip>& trips, int driver = 2, int travelType = 1)
{
    std::vector<sim::SimPoint> points;
    float meter = 100;
    for (const sim::SimTrip& t : trips) {
        for (const sim::SimPoint& p : sim::tripPoints(t, meter, driver, travelType))
            points.push_back(p);
        meter += t.metres + 50;
    }
    return points;
}

void expectTrips(const TZentravoxKavlon& d, const std::vector<sim::SimTrip>& trips, bool seconds, std::uint32_t user,
                 std::uint8_t travelType)
{
    ASSERT_EQ(d.LogData.size(), trips.size());
    for (std::size_t i = 0; i < trips.size(); ++i) {
        const ResbokDataStruct& got = d.LogData[i];
        sim::SimTime start = trips[i].start, stop = trips[i].stop;
        if (!seconds)
            start.second = stop.second = 0;
        EXPECT_EQ(got.StartTid, utc(start)) << i;
        EXPECT_EQ(got.SlutTid, utc(stop)) << i;
        EXPECT_EQ(got.StartTid.timeSpec(), Qt::LocalTime) << i;
        EXPECT_FLOAT_EQ(got.StartLat, trips[i].startLat) << i;
        EXPECT_FLOAT_EQ(got.SlutLon, trips[i].stopLon) << i;
        EXPECT_NEAR(got.Distance, trips[i].metres, 0.01) << i;
        EXPECT_EQ(got.UserID, user) << i;
        EXPECT_EQ(got.TravelType, travelType) << i;
    }
}

} // namespace

TEST(JournalDownload, SecondFamilyThroughTheSimulatorBothLayouts)
{
    for (const bool logBook : {false, true}) {
        SimulatedRecorder rec(sim::Family::Kavlon);
        sim::KavlonIdent id;
        id.configLo = logBook ? 2 : 0; // 128 Mbit or 32 Mbit
        rec.recorder.setKavlonIdent(sim::kavlonIdentBytes(id));
        const auto trips = dailyTrips(12);
        sim::installKavlonJournal(rec.recorder, pointsOf(trips), {logBook, 0x300000, 20000});
        TZentravoxKavlon dev(rec.locations());
        ASSERT_TRUE(dev.Connect(true, true, true)) << dev.ErrorString.toStdString();
        ASSERT_EQ(dev.DownloadResbok(false), 12) << logBook;
        // The older layout carries no driver; both carry the travel type.
        expectTrips(dev, trips, true, logBook ? 2 : 0, 1);
        EXPECT_EQ(dev.lb_size, 24u);
        EXPECT_EQ(dev.lb.size(), 24u);
        // The last point is the one the settings block holds.
        EXPECT_EQ(dev.lb.back().Rec, RecEnd);
        // One read of the whole stored area.
        std::uint64_t bytes = 0;
        for (const auto& a : rec.recorder.flashAccesses())
            if (a.letter == 'e' && a.address >= 0x300000)
                bytes += a.length;
        EXPECT_EQ(bytes, 23u * (logBook ? 22 : 19)) << logBook;
    }
}

TEST(JournalDownload, FirstFamilyThroughTheSimulator)
{
    SimulatedRecorder rec(sim::Family::Zentravox);
    auto trips = dailyTrips(6);
    // Trip 2: a meter of 1000 m over a straight line of about 3000 m is taken as 1.3 × the line;
    // trip 4: 800 m over the same line is refused (under 30 %).
    for (int i : {2, 4}) {
        trips[static_cast<std::size_t>(i)].stopLat = trips[static_cast<std::size_t>(i)].startLat + 0.02698f;
        trips[static_cast<std::size_t>(i)].stopLon = trips[static_cast<std::size_t>(i)].startLon;
    }
    trips[2].metres = 1000;
    trips[4].metres = 800;
    sim::installZentravoxJournal(rec.recorder, trips, 2048);
    // The stored end of the running trip is not used: the settings block's is.
    rec.recorder.writeFlash(2048 * 16 + 5 * 30 + 13, sim::Bytes(17, 0));

    TZentravoxKavlon dev(rec.locations());
    resbok::device::testing::OutputLines out;
    dev.output().setStatus(&out);
    ASSERT_TRUE(dev.Connect(true, true, true)) << dev.ErrorString.toStdString();
    ASSERT_TRUE(dev.IsZentravox);
    ASSERT_EQ(dev.DownloadResbok(false), 5);
    dev.output().setStatus(nullptr);

    const float line = TZentravoxKavlon::CalcDistance(trips[2].startLat, trips[2].startLon, trips[2].stopLat,
                                                      trips[2].stopLon);
    ASSERT_GT(line, 2950);
    ASSERT_LT(line, 3050);
    trips[2].metres = 1.3f * line;
    trips.erase(trips.begin() + 4);
    expectTrips(dev, trips, false, 0, 0);
    EXPECT_EQ(out.status,
              QStringList{"Avståndet fågelvägen mellan start och slutpunkt är längre än trippmätaren på post 4"});
    EXPECT_TRUE(dev.lb.empty());
}

TEST(JournalDownload, WholeAreaIsSortedByTimeAndUnreadablePointsDropped)
{
    FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
    ASSERT_TRUE(link.ok);
    // The recorder was erased after two November trips and has since stored two December ones
    // over the start of the area; the old points behind them are still there.
    const auto old = dailyTrips(3, 11);
    const auto fresh = dailyTrips(2, 12);
    sim::KavlonJournalLayout layout{false, 0x300000, 12};
    const auto oldPoints = pointsOf(old);
    sim::Bytes area;
    for (const auto& p : oldPoints) {
        const auto b = sim::olderPointBytes(p);
        area.insert(area.end(), b.begin(), b.end());
    }
    link.rec.recorder.writeFlash(layout.logStart, area);
    sim::installKavlonJournal(link.rec.recorder, pointsOf(fresh), layout);

    TZentravoxKavlon& d = *link.dev;
    ASSERT_EQ(d.DownloadResbok(false), 2);
    expectTrips(d, fresh, true, 0, 1);

    // Slots 0-2 now hold the fresh points, 3-5 the old trips' later points, 6-11 are erased.
    // Sorted, the lone end of the second old trip comes first and starts no trip.
    link.out.status.clear();
    ASSERT_EQ(d.DownloadResbok(true), 3);
    EXPECT_EQ(d.lb_size, 7u);
    EXPECT_EQ(d.LogData[0].StartTid, utc(old[2].start));
    EXPECT_EQ(d.LogData[1].StartTid, utc(fresh[0].start));
    EXPECT_EQ(d.LogData[2].SlutTid, utc(fresh[1].stop));
    EXPECT_EQ(link.out.status, QStringList{"Förväntad startpunkt på post 0 ej funnen."});
    for (std::size_t i = 1; i < d.lb.size(); ++i) {
        const auto& a = d.lb[i - 1].Time;
        const auto& b = d.lb[i].Time;
        EXPECT_LE(std::tie(a.Year, a.Month, a.Day, a.Hour, a.Minute, a.Second),
                  std::tie(b.Year, b.Month, b.Day, b.Hour, b.Minute, b.Second));
    }
}

TEST(JournalDownload, RolloverDatesRepairedOrRefusedWithMinus100)
{
    // A trip stored 1024 weeks too early comes out at its true date.
    {
        FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
        auto trips = dailyTrips(3);
        trips[0].start = {1999, 6, 1, 10, 0, 0};
        trips[0].stop = {1999, 6, 1, 10, 20, 0};
        sim::installKavlonJournal(link.rec.recorder, pointsOf(trips), {});
        ASSERT_EQ(link.dev->DownloadResbok(false), 3);
        EXPECT_EQ(link.dev->LogData[0].StartTid, utc(trips[0].start).addDays(7168));
        EXPECT_EQ(link.dev->LogData[0].SlutTid, utc(trips[0].stop).addDays(7168));
        EXPECT_EQ(link.dev->lb[0].Time.Year, 19); // the kept point shows the repaired date
    }
    // A point in March 2061 is the recorder's own date fault: nothing is offered.
    {
        FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
        auto trips = dailyTrips(3);
        trips[1].stop = {2061, 3, 5, 10, 0, 0};
        sim::installKavlonJournal(link.rec.recorder, pointsOf(trips), {});
        EXPECT_EQ(link.dev->DownloadResbok(false), DownloadDateFault);
        EXPECT_TRUE(link.dev->Date7168Bug);
        EXPECT_TRUE(link.dev->lb.empty());
        EXPECT_EQ(link.dev->lb_size, 0u);
        EXPECT_TRUE(link.dev->LogData.empty());
    }
    // So is a settings block dated there.
    {
        FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
        auto trips = dailyTrips(3);
        trips[2].stop = {2061, 3, 5, 10, 0, 0};
        sim::installKavlonJournal(link.rec.recorder, pointsOf(trips), {});
        EXPECT_EQ(link.dev->DownloadResbok(false), DownloadDateFault);
        EXPECT_TRUE(link.rec.recorder.flashAccesses().empty());
    }
}

TEST(JournalDownload, ImagesAndUnusableJournals)
{
    FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
    const auto trips = dailyTrips(5);
    sim::installKavlonJournal(link.rec.recorder, pointsOf(trips), {false, 0x400000, 1000});
    const sim::Bytes flash = link.rec.recorder.readFlash(0, link.rec.recorder.flashSize());
    const sim::Bytes eeprom = link.rec.recorder.kavlonEeprom();
    TZentravoxKavlon& d = *link.dev;

    // The image gives the same trips, without a word to the recorder.
    ASSERT_EQ(d.DownloadResbok(false, true, flash, eeprom), 5);
    expectTrips(d, trips, true, 0, 1);
    EXPECT_TRUE(link.rec.recorder.commands().empty());

    auto withIndex = [&](const std::vector<sim::SimArea>& areas) {
        sim::Bytes image = flash;
        const sim::Bytes index = sim::flashIndexBytes(areas);
        std::copy(index.begin(), index.end(), image.begin());
        return image;
    };
    auto withCount = [&](int count) {
        sim::Bytes block = eeprom;
        block[26] = static_cast<std::uint8_t>(count);
        block[27] = static_cast<std::uint8_t>(count >> 8);
        sim::sealKavlonEeprom(block);
        return block;
    };
    const std::uint32_t top = link.dev->flashsize - 1;
    struct Case {
        const char* name;
        sim::Bytes flash, eeprom;
        int result;
    };
    sim::Bytes brokenSeal = eeprom;
    brokenSeal[31] ^= 1;
    const std::vector<Case> cases = {
        {"settings block seal broken", flash, brokenSeal, DownloadSettingsFailed},
        {"no stored points", flash, withCount(0), DownloadNoPoints},
        {"more points than the area's records", withIndex({{1, 0x400000, top, 8}}), eeprom, DownloadBadIndex},
        {"area too small for the points", withIndex({{1, top - 100, top, 9}}), eeprom, DownloadBadIndex},
        {"no journal area", withIndex({{0, 0x1000, 0x1FFF, 10}}), eeprom, DownloadBadIndex},
        {"index unreadable", withIndex({}), eeprom, DownloadBadIndex},
        {"image shorter than the area", sim::Bytes(flash.begin(), flash.begin() + 0x400010), eeprom, DownloadReadFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.DownloadResbok(false, true, c.flash, c.eeprom), c.result) << c.name;

    // The read itself failing.
    link.rec.recorder.injectFault('e', sim::Fault(sim::Fault::Corrupt, 0, {}, 11, 0x400000));
    EXPECT_EQ(d.DownloadResbok(false), DownloadReadFailed);

    d.IsResbok = false;
    EXPECT_EQ(d.DownloadResbok(false), DownloadNoJournal);
    d.IsResbok = true;
    d.IsKavlon = false;
    EXPECT_EQ(d.DownloadResbok(false), DownloadNoFamily);
}

TEST(JournalDownload, FirstFamilyImagesAndAreasPastTheFlash)
{
    FlashLink link(sim::Family::Zentravox);
    const auto trips = dailyTrips(4);
    sim::installZentravoxJournal(link.rec.recorder, trips, 2048);
    const sim::Bytes flash = link.rec.recorder.readFlash(0, link.rec.recorder.flashSize());
    const sim::Bytes eeprom = link.rec.recorder.zentravoxEeprom();
    TZentravoxKavlon& d = *link.dev;
    ASSERT_EQ(d.DownloadResbok(false, true, flash, eeprom), 4);
    expectTrips(d, trips, false, 0, 0);
    EXPECT_TRUE(link.rec.recorder.commands().empty());

    // A journal said to run past the end of the flash is not read at all.
    sim::Bytes block = eeprom;
    block[18] = 0xFF; // StartLog 0x83FF: 16 bytes below the end
    block[19] = 0x83;
    EXPECT_EQ(d.DownloadResbok(false, true, flash, block), DownloadBadIndex);
    link.rec.recorder.setZentravoxEeprom(block);
    EXPECT_EQ(d.DownloadResbok(false), DownloadBadIndex);
    EXPECT_TRUE(link.rec.recorder.flashAccesses().empty());
    // An image shorter than its journal.
    EXPECT_EQ(d.DownloadResbok(false, true, sim::Bytes(flash.begin(), flash.begin() + 2048 * 16 + 50), eeprom),
              DownloadReadFailed);
}

TEST(JournalDownload, MemoryUseAndErasing)
{
    {
        FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
        TZentravoxKavlon& d = *link.dev;
        // Ten trips over ten days: 19 stored points in an area of 100.
        const auto trips = dailyTrips(10);
        sim::installKavlonJournal(link.rec.recorder, pointsOf(trips), {false, 0x300000, 100});
        EXPECT_FLOAT_EQ(d.ResbokUsage(), 19.0f);
        EXPECT_EQ(d.ResbokTrips, 9);
        EXPECT_EQ(d.ResbokFirstTrip, utc(trips.front().start));
        EXPECT_EQ(d.ResbokLastTrip, utc(trips.back().stop));
        const double days = utc(trips.front().start).msecsTo(utc(trips.back().stop)) / 86400000.0;
        EXPECT_EQ(d.ResbokDaysLeft, static_cast<int>(81 * days / 19));

        // Four points: the share, but no dates.
        sim::installKavlonJournal(link.rec.recorder, pointsOf(dailyTrips(2)) , {false, 0x300000, 100});
        sim::Bytes block = link.rec.recorder.kavlonEeprom();
        block[26] = 4;
        sim::sealKavlonEeprom(block);
        link.rec.recorder.setKavlonEeprom(block);
        EXPECT_FLOAT_EQ(d.ResbokUsage(), 4.0f);
        EXPECT_FALSE(d.ResbokFirstTrip.isValid());
        EXPECT_EQ(d.ResbokDaysLeft, -1);

        // Erasing zeroes the counters and keeps the block sealed.
        ASSERT_TRUE(d.DeleteResbokData());
        const sim::Bytes erased = link.rec.recorder.kavlonEeprom();
        EXPECT_EQ(erased[26] | erased[27] << 8, 0);
        EXPECT_EQ(erased[29] | erased[30] << 8, 0);
        EXPECT_EQ(erased[31], sim::xorSeal(erased, 0, 30));
        EXPECT_EQ(d.DownloadResbok(false), DownloadNoPoints);

        // An area of no records gives no figure (and no division by zero).
        sim::installKavlonJournal(link.rec.recorder, pointsOf(trips), {false, 0x300000, 0});
        EXPECT_EQ(d.ResbokUsage(), -1.0f);
    }
    {
        FlashLink link(sim::Family::Zentravox);
        TZentravoxKavlon& d = *link.dev;
        sim::installZentravoxJournal(link.rec.recorder, dailyTrips(5), 2048, 4000);
        EXPECT_FLOAT_EQ(d.ResbokUsage(), 0.125f);
        EXPECT_EQ(d.ResbokTrips, 5);
        EXPECT_TRUE(d.ResbokFirstTrip.isValid());
        ASSERT_TRUE(d.DeleteResbokData());
        const sim::Bytes erased = link.rec.recorder.zentravoxEeprom();
        EXPECT_EQ(erased[20] | erased[21] << 8, 0);
        sim::installZentravoxJournal(link.rec.recorder, dailyTrips(5), 2048, 0);
        EXPECT_EQ(d.ResbokUsage(), -1.0f);
    }
}

}  // namespace journal_download_test
