// Checking position-database images and the layout operations on second-family images. The
// device object is identified by hand; nothing here talks to a recorder.

#include "device/protocol/zentravox_kavlon.h"
#include "support/position_fixture/position_images.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <functional>

using namespace resbok::device;
using resbok::sim::Bytes;
using resbok::sim::SimArea;
using resbok::sim::SimImageArea;

namespace {

// The images are 64 KiB, while the sample journal area starts at 0x300000. An index may therefore
// name a journal that lies beyond the image's own bytes.
constexpr std::size_t kImageSize = 0x10000;

// A second-family device without a link. The flags and the flash size, 4,325,376 bytes, are set by
// hand in place of what connecting would find out.
struct Kavlon : TZentravoxKavlon {
    Kavlon()
    {
        IsKavlon = true;
        IsResbok = true;
        IsCam = true;
        flashsize = 4224u * 1024u;
    }
};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The tests pick areas by position: 0 cameras, 1 ISA, 2 speed data, 3 pay stations, 4 journal.
// Each call returns a new vector, so a test can damage its copy without touching the next one's.
std::vector<SimImageArea> goodAreas() { return resbok::sim::sampleDatabase(); }

} // namespace

// The top address is 0x3100, the end of the database areas; the journal at 0x300000 does not count
// towards it.
TEST(PositionImage, AWellFormedImagePasses)
{
    Kavlon dev;
    const Bytes image = resbok::sim::kavlonImage(kImageSize, goodAreas());
    EXPECT_TRUE(dev.CheckFlash(image, false)) << dev.ErrorString.toStdString();
    EXPECT_EQ(dev.FindKavlonFlashTopAddress(image), 0x3100u);
}

// Each case spoils one thing in an otherwise good image, so the exact text shows which check
// refused it. A case that tripped an earlier check would fail on the text even though the image
// was refused.
TEST(PositionImage, EachDamageIsRefusedWithItsText)
{
    // Some of the numbers: the camera area is 200 bytes, room for 20 records of 10, so a count of
    // 21 is one too many. The first ISA record takes 14 bytes from 0x1000, which puts record 1 at
    // 0x100E, the address in two of the texts. The ISA index is refused for 1799 entries, where
    // 1800 are expected.
    const struct {
        const char* text;
        std::function<void(std::vector<SimImageArea>&)> damage;
    } cases[] = {
        {"Fel på hastighetsdatan, kod 1", [](auto& a) { a[2].content[0] = 0x66; }},
        {"Fel på hastighetsdatan, kod 2", [](auto& a) { a[2].content[3] = 7; }},
        {"Felaktig minnesallokering för fartkameror", [](auto& a) { a[0].area.records = 21; }},
        {"Ogiltiga fartkamera koordinater funna", [](auto& a) { a[0].content = resbok::sim::cameraRun(5, 95.0f); }},
        {"Ogiltigt avstånd mellan avkänningspunkterna på en betalstation funnet",
         [](auto& a) { // 24 metres apart
             // A sensing point is only the first 8 bytes of a camera record, its latitude and
             // longitude, and two points make one station. The latitudes differ by 0.000216
             // degrees, and at about 111 km a degree that is 24 metres.
             Bytes one = resbok::sim::cameraRecord(59.0f, 18.0f), two = resbok::sim::cameraRecord(59.000216f, 18.0f);
             a[3].content = join({Bytes(one.begin(), one.begin() + 8), Bytes(two.begin(), two.begin() + 8)});
         }},
        {"Skadad ISA-data, kod 2. Index: 1 adress: 0x00100E",
         [](auto& a) { a[1].content = join({resbok::sim::isaRecord(59.5f, 18.0f, {{1, 0}, {2, 1}}), resbok::sim::isaRecord(59.0f, 18.1f, {{1, 1}})}); }},
        {"Skadad ISA-data, kod 4. Index: 0 adress: 0x001000", [](auto& a) { a[1].content[13] = 3; }},
        {"Skadad ISA-data, kod 6. Index: 0 adress: 0x001000", [](auto& a) { a[1].content[12] = 1; }},
        // A damaged length byte would run past the area: refused before anything is read there.
        {"Skadad ISA-data, kod 3. Index: 1 adress: 0x00100E",
         [](auto& a) { a[1].area.stop = 0x1010; a[1].content[14 + 8] = 25; }},
        {"Ogiltig storlek på ISA index", [](auto& a) { a.push_back({{10, 0x4000, 0x4000 + 6 * 1800 - 1, 1799}, {}}); }},
    };
    for (const auto& c : cases) {
        Kavlon dev;
        auto areas = goodAreas();
        // The damage is done to the area list before the image is built from it, so the index in
        // the image carries a changed count or address too.
        c.damage(areas);
        const Bytes image = resbok::sim::kavlonImage(kImageSize, areas);
        EXPECT_FALSE(dev.CheckFlash(image, false)) << c.text;
        EXPECT_EQ(dev.ErrorString, QString::fromUtf8(c.text));
        EXPECT_EQ(dev.Error, -8);
    }
}

// An entry of the ISA index is six bytes and its first byte holds the low part of a record number.
// All entries name record 0 except one, which names record 7 where only 0 and 1 exist.
TEST(PositionImage, IsaIndexNamesOnlyRecordsThatExist)
{
    // The index names record 7 of an area of two records: refused before the number is used.
    Bytes index(6 * 1800, 0);
    // There is one entry per tenth of a degree, with 900 added so that -90.0 falls on entry 0.
    // Latitude 59.2 is entry 900 + 592 = 1492.
    for (int n = 0; n < 1800; ++n)
        index[6 * n] = (n == 900 + 592) ? 7 : 0; // 59.2 degrees, inside the ISA range
    auto areas = goodAreas();
    areas.push_back({{10, 0x4000, 0x4000 + 6 * 1800 - 1, 1800}, index});
    Kavlon dev;
    EXPECT_FALSE(dev.CheckFlash(resbok::sim::kavlonImage(kImageSize, areas), false));
    EXPECT_EQ(dev.ErrorString, QStringLiteral("Offsetfel i ISA index"));
}

// The second argument decides whether the own positions counted in KavlonEE are checked as well.
// With false the count of 1 is ignored and the image passes; with true a sixth record, at 0x200 +
// 50, is read and its erased bytes are no valid coordinate.
TEST(PositionImage, OwnPositionCountOfTheSettingsBlockCounts)
{
    Kavlon dev;
    const Bytes image = resbok::sim::kavlonImage(kImageSize, goodAreas());
    dev.KavlonEE.PersonalCamPos = 1; // an erased record after the five cameras
    EXPECT_TRUE(dev.CheckFlash(image, false));
    EXPECT_FALSE(dev.CheckFlash(image, true));
    EXPECT_EQ(dev.ErrorString, QStringLiteral("Ogiltiga fartkamera koordinater funna"));
}

// Room is reserved in positions of 10 bytes each, so 5 of them push the areas behind the cameras
// up by 50 bytes. The journal has to keep its address, since the recorder's stored trips do not
// move with the database.
TEST(PositionImage, ReserveMovesLaterAreasButNeverTheJournal)
{
    Kavlon dev;
    Bytes image = resbok::sim::kavlonImage(kImageSize, goodAreas());
    const Bytes before = image;
    // Reserving nothing counts as success and must not change a byte.
    EXPECT_TRUE(dev.ReserveKavlonSpeedcamMemory(image, 0, kImageSize));
    EXPECT_EQ(image, before);

    ASSERT_TRUE(dev.ReserveKavlonSpeedcamMemory(image, 5, kImageSize));
    // Byte 1 of the image is the number of areas and the 10-byte index entries start at byte 2.
    // Within an entry the type is at 0, the 24-bit start at 1 and the 24-bit stop at 4.
    EXPECT_EQ(resbok::sim::get24(image, 2 + 4), 0x200u + 200 - 1 + 50); // camera stop
    for (int e = 1; e < 4; ++e) // ISA, speed, pay stations moved by 50
        EXPECT_EQ(resbok::sim::get24(image, 2 + 10 * e + 1), resbok::sim::get24(before, 2 + 10 * e + 1) + 50);
    // Entry 4 is the journal; its start must be the same as before.
    EXPECT_EQ(resbok::sim::get24(image, 2 + 40 + 1), 0x300000u);
    // The contents have to move together with the addresses: the 256 ISA bytes from 0x1000 are now
    // found 50 bytes higher.
    EXPECT_TRUE(std::equal(before.begin() + 0x1000, before.begin() + 0x1100, image.begin() + 0x1000 + 50));
    // The 50 new bytes right behind the old camera area must read as erased flash, not as
    // leftovers of what was there.
    EXPECT_TRUE(std::all_of(image.begin() + 0x200 + 200, image.begin() + 0x200 + 250, [](auto b) { return b == 0xFF; }));
    EXPECT_TRUE(dev.CheckFlash(image, false)) << dev.ErrorString.toStdString();

    // Room that would pass the image or reach the journal is refused, the image left as it was.
    auto areas = goodAreas();
    // The journal now starts at 0x3120, only 32 bytes above the top address 0x3100. Moving the
    // areas by 50 would end at 0x3132, inside the journal.
    areas[4].area = {1, 0x3120, 0x3FFF, 0};
    Bytes tight = resbok::sim::kavlonImage(kImageSize, areas);
    const Bytes tightBefore = tight;
    EXPECT_FALSE(dev.ReserveKavlonSpeedcamMemory(tight, 5, kImageSize));
    EXPECT_EQ(tight, tightBefore);
    // 7000 positions need 70,000 bytes, more than the whole image of 65,536.
    EXPECT_FALSE(dev.ReserveKavlonSpeedcamMemory(image, 7000, kImageSize));
}

// The index of a server image may name an area far past the image's own bytes (a 4,096-byte
// image with a sound area at 0x100000): reserving room must not copy it from there.
TEST(PositionImage, ReserveRefusesAnAreaPastTheImagesBytes)
{
    // The camera area would have room to grow by 500 bytes, and the journal is far away. What must
    // cause the refusal is the area of type 11, whose bytes at 0x100000 are not among the 4,096
    // the image has.
    Kavlon dev;
    Bytes flash = resbok::sim::kavlonImage(4096, {{{0, 0x200, 0x2FF, 3}, resbok::sim::cameraRun(3, 58.0f)},
                                                  {{11, 0x100000, 0x10FFFF, 0}, {}},
                                                  {{1, 0x300000, 0x41FFFF, 0}, {}}});
    flash.resize(dev.flashsize, 0xFF); // the install's copy is the unit's flash size
    const Bytes before = flash;
    // After the resize that address lies inside the vector, so the vector's size reveals nothing.
    // Only the last argument, the image's own length, tells real bytes from the 0xFF filling.
    EXPECT_FALSE(dev.ReserveKavlonSpeedcamMemory(flash, 50, 4096));
    EXPECT_EQ(flash, before);
}

// Areas are removed by type, not by position in the index. The later database areas close the gap,
// in the index and in the contents alike, while the journal only changes its place in the index.
TEST(PositionImage, RemovingAnAreaMovesTheLaterOnesDown)
{
    Kavlon dev;
    Bytes image = resbok::sim::kavlonImage(kImageSize, goodAreas());
    const Bytes before = image;
    ASSERT_TRUE(dev.RemoveKavlonFlashRecord(image, 2, kImageSize)); // ISA, 256 bytes
    EXPECT_EQ(image[1], 4);
    EXPECT_EQ(image[2 + 10], 5); // the speed data took the ISA area's place in the index
    // The speed data started at 0x2000 and moves down by the 256 bytes removed, to 0x1F00.
    EXPECT_EQ(resbok::sim::get24(image, 2 + 10 + 1), 0x2000u - 256);
    EXPECT_TRUE(std::equal(before.begin() + 0x2000, before.begin() + 0x2010, image.begin() + 0x2000 - 256));
    EXPECT_EQ(image[2 + 30], 1);
    EXPECT_EQ(resbok::sim::get24(image, 2 + 30 + 1), 0x300000u);
    EXPECT_EQ(dev.FindKavlonFlashTopAddress(image), 0x3100u - 256);
    // No area of type 2 is left, so a second removal reports failure.
    EXPECT_FALSE(dev.RemoveKavlonFlashRecord(image, 2, kImageSize));
}

TEST(PositionImage, FirstFamilyImages)
{
    TZentravoxKavlon dev;
    dev.IsZentravox = true;
    dev.flashsize = 540672;
    // Builds a 16-byte header and three 10-byte positions, 46 bytes in all. The count is
    // little-endian in bytes 0 and 1. Of the check number only the lowest and highest bytes are
    // written, which is enough for the values used here.
    auto image = [](std::uint16_t maxPos, std::uint32_t check, float lat) {
        Bytes b(16 + 10 * 3, 0);
        b[0] = std::uint8_t(maxPos);
        b[1] = std::uint8_t(maxPos >> 8);
        b[5] = 5;
        b[6] = std::uint8_t(check);
        b[9] = std::uint8_t(check >> 24);
        for (int i = 0; i < 3; ++i) {
            const Bytes la = resbok::sim::pic32(lat), lo = resbok::sim::pic32(18.0f);
            std::copy(la.begin(), la.end(), b.begin() + 16 + 10 * i);
            std::copy(lo.begin(), lo.end(), b.begin() + 20 + 10 * i);
        }
        return b;
    };
    // The check number only has to be non-zero here: 0x01000001 and 1 both get past it, and 0 is
    // refused below.
    EXPECT_TRUE(dev.CheckFlash(image(3, 0x01000001, 59.0f), false));
    const struct {
        Bytes bytes;
        const char* text;
    } cases[] = {{image(0xFF55, 1, 59.0f), "Ogiltig databas"},
                 {image(4, 1, 59.0f), "Ogiltig databas"}, // more positions than the image holds
                 {image(3, 0, 59.0f), "Ogiltig checksiffra, kontakta Brastavik AB"},
                 {image(0, 1, 59.0f), "Databasen är tom"},
                 {image(3, 1, 95.0f), "Ogiltig koordinat funnen i databasen"}};
    // The count of 4 needs 16 + 40 = 56 bytes and the image has 46. A count of 0 gets its own
    // text, apart from the one for a broken database.
    for (const auto& c : cases) {
        EXPECT_FALSE(dev.CheckFlash(c.bytes, false)) << c.text;
        EXPECT_EQ(dev.ErrorString, QString::fromUtf8(c.text));
    }
}

// The stamp is the MS-DOS format of zip files. The year counts from 1980, so 46 is 2026, and
// seconds are stored halved, so 7 is 14 seconds. Month 13 is no date and throws instead of giving
// an invalid QDateTime.
TEST(PositionImage, ZipDateStamps)
{
    EXPECT_EQ(TZentravoxKavlon::ZipFileDateToDateTime((46u << 25) | (3u << 21) | (19u << 16) | (10u << 11) | (30u << 5) | 7),
              QDateTime(QDate(2026, 3, 19), QTime(10, 30, 14)));
    EXPECT_THROW(TZentravoxKavlon::ZipFileDateToDateTime((46u << 25) | (13u << 21) | (1u << 16)), EConvertError);
}

// Own positions follow the shared cameras in the same area, but the index counts only the shared
// ones; the number of own positions comes from the settings block. Here that is 3 + 5 records,
// which fill the 80 bytes exactly.
TEST(OwnPositions, SecondFamilyFromImages)
{
    Kavlon dev;
    dev.eepromsize = 128;
    Bytes own = resbok::sim::cameraRun(5, 57.0f);
    const Bytes bad = resbok::sim::cameraRecord(0.5f, 0.5f);
    // This overwrites the third of the five own positions, so four good ones and one bad one are
    // expected.
    std::copy(bad.begin(), bad.end(), own.begin() + 20);
    Bytes all = resbok::sim::cameraRun(3);
    all.insert(all.end(), own.begin(), own.end());
    const Bytes flash = resbok::sim::kavlonImage(0x1000, {{{0, 0x200, 0x200 + 79, 3}, all}, {{1, 0x800, 0xFFF, 0}, {}}});

    ASSERT_TRUE(dev.GetPersonalCams(1, flash, resbok::sim::kavlonEepromWithOwnPositions(5)));
    EXPECT_EQ(dev.NumCam, 3);
    EXPECT_EQ(dev.NumPC, 4);
    EXPECT_EQ(dev.NumBadPC, 1);
    EXPECT_TRUE(dev.PersonalCamListUsed);
    QByteArray file;
    ASSERT_TRUE(dev.PersonalCamToStream(file));
    // Each good position becomes one record of 330 bytes; the bad one leaves no gap. The second
    // record therefore starts at byte 330 and holds 57.01.
    EXPECT_EQ(file.size(), 4 * 330);
    EXPECT_EQ(Pic32ToFloat(FileRecord::decode(reinterpret_cast<const std::uint8_t*>(file.constData()) + 330).Latitude),
              57.01f);

    // Reading again replaces the earlier result. No own positions is a successful read, but then
    // there is nothing to write and the stream call returns false.
    ASSERT_TRUE(dev.GetPersonalCams(1, flash, resbok::sim::kavlonEepromWithOwnPositions(0)));
    EXPECT_EQ(dev.NumPC, 0);
    EXPECT_FALSE(dev.PersonalCamToStream(file));

    // More own positions than the camera area holds: refused, nothing read past its stop.
    EXPECT_FALSE(dev.GetPersonalCams(1, flash, resbok::sim::kavlonEepromWithOwnPositions(6)));
    // 3 + 6 records need 90 bytes and the area ends after 80. The refusal must give a reason and
    // leave the count at zero.
    EXPECT_FALSE(dev.ErrorString.isEmpty());
    EXPECT_EQ(dev.NumPC, 0);
}

// The first family mixes own positions with the shared ones and marks them in byte 8 of the
// record. NumCam is thus the full 100, own positions included, unlike in the second family.
TEST(OwnPositions, FirstFamilyFromImages)
{
    TZentravoxKavlon dev;
    dev.IsZentravox = true;
    dev.flashsize = 540672;
    // The number of 10-byte positions that fit behind the 16-byte header: (540,672 - 16) / 10 =
    // 54,065.
    dev.MaxCam = 54065;
    Bytes flash(16 + 1000, 0);
    flash[0] = 100;
    flash[5] = 5;
    for (int i = 0; i < 100; ++i) {
        const Bytes la = resbok::sim::pic32(59.0f + 0.01f * float(i)), lo = resbok::sim::pic32(18.0f);
        std::copy(la.begin(), la.end(), flash.begin() + 16 + 10 * i);
        std::copy(lo.begin(), lo.end(), flash.begin() + 20 + 10 * i);
        // The bit 0x20 marks an own position. Index 99 is the last record, so a loop that stops
        // one short would find only two.
        flash[24 + 10 * i] = (i == 3 || i == 50 || i == 99) ? 0x21 : 0x01;
    }
    ASSERT_TRUE(dev.GetPersonalCams(1, flash));
    EXPECT_EQ(dev.NumCam, 100);
    EXPECT_EQ(dev.NumPC, 3);
    ASSERT_EQ(dev.PersonalCamList.size(), 3u);
    // The list holds converted flags: the stored 0x21 comes out as 0x09.
    EXPECT_EQ(dev.PersonalCamList[1].Flags, 0x09);

    // 101 positions need 16 + 1010 = 1026 bytes and the image has 1016.
    flash[0] = 101; // one position more than the image holds
    EXPECT_FALSE(dev.GetPersonalCams(1, flash));
    // Now the bytes are all there, but 100 positions are more than the device's limit of 99.
    dev.MaxCam = 99;
    flash[0] = 100;
    EXPECT_FALSE(dev.GetPersonalCams(1, flash));
}

// Each call takes two hex digits and moves pos past them, so repeated calls walk along a line. On
// a throw pos stays where it was. The forms " 1" and "+1" are included because a general number
// parser may accept a blank or a sign.
TEST(PositionList, HexBytesOfTheListFile)
{
    int pos = 0;
    EXPECT_EQ(TZentravoxKavlon::KavlonTxtByte(pos, QStringLiteral("0aFf")), 0x0A);
    EXPECT_EQ(TZentravoxKavlon::KavlonTxtByte(pos, QStringLiteral("0aFf")), 0xFF);
    EXPECT_EQ(pos, 4);
    for (const char* bad : {"0g", " 1", "+1", "1", ""}) {
        pos = 0;
        EXPECT_THROW(TZentravoxKavlon::KavlonTxtByte(pos, QString::fromLatin1(bad)), EConvertError) << bad;
        EXPECT_EQ(pos, 0);
    }
}

namespace {

struct KmlContent {
    QString ns;
    QStringList styles;   // "id scale heading"
    QStringList styleMaps; // "id normal-url highlight-url"
    QStringList placemarks; // "name | description | styleUrl | coordinates"
};

// Reads the document as a stream and flattens each style, style map and placemark into one line of
// text. If the file cannot be opened the result is empty, and the caller's comparisons then fail.
KmlContent readKml(const QString& path)
{
    QFile f(path);
    KmlContent out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    // These belong to the element being read. They are reset when a Style, StyleMap or Placemark
    // starts and turned into a line when it ends, which works because these elements are not
    // nested in one another.
    QString id;
    QStringList fields;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        if (xml.isEndElement()) {
            if (name == QLatin1String("Style"))
                out.styles << id + ' ' + fields.join(' ');
            else if (name == QLatin1String("StyleMap"))
                out.styleMaps << id + ' ' + fields.join(' ');
            else if (name == QLatin1String("Placemark"))
                out.placemarks << fields.join(" | ");
        } else if (!xml.isStartElement()) {
            continue;
        } else if (name == QLatin1String("kml")) {
            out.ns = xml.namespaceUri().toString();
        } else if (name == QLatin1String("Style") || name == QLatin1String("StyleMap") || name == QLatin1String("Placemark")) {
            id = xml.attributes().value(QLatin1String("id")).toString();
            // This also drops texts gathered outside these elements, such as a name belonging to
            // the document itself.
            fields.clear();
        } else if (name == QLatin1String("scale") || name == QLatin1String("heading") || name == QLatin1String("styleUrl")
                   || name == QLatin1String("name") || name == QLatin1String("description")
                   || name == QLatin1String("coordinates")) {
            // The texts are kept in document order, so the expected strings also fix the order of
            // the child elements. readElementText reads up to the closing tag, so that tag never
            // reaches the branch for end elements.
            fields << xml.readElementText();
        } else if (name == QLatin1String("href")) {
            EXPECT_TRUE(xml.readElementText().startsWith(QLatin1String("http")));
        }
    }
    // The loop also ends at the first syntax error, so without this check a broken document would
    // merely look like a short one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

} // namespace

// Covers the way from flash bytes to a KML file: the two own positions are read from the image,
// written out and parsed back.
TEST(OwnPositions, KmlDocumentWithOneTurnedArrowPerPosition)
{
    Kavlon dev;
    dev.eepromsize = 128;
    Bytes all = resbok::sim::cameraRun(3);
    const Bytes own = join({resbok::sim::cameraRecord(57.7f, 11.97f, 70, 0x06), resbok::sim::cameraRecord(59.3f, 18.05f, 50, 0x01)});
    all.insert(all.end(), own.begin(), own.end());
    const Bytes flash = resbok::sim::kavlonImage(0x1000, {{{0, 0x200, 0x200 + 79, 3}, all}, {{1, 0x800, 0xFFF, 0}, {}}});
    ASSERT_TRUE(dev.GetPersonalCams(1, flash, resbok::sim::kavlonEepromWithOwnPositions(2)));
    ASSERT_EQ(dev.NumPC, 2);

    QTemporaryDir dir;
    const QString path = dir.filePath("egna.kml");
    ASSERT_TRUE(dev.PersonalCamToKML(path));
    const KmlContent kml = readKml(path);
    EXPECT_EQ(kml.ns, "http://earth.google.com/kml/2.0");
    // There are eight directions with a normal and a highlighted style each, all the normal ones
    // first. The heading is 45 degrees times the arrow number: arrow 3 is 135 and arrow 7 is 315.
    ASSERT_EQ(kml.styles.size(), 16);
    EXPECT_EQ(kml.styles[0], "dn_track0 1.2 0");
    EXPECT_EQ(kml.styles[3], "dn_track3 1.2 135");
    EXPECT_EQ(kml.styles[15], "dh_track7 1.6 315");
    ASSERT_EQ(kml.styleMaps.size(), 8);
    EXPECT_EQ(kml.styleMaps[3], "mtrack3 #dn_track3 #dh_track3");
    // Positions with "." under Swedish settings; bearing 6 (south-east) is the fourth arrow.
    EXPECT_EQ(kml.placemarks, (QStringList{
        "Egen position nr: 1 | Lat: 57.70000 Lon: 11.97000 hastighet: 70 riktning: sydöst Landkod: se | #mtrack3 | "
        "11.97000,57.70000,0",
        "Egen position nr: 2 | Lat: 59.30000 Lon: 18.05000 hastighet: 50 riktning: nord Landkod: se | #mtrack0 | "
        "18.05000,59.30000,0"}));

    // The folder does not exist, so the file cannot be opened and the call has to report it.
    EXPECT_FALSE(dev.PersonalCamToKML(dir.filePath("saknas/egna.kml")));
}

namespace {

struct MemoLines : MemoTarget {
    void appendLine(const QString& line) override { lines << line; }
    QStringList lines;
};

} // namespace

// The list of databases is filled by hand, so NumDB has to be set along with it. An index at or
// past the count is refused, both for the empty list and for index 1 of a list of one.
TEST(PositionImage, DatabaseInfoCountsTheCamerasByCountry)
{
    Kavlon dev;
    MemoLines memo;
    dev.output().setMemo(&memo);
    EXPECT_FALSE(dev.DatabaseInfo(0));
    EXPECT_EQ(dev.ErrorString, "Bad StringIndex");

    const Bytes cams = join({resbok::sim::cameraRecord(59.3f, 18.0f), resbok::sim::cameraRecord(57.7f, 11.97f),
                             resbok::sim::cameraRecord(59.91f, 10.75f), resbok::sim::cameraRecord(60.17f, 24.94f),
                             resbok::sim::cameraRecord(52.52f, 13.4f), resbok::sim::cameraRecord(56.0f, 3.0f)});
    DatabaseListStruct entry;
    entry.buffer = resbok::sim::kavlonImage(kImageSize, {{{0, 0x200, 0x200 + 10 * 20 - 1, 6}, cams},
                                                         {{1, 0x8000, 0xFFFF, 0}, {}}});
    dev.DatabaseList.push_back(entry);
    dev.NumDB = 1;
    EXPECT_FALSE(dev.DatabaseInfo(1));
    ASSERT_TRUE(dev.DatabaseInfo(0));
    // Germany and the open sea are both "other"; countries without cameras are left out.
    EXPECT_EQ(memo.lines, (QStringList{"Fartkameror", "Svenska 2", "Finska 1", "Norska 1", "Övriga 2"}));

    // A camera with an impossible position ends the count.
    const Bytes bad = join({cams, resbok::sim::cameraRecord(0.5f, 0.5f)});
    dev.DatabaseList[0].buffer = resbok::sim::kavlonImage(kImageSize, {{{0, 0x200, 0x200 + 10 * 20 - 1, 7}, bad},
                                                                       {{1, 0x8000, 0xFFFF, 0}, {}}});
    memo.lines.clear();
    EXPECT_FALSE(dev.DatabaseInfo(0));
    // The bad record is the last of seven, so six have been counted by then. Still nothing may be
    // shown, because a partial count would look like a full one.
    EXPECT_TRUE(memo.lines.isEmpty());
    // memo is declared after dev and is destroyed first, so dev must not keep the pointer to it.
    dev.output().setMemo(nullptr);
}

TEST(PositionImage, FirstFamilyDatabaseInfoNamesABadPosition)
{
    TZentravoxKavlon dev;
    dev.IsZentravox = true;
    MemoLines memo;
    dev.output().setMemo(&memo);
    Bytes image(16, 0);
    image[0] = 3;
    image[5] = 5;
    for (const auto& [lat, lon] : {std::pair{59.3f, 18.0f}, {64.0f, 26.0f}, {0.5f, 0.5f}}) {
        const Bytes position = join({resbok::sim::pic32(lat), resbok::sim::pic32(lon), Bytes{0x01, 50}});
        image.insert(image.end(), position.begin(), position.end());
    }
    DatabaseListStruct entry;
    entry.buffer = image;
    dev.DatabaseList.push_back(entry);
    dev.NumDB = 1;
    EXPECT_FALSE(dev.DatabaseInfo(0));
    // The position is numbered from 0, so 2/3 is the last of three. The numbers are written with a
    // decimal comma, and the same text goes to the memo, which stays empty for the second family.
    EXPECT_EQ(dev.ErrorString, "Bad coorinate on index 2/3 lat: 0,50000 lon: 0,50000");
    EXPECT_EQ(memo.lines, QStringList{dev.ErrorString});

    // The count in the header decides how far the image is read. The bad third position is still
    // in the bytes but is no longer looked at.
    image[0] = 2; // the first two only
    dev.DatabaseList[0].buffer = image;
    memo.lines.clear();
    ASSERT_TRUE(dev.DatabaseInfo(0));
    EXPECT_EQ(memo.lines, (QStringList{"Fartkameror", "Svenska 1", "Finska 1"}));

    // Nothing in the list file decides for the first family: its installed areas always pass.
    dev.IsConnected = true;
    EXPECT_TRUE(dev.VerifyInstalledMemoryAreas(false));
    dev.output().setMemo(nullptr);
}

// DatabaseInfo on images that do not hold what they claim: a refusal with a reason the user can
// read, for either family.
TEST(PositionImage, DatabaseInfoOnDamagedImagesSaysWhy)
{
    Bytes zentravoxShortOfItsCount(16, 0);
    zentravoxShortOfItsCount[0] = 3; // three positions, none there
    // The camera case claims 60 positions from 0x200, which would end at 512 + 600 = 1112 in an
    // image of 768 bytes. The first-family count of 3 needs 46 bytes where only the 16 of the
    // header exist.
    const struct {
        const char* what;
        bool secondFamily;
        Bytes image;
        const char* reason;
    } cases[] = {
        {"second family, shorter than its index", true, Bytes(100, 0xFF), "Ogiltigt innehåll i flashminnet"},
        {"second family, cameras past the image", true,
         resbok::sim::kavlonImage(0x300, {{{0, 0x200, 0x3FF, 60}, {}}}),
         "Databasen är skadad: 60 positioner ryms inte i databasens 768 byte"},
        {"second family, a camera at an impossible place", true,
         resbok::sim::kavlonImage(0x400, {{{0, 0x200, 0x2FF, 1}, resbok::sim::cameraRecord(0.5f, 0.5f)}}),
         "Ogiltiga fartkamera koordinater funna"},
        {"first family, shorter than its header", false, Bytes(10, 0),
         "Databasen är skadad: dess 10 byte är kortare än databasens huvud"},
        {"first family, a count past its end", false, zentravoxShortOfItsCount,
         "Databasen är skadad: 3 positioner ryms inte i databasens 16 byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZentravoxKavlon dev;
        dev.IsKavlon = c.secondFamily;
        dev.IsZentravox = !c.secondFamily;
        // Both families get this large flash size, so it is the image's own length that has to
        // stop the short ones.
        dev.flashsize = 4224u * 1024u;
        DatabaseListStruct entry;
        entry.buffer = c.image;
        dev.DatabaseList.push_back(entry);
        dev.NumDB = 1;
        EXPECT_FALSE(dev.DatabaseInfo(0));
        EXPECT_EQ(dev.ErrorString, QString::fromUtf8(c.reason));
    }
}
