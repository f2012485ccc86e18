/*
 * Checks the recorder's binary records in two ways: decoding and encoding arbitrary bytes must
 * give the same bytes back, and blocks built by the simulator must decode to known field values.
 * The SettingsBlock tests then pass such blocks from memory to TZentravoxKavlon, which tests
 * checksums, repairs dates and fills KavlonEE or ZentravoxEE. The firmware version and eepromsize
 * in the device object steer that loading, so they are set before the load call.
 */
#include "device/protocol/kavlon_structs.h"
#include "device/protocol/recorder_dates.h"
#include "device/protocol/zentravox_kavlon.h"
#include "device/protocol/zentravox_structs.h"
#include "support/recorder_sim/sim_records.h"

#include <QDate>
#include <gtest/gtest.h>

#include <bit>
#include <random>

using namespace resbok::device;
namespace sim = resbok::sim;

namespace {

// Decodes pseudo-random bytes into a Record and encodes them again. A byte that no field holds, or
// that two fields write differently, comes back changed.
template <typename Record>
void expectRoundTrip(const char* name)
{
    // The seed depends on the record size alone, so a failing pattern comes back on the next run.
    std::mt19937 rng(static_cast<unsigned>(Record::Size) * 7919u);
    std::vector<std::uint8_t> raw(Record::Size);
    for (auto& b : raw)
        b = static_cast<std::uint8_t>(rng());
    // Floats holding NaN patterns must survive as bits, so no value is avoided here.
    std::vector<std::uint8_t> back(Record::Size, 0xEE);
    Record::decode(raw.data()).encode(back.data());
    EXPECT_EQ(back, raw) << name << ": every byte belongs to exactly one field";
}

} // namespace

TEST(DeviceRecords, EveryByteRoundTrips)
{
    expectRoundTrip<KAVLON_TYPE>("KAVLON_TYPE");
    expectRoundTrip<BL>("BL");
    expectRoundTrip<EEPROM_data>("EEPROM_data");
    expectRoundTrip<D18>("D18");
    expectRoundTrip<ZENTRAVOXEE_STRUCT>("ZENTRAVOXEE_STRUCT");
    expectRoundTrip<CFG>("CFG");
}

TEST(DeviceRecords, FieldsSitAtTheRecordersOffsets)
{
    sim::KavlonSettings s;
    s.eepromSize = 256;
    // Two different bytes, so a swapped byte order would read 0x3412 and fail.
    s.resbokCount = 0x1234;
    s.pin = 4711;
    s.bvChar = 'b';
    s.bvSub = 3;
    s.triggerVolt = 20;
    // 0x24 is binary 0010 0100, which sets bits 2 and 5 and leaves the others clear.
    s.flags8 = 0x24;
    s.gpsBaud = 7;
    const auto raw = sim::kavlonEepromBytes(s);
    const EEPROM_data e = EEPROM_data::decode(raw.data());
    EXPECT_FLOAT_EQ(e.lat, 57.7f);
    EXPECT_FLOAT_EQ(e.lon, 11.97f);
    EXPECT_EQ(e.SpeedType, 4);
    EXPECT_EQ(fullYear(e.Year), 2026);
    EXPECT_EQ(e.Month, 12);
    EXPECT_EQ(e.Second, 30);
    EXPECT_EQ(e.ResbokCount, 0x1234);
    EXPECT_EQ(e.DisplayMode, 1);
    EXPECT_EQ(e.CamSeconds, 17);
    EXPECT_EQ(e.BV_char, 'b');
    EXPECT_EQ(e.BV_subversion, 3);
    EXPECT_EQ(e.MinLogMoving, 200);
    // The raw setting of 20 is scaled on reading and comes out as 4.0 volts.
    EXPECT_DOUBLE_EQ(e.triggerVolts(), 4.0);
    EXPECT_TRUE(e.flags8.getBit(2));
    EXPECT_TRUE(e.flags8.getBit(5)); // journal protected by the PIN
    EXPECT_EQ(e.pin, 4711);
    EXPECT_EQ(e.gps_baud, 7);
    // The checksum fields are compared with the raw bytes at 31, 127 and 255, which pins their
    // offsets whatever the sums are.
    EXPECT_EQ(e.checksum, raw[31]);
    EXPECT_EQ(e.checksum3, raw[127]);
    EXPECT_EQ(e.checksum6, raw[255]);

    const auto ident = sim::zentravoxIdentBytes({2, 9, 0x41, 0xCAFEBABE, 2025});
    const D18 d = D18::decode(ident.data());
    EXPECT_EQ(d.VerHi, 2);
    EXPECT_EQ(d.VerLo, 9);
    EXPECT_EQ(d.HardWare, 0x41);
    EXPECT_EQ(d.CheckNum, 0xCAFEBABEu);

    const auto zee = sim::zentravoxEepromBytes({});
    const ZENTRAVOXEE_STRUCT z = ZENTRAVOXEE_STRUCT::decode(zee.data());
    EXPECT_EQ(z.NumLog, 5);
    EXPECT_EQ(z.MaxLog, 4000);
    EXPECT_EQ(z.StartLog, 100);
    EXPECT_EQ(z.LastYear, 26);
    EXPECT_EQ(z.LastMinute, 45);
    EXPECT_FLOAT_EQ(z.TripLog, 12345.0f);
}

// Loading from an image runs the same checksum test and date repair as loading from a recorder.
class SettingsBlock : public ::testing::Test {
protected:
    // Sets the version first because it decides which checksum areas are tested, and takes
    // eepromsize from the block so that the whole block is used.
    bool load(const sim::Bytes& block, int verHi, int verLo)
    {
        dev.VerHi = static_cast<std::uint8_t>(verHi);
        dev.VerLo = static_cast<std::uint8_t>(verLo);
        dev.eepromsize = static_cast<std::uint16_t>(block.size());
        return dev.LoadKavlonEE(true, true, block.data(), block.size());
    }
    // The locations do not exist, so no port can be found and the data can come only from the
    // block passed in.
    TZentravoxKavlon dev{SerialLocations{"/nonexistent", "/nonexistent"}};
};

TEST_F(SettingsBlock, ChecksumAreasByFirmware)
{
    sim::Bytes good = sim::kavlonEepromBytes({});
    EXPECT_TRUE(load(good, 1, 0));

    sim::Bytes area1 = good;
    // Flips one bit of the stored checksum itself, which must fail just as a damaged data byte
    // would.
    area1[31] ^= 1;
    EXPECT_FALSE(load(area1, 1, 0));

    // Area 3 is tested from firmware 0.8 on.
    sim::Bytes area3 = good;
    area3[100] ^= 0x40;
    EXPECT_TRUE(load(area3, 0, 7));
    EXPECT_FALSE(load(area3, 0, 8));
    EXPECT_FALSE(load(area3, 1, 0));

    // Firmware 0.6 sealed area 2 over bytes 32-62; the reader checks 32-94, so such a block
    // passes only when bytes 63-94 XOR to zero.
    sim::KavlonSettings old;
    old.oldArea2Seal = true;
    EXPECT_FALSE(load(sim::kavlonEepromBytes(old), 0, 6));
    old.bvChar = 0;
    old.triggerVolt = 0;
    sim::Bytes quiet = sim::kavlonEepromBytes(old);
    // Bytes 88 and 89 also lie in the 63-94 range, so they are cleared along with the two settings
    // above. The block is sealed again after this edit.
    quiet[88] = quiet[89] = 0;
    sim::sealKavlonEeprom(quiet, true);
    EXPECT_TRUE(load(quiet, 0, 6));
}

TEST_F(SettingsBlock, SmallEepromReadsAsFullBlockWithZeroUpperHalf)
{
    sim::Bytes image = sim::kavlonEepromBytes({});
    image.resize(300, 0x77); // an image longer than the EEPROM: only 128 bytes are taken
    dev.VerHi = 1;
    // This size, not the length passed in, limits how much of the image is read.
    dev.eepromsize = 128;
    ASSERT_TRUE(dev.LoadKavlonEE(true, true, image.data(), image.size()));
    std::uint8_t raw[256];
    dev.KavlonEE.encode(raw);
    // The encoded record has 256 bytes although 128 were loaded. The rest must be zero, not what
    // the longer image held there.
    for (int i = 128; i < 256; ++i)
        ASSERT_EQ(raw[i], 0) << i;
}

TEST_F(SettingsBlock, DateRepairOnLoading)
{
    const QDate today = QDate::currentDate();
    // One day past the rollover period. The repair adds kRolloverDays, so today - (kRolloverDays +
    // 1) becomes yesterday.
    const QDate old = today.addDays(-(kRolloverDays + 1));
    sim::KavlonSettings s;
    s.year = old.year();
    s.month = old.month();
    s.day = old.day();
    ASSERT_TRUE(load(sim::kavlonEepromBytes(s), 1, 9));
    EXPECT_EQ(QDate(fullYear(dev.KavlonEE.Year), dev.KavlonEE.Month, dev.KavlonEE.Day), today.addDays(-1));
    EXPECT_FALSE(dev.Date7168Bug);

    // A date far in the future is not repaired: the fields keep their values and Date7168Bug is
    // raised instead.
    s.year = 2060;
    s.month = 3;
    s.day = 10;
    ASSERT_TRUE(load(sim::kavlonEepromBytes(s), 1, 9));
    EXPECT_TRUE(dev.Date7168Bug);
    EXPECT_EQ(dev.KavlonEE.Year, 60);
    EXPECT_EQ(dev.KavlonEE.Day, 10);
}

TEST_F(SettingsBlock, FirstFamilyBlockSwapsTheYearAndRepairsTheLastTrip)
{
    // Three days past the rollover period, so the repaired last trip falls three days before
    // today.
    const QDate old = QDate::currentDate().addDays(-(kRolloverDays + 3));
    sim::ZentravoxSettings s;
    s.lastYear = old.year();
    s.lastMonth = old.month();
    s.lastDay = old.day();
    const sim::Bytes block = sim::zentravoxEepromBytes(s);
    dev.eepromsize = 128;
    ASSERT_TRUE(dev.LoadZentravoxEE(true, block.data(), block.size()));
    // 2020 is 0x07E4; without the swap the year would read 0xE407, or 58375.
    EXPECT_EQ(dev.ZentravoxEE.Year, 2020);
    EXPECT_EQ(dev.ZentravoxEE.ID_Num, 0x5678u);
    const QDate last(fullYear(dev.ZentravoxEE.LastYear), dev.ZentravoxEE.LastMonth, dev.ZentravoxEE.LastDay);
    EXPECT_EQ(last, old.addDays(kRolloverDays));

    // With no EEPROM size known, loading fails even though the same block was accepted above.
    dev.eepromsize = 0;
    EXPECT_FALSE(dev.LoadZentravoxEE(true, block.data(), block.size()));
}

TEST_F(SettingsBlock, FactorySettingsOfAreaTwo)
{
    ASSERT_TRUE(load(sim::kavlonEepromBytes({}), 1, 9));
    // Puts a value in the table that the factory setting must overwrite, so the loop below cannot
    // pass on a limit that was never reset.
    dev.KavlonEE.SpeedLimits[0] = 0x1234;
    dev.KavlonEEFactorySetting(false, true, false, false, false, false, true);
    std::uint8_t raw[256];
    dev.KavlonEE.encode(raw);
    EXPECT_EQ(raw[32], 1);
    EXPECT_EQ(raw[35], 0x40);
    // Covers ten two-byte limits at bytes 38 to 57. Bytes 0 and 6, low byte first, make 0x0600, or
    // 1536.
    for (int i = 38; i < 58; i += 2) {
        EXPECT_EQ(raw[i], 0) << i;
        EXPECT_EQ(raw[i + 1], 6) << i + 1;
    }
    EXPECT_EQ(raw[58], 0x18);
    EXPECT_EQ(raw[90], 20);
    EXPECT_EQ(raw[94], 0x04);
    EXPECT_EQ(raw[84], 'c'); // kept with SaveStuff
    EXPECT_EQ(raw[26], 10);  // area 1 untouched

    dev.KavlonEEFactorySetting(true, false, false, false, false, false);
    // Compares bit patterns rather than values, so even a difference in the last bit of the float
    // fails.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(dev.KavlonEE.lat), 0x4265AD61u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(dev.KavlonEE.lon), 0x413946DCu);
    EXPECT_EQ(dev.KavlonEE.ResbokCount, 0);
}
