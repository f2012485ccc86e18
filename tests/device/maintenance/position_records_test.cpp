// Position records: the recorders' float, the three record forms and their conversions, the
// direction names and the country look-up.

#include "device/maintenance/country_outlines.h"
#include "device/maintenance/position_records.h"
#include "support/position_fixture/position_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace resbok::device;

namespace {

// Takes the first four bytes in the order they are written, so an expected Pic32 can be spelled
// out byte by byte. The source must hold at least four.
Pic32 pic(const resbok::sim::Bytes& b)
{
    Pic32 p;
    std::memcpy(p.b.data(), b.data(), 4);
    return p;
}

} // namespace

TEST(Pic32, ConvertsBothWaysAndRefusesInvalidValues)
{
    // The exponent byte comes first, then the sign bit on top of the mantissa. -1.5 is 1.5 times
    // 2^0, so the exponent is 127 (0x7F), and the sign 0x80 plus the half 0x40 gives 0xC0.
    EXPECT_EQ(FloatToPic32(-1.5f), pic({0x7F, 0xC0, 0x00, 0x00}));
    float f = 0;
    ASSERT_TRUE(TryPic32ToFloat(pic({0x7F, 0xC0, 0x00, 0x00}), f));
    EXPECT_EQ(f, -1.5f);
    // Compared exactly, not within a tolerance: the conversion rearranges bits and must not round.
    for (float v : {57.70123f, -33.9f, 11.97f, 0.0f, 1e-30f})
        EXPECT_EQ(Pic32ToFloat(FloatToPic32(v)), v) << v;
    EXPECT_EQ(FloatToPic32(59.33f), pic(resbok::sim::pic32(59.33f)));

    // The last row is an ordinary number: exponent 0x85 is 133, so 2^6, and the mantissa adds 0.8,
    // giving about 115.2.
    struct Case {
        resbok::sim::Bytes bytes;
        bool ok;
    } cases[] = {
        {{0, 0, 0, 0}, true},        // zero
        {{0, 0x80, 0, 0}, true},     // negative zero: only the sign bit
        {{0, 0x01, 0, 0}, false},    // exponent 0 with a mantissa
        {{255, 0, 0, 0}, false},     // exponent 255
        {{0x85, 0x66, 0x66, 0x66}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TryPic32ToFloat(pic(c.bytes), f), c.ok) << int(c.bytes[0]) << ' ' << int(c.bytes[1]);
        // A refused value must overwrite f with NaN. Since f keeps the result of the previous row,
        // a conversion that left it untouched would show up here.
        EXPECT_EQ(std::isnan(f), !c.ok);
    }
}

TEST(PositionRecords, FileRecordLayoutMatchesTheDatabaseFiles)
{
    resbok::sim::SimFileRecord in;
    in.lat = 57.7f;
    in.lon = 11.97f;
    in.bearing = 6;
    in.speed = 0x0150;
    in.flags = 0x1B;
    in.country = "no";
    const QByteArray bytes = resbok::sim::fileRecordBytes(in);
    const FileRecord r = FileRecord::decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()));
    EXPECT_EQ(Pic32ToFloat(r.Latitude), 57.7f);
    EXPECT_EQ(Pic32ToFloat(r.Longitude), 11.97f);
    EXPECT_EQ(r.Bearing, 6);
    EXPECT_EQ(r.SpeedLimit, 0x0150);
    EXPECT_EQ(r.Flags, 0x1B);
    EXPECT_EQ(r.countryCode(), QStringLiteral("no"));
    EXPECT_EQ(r.shortName(), QStringLiteral("Fartkamera"));
    // Filled with 0x55 beforehand so that a byte encode() skips differs from the original. The
    // comparison covers the whole 330-byte record, including fields not checked one by one above.
    QByteArray back(330, '\x55');
    r.encode(reinterpret_cast<std::uint8_t*>(back.data()));
    EXPECT_EQ(back, bytes);
}

TEST(PositionRecords, RecorderPositionsBecomeOwnPositionRecords)
{
    // A fixed time keeps the validity period predictable: the stop year is ten years on, 2036.
    const QDateTime now(QDate(2026, 3, 19), QTime(12, 0, 0));
    KameraPos k;
    k.lat = 57.7f;
    k.lon = 11.97f;
    k.Speed = 70;
    // The low four bits are the direction, here 6. The high bits are translated rather than
    // copied: 0x70 here comes out as 0x1B in Flags.
    k.flags = 0x06 | 0x40 | 0x20 | 0x10;
    const FileRecord r = KameraPosToFileRecord(k, now);
    EXPECT_EQ(r.countryCode(), QStringLiteral("se"));
    EXPECT_EQ(r.shortName(), QStringLiteral("Fartkamera"));
    EXPECT_EQ(r.Bearing, 6);
    EXPECT_EQ(r.SpeedLimit, 70);
    EXPECT_EQ(r.Flags, 0x01 | 0x02 | 0x08 | 0x10);
    EXPECT_EQ(r.description(), QStringLiteral("Egenhändigt sparad position"));
    EXPECT_EQ(r.ValidStop.Year, 2036);
    EXPECT_EQ(r.ReliablePos, 254);
    // The way back must restore the recorder's own flag byte, so the translation may not lose a
    // bit.
    const KameraPos back = FileRecordToKameraPos(r);
    EXPECT_EQ(back.lat, k.lat);
    EXPECT_EQ(back.flags, k.flags);

    MemPos m;
    m.lat = FloatToPic32(60.17f);
    m.lon = FloatToPic32(24.94f);
    m.memflags = 0x25;
    m.memspeed = 80;
    const FileRecord own = MemPosToFileRecord(m, now);
    // 5 combines north and south, which is no compass direction. The bits are still kept as they
    // came, and just the name says invalid.
    EXPECT_EQ(own.Bearing, 5);
    EXPECT_EQ(BearingBitsToName(own.Bearing), QStringLiteral("ogiltig"));
    EXPECT_EQ(own.Flags, 0x09);
    EXPECT_EQ(own.shortName(), QStringLiteral("Kamera"));
    // Comparing the ten encoded bytes checks position, flags and speed together. The values mix
    // different high bits with valid and invalid directions.
    for (std::uint8_t flags : {0x25, 0xF9, 0x13, 0x4C}) {
        m.memflags = flags;
        std::uint8_t a[10], b[10];
        m.encode(a);
        FileRecordToMemPos(MemPosToFileRecord(m, now)).encode(b);
        EXPECT_EQ(0, std::memcmp(a, b, 10)) << int(flags);
    }

    // Outside the outlines there is no country code, and the short name falls back to a general
    // one. Above it followed the country: "Fartkamera" in Sweden, "Kamera" in Finland.
    k.lat = 56.0f; // the North Sea
    k.lon = 3.0f;
    const FileRecord sea = KameraPosToFileRecord(k, now);
    EXPECT_EQ(sea.countryCode(), QString());
    EXPECT_EQ(sea.shortName(), QStringLiteral("Speedcam"));
}

TEST(PositionRecords, DirectionSets)
{
    // Bits 1, 2, 4 and 8 are north, east, south and west, and two neighbours make the direction
    // between them. 0xF9 shows that the high four bits are ignored: 9 is west plus north, 315
    // degrees. An invalid set gives -1 degrees but step 0, the same step as north.
    const struct {
        std::uint8_t bits;
        const char* name;
        float degrees;
        int step;
    } cases[] = {{1, "nord", 0, 0},      {3, "nordöst", 45, 1}, {2, "öst", 90, 2},     {6, "sydöst", 135, 3},
                 {4, "syd", 180, 4},     {12, "sydväst", 225, 5}, {8, "väst", 270, 6}, {0xF9, "nordväst", 315, 7},
                 {5, "ogiltig", -1, 0},  {0, "ogiltig", -1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(BearingBitsToName(c.bits), QString::fromUtf8(c.name)) << int(c.bits);
        EXPECT_EQ(BearingToDegrees(c.bits), c.degrees);
        EXPECT_EQ(GetXmlBearing(c.bits), c.step);
    }
}

TEST(CountryLookUp, OutlinesAndPlaces)
{
    // Listed in the order of kCountryOutlines, since the loop pairs the two by index. There must
    // be an entry here for each outline.
    const std::pair<const char*, int> counts[] = {{"se", 209}, {"ax", 15}, {"dk", 47}, {"fi", 891}, {"no", 240},
                                                   {"ae", 111}, {"de", 2223}, {"br", 858}, {"ee", 214}, {"lv", 328},
                                                   {"lt", 180}, {"fo", 5},   {"is", 5}};
    for (std::size_t i = 0; i < kCountryOutlines.size(); ++i) {
        EXPECT_STREQ(kCountryOutlines[i].code, counts[i].first);
        EXPECT_EQ(int(kCountryOutlines[i].lat.size()), counts[i].second);
        // Latitudes and longitudes are parallel arrays, so a corner exists only where both have a
        // value.
        EXPECT_EQ(kCountryOutlines[i].lon.size(), kCountryOutlines[i].lat.size());
    }
    // The last three places lie in no outline and must give an empty code, not the nearest
    // country.
    const struct {
        float lat, lon;
        const char* code;
    } places[] = {{59.33f, 18.06f, "se"}, {57.50f, 18.50f, "se"}, {60.22f, 19.99f, "ax"}, {55.64f, 12.08f, "dk"},
                  {56.20f, 9.50f, "dk"},   {61.50f, 23.76f, "fi"}, {61.11f, 10.47f, "no"}, {78.22f, 15.65f, "no"},
                  {23.50f, 54.00f, "ae"},  {52.52f, 13.40f, "de"}, {-15.79f, -47.88f, "br"}, {58.89f, 25.56f, "ee"},
                  {56.95f, 24.50f, "lv"},  {54.69f, 25.28f, "lt"}, {62.01f, -6.77f, "fo"},   {64.15f, -21.94f, "is"},
                  {57.70f, 11.97f, "se"},  {56.0f, 3.0f, ""},      {40.0f, -3.7f, ""},       {55.0f, 15.5f, ""}};
    for (const auto& p : places)
        EXPECT_EQ(GetCountry(p.lat, p.lon), QString::fromLatin1(p.code)) << p.lat << ' ' << p.lon;
}

TEST(CountryLookUp, HorizontalEdgeIsHalfOpen)
{
    // A square from latitude 10 to 20: its lower edge belongs to it, its upper edge does not.
    const float lat[] = {10, 10, 20, 20};
    const float lon[] = {10, 20, 20, 10};
    // With half-open edges a point on a border shared by two stacked shapes is counted in one of
    // them, not in both or neither.
    EXPECT_TRUE(PointInPoly(10.0, 15.0, lat, lon));
    EXPECT_FALSE(PointInPoly(20.0, 15.0, lat, lon));
    EXPECT_TRUE(PointInPoly(15.0, 15.0, lat, lon));
    EXPECT_FALSE(PointInPoly(15.0, 25.0, lat, lon));
}
