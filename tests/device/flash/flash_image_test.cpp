// The flash dump of a recorder and the same image opened again as the service viewer does.
#include "device/flash_fixture.h"

#include "device/flash/flash_image.h"

#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace flash_image_test {

using namespace resbok::device;
using resbok::device::testing::FlashLink;
using resbok::device::testing::Memory;
namespace sim = resbok::sim;

namespace {

// Trip i falls on day 1 + i of October 2026, with its own latitude and length, so a swapped or
// repeated journal entry shows up in the comparisons. Counts up to 31 stay within the month.
std::vector<sim::SimTrip> trips(int count)
{
    std::vector<sim::SimTrip> out;
    for (int i = 0; i < count; ++i) {
        sim::SimTrip t;
        t.startLat = 57.70f + 0.01f * static_cast<float>(i);
        t.startLon = 11.97f;
        t.start = {2026, 10, 1 + i, 7, 10, 0};
        t.stopLat = t.startLat + 0.005f;
        t.stopLon = 12.02f;
        t.stop = {2026, 10, 1 + i, 7, 30, 15};
        t.metres = 4500.0f + static_cast<float>(i);
        out.push_back(t);
    }
    return out;
}

// Carries the distance counter from trip to trip: the first starts at 100, and after its 4500
// metres and a gap of 50 the second starts at 4650.
std::vector<sim::SimPoint> pointsOf(const std::vector<sim::SimTrip>& trips)
{
    std::vector<sim::SimPoint> points;
    float meter = 100;
    for (const sim::SimTrip& t : trips) {
        for (const sim::SimPoint& p : sim::tripPoints(t, meter, 2, 1))
            points.push_back(p);
        meter += t.metres + 50;
    }
    return points;
}

// A view, not a copy: the array must stay alive and unchanged while it is used, and the range must
// lie within it.
std::span<const std::uint8_t> bytesOf(const QByteArray& a, qsizetype from, qsizetype length)
{
    return {reinterpret_cast<const std::uint8_t*>(a.constData()) + from, static_cast<std::size_t>(length)};
}

} // namespace

// Each accepted size is flash plus a tail of 128 or 256 bytes. At 32 and 64 Mbit the longer tail
// is accepted but still reported as 128; only 16777472, which is 16777216 + 256, gives 256. The
// 540800 image alone counts as Zentravox.
TEST(FlashImage, SizesOfEveryImageTheProgramWritesOpen)
{
    const struct {
        qint64 size;
        const char* line;
        std::uint32_t flash, eeprom;
    } cases[] = {
        {540800, "Zentravox", 540672, 128},
        {4325504, "Kavlon 32Mbit", 4325376, 128},
        {4325632, "Kavlon 32Mbit", 4325376, 128},
        {8650880, "Kavlon 64Mbit", 8650752, 128},
        {8651008, "Kavlon 64Mbit", 8650752, 128},
        {16777344, "Kavlon 128Mbit", 16777216, 128},  // the program's own dump
        {16777472, "Kavlon 128Mbit", 16777216, 256},
    };
    for (const auto& c : cases) {
        const auto kind = ClassifyFlashImage(c.size);
        // A fatal check, because the lines below dereference the result.
        ASSERT_TRUE(kind) << c.size;
        EXPECT_EQ(kind->statusLine, c.line);
        EXPECT_EQ(kind->flash, c.flash);
        EXPECT_EQ(kind->eepromRead, c.eeprom);
        EXPECT_EQ(kind->zentravox, c.size == 540800);
    }
    // Flash sizes without a tail are refused, and so is 16777600, which is 128 Mbit flash with a
    // tail of 384 bytes.
    for (qint64 size : {0LL, 540672LL, 4325376LL, 16777216LL, 16777600LL})
        EXPECT_FALSE(ClassifyFlashImage(size)) << size;
}

// Reads a journal from the simulated recorder, dumps the same recorder to an image and checks that
// the image gives the same journal, first step by step and then through ViewFlashImage. Both
// families run through the same steps.
TEST(FlashImage, DumpOfTheSimulatedRecorderShowsTheSameJournal)
{
    for (const sim::Family family : {sim::Family::Kavlon, sim::Family::Zentravox}) {
        SCOPED_TRACE(family == sim::Family::Kavlon ? "second family" : "first family");
        FlashLink link(family, Memory::Mbit32);
        ASSERT_TRUE(link.ok);
        const auto journal = trips(4);
        // The journals are installed in different forms: the Kavlon simulator gets track points,
        // the Zentravox simulator finished trips.
        if (family == sim::Family::Kavlon)
            sim::installKavlonJournal(link.rec.recorder, pointsOf(journal), {false, 0x300000, 1000});
        else
            sim::installZentravoxJournal(link.rec.recorder, journal, 2048);
        TZentravoxKavlon& d = *link.dev;
        // Name and version are set by hand because the file name expected from the dump contains
        // them.
        d.UnitNameString = family == sim::Family::Kavlon ? "Kavlon" : "Zentravox";
        d.UnitVersionString = "V2.9";
        const int expected = d.DownloadResbok(false);
        // With no entries the comparison loop further down would run zero times and pass without
        // checking anything.
        ASSERT_GT(expected, 0);
        // Copied before ReadFlashDump works with the same device object, so the reference does not
        // depend on what that call leaves in LogData.
        const std::vector<ResbokDataStruct> fromRecorder(d.LogData.begin(), d.LogData.begin() + expected);

        const FlashDump dump = ReadFlashDump(d, 0xAB12, 4711);
        EXPECT_TRUE(dump.flashRead);
        ASSERT_EQ(dump.image.size(), qsizetype(d.flashsize) + 128);
        // The number 0xAB12 is padded to 16 hexadecimal digits for Kavlon and to 8 for Zentravox,
        // where the version follows without an underscore. 4711 appears in decimal.
        EXPECT_EQ(dump.name, family == sim::Family::Kavlon ? "Kavlon_000000000000AB12_V2.9_4711.kavloneeflash"
                                                          : "Zentravox_0000AB12V2.9_4711.bin");
        if (family == sim::Family::Zentravox) {
            // Of the 128 bytes after the flash, the last 83 must be zero; the first 45 are not
            // checked here.
            EXPECT_EQ(dump.image.right(83), QByteArray(83, '\0'));
        }

        // Opened as the viewer does, by a device object that last identified another recorder.
        const auto kind = ClassifyFlashImage(dump.image.size());
        ASSERT_TRUE(kind);
        TZentravoxKavlon viewer;
        // The viewer starts as the opposite family with an impossible flash size of 123, so the
        // checks after the block show whether its own identity was restored.
        viewer.IsKavlon = family != sim::Family::Kavlon;
        viewer.IsZentravox = !viewer.IsKavlon;
        viewer.flashsize = 123;
        {
            // Lends the viewer the image's identity until the block ends, so the reading and
            // comparing has to happen inside it.
            ImageIdentity as(viewer, *kind);
            const auto flash = bytesOf(dump.image, 0, kind->flash);
            const auto ee = bytesOf(dump.image, kind->flash, kind->eepromRead);
            if (!kind->zentravox) {
                // The settings are loaded from the image before the journal is read; a Zentravox
                // image skips this step.
                ASSERT_TRUE(viewer.LoadKavlonEE(true, true, ee.data(), ee.size()));
            }
            ASSERT_EQ(viewer.DownloadResbok(false, true, flash, ee), expected);
            for (int i = 0; i < expected; ++i) {
                // Times must match exactly, while the float values may differ by a few units in
                // the last place.
                EXPECT_EQ(viewer.LogData[i].StartTid, fromRecorder[i].StartTid) << i;
                EXPECT_EQ(viewer.LogData[i].SlutTid, fromRecorder[i].SlutTid) << i;
                EXPECT_FLOAT_EQ(viewer.LogData[i].StartLat, fromRecorder[i].StartLat) << i;
                EXPECT_FLOAT_EQ(viewer.LogData[i].Distance, fromRecorder[i].Distance) << i;
            }
        }
        EXPECT_EQ(viewer.flashsize, 123u);
        EXPECT_EQ(viewer.IsKavlon, family != sim::Family::Kavlon);

        // The viewer's whole flow: the journal shown, then the identification given back, also
        // when the PIN is refused.
        QStringList lines;
        // Starts at -1 so that a callback that never ran differs from one that reported zero
        // trips.
        int shown = -1;
        FlashViewUi ui {[&](const QString& s) { lines << s; }, [] { return true; }, [] { return false; },
                        [&](int n) { shown = n; }};
        FlashViewEnd end = ViewFlashImage(viewer, dump.image, ui);
        EXPECT_EQ(end.text, "Slutförd");
        EXPECT_FALSE(end.error);
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(lines.contains(kind->statusLine));
        // The line must be present for Kavlon and absent for Zentravox; comparing two booleans
        // checks both directions.
        EXPECT_EQ(lines.contains("ResbokCount: " + QString::number(d.KavlonEE.ResbokCount)), family == sim::Family::Kavlon);
        ui.pinOk = [] { return false; };
        end = ViewFlashImage(viewer, dump.image, ui);
        EXPECT_EQ(end.text, "Fel pinkod angiven");
        EXPECT_TRUE(end.error);
        // The refused PIN is an early way out, and 123 shows that the identity was given back
        // there too.
        EXPECT_EQ(viewer.flashsize, 123u);
        // One byte less than a valid image matches no known size.
        end = ViewFlashImage(viewer, dump.image.left(dump.image.size() - 1), ui);
        EXPECT_EQ(end.text, "Stödjer inte denna filstorlek");
    }
}

// A settings block whose checksums do not match ends the viewing with the reason in words, not
// with the code of whatever the device object did before.
TEST(FlashImage, DamagedSettingsBlockIsNamedInWords)
{
    QByteArray image(4325504, '\0');   // a 32-Mbit image and 128 bytes of settings
    image[4325376] = 1;                 // byte 0 of the settings, not in byte 31's checksum
    TZentravoxKavlon viewer;
    // A leftover error that differs from the expected one: if the viewer reported it instead of
    // the checksum fault, the text comparison below would fail.
    viewer.Error = ErrPortNotOpened;    // the last attempt to reach a recorder failed
    QStringList lines;
    // The PIN is accepted here, so a refused PIN cannot be what ends the viewing.
    FlashViewUi ui {[&](const QString& s) { lines << s; }, [] { return true; }, [] { return false; }, [](int) {}};
    const FlashViewEnd end = ViewFlashImage(viewer, image, ui);
    EXPECT_TRUE(end.error);
    // The whole text is compared, so both the fixed introduction and the reason after it are
    // checked.
    EXPECT_EQ(end.text, "Kavlons eeprom minne är korrupt eller felaktigt med följande meddelande: "
                        "Kontrollsumman för inställningarna stämmer inte");
}

}  // namespace flash_image_test
