/*
 * Feeds place lists in several forms to the importers and checks both what ends up in the register
 * and what is reported back. Parsing needs no register: it turns text into place lines, trips, a
 * CSV table or a single CSV place. The import functions then put such results into a register,
 * which has to be loaded through PlacesProcess first and writes its places when that is called
 * again. Reports count lines and rows from 1, so that a user can find them in the source.
 */
#include "journal/records/date_time.h"
#include "journal/places/csv_place_import.h"
#include "journal/places/place_import.h"
#include "journal/places/places_file.h"
#include "journal/records/text_field.h"
#include "journal/places_test_support.h"
#include "platform/text_decoding.h"

#include <gtest/gtest.h>

#include <limits>

using namespace resbok;
using namespace placestest;

namespace {

// The members must stay in this order: the folder is built from the directory's path and the
// instance from the folder. Destruction runs backwards, so the instance ends before its directory
// is deleted.
class PlaceImportTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so the tests below can
    // count on a loaded register.
    void SetUp() override { ASSERT_EQ(in.reg->PlacesProcess(), PlacesStep::Loaded); }
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    Instance in {folder, "kontor.anna"};
    const double now = encodeDateTime(2025, 3, 1, 8);

    // Gives the names in array order, so a comparison with it checks the order in which places
    // went in as well as which ones did.
    QStringList names() const
    {
        QStringList out;
        for (const PlacesStruct& p : in.reg->Places().records())
            out << WcharToStr(p.place_name);
        return out;
    }
};

} // namespace

TEST(PlaceImportText, FieldsAndNumbers)
{
    // Fields count from 0: field 0 is 7, field 1 is the quoted name with its separator kept as
    // text, and field 6 is the last. Asking for field 7, past the end, gives an empty string and
    // no error.
    const QString line = "7;'Kontor; plan 2';Beskrivning;59.3;18,0;100;0";
    EXPECT_EQ(ExtractField(line, 1, ';'), "Kontor; plan 2");
    EXPECT_EQ(ExtractField(line, 2, ';'), "Beskrivning");
    EXPECT_EQ(ExtractField(line, 6, ';'), "0");
    EXPECT_EQ(ExtractField(line, 7, ';'), "");
    EXPECT_EQ(ExtractField("a;'b'c;d", 2, ';'), "");   // a quote not followed by the separator ends the line
    EXPECT_EQ(StrToFloatAnySep("59,3"), StrToFloatAnySep("59.3"));
    EXPECT_FALSE(StrToFloatAnySep("abc"));
    EXPECT_FALSE(StrToFloatAnySep("nan"));
    // 1e99 lies above the largest float, about 3.4e38, so it counts as no number instead of
    // turning into infinity.
    EXPECT_FALSE(StrToFloatAnySep("1e99"));

    // Byte-order marks pick the encoding; without one the ANSI code page.
    EXPECT_EQ(ReadTextLines("\xEF\xBB\xBF" "Åby\r\nÖrby\r\n"), (QStringList {"Åby", "Örby"}));
    // The literal is in two parts because a hex escape takes in every hex digit that follows:
    // unsplit, the b of "by" would become part of the escape. The byte C5 followed by a plain
    // letter is not valid UTF-8 either, so only a single-byte reading gives Å.
    EXPECT_EQ(ReadTextLines("\xC5" "by\n"), QStringList {"Åby"});
}

TEST(PlaceImportText, PlaceLinesAreSkippedOrRefusedForWhatTheyLack)
{
    struct Case {
        const char* line;
        PlaceLine::Verdict verdict;
    };
    // The verdicts separate lines with nothing to import from lines with bad values. A heading, a
    // missing name or radius and the position 0;0 are skipped quietly; a latitude of 95, a radius
    // of -5 or 60000, an infinite longitude or a radius that is a word is refused, which the
    // importer reports. Position 0.5;0.5 shows that a place near zero is refused, not taken for an
    // unset one.
    const Case cases[] {
        {"1;Kontor;Besk;59,3;18,0;100;1", PlaceLine::Place},
        {"1;Lat_;Besk;Lat;Lon;Radie;Typ", PlaceLine::Skipped},
        {"1;;Besk;59.3;18.0;100;1", PlaceLine::Skipped},
        {"1;Kontor;Besk;0;0;100;1", PlaceLine::Skipped},
        {"1;Kontor;Besk;59.3;18.0;;1", PlaceLine::Skipped},
        {"1;Kontor;Besk;95;18.0;100;1", PlaceLine::Refused},
        {"1;Kontor;Besk;59.3;18.0;-5;1", PlaceLine::Refused},
        {"1;Kontor;Besk;59.3;18.0;60000;1", PlaceLine::Refused},
        {"1;Kontor;Besk;59.3;inf;100;1", PlaceLine::Refused},
        {"1;Kontor;Besk;0.5;0.5;100;1", PlaceLine::Refused},
        {"1;Kontor;Besk;59.3;18.0;stor;1", PlaceLine::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePlaceLine(QString::fromUtf8(c.line), 0).verdict, c.verdict) << c.line;
    // A travel type of 9 does not cost the line its place: the type becomes t_buisness. The
    // decimal commas are read here as well.
    EXPECT_EQ(ParsePlaceLine("1;Kontor;Besk;59,3;18,0;100;9", 0).place.travel_type, t_buisness);
}

TEST_F(PlaceImportTest, PlacesTxtAddsNewPlacesSkipsCoveredOnesAndNamesRefusedLines)
{
    const QStringList lines {
        "; Places.txt",
        "0;Lat_Namn;Beskrivning;Lat;Lon;Radie;Restyp",
        "1;Kontoret;Huvudkontor;59.30000;18.00000;100;0",
        "2;Stort område;Inom kontoret;59.30010;18.00010;200;1",   // covered by 100 <= 200: skipped
        "3;Kiosken;I kontoret;59.30010;18.00010;50;1",            // smaller: added
        "4;Fel;Långt norr;91;18;100;0",
        "",
        "5;Bad;Vid sjön;59.40000;18.10000;100;2",
    };
    const PlaceImportCounts counts = ImportPlaceLines(*in.reg, PlacesTxtLines(lines), now);
    EXPECT_EQ(counts.added, 3);
    EXPECT_EQ(counts.covered, 1);
    EXPECT_EQ(counts.refused, 1);
    EXPECT_EQ(counts.refusedLines, QList<int> {6});
    EXPECT_EQ(names(), (QStringList {"Kontoret", "Kiosken", "Bad"}));
    EXPECT_EQ(in.reg->Places()[2].travel_type, t_ignore);
    // This call writes the additions to the shared folder. It has to come before the second
    // instance loads, since that one gets its three places from there.
    EXPECT_EQ(in.reg->PlacesProcess(), PlacesStep::Written);

    Instance other(folder, "lager.bo");
    ASSERT_EQ(other.reg->PlacesProcess(), PlacesStep::Loaded);
    EXPECT_EQ(other.reg->Places().size(), 3u);
}

TEST_F(PlaceImportTest, AlogTextGivesItsPlacesAndTripsAndStopsAtAnUnreadableLine)
{
    // A trip line holds start position, start time as year, month, day, hour and minute, the same
    // for the end, then distance, type and the two names. The year has two digits and is added to
    // 2000, so 24 gives 2024. The last trip claims 1000 m between points about 12.5 km apart,
    // which no road can do.
    const QStringList withPlaces {
        ";[Places]",
        ";1;Kontoret;;59.30000;18.00000;100;0",
        ";[End Places]",
        "59.30000;18.00000;24;3;1;8;0;59.40000;18.10000;24;3;1;8;30;15000;0;Kontoret;Kunden",
        "59.30000;18.00000;24;3;1;9;0;59.30050;18.00000;24;3;1;9;5;80;0;;",          // 80 m: skipped
        "59.30000;18.00000;24;3;1;10;0;59.40000;18.10000;24;3;1;10;20;1000;0;;",     // shorter than straight
    };
    AlogText a = ParseAlog(withPlaces);
    EXPECT_TRUE(a.hasPlacesSection);
    ASSERT_EQ(a.placeLines.size(), 1u);
    EXPECT_EQ(a.placeLines[0].first, 2);
    ASSERT_EQ(a.trips.size(), 1u);
    EXPECT_EQ(a.skippedTrips, 2);
    EXPECT_EQ(a.trips[0].travel_type_source, t_places);
    EXPECT_EQ(a.trips[0].o_start_date_time, encodeDateTime(2024, 3, 1, 8, 0));
    EXPECT_EQ(WcharToStr(a.trips[0].slut_name), "Kunden");
    // With a places section in the text the end name stays unlocked, so a later pass over the
    // places may rename it; the plain text further down gives locked names.
    EXPECT_FALSE(a.trips[0].flags.GetBit(rflag::EndNameLocked));

    // Distances no trip can have are skipped like the too short ones; the longest possible is kept.
    struct Distance {
        const char* text;
        bool kept;
    };
    // 3e38 still fits in a float, so it passes as a number and has to be caught by the range. The
    // upper bound lies between 39,999,000 and 40,000,100 m, about once round the earth.
    for (const Distance& d : {Distance {"3e38", false}, Distance {"3,0e38", false},
                              Distance {"-15000", false}, Distance {"40000100", false}, Distance {"39999000", true}}) {
        const AlogText one = ParseAlog({QString("59.30000;18.00000;24;3;1;8;0;59.40000;18.10000;24;3;1;8;30;%1;0;;").arg(d.text)});
        // An impossible distance is a skipped trip and not a reading error: errorLine stays 0 and
        // reading goes on.
        EXPECT_EQ(one.errorLine, 0) << d.text;
        EXPECT_EQ(one.trips.size(), d.kept ? 1u : 0u) << d.text;
        EXPECT_EQ(one.skippedTrips, d.kept ? 0 : 1) << d.text;
    }

    // The same trip line as before, now without a places section: its names count as typed by
    // hand, so both are locked and the type's source is t_manual.
    const AlogText plain = ParseAlog({withPlaces[3]});
    ASSERT_EQ(plain.trips.size(), 1u);
    EXPECT_EQ(plain.trips[0].travel_type_source, t_manual);
    EXPECT_TRUE(plain.trips[0].flags.GetBit(rflag::StartNameLocked));
    EXPECT_TRUE(plain.trips[0].flags.GetBit(rflag::EndNameLocked));

    // An unreadable number or date stops at its line: no trips to merge, the places stay.
    // A year that overflows 2000 + year, at the start or the end, is no date either.
    for (const QString& bad : {QString("59.30000;18.00000;24;3;1;8;0;x;18.1;24;3;1;8;30;15000;0;;"),
                               QString("59.30000;18.00000;24;13;1;8;0;59.4;18.1;24;3;1;8;30;15000;0;;"),
                               QString("59.30000;18.00000;2147483647;3;1;8;0;59.4;18.1;24;3;1;8;30;15000;0;;"),
                               QString("59.30000;18.00000;24;3;1;8;0;59.4;18.1;2147483647;3;1;8;30;15000;0;;"),
                               QString("59.30000;18.00000;-2001;3;1;8;0;59.4;18.1;24;3;1;8;30;15000;0;;")}) {
        QStringList lines = withPlaces;
        lines << bad << withPlaces[3];
        const AlogText stopped = ParseAlog(lines);
        EXPECT_EQ(stopped.errorLine, 7) << bad.toStdString();
        EXPECT_TRUE(stopped.error.contains("Rad 7"));
        EXPECT_TRUE(stopped.trips.empty());
        EXPECT_EQ(stopped.placeLines.size(), 1u);
    }
}

TEST_F(PlaceImportTest, PlacesDataSkipsPlacesWithinAMetre)
{
    // The stored place that the first incoming record nearly coincides with; its twin must not be
    // added a second time.
    ASSERT_TRUE(in.reg->AddPlace(59.30000f, 18.00000f, now, 100, "Kontoret", t_work, false));
    std::vector<PlacesStruct> incoming(2);
    incoming[0].lat = 59.300004f;   // about half a metre away
    incoming[0].lon = 18.00000f;
    incoming[0].radius = 100;
    incoming[1].lat = 59.40000f;
    incoming[1].lon = 18.10000f;
    incoming[1].radius = 300;
    incoming[1].ValidFor = placescope::Journal;
    incoming[1].ID_Number = 0xA7;
    StrToWchar(incoming[1].place_name, QStringLiteral("Lagret"));
    EXPECT_EQ(ImportPlacesRecords(*in.reg, incoming).added, 1);
    ASSERT_EQ(in.reg->Places().size(), 2u);
    // The record keeps the ID_Number it arrived with, here the journal it is valid for. A new
    // number would tie the place to another journal.
    EXPECT_EQ(in.reg->Places()[1].ID_Number, 0xA7u);
    EXPECT_EQ(in.reg->Places()[1].Version, 1u);
}

TEST(CsvImport, LinesKeepTheirColumnsWhateverTheSeparator)
{
    struct Case {
        const char* line;
        char separator;
        QStringList fields;
    };
    // Spaces round a field and a closing carriage return are dropped, quotes are removed and
    // protect a separator inside them, and empty fields at the start or in the middle stay so that
    // later columns don't shift. A separator other than the chosen one is plain text, which leaves
    // the fourth line as one field.
    const Case cases[] {
        {"Kontor\t59.3\t18.0", '\t', {"Kontor", "59.3", "18.0"}},
        {"\t59.3\t18.0", '\t', {"", "59.3", "18.0"}},            // an empty first field stays
        {"Kontor\t\t18.0\r", '\t', {"Kontor", "", "18.0"}},
        {"Kontor;59.3;18.0", ',', {"Kontor;59.3;18.0"}},
        {"\"Kontor, plan 2\" , 59.3,18.0", ',', {"Kontor, plan 2", "59.3", "18.0"}},
        {"a,b,", ',', {"a", "b"}},                               // no empty field after the last separator
        {"a,,b, ", ',', {"a", "", "b"}},
        {"\"Kontor\";", ';', {"Kontor"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCsvLine(QString::fromUtf8(c.line), QLatin1Char(c.separator)), c.fields) << c.line;

    // The first line becomes the titles, and the line starting with the separator and the empty
    // one are dropped, which leaves two rows. columns is the width of the widest row, 4 from
    // B;2;x;y, and not that of the titles.
    const CsvTable t = ParseCsv("Namn;Lat\n;kommentar\n\nA;1\nB;2;x;y\n", ';', true, true);
    EXPECT_EQ(t.titles, (QStringList {"Namn", "Lat"}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.columns, 4);
    EXPECT_EQ(ParseCsv(";kommentar\n", ';', false, false).rows.size(), 1u);
}

// A text beyond any real place list is refused whole, with its reason, before a grid is built
// from it; one just within every limit still reads.
TEST(CsvImport, TextBeyondAnyRealPlaceListIsRefused)
{
    // Builds a line with the given number of fields: lineOf(3) is a,a,a and a newline.
    const auto lineOf = [](int fields) -> QString {
        QString line = QStringLiteral("a");
        for (int i = 1; i < fields; ++i)
            line += QStringLiteral(",a");
        return line + QLatin1Char('\n');
    };
    const auto repeated = [](const QString& line, qint64 times) {
        QString text;
        // Reserves the whole length at once, since the largest texts below are appended from a
        // great many short pieces.
        text.reserve(line.size() * times);
        for (qint64 i = 0; i < times; ++i)
            text += line;
        return text;
    };
    // Whole rows of full width that fit within the field limit. One row more always passes it,
    // because the division rounds down.
    const qint64 rowsOfWidest = kCsvMaxFields / kCsvMaxColumns;
    // The cases come in pairs round a limit. The longest permitted line is one y short of
    // kCsvMaxLineLength, and its carriage return makes up the rest. The line of spaces is as long
    // as that limit but counts as empty, so the single row comes from the a after it.
    const struct {
        const char* what;
        QString text;
        const char* reason;  // empty: read
        std::size_t rows;
    } cases[] = {
        {"a line too long", QStringLiteral("x,") + QString(kCsvMaxLineLength, QLatin1Char('y')) + QStringLiteral("\nb\n"),
         "Rad 1 är för lång", 0},
        {"a line as long as a line may be", QString(kCsvMaxLineLength - 1, QLatin1Char('y')) + QStringLiteral("\r\n"), "", 1},
        {"a line of spaces", QString(kCsvMaxLineLength, QLatin1Char(' ')) + QStringLiteral("\na\n"), "", 1},
        {"too many columns", QStringLiteral("b\n") + lineOf(kCsvMaxColumns + 1), "Rad 2 har 257 kolumner", 0},
        {"as many columns as may be", lineOf(kCsvMaxColumns), "", 1},
        {"more rows than the register holds", repeated(QStringLiteral("a\n"), qint64(PlacesArray::kMaxPlaces) + 1),
         "fler rader", 0},
        {"as many rows as the register holds", repeated(QStringLiteral("a\n"), PlacesArray::kMaxPlaces), "",
         PlacesArray::kMaxPlaces},
        {"more fields than any list", repeated(lineOf(kCsvMaxColumns), rowsOfWidest + 1), "fler fält", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CsvTable t = ParseCsv(c.text, QLatin1Char(','), false, true);
        if (QByteArray(c.reason).isEmpty()) {
            EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        } else {
            // A refused text leaves nothing half read: the error names the reason, while columns,
            // titles and rows are all empty.
            EXPECT_TRUE(t.error.contains(QString::fromUtf8(c.reason))) << t.error.toStdString();
            EXPECT_EQ(t.columns, 0);
            EXPECT_TRUE(t.titles.isEmpty());
        }
        EXPECT_EQ(t.rows.size(), c.rows);
    }
}

TEST(CsvImport, RowsBecomePlacesWithDefaultsAndJoinedColumns)
{
    CsvDefaults d;
    // Two columns have the type CsvName; their cells are joined with a space in column order,
    // which gives "Kontor plan 2".
    const std::vector<int> types {CsvName, CsvLat, CsvLon, CsvName, CsvCity, CsvIgnore};
    CsvPlace p = BuildCsvPlace({"Kontor", "59.3", "18.0", "plan 2", "Stockholm", "x"}, types, d, 1);
    EXPECT_TRUE(p.positionKnown);
    EXPECT_EQ(WcharToStr(p.place.place_name), "[ServicePlats] Kontor plan 2");
    EXPECT_EQ(WcharToStr(p.place.description), "CSV-import");
    EXPECT_EQ(WcharToStr(p.place.country), "Sverige");
    EXPECT_EQ(WcharToStr(p.place.city), "Stockholm");
    EXPECT_EQ(p.place.radius, 100);

    // With fixedBefore off, the fixed name goes after the row's own name instead of before it.
    d.fixedBefore = false;
    d.radius = 250;
    d.travelType = 5;
    CsvPlace q = BuildCsvPlace({"Kontor", "95", "18.0"}, {CsvName, CsvLat, CsvLon}, d, 1);
    EXPECT_FALSE(q.positionKnown);   // a latitude out of range is missing
    // -1000 lies outside every real latitude and marks the coordinate as missing, where 0 could be
    // read as a position.
    EXPECT_EQ(q.lat, -1000.0f);
    EXPECT_EQ(WcharToStr(q.place.place_name), "Kontor [ServicePlats]");
    EXPECT_EQ(q.place.travel_type, t_home);
    EXPECT_EQ(q.place.radius, 250);
    // The text is address, then zip and city with a space between, then country, joined by commas.
    // With the first three empty, the separators and the default country remain.
    EXPECT_EQ(q.lookUpText(), ",  , Sverige");

    // More columns than any fixed table: every column has its type.
    std::vector<int> many(40, CsvIgnore);
    many[35] = CsvName;
    QStringList cells;
    for (int i = 0; i < 40; ++i)
        cells << QString::number(i);
    EXPECT_EQ(WcharToStr(BuildCsvPlace(cells, many, d, 1).place.place_name), "35 [ServicePlats]");
}

TEST(TextDecoding, OemAndUtf7GoThroughIconv)
{
    using platform::DecodeText;
    using platform::TextEncoding;
    // The same letter has another byte in each encoding: ö is 94 in the OEM page, F6 in the ANSI
    // page and +APY- in UTF-7, which is 00F6 in base64.
    EXPECT_EQ(DecodeText("\x8F\x84\x94 G\x94teborg", TextEncoding::Oem), QStringLiteral("Åäö Göteborg"));
    EXPECT_EQ(DecodeText("G+APY-teborg", TextEncoding::Utf7), QStringLiteral("Göteborg"));
    EXPECT_EQ(DecodeText("G\xF6teborg", TextEncoding::Ansi), QStringLiteral("Göteborg"));
    EXPECT_EQ(DecodeText("G\xF6teborg", TextEncoding::Ascii), QStringLiteral("G?teborg"));
    // The length is given because the text holds zero bytes; without it the byte array would end
    // at the first one and be empty.
    EXPECT_EQ(DecodeText(QByteArray("\0G\0\xF6", 4), TextEncoding::Utf16BE), QStringLiteral("Gö"));
    // C3 opens a two-byte sequence that never ends. The result is no text at all, not one with a
    // replacement character.
    EXPECT_FALSE(DecodeText("\xC3", TextEncoding::Utf8));
}

// The register holds what its own file can hold: an import that would pass that limit adds
// nothing at all.
TEST_F(PlaceImportTest, AnImportThatWouldPassTheRegistersLimitAddsNothing)
{
    const std::uint32_t limit = PlacesArray::kMaxPlaces;
    {
        // Fillers about 100 m apart, far from the places imported below.
        PlacesHold hold(*in.reg, false);
        // Runs to limit - 1 places, which leaves exactly one free slot for the imports below.
        for (std::uint32_t i = 0; i + 1 < limit; ++i) {
            PlacesStruct p;
            // A grid with 1000 places to a row: 0.001 degrees north is about 111 m and 0.002
            // degrees east about 94 m at this latitude, so circles of 10 m never meet.
            p.lat = 65.0f + float(i / 1000) * 0.001f;
            p.lon = 20.0f + float(i % 1000) * 0.002f;
            p.radius = 10;
            ASSERT_TRUE(in.reg->AppendPlace(p, true)) << i;
        }
    }
    const QStringList twoNew {"1;Kontoret;;59.30000;18.00000;100;0", "2;Lagret;;59.40000;18.10000;100;0"};
    // Two new places meet one free slot. Taking the first and dropping the second would leave a
    // half import, so neither goes in and full is set.
    const PlaceImportCounts refused = ImportPlaceLines(*in.reg, PlacesTxtLines(twoNew), now);
    EXPECT_TRUE(refused.full);
    EXPECT_EQ(refused.added, 0);
    EXPECT_EQ(in.reg->Places().size(), limit - 1);

    std::vector<PlacesStruct> export2(2);
    for (std::size_t k = 0; k < 2; ++k) {
        export2[k].lat = 59.5f + float(k);
        export2[k].lon = 18.0f;
        export2[k].radius = 100;
    }
    const PlacesDataCounts refusedData = ImportPlacesRecords(*in.reg, export2);
    EXPECT_TRUE(refusedData.full);
    EXPECT_EQ(in.reg->Places().size(), limit - 1);

    // One more fits; then the register is full, and the next place is refused.
    EXPECT_EQ(ImportPlaceLines(*in.reg, PlacesTxtLines({twoNew[0]}), now).added, 1);
    EXPECT_EQ(in.reg->Places().size(), limit);
    EXPECT_FALSE(in.reg->AddPlace(59.6f, 18.2f, now, 100, "Ytterligare", t_work, false));
    // The last slot still holds the imported place, so the refused one did not overwrite it.
    EXPECT_EQ(WcharToStr(in.reg->Places()[limit - 1].place_name), "Kontoret");
}

// A CSV list's rows without a position are looked up one a second, each told before it is asked;
// a stop keeps the rows found so far and every row with a position of its own, and leaves out
// (and names) the rows not looked up yet. The places go in, in row order, once the look-ups end.
TEST_F(PlaceImportTest, CsvLookUpsKeepThePaceAndAStopKeepsWhatWasFound)
{
    using std::chrono::milliseconds;
    std::chrono::steady_clock::time_point clock {};
    // The pacer gets its clock and its way of waiting from outside. Here a wait just moves the
    // clock forward, so the pauses can be measured without the test taking seconds.
    GeocodePacer pacer([&] { return clock; }, [&](milliseconds ms) { clock += ms; });
    CsvImportJob job;
    job.fieldTypes = {CsvName, CsvLat, CsvLon, CsvAddress, CsvZip, CsvCity};
    job.defaults.fixedName.clear();
    job.now = now;
    // Rows 2 to 5 lack a position and need a look-up, four in all. Row 7 does have one, 0;0, so it
    // is never looked up but refused as invalid.
    job.rows = {
        {"Kontoret", "59.3", "18.0", "", "", ""},
        {"Butiken", "", "", "Storgatan 1", "411 38", "Göteborg"},
        {"Okänd", "", "", "Ingengatan 9", "999 99", "Ingenstans"},
        {"Lagret", "", "", "Hamngatan 3", "411 38", "Göteborg"},
        {"Verkstaden", "", "", "Verkstadsgatan 4", "411 38", "Göteborg"},
        {"Torget", "59.4", "18.1", "", "", ""},
        {"Nollpunkten", "0", "0", "", "", ""},
    };
    bool stop = false;
    QStringList asked;
    std::vector<std::chrono::steady_clock::time_point> askedAt;
    std::vector<CsvLookUpStep> told;
    CsvImportHooks hooks;
    hooks.lookUp = [&](const QString& address, double, double) {
        asked << address;
        askedAt.push_back(clock);
        CsvAddressAnswer answer {{}, true};
        if (address.startsWith("Storgatan"))
            answer.results.push_back({57.70f, 11.97f, "Storgatan 1", {}, {}, {}, {}});
        if (address.startsWith("Hamngatan")) {
            answer.results.push_back({57.71f, 11.96f, "Hamngatan 3", {}, {}, {}, {}});
            // The stop comes while row 4 is being asked. That answer is still used, and the stop
            // takes effect before row 5, whose address must not turn up in asked.
            stop = true;   // the user stops while this one is asked
        }
        if (address.startsWith("Verkstadsgatan"))
            answer.results.push_back({57.72f, 11.95f, "Verkstadsgatan 4", {}, {}, {}, {}});
        return answer;
    };
    hooks.lookingUp = [&](const CsvLookUpStep& step) {
        told.push_back(step);
        EXPECT_EQ(in.reg->Places().size(), 0u) << "nothing goes in before the look-ups end";
    };
    hooks.stopped = [&] { return stop; };

    const CsvImportOutcome out = ImportCsvPlaces(*in.reg, job, pacer, hooks);

    EXPECT_EQ(asked, (QStringList {"Storgatan 1, 411 38 Göteborg, Sverige", "Ingengatan 9, 999 99 Ingenstans, Sverige",
                                   "Hamngatan 3, 411 38 Göteborg, Sverige"}));
    ASSERT_EQ(askedAt.size(), 3u);
    EXPECT_GE(askedAt[1] - askedAt[0], std::chrono::seconds(1));
    EXPECT_GE(askedAt[2] - askedAt[1], std::chrono::seconds(1));
    ASSERT_EQ(told.size(), 3u);
    // Progress is given on two scales: row 4 of 7 in the file, and look-up 3 of the 4 that are
    // needed.
    EXPECT_EQ(told[2].row, 4);
    EXPECT_EQ(told[2].rows, 7);
    EXPECT_EQ(told[2].lookUp, 3);
    EXPECT_EQ(told[2].lookUps, 4);
    EXPECT_EQ(told[2].address, asked[2]);

    EXPECT_TRUE(out.stopped);
    // Kontoret and Torget have positions of their own, Butiken and Lagret were found. Torget
    // stands after the row where the look-ups stopped and still goes in.
    EXPECT_EQ(out.added, 4);
    EXPECT_EQ(names(), (QStringList {"Kontoret", "Butiken", "Lagret", "Torget"}));
    EXPECT_FLOAT_EQ(in.reg->Places()[2].lat, 57.71f);
    EXPECT_EQ(in.reg->QueuedChanges(), 4u);
    // The report has one part for what was found and one for what was left out, and each omitted
    // row gets its own reason: not found, not asked, or invalid position.
    EXPECT_EQ(CsvStoppedText(out),
              "Importen avbröts. Antal platser som lades in i platsregistret: 4.\r\n"
              "Bland dem platsrader vars adress hann slås upp:\r\n"
              "Rad 2 (Butiken)\r\n"
              "Rad 4 (Lagret)\r\n"
              "\r\n"
              "3 platsrader i CSV-filen lades inte in i platsregistret:\r\n"
              "Rad 3 (Okänd): koordinater saknas och adressen hittades inte\r\n"
              "Rad 5 (Verkstaden): koordinater saknas och adressen slogs inte upp, eftersom importen avbröts\r\n"
              "Rad 7 (Nollpunkten): ogiltig position");
}

// A damaged places export: each place is checked as a place line is, and those refused are named.
TEST_F(PlaceImportTest, PlacesDataRefusesDamagedPlacesAndNamesThem)
{
    // Every ordered comparison with NaN is false, so a range check that looks for values outside
    // the limits lets it through. It therefore has to be tried by itself, in positions and in
    // dates.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float lat, lon;
        std::int32_t radius;
        double firstVisit = 45000;
    };
    // Neighbours lie some 11 km apart, so none is dropped as a duplicate of another. The largest
    // radius taken here is 50000.
    const Case cases[] {
        {"Bra", 59.3f, 18.0f, 100},
        {"NaN", nan, 18.1f, 100},
        {"Oändlig", 59.4f, inf, 100},
        {"Latitud 500", 500.0f, 18.2f, 100},
        {"Radie 0", 59.5f, 18.3f, 0},
        {"Radie -5", 59.6f, 18.4f, -5},
        {"Radie 2e9", 59.7f, 18.5f, 2000000000},
        {"Datum NaN", 59.8f, 18.6f, 100, std::numeric_limits<double>::quiet_NaN()},
        {"", 59.9f, 18.7f, 60000},
        {"Också bra", 60.0f, 18.8f, 50000},
    };
    std::vector<PlacesStruct> incoming;
    for (const Case& c : cases) {
        PlacesStruct p;
        p.lat = c.lat;
        p.lon = c.lon;
        p.radius = c.radius;
        p.first_visit = c.firstVisit;
        StrToWchar(p.place_name, QString::fromUtf8(c.name));
        incoming.push_back(p);
    }
    const PlacesDataCounts counts = ImportPlacesRecords(*in.reg, incoming);
    EXPECT_EQ(counts.added, 2);
    EXPECT_EQ(counts.refused, 8);
    // A refused place without a name is given by its number in the incoming list, counted from 1,
    // so the ninth becomes "nr 9".
    EXPECT_EQ(counts.refusedPlaces, (QStringList {"NaN", "Oändlig", "Latitud 500", "Radie 0", "Radie -5", "Radie 2e9",
                                                  "Datum NaN", "nr 9"}));
    EXPECT_EQ(names(), (QStringList {"Bra", "Också bra"}));
    EXPECT_TRUE(RefusedPlacesText(counts).contains("8 (NaN, Oändlig"));
}
