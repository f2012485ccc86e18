/*
 * Writes two KML documents through one small wrapper around the XML stream writer. Trips become
 * straight lines, with texts from the displayed grid and coordinates from the journal records that
 * the index points to. Places become filled polygons whose style is looked up by travel type in a
 * fixed table. The wrapper opens the outer elements when created and closes them in finish, so the
 * code between must end each element it starts.
 */
#include "mainwindow/export/kml_export.h"

#include "journal/records/number_text.h"
#include "journal/records/text_field.h"

#include <QXmlStreamWriter>

#include <array>
#include <cmath>

namespace resbok {

namespace {

const QString kNamespace = QStringLiteral("http://earth.google.com/kml/2.0");

// Logical columns of the trip grid.
enum TripColumn { cType = 0, cDistance = 1, cStart = 2, cStartTime = 3, cEnd = 4, cEndTime = 5 };

struct TypeStyle {
    const char* id;
    const char* colour;  // alpha, blue, green, red
    const char* name;
};
// The position in this table is the travel type's number, so the order must not change. An id is
// written both in the style and in the places' references to it; taking both from here keeps them
// matched. A colour of 800000ff is red at about half opacity.
const std::array<TypeStyle, 8> kStyles {{
    {"Buisness", "800000ff", "Tjänst"}, {"Private", "8000aa00", "Privat"}, {"Ignore", "80aaaaff", "Ignorera"},
    {"Ask", "80aaaaff", "Fråga"},       {"Auto", "80ff0000", "Auto"},     {"Home", "80aa50aa", "Bostad"},
    {"Work", "800078ff", "Arbete"},     {"Tax", "80ffff00", "Arbetsresa"},
}};

// QString::number ignores the user's locale. A decimal comma would break the coordinates, where
// the comma separates longitude from latitude. 59.3293 becomes 59.32930.
QString fixed5(double v)
{
    return QString::number(v, 'f', 5);
}

class Document {
public:
    Document() : xml_(&bytes_)
    {
        xml_.setAutoFormatting(true);
        xml_.writeStartDocument(QStringLiteral("1.0"));
        xml_.writeDefaultNamespace(kNamespace);
        xml_.writeStartElement(kNamespace, QStringLiteral("kml"));
        xml_.writeStartElement(kNamespace, QStringLiteral("Document"));
    }
    QXmlStreamWriter& xml() { return xml_; }
    void text(const char* element, const QString& value)
    {
        xml_.writeTextElement(kNamespace, QString::fromLatin1(element), value);
    }
    void start(const char* element) { xml_.writeStartElement(kNamespace, QString::fromLatin1(element)); }
    void end() { xml_.writeEndElement(); }
    // Closes Document and then kml. It can be called only once, after the last element.
    QByteArray finish()
    {
        xml_.writeEndElement();
        xml_.writeEndElement();
        xml_.writeEndDocument();
        return bytes_;
    }

private:
    // Must be declared before xml_: the writer is constructed with a pointer to this buffer and
    // has to be destroyed first.
    QByteArray bytes_;
    QXmlStreamWriter xml_;
};

} // namespace

QString KmlCircle(float lat, float lon, int radius)
{
    // c is the radius in degrees of latitude: 500 gives about 0.00449. e is the cosine of the
    // latitude, by which the east-west offset is divided because degrees of longitude shrink away
    // from the equator. At latitude 60 it is 0.5, so the same radius spans about 0.00898 degrees
    // of longitude.
    const float c = static_cast<float>(radius / 111319.71768);
    const float e = static_cast<float>(std::cos(double(lat) * double(0.017453292f)));
    QString out;
    for (int a = 0; a < 360; a += 10) {
        const double rad = a * M_PI / 180.0;
        const double pointLon = double(lon) + double(c) * std::sin(rad) / double(e);
        const double pointLat = double(lat) + double(c) * std::cos(rad);
        out += fixed5(pointLon) % QLatin1Char(',') % fixed5(pointLat) % QLatin1String(",0 ");
    }
    return out;
}

QByteArray TripsKml(const DisplayedGrid& grid, const std::vector<ResbokIndexStruct>& index,
                    const std::vector<ResbokStruct>& records)
{
    Document doc;
    // Grid row r belongs to index entry r - 1, so the index must be in the grid's row order. The
    // loop ends with the shorter of the two.
    for (int r = 1; r < grid.rowCount() && std::size_t(r - 1) < index.size(); ++r) {
        const ResbokIndexStruct& row = index[std::size_t(r - 1)];
        // An entry pointing outside the records is left out. The numbering follows the grid row,
        // so if row 2 is skipped the names go from Index 1 to Index 3.
        if (row.start_index >= records.size() || row.slut_index >= records.size())
            continue;
        const ResbokStruct& first = records[row.start_index];
        const ResbokStruct& last = records[row.slut_index];
        doc.start("Placemark");
        doc.text("name", QStringLiteral("Index: ") % QString::number(r) % QStringLiteral(" Restyp: ")
                             % grid.modelText(r, cType) % QStringLiteral(" Körsträcka: ")
                             % grid.modelText(r, cDistance) % QStringLiteral("km"));
        doc.text("description", QStringLiteral("Startpunkt: ") % grid.modelText(r, cStart)
                                    % QStringLiteral(" Slutpunkt: ") % grid.modelText(r, cEnd)
                                    % QStringLiteral(" Starttid: ") % grid.modelText(r, cStartTime)
                                    % QStringLiteral(" Sluttid: ") % grid.modelText(r, cEndTime));
        doc.start("LineString");
        // KML puts longitude before latitude. The line runs from the first record's start to the
        // last record's end; the records between them add no points.
        doc.text("coordinates", fixed5(first.o_start_lon) % QLatin1Char(',') % fixed5(first.o_start_lat)
                                    % QLatin1Char(' ') % fixed5(last.o_slut_lon) % QLatin1Char(',')
                                    % fixed5(last.o_slut_lat));
        doc.end();
        doc.end();
    }
    return doc.finish();
}

QByteArray PlacesKml(std::span<const PlacesStruct> places)
{
    Document doc;
    for (const TypeStyle& style : kStyles) {
        doc.start("Style");
        doc.xml().writeAttribute(QStringLiteral("id"), QString::fromLatin1(style.id));
        doc.start("PolyStyle");
        doc.text("color", QString::fromLatin1(style.colour));
        doc.text("colorMode", QStringLiteral("normal"));
        doc.text("fill", QStringLiteral("1"));
        doc.text("outline", QStringLiteral("0"));
        doc.end();
        doc.end();
    }
    for (const PlacesStruct& place : places) {
        // A type beyond the table falls back to the first style. A negative one does too, since
        // the cast to an unsigned type makes it very large.
        const std::size_t type = std::size_t(place.travel_type) < kStyles.size() ? std::size_t(place.travel_type) : 0;
        doc.start("Placemark");
        doc.text("name", WcharToStr(place.place_name));
        doc.text("description", QStringLiteral("Lat: ") % fixedText(place.lat, 5) % QStringLiteral(" Lon: ")
                                    % fixedText(place.lon, 5) % QStringLiteral(" Radie: ")
                                    % QString::number(place.radius) % QStringLiteral(" Restyp: ")
                                    % QString::fromUtf8(kStyles[type].name));
        doc.text("styleUrl", QLatin1Char('#') + QString::fromLatin1(kStyles[type].id));
        doc.start("Polygon");
        doc.start("outerBoundaryIs");
        doc.start("LinearRing");
        doc.text("coordinates", KmlCircle(place.lat, place.lon, place.radius));
        // The four ends close LinearRing, outerBoundaryIs, Polygon and Placemark, in that order.
        doc.end();
        doc.end();
        doc.end();
        doc.end();
    }
    return doc.finish();
}

} // namespace resbok
