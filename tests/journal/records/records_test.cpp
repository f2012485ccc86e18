/*
 * Checks how stored journal data turns into program values and back: fixed-width text, flag bits,
 * whole records, day-number timestamps and positions. The record tests take bytes from the fixture
 * builders, decode them, compare fields, encode again and require the same bytes, so a wrong
 * offset shows up in either direction. The date tests compare the conversions with literal day
 * numbers, with the fixture's own arithmetic and with Qt's locale texts. Most tests walk a table
 * of cases, with a trace naming the failing row. The locale test replaces the process-wide default
 * locale while it runs.
 */
#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/text_field.h"
#include "support/journal_fixture/journal_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace resbok;

TEST(TextField, CutsToOneLessThanTheFieldAndLeavesOlderCharactersAfterTheNul)
{
    struct Case { int length; int fieldBytes; int stored; };
    for (const Case& c : {Case {255, 512, 255}, Case {256, 512, 255}, Case {300, 512, 255}, Case {9, 20, 9},
                          Case {10, 20, 9}, Case {127, 256, 127}, Case {200, 256, 127}, Case {15, 32, 15}, Case {16, 32, 15},
                          Case {0, 32, 0}}) {
        SCOPED_TRACE(c.length);
        // Filling with '#' makes untouched characters visible: a conversion that cleared the rest
        // of the field would fail the check one past the NUL.
        std::array<char16_t, 256> field;
        field.fill(u'#');
        // The write takes the field size in bytes, the read below in characters. With 20 bytes
        // there are 10 characters, so ten letters are cut to nine plus the NUL.
        StrToWchar(field.data(), QString(c.length, 'a'), c.fieldBytes);
        EXPECT_EQ(WcharToStr(field.data(), c.fieldBytes / 2), QString(c.stored, 'a'));
        EXPECT_EQ(field[c.stored], u'\0');
        // In a 512-byte field a full text has its NUL at index 255, the last element, so there is
        // no following character to look at.
        if (c.stored + 1 < 256) {
            EXPECT_EQ(field[c.stored + 1], u'#');  // bytes after the NUL keep their content
        }
    }

    std::array<char16_t, 256> name {};
    StrToWchar(name, "Göteborgsvägen");
    StrToWchar(name, "Kiruna");
    EXPECT_EQ(WcharToStr(name), "Kiruna");
    EXPECT_EQ(name[7], u'g');  // "Göteborg..." after "Kiruna\0"
    std::array<char16_t, 4> full = {u'a', u'b', u'c', u'd'};  // no NUL at all: read the whole field
    EXPECT_EQ(WcharToStr(full), "abcd");
}

TEST(Flags, SetBitChangesOnlyItsBit)
{
    ResbokFlags f;
    f.SetBit(rflag::Passage, true);
    // Setting the same bit twice must leave it set: toggling would give 0, and adding would carry
    // into bit 8.
    f.SetBit(rflag::Passage, true);
    EXPECT_EQ(f.Data, 1u << 7);
    f.SetBit(rflag::ServerEnd, true);
    // Clearing a bit that was never set must not disturb the two that are.
    f.SetBit(rflag::FillUp, false);
    EXPECT_EQ(f.Data, (1u << 7) | (1u << 13));
    EXPECT_TRUE(f.GetBit(13));
    EXPECT_FALSE(f.GetBit(12));
    f.SetBit(rflag::Passage, false);
    EXPECT_EQ(f.Data, 1u << 13);
}

TEST(RecordCodec, FieldsSitAtTheirFileOffsets)
{
    fixture::TripSpec t = fixture::tripAt(fixture::days(2025, 6, 1, 12, 30), 45, 12345.5f);
    // The bits are written as numbers, so the PerDiemStart check below also ties that constant to
    // its place in the file.
    t.flags = (1u << 7) | (1u << 10);
    t.startName = "Hem";
    t.endName = "Jobb";
    t.purpose = "Kundbesök";
    t.travelType = t_tax;
    const QByteArray bytes = fixture::tripBytes(t);
    const ResbokStruct r = decodeResbokStruct(reinterpret_cast<const unsigned char*>(bytes.constData()));
    EXPECT_EQ(r.o_start_lat, t.startLat);
    EXPECT_EQ(r.o_slut_date_time, t.endTime);
    EXPECT_EQ(r.o_distance, 12345.5f);
    EXPECT_EQ(WcharToStr(r.slut_name), "Jobb");
    EXPECT_EQ(WcharToStr(r.purpose), "Kundbesök");
    EXPECT_TRUE(r.flags.GetBit(rflag::PerDiemStart));
    EXPECT_EQ(r.travel_type, t_tax);
    EXPECT_EQ(r.co2, -1.0f);

    // The encoder gets only a pointer, so the buffer must already hold a whole record. It starts
    // as zeros: a byte the encoder skips matches only where the fixture has zero too.
    QByteArray back(3176, '\0');
    encodeResbokStruct(r, reinterpret_cast<unsigned char*>(back.data()));
    EXPECT_EQ(back, bytes);

    fixture::HeaderSpec h;
    h.regplate = "ABC123";
    h.password = "hemligt";
    h.category = 3;
    h.flags = 1u << 12;
    h.lastReadout = fixture::days(2026, 1, 2, 3, 4, 5);
    h.inOdo = 4711.5f;
    const QByteArray hb = fixture::headerBytes(h);
    const ResbokHeaderStructVer1 header = decodeResbokHeader(reinterpret_cast<const unsigned char*>(hb.constData()), 380);
    EXPECT_EQ(WcharToStr(header.regplate), "ABC123");
    EXPECT_EQ(WcharToStr(header.Password), "hemligt");
    EXPECT_EQ(header.ID_number, h.id);
    EXPECT_TRUE(header.flags.GetBit(hflag::OwnWorkDays));
    EXPECT_EQ(header.in_odo, 4711.5f);
    // Comparing the whole array also covers its length and the header fields not checked one by
    // one above.
    EXPECT_EQ(encodeResbokHeader(header), hb);
}

namespace {
// Worked out while the program's static objects are still being built, as the journal check's
// earliest valid date is.
const double kAtStaticInit = encodeDateTime(2007, 1, 1);
// The half day is noon and must not move the date. A conversion that leaned on a dynamically
// initialised object in another source file could find it not yet built here.
const QDate kSplitAtStaticInit = splitDateTime(39083.5).date;
} // namespace

TEST(DateTime, ConversionsAreRightInStaticInitialisers)
{
    EXPECT_DOUBLE_EQ(kAtStaticInit, 39083.0);
    EXPECT_EQ(kSplitAtStaticInit, QDate(2007, 1, 1));
    // The same call at run time tells a wrong conversion from one that is wrong only during static
    // initialisation.
    EXPECT_DOUBLE_EQ(encodeDateTime(2007, 1, 1), 39083.0);
}

TEST(DateTime, RoundsToTheMillisecondBeforeSplitting)
{
    // The time rounds to 86,400,000 ms, a full day. Splitting first would leave 29 February with a
    // time of 24:00, which QTime cannot hold.
    const double d = fixture::days(2024, 2, 29, 23, 59, 59) + 0.9999 / 86400.0;  // 23:59:59.9999
    const QDateTime t = toQDateTime(d);
    EXPECT_EQ(t.date(), QDate(2024, 3, 1));
    EXPECT_EQ(t.time(), QTime(0, 0));

    const double noon = encodeDateTime(2026, 7, 1, 12, 0, 0);
    EXPECT_EQ(toQDateTime(noon), QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::LocalTime));
    EXPECT_DOUBLE_EQ(fromQDateTime(toQDateTime(noon)), noon);
    EXPECT_DOUBLE_EQ(noon, fixture::days(2026, 7, 1, 12));
    EXPECT_EQ(msBetween(noon, noon + 10.0 / 86400.0), 10000);
    // Day zero of the numbering; 39083 for 1 January 2007 counts from here.
    EXPECT_DOUBLE_EQ(fromDate(QDate(1899, 12, 30)), 0.0);
}

TEST(DateTime, ValuesOutsideTheCalendarAreNoDate)
{
    struct Case { double value; QDate date; };
    // 9.3e18 is already beyond a 64-bit integer, while 1e15 fits but overflows once multiplied by
    // 86,400,000 ms, so the range must be checked before converting. In the last row the whole
    // part is cut towards zero: -693593.25 is day -693593, the first valid one, where rounding
    // down would give -693594 and no date.
    const Case cases[] = {
        {1e300, {}}, {-1e300, {}}, {9.3e18, {}}, {-9.3e18, {}}, {1e15, {}},
        {2958466.0, {}},                          // 10000-01-01
        {2958465.0 + 86399.9996 / 86400.0, {}},  // rounds into 10000-01-01
        {-693594.0, {}},                          // the day before 0001-01-01
        {2958465.5, QDate(9999, 12, 31)},
        {-693593.25, QDate(1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(splitDateTime(c.value).date, c.date);
        EXPECT_EQ(toQDateTime(c.value).isValid(), c.date.isValid());
    }
}

// The directly formed date and time texts are the locale's own, in locales whose formats are
// digits and separators (Swedish, German, Finnish's dots, Norwegian) and in those that go through
// the locale (AM/PM, month names, digits of their own).
TEST(DateTime, StampTextsAreTheLocalesOwn)
{
    // A default-constructed QLocale copies the current default, kept here so it can be put back
    // after the loop.
    const QLocale saved;
    std::vector<QDate> dates = {QDate(1, 1, 1), QDate(99, 12, 31), QDate(999, 2, 3), QDate(1899, 12, 30),
                                QDate(2000, 2, 29), QDate(2009, 10, 5), QDate(9999, 12, 31)};
    // Steps of 37 days shift both weekday and day of month, giving 395 dates over the forty years.
    for (qint64 day = QDate(1995, 1, 1).toJulianDay(); day < QDate(2035, 1, 1).toJulianDay(); day += 37)
        dates.push_back(QDate::fromJulianDay(day));
    for (const QLocale& locale : {QLocale(QLocale::Swedish, QLocale::Sweden), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::Finnish, QLocale::Finland),
                                  QLocale(QLocale::NorwegianBokmal, QLocale::Norway),
                                  QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale::c(),
                                  QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The two text functions take no locale argument, so the default is what selects their
        // format.
        QLocale::setDefault(locale);
        for (const QDate& d : dates)
            ASSERT_EQ(ShortDateText(d), locale.toString(d, QLocale::ShortFormat)) << d.toString(Qt::ISODate).toStdString();
        // 97 shares no factor with 60, so the seconds run through all sixty values, single digits
        // included.
        for (int s = 0; s < 86400; s += 97) {
            const QTime t = QTime(0, 0).addSecs(s);
            // The argument is milliseconds since midnight; the extra 7 ms must not change the
            // text.
            ASSERT_EQ(LongTimeText(s * 1000 + 7), locale.toString(t, LongTimeFormat(locale))) << s;
        }
    }
    QLocale::setDefault(saved);
}

TEST(Geo, DistancesAndPositionTest)
{
    struct Case { float lat1, lon1, lat2, lon2; double metres; double tolerance; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One degree on a sphere of radius 6372797.5 m is 111226.3 m. A NaN or infinite coordinate
    // gives exactly that radius instead of spreading NaN; a tolerance of 0 demands equality.
    for (const Case& c : {Case {57, 12, 58, 12, 111226.3, 1.0}, Case {57.7f, 11.97f, 57.7f, 11.97f, 0, 0},
                          Case {0, 0, 0, 1, 111226.3, 1.0}, Case {59.33f, 18.06f, 57.71f, 11.97f, 397000, 2000},
                          Case {nan, 12, 58, 12, 6372797.5, 0}, Case {57, inf, 58, 12, 6372797.5, 0}}) {
        SCOPED_TRACE(testing::Message() << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2);
        EXPECT_NEAR(CalcDistance(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, c.tolerance);
    }
    EXPECT_EQ(CalcDistance(57.7f, 11.97f, 57.7f, 11.97f), 0.0f);

    struct Pos { float lat, lon; bool good; };
    // The limits 90 and 180 are themselves valid. Near 0,0 a position is refused only when both
    // coordinates are small: 0.5,0.5 fails, but 0.5,20 and 1,0 pass.
    for (const Pos& p : {Pos {0.5f, 20, true}, Pos {0.5f, 0.5f, false}, Pos {90, 180, true}, Pos {-90, -180, true},
                         Pos {90.0001f, 10, false}, Pos {10, -180.001f, false}, Pos {nan, 10, false}, Pos {1, 0, true}}) {
        SCOPED_TRACE(testing::Message() << p.lat << "," << p.lon);
        EXPECT_EQ(GoodLatLon(p.lat, p.lon), p.good);
    }
}
