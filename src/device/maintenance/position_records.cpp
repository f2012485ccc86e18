/*
 * Converts stored positions between a 330-byte FileRecord and two 10-byte forms, KameraPos and
 * MemPos, and renders them as display text. The decode and encode methods move fields by explicit
 * offsets, while the conversion functions use FileRecord as the hub: neither short form is
 * converted directly to the other. KameraPos carries its coordinates as little-endian floats and
 * the other two carry Pic32, so crossing between them goes through FloatToPic32 and Pic32ToFloat.
 * A record built from a short form also gets a country, found by testing the point against the
 * outlines, and texts derived from it. Nothing is remembered between calls; the current time is
 * passed in.
 */
#include "device/maintenance/position_records.h"

#include "device/maintenance/country_outlines.h"
#include "journal/records/number_text.h"
#include "platform/little_endian.h"
#include "platform/win1252.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace resbok::device {

namespace {

// The context must stay the same as in the QT_TRANSLATE_NOOP entries below, or the direction names
// would not be found in the translations.
QString tr(const char* text) { return QCoreApplication::translate("TZentravoxKavlon", text); }

// The four bytes are copied in stored order, without any byte swapping; their meaning is worked
// out only in TryPic32ToFloat.
Pic32 loadPic(const std::uint8_t* p)
{
    Pic32 v;
    std::memcpy(v.b.data(), p, 4);
    return v;
}
void storePic(std::uint8_t* p, const Pic32& v) { std::memcpy(p, v.b.data(), 4); }

// A stamp takes 8 bytes: a little-endian year, then one byte each from month down to hundredths.
TimeStamp loadStamp(const std::uint8_t* p)
{
    TimeStamp t;
    t.Year = le::get<std::uint16_t>(p);
    t.Month = p[2];
    t.Day = p[3];
    t.Hour = p[4];
    t.Min = p[5];
    t.Sec = p[6];
    t.Sec100 = p[7];
    return t;
}
void storeStamp(std::uint8_t* p, const TimeStamp& t)
{
    le::put<std::uint16_t>(p, t.Year);
    p[2] = t.Month;
    p[3] = t.Day;
    p[4] = t.Hour;
    p[5] = t.Min;
    p[6] = t.Sec;
    p[7] = t.Sec100;
}

// Text ends at the first zero byte, or at the end of the array when the field is completely
// filled.
template <std::size_t N>
QString zeroText(const std::array<std::uint8_t, N>& a)
{
    std::size_t n = 0;
    while (n < N && a[n] != 0)
        ++n;
    return platform::win1252::decode(QByteArrayView(reinterpret_cast<const char*>(a.data()), qsizetype(n)));
}
// At most N - 1 bytes are copied over the cleared array, so a terminating zero always remains. A
// 3-byte country code thus holds two letters, and longer text is cut.
template <std::size_t N>
void setZeroText(std::array<std::uint8_t, N>& a, const QString& text)
{
    a.fill(0);
    const QByteArray bytes = platform::win1252::encode(text);
    std::memcpy(a.data(), bytes.constData(), std::min<std::size_t>(N - 1, std::size_t(bytes.size())));
}

// Compass directions as a bit set: 1 north, 2 east, 4 south, 8 west, with neighbours combined for
// the diagonals. The step counts 45-degree turns clockwise from north, so 12 (south and west) is
// step 5.
struct Direction {
    std::uint8_t bits;
    const char* name;
    int step;
};
constexpr Direction kDirections[] = {
    {1, QT_TRANSLATE_NOOP("TZentravoxKavlon", "nord"), 0},    {3, QT_TRANSLATE_NOOP("TZentravoxKavlon", "nordöst"), 1},
    {2, QT_TRANSLATE_NOOP("TZentravoxKavlon", "öst"), 2},     {6, QT_TRANSLATE_NOOP("TZentravoxKavlon", "sydöst"), 3},
    {4, QT_TRANSLATE_NOOP("TZentravoxKavlon", "syd"), 4},     {12, QT_TRANSLATE_NOOP("TZentravoxKavlon", "sydväst"), 5},
    {8, QT_TRANSLATE_NOOP("TZentravoxKavlon", "väst"), 6},    {9, QT_TRANSLATE_NOOP("TZentravoxKavlon", "nordväst"), 7},
};
// Only the low four bits are compared, so callers may pass a whole flags byte. Combinations
// outside the table, such as 0 or 5 (north and south), give a null pointer.
const Direction* direction(std::uint8_t bearing)
{
    for (const Direction& d : kDirections)
        if (d.bits == (bearing & 0x0F))
            return &d;
    return nullptr;
}

// The parts of a record every conversion from a recorder position sets the same way.
FileRecord ownPositionRecord(float lat, float lon, const QDateTime& now)
{
    FileRecord r;
    const QString country = GetCountry(lat, lon);
    // A point outside all outlines has an empty country, which leaves the code all zeros and
    // selects the general short name below.
    setZeroText(r.CountryCode, country);
    const char* shortName = country == QLatin1String("se") ? "Fartkamera"
        : country == QLatin1String("no")                   ? "Fotoboks"
        : country == QLatin1String("fi")                   ? "Kamera"
                                                           : "Speedcam";
    setZeroText(r.ShortName, QString::fromLatin1(shortName));
    r.Modified = DateTimeToTimeStamp(now);
    r.ValidStart = r.Modified;
    // The validity period runs for 120 months, ten years from the given time.
    r.ValidStop = DateTimeToTimeStamp(now.addMonths(120));
    r.PosClass = 1;
    r.PosSubClass = 1;
    r.PosSource = 2;
    r.ReliablePos = 254;
    setZeroText(r.Description, QStringLiteral("Egenhändigt sparad position"));
    return r;
}

// Moves a single flag from one bit position to another; bit(0x40, 6, 1) gives 2. Results are
// combined with OR, so target positions must not overlap.
std::uint8_t bit(std::uint8_t value, int from, int to) { return (value >> from & 1u) ? std::uint8_t(1u << to) : 0; }

QString displayText(float lat, float lon, unsigned speed, std::uint8_t bearing, bool decimalPoint = false)
{
    const auto number = [decimalPoint](float v) { return decimalPoint ? QString::number(v, 'f', 5) : fixedText(v, 5); };
    return QStringLiteral("Lat: ") + number(lat) + QStringLiteral(" Lon: ") + number(lon)
        + tr(" hastighet: ") + QString::number(speed) + tr(" riktning: ") + BearingBitsToName(bearing)
        + tr(" Landkod: ") + GetCountry(lat, lon);
}

} // namespace

// Byte 0 holds the whole exponent; byte 1 has the sign in its top bit and the upper seven mantissa
// bits below it. The exponent moves down one bit to form an IEEE float: 80 A0 00 00 becomes
// 0xC0200000, which is -2.5.
bool TryPic32ToFloat(const Pic32& p, float& f)
{
    // Set before any check, so a refused value leaves NaN behind; Pic32ToFloat relies on this.
    f = std::numeric_limits<float>::quiet_NaN();
    const std::uint32_t mantissa = std::uint32_t(p.b[1] & 0x7F) << 16 | std::uint32_t(p.b[2]) << 8 | p.b[3];
    // Exponent 0 is accepted only for zero itself, whatever its sign bit; with mantissa bits set
    // it is refused.
    if (p.b[0] == 0) {
        if (mantissa != 0)
            return false;
        f = 0.0f;
        return true;
    }
    // In an IEEE float this exponent means infinity or NaN, neither of which is a usable
    // coordinate.
    if (p.b[0] == 255)
        return false;
    const std::uint32_t bits = (std::uint32_t(p.b[1] & 0x80) << 24) | (std::uint32_t(p.b[0]) << 23) | mantissa;
    f = std::bit_cast<float>(bits);
    return true;
}

float Pic32ToFloat(const Pic32& p)
{
    float f;
    TryPic32ToFloat(p, f);
    return f;
}

// The inverse of TryPic32ToFloat: 1.0 is 0x3F800000 and becomes 7F 00 00 00. Negative zero also
// compares equal to 0.0f, so its sign is dropped.
Pic32 FloatToPic32(float f)
{
    Pic32 p;
    if (f == 0.0f)
        return p;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    // The cast drops the sign, which lies just above the eight exponent bits, and the next line
    // puts it back into byte 1.
    p.b[0] = std::uint8_t(bits >> 23);
    p.b[1] = std::uint8_t((bits >> 24 & 0x80) | (bits >> 16 & 0x7F));
    p.b[2] = std::uint8_t(bits >> 8);
    p.b[3] = std::uint8_t(bits);
    return p;
}

TimeStamp DateTimeToTimeStamp(const QDateTime& dt)
{
    TimeStamp t;
    const QDate d = dt.date();
    const QTime tm = dt.time();
    t.Year = std::uint16_t(d.year());
    t.Month = std::uint8_t(d.month());
    t.Day = std::uint8_t(d.day());
    t.Hour = std::uint8_t(tm.hour());
    t.Min = std::uint8_t(tm.minute());
    t.Sec = std::uint8_t(tm.second());
    t.Sec100 = std::uint8_t(tm.msec() / 10); // hundredths of a second
    return t;
}

// Hundredths become milliseconds, so a time of 347 ms stored as 34 comes back as 340 ms. A stamp
// with month or day 0 gives an invalid QDateTime.
QDateTime TimeStampToDateTime(const TimeStamp& t)
{
    return QDateTime(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Min, t.Sec, t.Sec100 * 10));
}

// The caller must supply 330 readable bytes. Fields follow each other without padding, for example
// 22 + 20 = 42 and 42 + 256 = 298, so they are read by offset and not by copying the struct.
FileRecord FileRecord::decode(const std::uint8_t* p)
{
    FileRecord r;
    r.Latitude = loadPic(p);
    r.Longitude = loadPic(p + 4);
    r.Modified = loadStamp(p + 8);
    r.PosClass = p[16];
    r.PosSubClass = p[17];
    r.Bearing = p[18];
    r.Dummy1 = p[19];
    r.SpeedLimit = le::get<std::uint16_t>(p + 20);
    std::memcpy(r.ShortName.data(), p + 22, 20);
    std::memcpy(r.Description.data(), p + 42, 256);
    std::memcpy(r.CountryCode.data(), p + 298, 3);
    r.PosSource = p[301];
    r.ReliablePos = p[302];
    r.Dummy2 = p[303];
    r.ValidStart = loadStamp(p + 304);
    r.ValidStop = loadStamp(p + 312);
    r.Flags = p[320];
    r.ErrorFlags = p[321];
    r.LatChange = loadPic(p + 322);
    r.LonChange = loadPic(p + 326);
    return r;
}

// Offsets must match decode exactly. The Dummy bytes are written back too, so a decoded record
// encodes to the same bytes.
void FileRecord::encode(std::uint8_t* p) const
{
    storePic(p, Latitude);
    storePic(p + 4, Longitude);
    storeStamp(p + 8, Modified);
    p[16] = PosClass;
    p[17] = PosSubClass;
    p[18] = Bearing;
    p[19] = Dummy1;
    le::put<std::uint16_t>(p + 20, SpeedLimit);
    std::memcpy(p + 22, ShortName.data(), 20);
    std::memcpy(p + 42, Description.data(), 256);
    std::memcpy(p + 298, CountryCode.data(), 3);
    p[301] = PosSource;
    p[302] = ReliablePos;
    p[303] = Dummy2;
    storeStamp(p + 304, ValidStart);
    storeStamp(p + 312, ValidStop);
    p[320] = Flags;
    p[321] = ErrorFlags;
    storePic(p + 322, LatChange);
    storePic(p + 326, LonChange);
}

QString FileRecord::shortName() const { return zeroText(ShortName); }
QString FileRecord::description() const { return zeroText(Description); }
QString FileRecord::countryCode() const { return zeroText(CountryCode); }

KameraPos KameraPos::decode(const std::uint8_t* p)
{
    KameraPos k;
    k.lat = le::getF32(p);
    k.lon = le::getF32(p + 4);
    k.Speed = p[8];
    k.flags = p[9];
    return k;
}

void KameraPos::encode(std::uint8_t* p) const
{
    le::putF32(p, lat);
    le::putF32(p + 4, lon);
    p[8] = Speed;
    p[9] = flags;
}

// Also 10 bytes, but unlike KameraPos the flags come before the speed and the coordinates are
// Pic32.
MemPos MemPos::decode(const std::uint8_t* p)
{
    MemPos m;
    m.lat = loadPic(p);
    m.lon = loadPic(p + 4);
    m.memflags = p[8];
    m.memspeed = p[9];
    return m;
}

void MemPos::encode(std::uint8_t* p) const
{
    storePic(p, lat);
    storePic(p + 4, lon);
    p[8] = memflags;
    p[9] = memspeed;
}

// The code is an index into uneven steps: 4 gives 30, 6 gives 50. The mask keeps the index within
// the 16 entries.
std::uint16_t DecodeSpeedbits(std::uint8_t code)
{
    static constexpr std::uint16_t table[16] = {5, 10, 15, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 255};
    return table[code & 0x0F];
}

// An unknown direction gives -1, which no real direction produces; 12 gives 5 * 45 = 225.
float BearingToDegrees(std::uint8_t bearing)
{
    const Direction* d = direction(bearing);
    return d ? float(d->step * 45) : -1.0f;
}

// Reads 12 bytes. The weekday is one bit per day from Monday, so a byte with no bit or several
// bits set falls to the default.
SpeedTypeStruct DecodeSpeedType(const std::uint8_t* b)
{
    SpeedTypeStruct t;
    t.Hastighet = b[0];
    switch (b[1]) {
    case 1: t.Veckodag = QStringLiteral("Måndag"); break;
    case 2: t.Veckodag = QStringLiteral("Tisdag"); break;
    case 4: t.Veckodag = QStringLiteral("Onsdag"); break;
    case 8: t.Veckodag = QStringLiteral("Torsdag"); break;
    case 16: t.Veckodag = QStringLiteral("Fredag"); break;
    case 32: t.Veckodag = QStringLiteral("Lördag"); break;
    case 64: t.Veckodag = QStringLiteral("Söndag"); break;
    default: t.Veckodag = QStringLiteral("okänd"); break;
    }
    t.Timme = b[2];
    t.Minut = b[3];
    // One byte packs two speed codes, the main one in the low half: 0xA6 gives 50 as main and 90
    // as alternative speed.
    t.HuvudHastighet = DecodeSpeedbits(b[4] & 0x0F);
    t.AlternativHastighet = DecodeSpeedbits(b[4] >> 4);
    t.Datumkod1 = b[5];
    t.Tidkod1 = b[6];
    t.Tidkod2 = b[7];
    t.Dagar1 = b[8];
    t.Datumkod2 = b[9];
    t.Tidkod21 = b[10];
    t.Dagar2 = b[11];
    return t;
}

// An unknown direction gives 0, the same as north; use BearingToDegrees where the two must be told
// apart.
int GetXmlBearing(std::uint8_t bearing)
{
    const Direction* d = direction(bearing);
    return d ? d->step : 0;
}

QString BearingBitsToName(std::uint8_t bearing)
{
    const Direction* d = direction(bearing);
    return d ? tr(d->name) : tr("ogiltig");
}

// Even-odd test: counts the edges crossed by a ray going from the point towards higher longitude,
// and an odd count means inside. In a square from 0 to 2, the point (1, 1) crosses only the side
// at longitude 2. Arrays of unequal length are read up to the shorter one.
bool PointInPoly(double lat, double lon, std::span<const float> latArray, std::span<const float> lonArray)
{
    const std::size_t n = std::min(latArray.size(), lonArray.size());
    bool inside = false;
    if (n == 0)
        return false;
    // Starting j at the last vertex closes the outline, so the first point need not be repeated.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double li = latArray[i], lj = latArray[j];
        // The lower end of an edge counts and the upper end does not, so a ray through a shared
        // vertex is not counted twice. Edges of constant latitude never pass, which also keeps the
        // division below from dividing by zero.
        if ((lat >= li && lj > lat) || (lat >= lj && li > lat)) {
            if ((double(lonArray[j]) - lonArray[i]) * (lat - li) / (lj - li) + lonArray[i] > lon)
                inside = !inside;
        }
    }
    return inside;
}

// The first matching outline wins, so their order decides where outlines overlap. NaN coordinates
// fail every comparison and give an empty string.
QString GetCountry(float lat, float lon)
{
    for (const CountryOutline& c : kCountryOutlines)
        if (PointInPoly(lat, lon, c.lat, c.lon))
            return QString::fromLatin1(c.code);
    return {};
}

FileRecord KameraPosToFileRecord(const KameraPos& k, const QDateTime& now)
{
    FileRecord r = ownPositionRecord(k.lat, k.lon, now);
    r.Latitude = FloatToPic32(k.lat);
    r.Longitude = FloatToPic32(k.lon);
    r.Bearing = k.flags & 0x0F;
    r.SpeedLimit = k.Speed;
    // Bit 0 is always set, and three flags move to their FileRecord places. Flags 0x53 give
    // bearing 3 and record flags 0x13. FileRecordToKameraPos reverses these moves, so change both
    // together.
    r.Flags = std::uint8_t(1u | bit(k.flags, 6, 1) | bit(k.flags, 5, 3) | bit(k.flags, 4, 4));
    return r;
}

// The Pic32 coordinates are copied as they are, so they survive exactly; the float values serve
// only the country look-up.
FileRecord MemPosToFileRecord(const MemPos& m, const QDateTime& now)
{
    FileRecord r = ownPositionRecord(Pic32ToFloat(m.lat), Pic32ToFloat(m.lon), now);
    r.Latitude = m.lat;
    r.Longitude = m.lon;
    r.Bearing = m.memflags & 0x0F;
    r.SpeedLimit = m.memspeed;
    // The bit order differs from KameraPos, and bit 7 is carried as well: memflags 0x92 give
    // bearing 2 and record flags 7.
    r.Flags = std::uint8_t(1u | bit(m.memflags, 4, 1) | bit(m.memflags, 5, 3) | bit(m.memflags, 6, 4)
                           | bit(m.memflags, 7, 2));
    return r;
}

KameraPos FileRecordToKameraPos(const FileRecord& r)
{
    KameraPos k;
    k.lat = Pic32ToFloat(r.Latitude);
    k.lon = Pic32ToFloat(r.Longitude);
    // The short form has one byte for speed, so only the low byte is kept.
    k.Speed = std::uint8_t(r.SpeedLimit & 0xFF);
    k.flags = std::uint8_t((r.Bearing & 0x0F) | bit(r.Flags, 4, 4) | bit(r.Flags, 3, 5) | bit(r.Flags, 1, 6));
    return k;
}

// Mirrors MemPosToFileRecord bit for bit. Bit 0 of the record's flags has no place here and is
// dropped, as are the texts and dates.
MemPos FileRecordToMemPos(const FileRecord& r)
{
    MemPos m;
    m.lat = r.Latitude;
    m.lon = r.Longitude;
    m.memspeed = std::uint8_t(r.SpeedLimit & 0xFF);
    m.memflags = std::uint8_t((r.Bearing & 0x0F) | bit(r.Flags, 1, 4) | bit(r.Flags, 3, 5) | bit(r.Flags, 4, 6)
                              | bit(r.Flags, 2, 7));
    return m;
}

QString DisplayCam(const FileRecord& r, bool decimalPoint)
{
    return displayText(Pic32ToFloat(r.Latitude), Pic32ToFloat(r.Longitude), r.SpeedLimit, r.Bearing, decimalPoint);
}

// The whole flags byte can be passed as bearing, because the name look-up masks off the upper
// bits.
QString DisplayCam(const KameraPos& k) { return displayText(k.lat, k.lon, k.Speed, k.flags); }

} // namespace resbok::device
