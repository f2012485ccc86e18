// The positions the user saved in the unit: read from the unit or from images, and written as
// the own-positions file.

#include "device/protocol/zentravox_kavlon.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cstring>

namespace resbok::device {

// Source 1 reads the given Flash and EEPROM images; any other value reads the connected unit. True
// with an empty list means there are no usable own positions, so PersonalCamListUsed tells whether
// there is something to show. Positions with unusable coordinates are counted in NumBadPC and do
// not fail the call.
bool TZentravoxKavlon::GetPersonalCams(int Source, std::span<const std::uint8_t> Flash,
                                       std::span<const std::uint8_t> EEPROM)
{
    NumCam = 0;
    NumPC = 0;
    NumBadPC = 0;
    PersonalCamList.clear();
    PersonalCamListUsed = false;
    const bool fromImage = Source == 1;
    std::vector<std::uint8_t> bytes;
    // Takes n bytes at address from the unit or the flash image; the bytes must lie inside it.
    auto take = [&](std::uint64_t address, std::uint64_t n) {
        if (fromImage) {
            // The sum is made in 64 bits, so a large address from the flash map cannot wrap round
            // and pass. Ten bytes at address 95 of a 100-byte image end at 105 and are refused.
            if (address + n > Flash.size()) {
                ErrorString = tr("Egna positioner ligger utanför flashminnets storlek");
                return false;
            }
            bytes.assign(Flash.begin() + std::ptrdiff_t(address), Flash.begin() + std::ptrdiff_t(address + n));
            return true;
        }
        bytes.assign(std::size_t(n), 0);
        return ReadFlash(std::uint32_t(address), std::uint32_t(n), bytes.data());
    };

    if (IsKavlon) {
        // Both parts are needed: the settings block holds the number of own positions, and the
        // flash map tells where the camera area lies.
        const bool eeOk = fromImage ? LoadKavlonEE(true, true, EEPROM.data(), EEPROM.size()) : LoadKavlonEE(true);
        if (!eeOk || !(fromImage ? LoadKavlonFlashMap(true, Flash, false) : LoadKavlonFlashMap()))
            return false;
        const MapDataStruct cam = KavlonFlashRecord.Cam;
        NumCam = int(cam.Records);
        const std::uint64_t n = KavlonEE.PersonalCamPos;
        if (n == 0)
            return true;
        // The own positions follow the camera records and must fit in the camera area.
        const std::uint64_t first = std::uint64_t(cam.Start) + KameraPos::Size * cam.Records;
        // Stop is the last byte of the area, hence the -1. With Start 1000, five camera records
        // and two own positions, first is 1050 and the last byte used is 1069, which must not
        // exceed Stop. n is at least 1 here, so the subtraction cannot go below first.
        if (!cam.InUse || first + KameraPos::Size * n - 1 > cam.Stop) {
            ErrorString = tr("Egna positioner ryms inte i fartkameraområdet");
            return false;
        }
        if (!take(first, KameraPos::Size * n))
            return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            const KameraPos k = KameraPos::decode(bytes.data() + KameraPos::Size * i);
            if (GoodLatLon(k.lat, k.lon)) {
                PersonalCamList.push_back(KameraPosToFileRecord(k));
                ++NumPC;
            } else {
                ++NumBadPC;
            }
        }
    } else if (IsZentravox) {
        // In this family a header lies at address 0 and the records follow directly after it.
        if (!take(0, CFG::Size))
            return false;
        Zentravox_Config = CFG::decode(bytes.data());
        // Applies to a connected unit only; an image is never altered. CheckNumber is carried over
        // from the old header, and fields not set here keep their CFG defaults. The call still
        // returns false, so this round delivers no positions.
        if (!fromImage && IsModel == 3 && Zentravox_Config.MemoryType != 5) {
            // A header with a wrong memory type is put right (no positions) without a word shown.
            CFG fixed;
            fixed.DisplayMode = 1;
            fixed.MemoryType = 5;
            fixed.TimeBeforeWarning = 17;
            fixed.LoadedWithVer = 22;
            fixed.CheckNumber = Zentravox_Config.CheckNumber;
            std::uint8_t out[CFG::Size];
            fixed.encode(out);
            HideVisual();
            ProgramFlash(0, CFG::Size, out, false);
            RestoreVisual();
            Zentravox_Config = fixed;
            return false;
        }
        const std::uint8_t type = Zentravox_Config.MemoryType;
        // The limit on MaxPos also bounds the size of the read below, since the number comes
        // straight from flash.
        if ((type != 1 && type != 2 && type != 5) || Zentravox_Config.MaxPos > MaxCam)
            return false;
        NumCam = Zentravox_Config.MaxPos;
        if (NumCam == 0)
            return true;
        if (!take(CFG::Size, MemPos::Size * std::uint64_t(NumCam)))
            return false;
        // Own positions lie mixed with the cameras here, so every record is read and the flag
        // picks them out. A memflags of 0x23, for example, is an own position (0x20) with
        // direction 3, north-east.
        for (int i = 0; i < NumCam; ++i) {
            const MemPos m = MemPos::decode(bytes.data() + MemPos::Size * std::size_t(i));
            if (!(m.memflags & MemPos::OwnPosition))
                continue;
            float lat, lon;
            // The order matters: lat and lon have no value until both conversions have succeeded,
            // and only then may GoodLatLon look at them.
            if (TryPic32ToFloat(m.lat, lat) && TryPic32ToFloat(m.lon, lon) && GoodLatLon(lat, lon)) {
                PersonalCamList.push_back(MemPosToFileRecord(m));
                ++NumPC;
            } else {
                ++NumBadPC;
            }
        }
    }
    PersonalCamListUsed = NumPC > 0;
    if (!PersonalCamListUsed)
        PersonalCamList.clear();
    return true;
}

// Packs the records whose valid bit is set end to end, 330 bytes each and without a header, so
// three of them give 990 bytes. False means that there was nothing to write.
bool TZentravoxKavlon::PersonalCamToStream(QByteArray& Stream) const
{
    Stream.clear();
    if (NumPC == 0)
        return false;
    for (const FileRecord& r : PersonalCamList) {
        if (!(r.Flags & 1))
            continue;
        // The old length is the offset of the new record. The data pointer is fetched after the
        // resize, because growing the array may move it.
        const qsizetype at = Stream.size();
        Stream.resize(at + qsizetype(FileRecord::Size));
        r.encode(reinterpret_cast<std::uint8_t*>(Stream.data()) + at);
    }
    return !Stream.isEmpty();
}

namespace {

// An arrow pointing north; each style turns it to one of the eight directions.
constexpr const char* kTrackArrowIcon = "http://earth.google.com/images/kml-icons/track-directional/track-0.png";

void writeArrowStyle(QXmlStreamWriter& xml, const QString& id, const char* scale, int heading)
{
    xml.writeStartElement(QStringLiteral("Style"));
    xml.writeAttribute(QStringLiteral("id"), id);
    xml.writeStartElement(QStringLiteral("IconStyle"));
    xml.writeTextElement(QStringLiteral("scale"), QString::fromLatin1(scale));
    xml.writeTextElement(QStringLiteral("heading"), QString::number(heading));
    xml.writeStartElement(QStringLiteral("Icon"));
    xml.writeTextElement(QStringLiteral("href"), QString::fromLatin1(kTrackArrowIcon));
    xml.writeEndElement(); // Icon
    xml.writeEndElement(); // IconStyle
    xml.writeEndElement(); // Style
}

} // namespace

// QSaveFile writes to a temporary file and replaces the target on commit, so an existing file
// survives a failed export.
bool TZentravoxKavlon::PersonalCamToKML(const QString& Filename) const
{
    QSaveFile file(Filename);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("kml"));
    xml.writeDefaultNamespace(QStringLiteral("http://earth.google.com/kml/2.0"));
    xml.writeStartElement(QStringLiteral("Document"));
    // Eight styles, one for each 45-degree step, numbered as GetXmlBearing numbers the directions:
    // style 2 has heading 90, east. The second set is the same with a larger arrow.
    for (int i = 0; i < 8; ++i)
        writeArrowStyle(xml, QStringLiteral("dn_track%1").arg(i), "1.2", 45 * i);
    for (int i = 0; i < 8; ++i)
        writeArrowStyle(xml, QStringLiteral("dh_track%1").arg(i), "1.6", 45 * i);
    // Each map joins the normal and the highlighted style of one direction under a single id,
    // which the placemarks refer to.
    for (int i = 0; i < 8; ++i) {
        xml.writeStartElement(QStringLiteral("StyleMap"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("mtrack%1").arg(i));
        for (const char* key : {"normal", "highlight"}) {
            xml.writeStartElement(QStringLiteral("Pair"));
            xml.writeTextElement(QStringLiteral("key"), QString::fromLatin1(key));
            xml.writeTextElement(QStringLiteral("styleUrl"),
                                 (key[0] == 'n' ? QStringLiteral("#dn_track%1") : QStringLiteral("#dh_track%1")).arg(i));
            xml.writeEndElement(); // Pair
        }
        xml.writeEndElement(); // StyleMap
    }
    // Positions are written with "." whatever the regional settings say.
    for (std::size_t i = 0; i < PersonalCamList.size(); ++i) {
        const FileRecord& r = PersonalCamList[i];
        xml.writeStartElement(QStringLiteral("Placemark"));
        xml.writeTextElement(QStringLiteral("name"), QStringLiteral("Egen position nr: ") + QString::number(i + 1));
        xml.writeTextElement(QStringLiteral("description"), DisplayCam(r, true));
        // Direction 3, north-east, becomes step 1 and so "#mtrack1" with heading 45. An invalid
        // direction gives 0 and is drawn as north.
        xml.writeTextElement(QStringLiteral("styleUrl"), QStringLiteral("#mtrack%1").arg(GetXmlBearing(r.Bearing)));
        xml.writeStartElement(QStringLiteral("Point"));
        // KML wants longitude before latitude, then the height. QString::number ignores the
        // regional settings, which keeps the decimal point apart from the separating commas. Five
        // decimals are about one metre of latitude.
        xml.writeTextElement(QStringLiteral("coordinates"), QString::number(Pic32ToFloat(r.Longitude), 'f', 5)
                                                                + QLatin1Char(',')
                                                                + QString::number(Pic32ToFloat(r.Latitude), 'f', 5)
                                                                + QStringLiteral(",0"));
        xml.writeEndElement(); // Point
        xml.writeEndElement(); // Placemark
    }
    xml.writeEndElement(); // Document
    xml.writeEndElement(); // kml
    xml.writeEndDocument();
    // After a write error commit is not called, and the temporary file is discarded when the
    // object goes out of scope.
    return !xml.hasError() && file.commit();
}

} // namespace resbok::device
