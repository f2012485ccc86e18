/*
 * Checks how the recorder's flash index is parsed, refused, listed, saved back and used to limit a
 * flash dump. Index images are built with sim::flashIndexBytes and either handed straight to
 * LoadKavlonFlashMap or written at address 0 of the simulated recorder, from where the device
 * object reads them. Loading fills KavlonFlashMap, the named slots of KavlonFlashRecord and the
 * free-memory figures, so a map is loaded before it is edited and saved. SaveKavlonFlashMap loads
 * its own result again, which renumbers the entries.
 */
#include "device/flash_fixture.h"

#include <gtest/gtest.h>

using namespace resbok::device;
using resbok::device::testing::FlashLink;
using resbok::device::testing::Memory;
using resbok::device::testing::patternBytes;
namespace sim = resbok::sim;

namespace {

// 4224 * 1024 is 0x420000, so the last valid address is 0x41FFFF, the end the listing test expects
// for the journal.
constexpr std::uint32_t kFlash32 = 4224u * 1024u;
constexpr std::uint32_t kLogStart = 0x300000;

} // namespace

TEST(FlashIndex, RefusalsWithTheirTexts)
{
    const QString invalid = "Ogiltigt innehåll i flashminnet";
    const QString outside = "Datan ligger utanför flashminnets storlek";
    const QString records = "Ogiltigt start/slut eller antal records i flashminnet";
    const QString overlap = "Korrupt flashindex, dataområde överlappar varandra";
    const QString tooMuch = "Korrupt flashindex, mer minne än vad som är tillgängligt är adresserat";
    // Type 1 is the journal. Its start replaces the flash size as the upper limit for free memory
    // in the cases that include it.
    const sim::SimArea log{1, kLogStart, kFlash32 - 1, 1000};
    struct Case {
        const char* name;
        sim::Bytes index;
        QString text; // empty: accepted
        std::uint32_t free = 0;
    };
    // End addresses are inclusive, which decides the edge cases: 0x1000-0x2000 and 0x2000-0x3000
    // both own 0x2000, and an end equal to the flash size is one byte too far. For 0x1000-0x1009
    // the end minus the start is 9, less than the 10 records. Free memory is limit - (end + 1) -
    // 1, so an end at 0x2FFFFE gives 0 and is accepted, while 0x2FFFFF would give -1 and is
    // refused.
    const std::vector<Case> cases = {
        {"version 2", sim::flashIndexBytes({log}, 2), invalid},
        {"count 0", sim::flashIndexBytes({log}, 1, 0), invalid},
        {"count 17", sim::flashIndexBytes({log}, 1, 17), invalid},
        {"erased flash", sim::Bytes(162, 0xFF), invalid},
        {"area ends at the flash size", sim::flashIndexBytes({{0, 0x1000, kFlash32, 10}}), outside},
        {"more records than bytes", sim::flashIndexBytes({{0, 0x1000, 0x1009, 10}}), records},
        {"two areas share an address", sim::flashIndexBytes({{0, 0x1000, 0x2000, 10}, {2, 0x2000, 0x3000, 10}}), overlap},
        {"an area inside another", sim::flashIndexBytes({{0, 0x1000, 0x5000, 10}, {2, 0x2000, 0x3000, 10}}), overlap},
        {"area ends at the journal start", sim::flashIndexBytes({{0, 0x1000, kLogStart - 1, 10}, log}), tooMuch},
        {"journal area at address 0", sim::flashIndexBytes({{1, 0, 0x1000, 10}}), tooMuch},
        {"area ends two below the journal", sim::flashIndexBytes({{0, 0x1000, kLogStart - 2, 10}, log}), {}, 0},
        {"no journal area", sim::flashIndexBytes({{0, 0x1000, 0x1FFF, 10}}), {}, kFlash32 - 0x2000 - 1},
    };
    FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
    for (const Case& c : cases) {
        // One device object serves the whole table, so the error of a refused case is cleared
        // before the next one is judged.
        link.dev->Error = 0;
        link.dev->ErrorString.clear();
        const bool ok = link.dev->LoadKavlonFlashMap(true, c.index, false);
        EXPECT_EQ(ok, c.text.isEmpty()) << c.name;
        EXPECT_EQ(link.dev->ErrorString, c.text) << c.name;
        if (ok)
            EXPECT_EQ(link.dev->KavlonFlashFreeMemory, c.free) << c.name;
        else
            EXPECT_EQ(link.dev->Error, ErrRecorderReported) << c.name;
    }
    // An image too short to hold the index is refused the same way.
    EXPECT_FALSE(link.dev->LoadKavlonFlashMap(true, std::span<const std::uint8_t>(sim::Bytes(100)), false));
    // Only the second family has an index.
    link.dev->IsKavlon = false;
    // Version, count and range are valid here, so the refusal comes from the family flag and not
    // from the contents.
    EXPECT_FALSE(link.dev->LoadKavlonFlashMap(true, sim::flashIndexBytes({log}), false));
}

TEST(FlashIndex, LoadedFromTheRecorderListedAndSavedBack)
{
    FlashLink link(sim::Family::Kavlon, Memory::Mbit32);
    ASSERT_TRUE(link.ok);
    // The type 20 area has 0 records but still occupies its addresses. The first free byte is
    // therefore 0x20FF + 1 = 0x2100, and 0x300000 - 0x2100 - 1 = 3137279 bytes are free.
    link.rec.recorder.writeFlash(0, sim::flashIndexBytes({{0, 0x1000, 0x1FFF, 400}, {20, 0x2000, 0x20FF, 0}, {1, kLogStart, kFlash32 - 1, 1000}}));
    TZentravoxKavlon& d = *link.dev;
    ASSERT_TRUE(d.LoadKavlonFlashMap(false, {}, true)) << d.ErrorString.toStdString();
    EXPECT_EQ(d.KavlonFlashRecords, 3);
    EXPECT_EQ(d.KavlonFlashFirstFree, 0x2100u);
    EXPECT_EQ(d.KavlonFlashFreeMemory, kLogStart - 0x2100u - 1);
    EXPECT_EQ(d.KavlonFlashRecord.Cam, (MapDataStruct{true, 0x1000, 0x1FFF, 400, 0}));
    // The last field is the entry's position in the map; the journal is third in the index, hence
    // 2.
    EXPECT_EQ(d.KavlonFlashRecord.Log, (MapDataStruct{true, kLogStart, kFlash32 - 1, 1000, 2}));
    EXPECT_FALSE(d.KavlonFlashRecord.ISA.InUse);
    // A type the program has no slot for stays in the map.
    EXPECT_EQ(d.KavlonFlashMap[1].Type, 20);
    // Loading adds an entry of its own for the free area, right after the three read from the
    // index.
    EXPECT_EQ(d.KavlonFlashMap[3].Type, kFreeAreaType);

    ASSERT_GE(link.out.memo.size(), 11);
    EXPECT_EQ(link.out.memo.mid(0, 11),
              (QStringList{"Antal byte ledigt minne i flash: " + QString::number(kLogStart - 0x2100 - 1),
                           "Flashdata (Fartkameror) har följande data:", "Start adress: 001000",
                           "Slut adress: 001FFF", "Antal poster: 400", "Index nummer: 0",
                           "Flashdata (Körjournal) har följande data:", "Start adress: 300000",
                           "Slut adress: 41FFFF", "Antal poster: 1000", "Index nummer: 2"}));
    EXPECT_EQ(link.out.memo.back(), "Flashdata (Allow), saknas");
    // One line for the free memory, five for each of the two areas found and one for each of 11
    // missing types. The type 20 area gets no lines.
    EXPECT_EQ(link.out.memo.size(), 1 + 2 * 5 + 11);

    // Saving writes the in-use entries in map order over the start of an image and checks them.
    sim::Bytes image(kFlash32, 0xEE);
    // Emptying slot 1 and filling slot 4 leaves gaps, and slot 3 still holds the free area. None
    // of these gaps may reach the image: the entries are packed as types 0, 1 and 5.
    d.KavlonFlashMap[1] = {};
    d.KavlonFlashMap[4] = {5, {true, 0x3000, 0x3FFF, 16, 4}};
    ASSERT_TRUE(d.SaveKavlonFlashMap(image));
    const sim::Bytes expected =
        sim::flashIndexBytes({{0, 0x1000, 0x1FFF, 400}, {1, kLogStart, kFlash32 - 1, 1000}, {5, 0x3000, 0x3FFF, 16}});
    // Two leading bytes and three entries of ten bytes make 32.
    EXPECT_EQ(sim::Bytes(image.begin(), image.begin() + 32), sim::Bytes(expected.begin(), expected.begin() + 32));
    EXPECT_EQ(image[32], 0xEE); // past the last entry the image keeps its bytes
    // The entry was put in slot 4 but is now number 2, because the save reloaded the packed index.
    EXPECT_EQ(d.KavlonFlashRecord.Speed, (MapDataStruct{true, 0x3000, 0x3FFF, 16, 2}));

    // An overlapping map is written but reported.
    d.KavlonFlashMap[2].Data.Start = 0x1800; // the reload packed the entries
    // Slot 2 now holds the 0x3000 area. Moved to start at 0x1800, it cuts into the first area,
    // which ends at 0x1FFF.
    EXPECT_FALSE(d.SaveKavlonFlashMap(image));
    EXPECT_EQ(d.ErrorString, "Korrupt flashindex, dataområde överlappar varandra");
}

TEST(FlashIndex, UsedFlashReadsTheIndexedAreasOnly)
{
    // The checksum command is off because checksum requests are logged with a length too and would
    // inflate the byte count summed below.
    FlashLink link(sim::Family::Kavlon, Memory::Mbit32, false);
    ASSERT_TRUE(link.ok);
    const std::uint32_t logStart = kFlash32 - 0x2000;
    const sim::Bytes index = sim::flashIndexBytes({{0, 0x1000, 0x17FF, 4}, {1, logStart, kFlash32 - 1, 100}});
    link.rec.recorder.writeFlash(0, index);
    // The low pattern runs from the end of the index to 0x17FF. It includes the bytes below 0x1000
    // that belong to no area, yet they are expected in the buffer as well.
    const sim::Bytes low = patternBytes(0x1800 - 162, 1), top = patternBytes(0x2000, 2), middle = patternBytes(0x100, 3);
    link.rec.recorder.writeFlash(162, low);
    link.rec.recorder.writeFlash(logStart, top);
    link.rec.recorder.writeFlash(0x10000, middle);

    std::vector<std::uint8_t> buffer(kFlash32, 0);
    ASSERT_TRUE(link.dev->LoadUsedFlash(buffer)) << link.dev->ErrorString.toStdString();
    EXPECT_EQ(sim::Bytes(buffer.begin(), buffer.begin() + 162), index);
    EXPECT_EQ(sim::Bytes(buffer.begin() + 162, buffer.begin() + 0x1800), low);
    EXPECT_EQ(sim::Bytes(buffer.begin() + logStart, buffer.end()), top);
    EXPECT_EQ(buffer[0x10000], 0); // between the areas nothing is read
    std::uint64_t read = 0;
    for (const auto& a : link.rec.recorder.flashAccesses())
        read += a.length;
    // The index is read on its own to find the areas, then again as part of 0 to 0x17FF, followed
    // by the journal: 162 + 6144 + 8192 = 14498 bytes.
    EXPECT_EQ(read, 162u + 0x1800 + 0x2000);

    // A buffer smaller than the flash is refused before anything is read.
    std::vector<std::uint8_t> small(1000);
    // 1000 bytes would hold the index, so it is the full flash size that the buffer is measured
    // against.
    EXPECT_FALSE(link.dev->LoadUsedFlash(small));
}
