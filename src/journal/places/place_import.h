#pragma once
// Imports into the places register: place lines (the places section of a journal text and
// "Places.txt"), journal texts (.ALOG) with their trips, places exports (.PlacesData) and CSV
// place lists. Parsing is plain; the register's appends are made under one hold per import and
// every added place is queued.

#include "journal/places/places_array.h"
#include "journal/places/places_struct.h"
#include "journal/records/resbok_struct.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace resbok {

class PlacesRegister;

// Lines of a text file (a byte-order mark picks UTF-8 or UTF-16, otherwise the ANSI code page).
QStringList ReadTextLines(const QByteArray& bytes);

// Field n (from 0) of a line. Fields are trimmed; a field that starts with an apostrophe runs to
// the next apostrophe and may hold the separator.
QString ExtractField(const QString& line, int n, QChar separator);

// A number with either "." or "," as its decimal separator; none when it does not read or is
// not finite.
std::optional<float> StrToFloatAnySep(const QString& text);

// One place line: ";"-separated, field 1 name, 2 description, 3 latitude, 4 longitude, 5 radius,
// 6 travel type.
struct PlaceLine {
    enum Verdict {
        Place,      // a place to add
        Skipped,    // a title line, an empty name or missing fields, or the position 0;0
        Refused,    // numbers that do not read, a bad position or a radius outside 1..50,000 m
    } verdict = Skipped;
    PlacesStruct place;
};
PlaceLine ParsePlaceLine(const QString& line, double now);

struct PlaceImportCounts {
    int added = 0;
    int covered = 0;            // already covered by a place of no larger radius
    int skipped = 0;
    int refused = 0;
    QList<int> refusedLines;    // 1-based line numbers
    bool stopped = false;       // the hold was refused or an append failed part-way
    bool full = false;          // refused whole: the register's limit would be passed; nothing added
};

// Adds place lines (given with their 1-based line numbers) under one hold: each is looked up
// against the register (the spatial index) and against the lines before it, and added when no
// place of no larger radius covers it. When the places to add do not fit within
// PlacesArray::kMaxPlaces, nothing is added (`full`). `progress` is called after each append.
PlaceImportCounts ImportPlaceLines(PlacesRegister& reg, const std::vector<std::pair<int, QString>>& lines,
                                   double now, const std::function<void(int done, int total)>& progress = {});

// The user's message for an import refused whole at the register's limit.
QString RegisterFullText(std::uint64_t present);

// The lines of a Places.txt file that are place lines: non-empty and not starting with ";".
std::vector<std::pair<int, QString>> PlacesTxtLines(const QStringList& lines);

// A journal text: its places section and its trips.
struct AlogText {
    bool hasPlacesSection = false;
    std::vector<std::pair<int, QString>> placeLines;
    std::vector<ResbokStruct> trips;     // accepted trips, in file order
    int skippedTrips = 0;
    // A trip line whose numbers or dates do not read stops the import: its line number and what
    // was wrong. Nothing of the trips is to be merged then.
    int errorLine = 0;
    QString error;
};
AlogText ParseAlog(const QStringList& lines);

// Whether a place read from a places export may enter the register: a position as a place line
// needs (finite, on the globe, not at 0;0), a radius of 1 to 50,000 m, a known travel type and
// finite dates.
bool ImportablePlace(const PlacesStruct& place);

struct PlacesDataCounts {
    int added = 0;
    int near = 0;               // a place less than 1 m away was there already
    int refused = 0;            // failed ImportablePlace
    QStringList refusedPlaces;  // their names, or "nr N" (from 1, in import order) when unnamed
    bool stopped = false;       // the hold was refused or an append failed part-way
    bool full = false;          // refused whole: the register's limit would be passed; nothing added
};

// Places of a places export into the register, under one hold: those with a place less than
// 1 m away (in the register or earlier in the import) are skipped, damaged ones refused. When
// the places to add do not fit within PlacesArray::kMaxPlaces, nothing is added.
PlacesDataCounts ImportPlacesRecords(PlacesRegister& reg, std::span<const PlacesStruct> places);

// The status line naming the places refused (at most 20).
QString RefusedPlacesText(const PlacesDataCounts& counts);

// --- CSV place lists ---

enum class CsvSeparator { Comma, Semicolon, Tab };
QChar CsvSeparatorChar(CsvSeparator separator);

// The fields of one line. Only spaces and the line's CR are trimmed, never the separator, so an
// empty field keeps its column. A field opened with a double quote may hold the separator and
// ends at the closing double quote.
QStringList DecodeCsvLine(const QString& line, QChar separator);

// Larger than any real place list: the file, one line, the columns of one line, and all fields
// together (a register's worth of places, in as many columns as the import ever offered). Each
// place row becomes a place, so there are never more rows than the register holds.
inline constexpr qint64 kCsvFileMaxBytes = 32 * 1024 * 1024;
inline constexpr int kCsvMaxLineLength = 64 * 1024;
inline constexpr int kCsvMaxColumns = 256;
inline constexpr qint64 kCsvMaxFields = qint64(30) * PlacesArray::kMaxPlaces;

struct CsvTable {
    QStringList titles;                 // the title line's fields, when the file has one
    std::vector<QStringList> rows;
    int columns = 0;
    QString error;                      // the text is no place list (why, in Swedish): no rows
};
// Lines to rows: empty lines dropped, and lines starting with ";" when skipComments. A line,
// a column count or a row count beyond any real place list refuses the whole text.
CsvTable ParseCsv(const QString& text, QChar separator, bool hasTitle, bool skipComments);

// What each column holds: the index into CsvFieldNames().
QStringList CsvFieldNames();   // "Importera ej", "Latitude", ... "Land"
enum CsvField { CsvIgnore = 0, CsvLat, CsvLon, CsvName, CsvDescription, CsvAddress, CsvZip, CsvCity, CsvCountry };

struct CsvDefaults {
    int radius = 100;
    int travelType = 0;
    QString name = QStringLiteral("CSV-import");
    QString description = QStringLiteral("CSV-import");
    QString address, zip, city;
    QString country = QStringLiteral("Sverige");
    QString fixedName = QStringLiteral("[ServicePlats]");
    bool fixedBefore = true;
};

// One row as a place. `positionKnown` is false when the latitude or longitude is missing or out
// of range; the caller then looks the address up.
struct CsvPlace {
    PlacesStruct place;
    bool positionKnown = false;
    float lat = -1000, lon = -1000;   // what was read (-1000: nothing)
    QString lookUpText() const;       // address, postal code and city, country
};
CsvPlace BuildCsvPlace(const QStringList& row, const std::vector<int>& fieldTypes, const CsvDefaults& defaults,
                       double now);

// A CSV row that did not become a place: no place goes into the shared register without a
// position it can use (never 0,0 for "not found").
struct CsvLeftOut {
    enum Reason { NoAnswer, NotFound, BadPosition, Stopped };   // Stopped: the user stopped the look-ups first
    int row = 0;      // the place row of the file, counted from 1 (title line and comments not counted)
    QString name;
    Reason reason = NotFound;
};
// The message after an import that left rows out: which rows and why, at most 30 of them named.
QString CsvLeftOutText(const std::vector<CsvLeftOut>& rows);

} // namespace resbok
