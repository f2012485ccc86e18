/*
 * Pins the byte layout of the station, schedule and definition records: fixture bytes are decoded,
 * single fields are compared, and encoding the struct again must give the same bytes. Two smaller
 * tests cover the flag lookup and the sizes at which a whole table is refused.
 */
#include "journal/pay/pay_struct.h"
#include "journal/records/text_field.h"
#include "support/pay_fixture/pay_bytes.h"

#include <gtest/gtest.h>

using namespace resbok;

namespace {
// The pointer is borrowed from the array, so it is valid only while that array lives unchanged.
const unsigned char* u(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
}

TEST(PayStruct, RecordsDecodeFromTheirFileOffsetsAndEncodeBack)
{
    const QByteArray st = fixture::stationBytes({"Lindholmen", 57.71f, 11.94f, 57.70f, 11.93f, 3});
    const paystruct s = decodePayStation(u(st));
    EXPECT_EQ(WcharToStr(s.name), "Lindholmen");
    EXPECT_FLOAT_EQ(s.lat2, 57.71f);
    EXPECT_FLOAT_EQ(s.lon2, 11.94f);
    EXPECT_FLOAT_EQ(s.lat1, 57.70f);
    EXPECT_EQ(s.pay_schedule, 3);
    // The filler is not zero, so a byte the encoder failed to write, padding included, would show
    // up in the comparison.
    QByteArray back(276, '\x55');
    encodePayStation(s, reinterpret_cast<unsigned char*>(back.data()));
    EXPECT_EQ(back, st);

    const QByteArray sc = fixture::scheduleBytes({"Göteborg", 0x26, {4, 7, -3}});
    const payschedulestruct h = decodePaySchedule(u(sc));
    EXPECT_EQ(WcharToStr(h.name), "Göteborg");
    EXPECT_EQ(h.flags.Data, 0x26u);
    EXPECT_EQ(h.paydef[0], 4);
    EXPECT_EQ(h.paydef[2], -3);
    // Only three slots were given. The rest read -1, because 0 would point at the first
    // definition.
    EXPECT_EQ(h.paydef[63], -1);
    QByteArray back2(388, '\0');
    encodePaySchedule(h, reinterpret_cast<unsigned char*>(back2.data()));
    EXPECT_EQ(back2, sc);

    fixture::DefSpec ds {"Rusning", 1, 43000, 47000, 43101, 43465, fixture::hm(7, 0), fixture::hm(7, 59), 22.5f};
    const QByteArray db = fixture::defBytes(ds);
    const paydefstruct d = decodePayDef(u(db));
    EXPECT_EQ(d.day_code, 1);
    EXPECT_EQ(d.currency, 1);
    EXPECT_DOUBLE_EQ(d.fromdate, 43000);
    EXPECT_DOUBLE_EQ(d.todate, 47000);
    EXPECT_DOUBLE_EQ(d.startdate, 43101);
    EXPECT_DOUBLE_EQ(d.enddate, 43465);
    EXPECT_DOUBLE_EQ(d.endtid, fixture::hm(7, 59));
    EXPECT_FLOAT_EQ(d.price[3], 22.5f);
    QByteArray back3(376, '\0');
    encodePayDef(d, reinterpret_cast<unsigned char*>(back3.data()));
    EXPECT_EQ(back3, db);
}

TEST(PayStruct, FlagBitsWrapAtThirtyTwo)
{
    // 0x12 is binary 10010, so bits 1 and 4 are set.
    payflagsstruct f {0x12};
    EXPECT_TRUE(f.GetBit(1));
    EXPECT_TRUE(f.GetBit(4));
    EXPECT_FALSE(f.GetBit(0));
    EXPECT_TRUE(f.GetBit(33));  // 33 mod 32 = 1
}

TEST(PayStruct, TableSizesMustBeWholeNonEmptyRecordCounts)
{
    const QByteArray one = fixture::stationBytes({"A", 1, 1, 1, 1, 0});
    EXPECT_EQ(decodePayStations(QByteArray(one + one))->size(), 2u);
    EXPECT_FALSE(decodePayStations(QByteArray()).has_value());
    EXPECT_FALSE(decodePayStations(QByteArray(one + one + QByteArray(1, '\0'))).has_value());  // 553 bytes
    // One byte short of a single 388-byte record; the next line is one short of two 376-byte
    // records.
    EXPECT_FALSE(decodePaySchedules(QByteArray(387, '\0')).has_value());
    EXPECT_FALSE(decodePayDefs(QByteArray(376 * 2 - 1, '\0')).has_value());
}
