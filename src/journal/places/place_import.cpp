/*
 * Turns text lines, trip logs, CSV tables and ready place records into places and trips, and adds
 * places to the register. The parsers touch no register: ReadTextLines gives lines, ExtractField
 * and DecodeCsvLine split them, and ParsePlaceLine, ParseAlog and BuildCsvPlace form the records.
 * ImportPlaceLines and ImportPlacesRecords write to the register under a hold in two passes: they
 * first gather what is new in a separate array, then append it, so a lack of room is found before
 * anything has changed. Line numbers reported to the user count from 1 in the source text.
 */
#include "journal/places/place_import.h"

#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/records/journal_check.h"
#include "journal/places/place_editor.h"
#include "journal/places/place_matching.h"
#include "journal/places/places_register.h"
#include "journal/records/text_field.h"
#include "platform/text_decoding.h"

#include <QDate>
#include <QLocale>
#include <QStringTokenizer>

#include <cmath>

namespace resbok {

namespace {

// Counts tabs and other control characters as blank too, so callers must test for the separator
// themselves when it may be a tab.
bool isBlank(QChar c)
{
    return c.unicode() <= ' ';
}

// None for empty text, for a fraction such as "12.5" and for a number too large for an int.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Codes outside 0 to 4 become t_buisness instead of failing the line. That includes 5 and 6,
// although the grid has names for them.
t_type importTravelType(int code)
{
    return code >= 0 && code <= 4 ? static_cast<t_type>(code) : t_buisness;
}

} // namespace

QStringList ReadTextLines(const QByteArray& bytes)
{
    QString text = platform::DecodeTextWithBom(bytes);
    // The pair must be replaced before the single CR; the other way round each CRLF would turn
    // into two line breaks and shift the line numbers.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text that ends with a line break splits into one empty string too many: "a\nb\n" gives "a",
    // "b" and "". Just one is dropped, so blank lines before it remain, and empty text gives an
    // empty list.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// Returns field n, counted from 0, by walking the line from its start. A field whose first
// non-blank character is an apostrophe runs to the next apostrophe and may contain separators: in
// ;'A;B';C field 0 is empty, field 1 is A;B and field 2 is C. Unquoted fields are trimmed, quoted
// ones are returned as they stand. A field beyond the end of the line comes back empty, so callers
// can't tell it from one that is there but empty.
QString ExtractField(const QString& line, int n, QChar separator)
{
    qsizetype pos = 0;
    const qsizetype size = line.size();
    for (int k = 0;; ++k) {
        // The separator itself is not skipped even when it is blank; otherwise empty fields in
        // tab-separated text would vanish and the later ones move forward.
        while (pos < size && isBlank(line[pos]) && line[pos] != separator)
            ++pos;
        QString field;
        bool more = false;
        if (pos < size && line[pos] == QLatin1Char('\'')) {
            const qsizetype close = line.indexOf(QLatin1Char('\''), pos + 1);
            // Without a closing apostrophe the rest of the line is the field, and no further
            // fields follow.
            const qsizetype end = close < 0 ? size : close;
            field = line.mid(pos + 1, end - pos - 1);
            pos = close < 0 ? size : close + 1;
            while (pos < size && isBlank(line[pos]) && line[pos] != separator)
                ++pos;
            if (pos < size && line[pos] == separator) {
                ++pos;
                more = true;
            }
        } else {
            const qsizetype sep = line.indexOf(separator, pos);
            field = line.mid(pos, (sep < 0 ? size : sep) - pos).trimmed();
            if (sep >= 0) {
                pos = sep + 1;
                more = true;
            } else {
                pos = size;
            }
        }
        if (k == n)
            return field;
        if (!more)
            return {};
    }
}

// Accepts a decimal comma or point: "59,33" and "59.33" give the same value. Thousands separators
// are not understood, since "1.234,5" becomes "1.234.5" and is no number. The bound lies below the
// largest float, so the cast at the end stays in range.
std::optional<float> StrToFloatAnySep(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 3.0e38)
        return std::nullopt;
    return static_cast<float>(v);
}

// Reads fields 1 to 6 as name, description, latitude, longitude, radius and type; field 0 is
// ignored. So 1;Hem;;59,33;18,06;100;1 becomes a place with an empty description and a radius of
// 100 m. The order of the tests decides the verdict: a title row, a line lacking a required field
// or the position 0, 0 returns before the verdict is set to Refused, while a filled-in line with a
// bad value is refused.
PlaceLine ParsePlaceLine(const QString& rawLine, double now)
{
    PlaceLine out;
    const QString line = rawLine.trimmed();
    const QChar sep = QLatin1Char(';');
    const QString name = ExtractField(line, 1, sep);
    const QString description = ExtractField(line, 2, sep);
    const QString latText = ExtractField(line, 3, sep);
    const QString lonText = ExtractField(line, 4, sep);
    const QString radiusText = ExtractField(line, 5, sep);
    const QString typeText = ExtractField(line, 6, sep);
    if (name.isEmpty() || name.startsWith(QLatin1String("Lat_")) || latText.isEmpty() || lonText.isEmpty()
        || radiusText.isEmpty() || typeText.isEmpty())
        return out;
    const std::optional<float> lat = StrToFloatAnySep(latText);
    const std::optional<float> lon = StrToFloatAnySep(lonText);
    const std::optional<int> radius = wholeNumber(radiusText);
    const std::optional<int> type = wholeNumber(typeText);
    if (lat && lon && *lat == 0 && *lon == 0)
        return out;
    out.verdict = PlaceLine::Refused;
    // The optionals are tested first, so the dereferences after them are reached only when every
    // number was read.
    if (!lat || !lon || !radius || !type || !GoodLatLon(*lat, *lon) || *radius < kPlaceMinRadius
        || *radius > kPlaceMaxRadius)
        return out;
    out.verdict = PlaceLine::Place;
    PlacesStruct& p = out.place;
    p.lat = *lat;
    p.lon = *lon;
    p.radius = *radius;
    p.first_visit = now;
    p.place_creation = now;
    // A type code outside the known range does not refuse the line, unlike text that is no whole
    // number.
    p.travel_type = importTravelType(*type);
    StrToWchar(p.place_name, name);
    StrToWchar(p.description, description);
    return out;
}

QString RegisterFullText(std::uint64_t present)
{
    return QStringLiteral("Platsregistret rymmer högst %1 platser och har redan %2: de nya platserna får inte plats. "
                          "Inget har lagts in.")
        .arg(PlacesArray::kMaxPlaces)
        .arg(present);
}

// Pairs the remaining lines with their number in the file, before blank lines and comment lines
// are left out, so that a refused line is reported under the number an editor shows.
std::vector<std::pair<int, QString>> PlacesTxtLines(const QStringList& lines)
{
    std::vector<std::pair<int, QString>> out;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')))
            out.emplace_back(i + 1, t);
    }
    return out;
}

// The hold lasts until the function returns, so the register that the look-ups saw is the one the
// places are appended to. The progress callback therefore also runs while the hold is taken.
PlaceImportCounts ImportPlaceLines(PlacesRegister& reg, const std::vector<std::pair<int, QString>>& lines,
                                   double now, const std::function<void(int done, int total)>& progress)
{
    PlaceImportCounts counts;
    PlacesHold hold(reg, false);
    if (!hold) {
        counts.stopped = true;
        return counts;
    }
    // First what the import would add, looked up against the register and the places of this
    // import before it, so that an import the register cannot take whole changes nothing.
    PlacesArray incoming;
    // A new place counts as covered when the place found at its centre has a radius no larger than
    // its own. With an old radius of 100 m, a new place of 100 or 300 m is left out; inside an old
    // circle of 500 m, a new place of 100 m is still added.
    auto covered = [](const PlacesArray& places, const PlacesStruct& place) {
        PlaceQuery q;
        q.lat = place.lat;
        q.lon = place.lon;
        const std::int64_t cover = FindCoveringPlace(places, q, {});
        return cover >= 0 && places[static_cast<std::uint32_t>(cover)].radius <= place.radius;
    };
    for (const auto& [number, text] : lines) {
        const PlaceLine line = ParsePlaceLine(text, now);
        if (line.verdict == PlaceLine::Skipped) {
            ++counts.skipped;
        } else if (line.verdict == PlaceLine::Refused) {
            ++counts.refused;
            counts.refusedLines << number;
        } else if (covered(reg.Places(), line.place) || covered(incoming, line.place)) {
            // Room is asked for the places gathered so far plus this one, because none of them is
            // in the register yet. When it is refused, the counts start over, so the result says
            // full and nothing about lines already judged.
            ++counts.covered;
        } else if (!reg.Places().roomFor(std::uint64_t(incoming.size()) + 1) || !incoming.append(line.place)) {
            counts = {};
            counts.full = true;
            return counts;
        }
    }
    int done = 0;
    for (const PlacesStruct& place : incoming.records()) {
        // A failure here ends the import but takes nothing back: the places appended before it
        // stay in the register, and added tells how many they are.
        if (!reg.AppendPlace(place, true)) {
            counts.stopped = true;
            break;
        }
        ++counts.added;
        if (progress)
            progress(++done, static_cast<int>(incoming.size()));
    }
    return counts;
}

// Goes through the lines twice. The first pass reads the lines starting with a semicolon, because
// whether there is a places section decides how each trip is marked, wherever in the text the
// section stands. The second pass reads the trips. An unreadable trip line ends the parsing with
// an error, while a readable but implausible trip is just counted and skipped.
AlogText ParseAlog(const QStringList& lines)
{
    AlogText out;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (!t.startsWith(QLatin1Char(';')))
            continue;
        if (t.startsWith(QLatin1String(";[Places]"))) {
            inSection = true;
            out.hasPlacesSection = true;
        } else if (t.startsWith(QLatin1String(";[End Places]"))) {
            inSection = false;
        } else if (inSection) {
            // The leading semicolon is cut off, so the rest has the form ParsePlaceLine reads, and
            // the line keeps its number in the whole log.
            out.placeLines.emplace_back(i + 1, t.mid(1));
        }
    }
    const QChar sep = QLatin1Char(';');
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        // Drops the trips read so far, so an error never comes with half a trip list. The place
        // lines from the first pass stay in the result.
        auto fail = [&](const QString& why) {
            out.errorLine = i + 1;
            out.error = why;
            out.trips.clear();
        };
        std::array<float, 5> numbers {};   // start lat, lon, end lat, lon, distance
        const int numberFields[] {0, 1, 7, 8, 14};
        bool bad = false;
        for (int k = 0; k < 5 && !bad; ++k) {
            const std::optional<float> v = StrToFloatAnySep(ExtractField(t, numberFields[k], sep));
            if (!v)
                bad = true;
            else
                numbers[static_cast<std::size_t>(k)] = *v;
        }
        std::array<int, 11> parts {};      // start y m d h min, end y m d h min, travel type
        // Positions in the line for the slots of parts: 0 to 4 are the start, 5 to 9 the end and
        // 10 the travel type. The fields in between, 7, 8 and 14, are read as decimal numbers
        // above.
        const int partFields[] {2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 15};
        for (int k = 0; k < 11 && !bad; ++k) {
            const std::optional<int> v = wholeNumber(ExtractField(t, partFields[k], sep));
            if (!v)
                bad = true;
            else
                parts[static_cast<std::size_t>(k)] = *v;
        }
        if (bad) {
            fail(QStringLiteral("Rad %1 kunde inte läsas: ett tal saknas eller är felaktigt").arg(i + 1));
            return out;
        }
        // Years are given from 2000 in two digits; anything else is no date (and 2000 + a huge
        // number would overflow).
        const bool yearsOk = parts[0] >= 0 && parts[0] <= 99 && parts[5] >= 0 && parts[5] <= 99;
        // The fields 24;3;5;14;30 give 5 March 2024 at 14:30. A bad year gives an invalid date, as
        // an impossible month or day does, so the single test below catches them together.
        const QDate startDay = yearsOk ? QDate(2000 + parts[0], parts[1], parts[2]) : QDate();
        const QDate endDay = yearsOk ? QDate(2000 + parts[5], parts[6], parts[7]) : QDate();
        const bool timesOk = startDay.isValid() && endDay.isValid() && parts[3] >= 0 && parts[3] < 24
            && parts[4] >= 0 && parts[4] < 60 && parts[8] >= 0 && parts[8] < 24 && parts[9] >= 0 && parts[9] < 60;
        if (!timesOk) {
            fail(QStringLiteral("Rad %1 kunde inte läsas: felaktigt datum eller klockslag").arg(i + 1));
            return out;
        }
        ResbokStruct r;
        r.o_start_lat = numbers[0];
        r.o_start_lon = numbers[1];
        r.o_slut_lat = numbers[2];
        r.o_slut_lon = numbers[3];
        r.o_distance = numbers[4];
        r.o_start_date_time = encodeDateTime(startDay.year(), startDay.month(), startDay.day(), parts[3], parts[4]);
        r.o_slut_date_time = encodeDateTime(endDay.year(), endDay.month(), endDay.day(), parts[8], parts[9]);
        const float straight = CalcDistance(r.o_start_lat, r.o_start_lon, r.o_slut_lat, r.o_slut_lon);
        // A distance that is no number, or longer than any one trip can be, is no trip either.
        const bool distanceOk = std::isfinite(r.o_distance) && r.o_distance >= 100 && r.o_distance <= kMaxTripDistance;
        // A trip can't be shorter than the straight line between its ends, so such a record is
        // left out, as is one under 100 m or one that ends before it starts. Equal start and end
        // times pass.
        if (r.o_start_date_time < 0 || r.o_start_date_time > r.o_slut_date_time || straight > r.o_distance
            || !distanceOk) {
            ++out.skippedTrips;
            continue;
        }
        r.o_travel_type = importTravelType(parts[10]);
        r.travel_type = r.o_travel_type;
        const QString startName = ExtractField(t, 16, sep);
        const QString endName = ExtractField(t, 17, sep);
        StrToWchar(r.start_name, startName);
        StrToWchar(r.slut_name, endName);
        r.scalefactor = 1.0f;
        // Without a places section the trip is marked as manual and its names are locked, but just
        // those the line gives: an empty name stays unlocked.
        if (out.hasPlacesSection) {
            r.travel_type_source = t_places;
        } else {
            r.travel_type_source = t_manual;
            r.flags.SetBit(rflag::StartNameLocked, !startName.isEmpty());
            r.flags.SetBit(rflag::EndNameLocked, !endName.isEmpty());
        }
        out.trips.push_back(r);
    }
    return out;
}

// The finite tests come before the range tests, so neither a position nor a date that is no number
// gets through. Radius limits are the ones a typed radius has to keep.
bool ImportablePlace(const PlacesStruct& p)
{
    const bool datesFinite = std::isfinite(p.first_visit) && std::isfinite(p.place_creation)
        && std::isfinite(p.Modified) && std::isfinite(p.ValidFrom) && std::isfinite(p.ValidTo);
    return std::isfinite(p.lat) && std::isfinite(p.lon) && GoodLatLon(p.lat, p.lon) && p.radius >= kPlaceMinRadius
        && p.radius <= kPlaceMaxRadius && p.travel_type <= t_tax && datesFinite;
}

// Takes ready records instead of text, with the same two passes as ImportPlaceLines. What differs
// is the test for duplicates: here a place is left out when another centre lies less than 1 m
// away, whatever the two radii are.
PlacesDataCounts ImportPlacesRecords(PlacesRegister& reg, std::span<const PlacesStruct> places)
{
    PlacesDataCounts counts;
    PlacesHold hold(reg, false);
    if (!hold) {
        counts.stopped = true;
        return counts;
    }
    // Any place within 1 m reaches this point: its box holds it whatever its radius.
    auto near = [](const PlacesArray& in, const PlacesStruct& p) {
        bool found = false;
        in.forEachCoverCandidate(p.lat, p.lon, [&](const auto& e) {
            found = CalcDistance(p.lat, p.lon, e.lat, e.lon) < 1.0f;
            // Returning the result ends the walk at the first hit; a later candidate farther away
            // would otherwise overwrite it with false.
            return found;
        });
        return found;
    };
    // First what would be added, so that an import the register cannot take whole changes nothing.
    PlacesArray incoming;
    int number = 0;
    for (const PlacesStruct& p : places) {
        // Counts refused places too, so that one without a name can be reported by its position in
        // the input, such as "nr 3".
        ++number;
        if (!ImportablePlace(p)) {
            ++counts.refused;
            const QString name = WcharToStr(p.place_name).trimmed();
            counts.refusedPlaces << (name.isEmpty() ? QStringLiteral("nr %1").arg(number) : name);
        } else if (near(reg.Places(), p) || near(incoming, p)) {
            ++counts.near;
        } else if (!reg.Places().roomFor(std::uint64_t(incoming.size()) + 1) || !incoming.append(p)) {
            counts = {};
            counts.full = true;
            return counts;
        }
    }
    for (const PlacesStruct& p : incoming.records()) {
        if (!reg.AppendPlace(p, true)) {
            counts.stopped = true;
            break;
        }
        ++counts.added;
    }
    return counts;
}

QString RefusedPlacesText(const PlacesDataCounts& counts)
{
    // Lists at most 20 names: with 21 refused places the text shows 20 and then "...", while the
    // number in front is still 21.
    QStringList shown = counts.refusedPlaces.mid(0, 20);
    if (counts.refusedPlaces.size() > 20)
        shown << QStringLiteral("...");
    return QStringLiteral("Felaktiga platser som inte lästes in (position, radie eller datum): %1 (%2)")
        .arg(counts.refused)
        .arg(shown.join(QStringLiteral(", ")));
}

// --- CSV ---

QString CsvLeftOutText(const std::vector<CsvLeftOut>& rows)
{
    // Limits the listed rows, not the number in the heading: 31 rows give a heading of 31, 30
    // listed rows and "...".
    constexpr std::size_t kShown = 30;
    QStringList lines;
    lines << QStringLiteral("%1 platsrader i CSV-filen lades inte in i platsregistret:").arg(rows.size());
    for (std::size_t i = 0; i < rows.size() && i < kShown; ++i) {
        const CsvLeftOut& r = rows[i];
        QString why;
        switch (r.reason) {
        case CsvLeftOut::NoAnswer:
            why = QStringLiteral("koordinater saknas och adressen kunde inte slås upp (ingen kontakt med adresstjänsten)");
            break;
        case CsvLeftOut::NotFound:
            why = QStringLiteral("koordinater saknas och adressen hittades inte");
            break;
        case CsvLeftOut::BadPosition:
            why = QStringLiteral("ogiltig position");
            break;
        case CsvLeftOut::Stopped:
            why = QStringLiteral("koordinater saknas och adressen slogs inte upp, eftersom importen avbröts");
            break;
        }
        // Name and reason are filled in by one call, so a name that contains "%3" is not replaced
        // by the reason.
        lines << QStringLiteral("Rad %1 (%2): %3").arg(r.row).arg(r.name, why);
    }
    if (rows.size() > kShown)
        lines << QStringLiteral("...");
    return lines.join(QStringLiteral("\r\n"));
}

QChar CsvSeparatorChar(CsvSeparator separator)
{
    switch (separator) {
    case CsvSeparator::Comma: return QLatin1Char(',');
    case CsvSeparator::Semicolon: return QLatin1Char(';');
    case CsvSeparator::Tab: return QLatin1Char('\t');
    }
    // A value that the switch does not name is treated as a comma.
    return QLatin1Char(',');
}

// Splits one line into fields. A field in double quotes may contain the separator and doubled
// quotes: "a;""b""";c gives a;"b" and c. Spaces around an unquoted field are removed, those inside
// quotes are kept. The position tells the loop how a field ended: size + 1 means no separator
// followed, while exactly size means the line ended with one.
QStringList DecodeCsvLine(const QString& rawLine, QChar separator)
{
    QString line = rawLine;
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    QStringList fields;
    qsizetype pos = 0;
    const qsizetype size = line.size();
    auto skipSpaces = [&] {
        while (pos < size && line[pos] == QLatin1Char(' ') && line[pos] != separator)
            ++pos;
    };
    for (;;) {
        skipSpaces();
        // Nothing left: a line that ends with the separator has no empty field after it.
        if (pos >= size)
            break;
        QString field;
        if (line[pos] == QLatin1Char('"')) {
            ++pos;
            // Up to the closing quote; a doubled quote stands for one.
            while (pos < size) {
                if (line[pos] == QLatin1Char('"')) {
                    if (pos + 1 < size && line[pos + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += line[pos++];
            }
            // Whatever stands between the closing quote and the next separator is passed over. An
            // unclosed quote has taken the rest of the line, so no separator is found and the loop
            // ends after this field.
            const qsizetype sep = line.indexOf(separator, pos);
            pos = sep < 0 ? size + 1 : sep + 1;
        } else {
            const qsizetype sep = line.indexOf(separator, pos);
            const qsizetype end = sep < 0 ? size : sep;
            field = line.mid(pos, end - pos);
            while (field.endsWith(QLatin1Char(' ')))
                field.chop(1);
            pos = sep < 0 ? size + 1 : sep + 1;
        }
        fields << field;
        if (pos > size)
            break;
    }
    return fields;
}

// Splits at line breaks first, so a quoted field can't continue on the next line. The limits on
// line length, columns, fields and rows are checked while reading, which stops an oversized file
// early instead of after it has been stored in full.
CsvTable ParseCsv(const QString& text, QChar separator, bool hasTitle, bool skipComments)
{
    CsvTable table;
    // Empties the table before setting the error, so a refused file yields no rows and no titles.
    const auto refuse = [&table](const QString& why) {
        table = {};
        table.error = why;
        return table;
    };
    bool first = true;
    qint64 fields = 0;
    int lineNumber = 0;
    for (QStringView raw : QStringTokenizer(text, QLatin1Char('\n'))) {
        ++lineNumber;
        if (raw.size() > kCsvMaxLineLength)
            return refuse(QStringLiteral("Rad %1 är för lång för en platslista (%2 tecken, högst %3)")
                              .arg(lineNumber)
                              .arg(raw.size())
                              .arg(kCsvMaxLineLength));
        // Spaces and the line's CR off both ends, in one pass.
        qsizetype b = 0, e = raw.size();
        while (b < e && raw[b] == QLatin1Char(' '))
            ++b;
        // Tabs are left alone, because with a tab as separator they stand for empty columns at the
        // end of the line.
        while (e > b && (raw[e - 1] == QLatin1Char(' ') || raw[e - 1] == QLatin1Char('\r')))
            --e;
        const QString line = raw.mid(b, e - b).toString();
        if (line.isEmpty() || (skipComments && line.startsWith(QLatin1Char(';'))))
            continue;
        QStringList decoded = DecodeCsvLine(line, separator);
        if (decoded.size() > kCsvMaxColumns)
            return refuse(QStringLiteral("Rad %1 har %2 kolumner, en platslista har högst %3")
                              .arg(lineNumber)
                              .arg(decoded.size())
                              .arg(kCsvMaxColumns));
        fields += decoded.size();
        if (fields > kCsvMaxFields)
            return refuse(QStringLiteral("Filen har fler fält än en platslista kan ha (högst %1)").arg(kCsvMaxFields));
        // The widest row sets the number of columns; shorter rows are stored as they are, so
        // readers of a row must check its size. This has to come before the move below, which
        // empties decoded.
        table.columns = std::max(table.columns, static_cast<int>(decoded.size()));
        if (first && hasTitle)
            table.titles = std::move(decoded);
        else
            table.rows.push_back(std::move(decoded));
        // Reached only for a line that was kept, so blank lines and skipped comments ahead of the
        // titles don't use up the title row.
        first = false;
        if (table.rows.size() > PlacesArray::kMaxPlaces)
            return refuse(QStringLiteral("Filen har fler rader än platsregistret kan rymma (högst %1)")
                              .arg(PlacesArray::kMaxPlaces));
    }
    return table;
}

QStringList CsvFieldNames()
{
    return {QStringLiteral("Importera ej"), QStringLiteral("Latitude"), QStringLiteral("Longitude"),
            QStringLiteral("Namn"), QStringLiteral("Beskrivning"), QStringLiteral("Adress"),
            QStringLiteral("Postnummer"), QStringLiteral("Stad"), QStringLiteral("Land")};
}

// Forms address, postal code, city and country as in "Storgatan 1, 12345 Ort, Sverige". The commas
// and the space stay when parts are empty, so the result is not empty even for a place without an
// address.
QString CsvPlace::lookUpText() const
{
    return WcharToStr(place.address) + QStringLiteral(", ") + WcharToStr(place.zip) + QLatin1Char(' ')
        + WcharToStr(place.city) + QStringLiteral(", ") + WcharToStr(place.country);
}

// Builds a place from one row, where fieldTypes gives the type of each column by position. It
// refuses nothing: a missing or bad position is reported through positionKnown, and the place then
// keeps the position of a fresh record.
CsvPlace BuildCsvPlace(const QStringList& row, const std::vector<int>& fieldTypes, const CsvDefaults& d, double now)
{
    CsvPlace out;
    PlacesStruct& p = out.place;
    // A row may be shorter than the list of types; columns past its end read as empty.
    auto cell = [&](std::size_t column) { return static_cast<qsizetype>(column) < row.size() ? row[static_cast<qsizetype>(column)] : QString(); };
    auto join = [](QString& text, const QString& part) {
        if (part.isEmpty())
            return;
        text = text.isEmpty() ? part : text + QLatin1Char(' ') + part;
    };
    // A field takes every column of its type, left to right; its default when that left it empty.
    auto textOf = [&](int type, const QString& fallback, bool isName) {
        QString text;
        const QString fixed = d.fixedName.trimmed();
        if (isName && !fixed.isEmpty() && d.fixedBefore)
            text = fixed;
        QString fromFile;
        for (std::size_t c = 0; c < fieldTypes.size(); ++c) {
            if (fieldTypes[c] == type)
                join(fromFile, cell(c).trimmed());
        }
        // With the fixed name "Kund" placed before and two name columns "Kontor" and "Norr", the
        // name becomes "Kund Kontor Norr". If both columns are empty, the default takes their
        // place and the fixed name is still added.
        join(text, fromFile.isEmpty() ? fallback : fromFile);
        if (isName && !fixed.isEmpty() && !d.fixedBefore)
            join(text, fixed);
        return text;
    };
    StrToWchar(p.place_name, textOf(CsvName, d.name, true));
    StrToWchar(p.description, textOf(CsvDescription, d.description, false));
    StrToWchar(p.address, textOf(CsvAddress, d.address, false));
    StrToWchar(p.zip, textOf(CsvZip, d.zip, false));
    StrToWchar(p.city, textOf(CsvCity, d.city, false));
    StrToWchar(p.country, textOf(CsvCountry, d.country, false));

    std::optional<float> lat, lon;
    for (std::size_t c = 0; c < fieldTypes.size(); ++c) {
        // When several columns have the same coordinate type, the last one decides, also when it
        // can't be read. A decimal comma is not accepted here, unlike in StrToFloatAnySep.
        if (fieldTypes[c] != CsvLat && fieldTypes[c] != CsvLon)
            continue;
        bool ok = false;
        const double v = cell(c).trimmed().toDouble(&ok);   // a decimal point
        const bool isLat = fieldTypes[c] == CsvLat;
        const bool inRange = ok && std::isfinite(v) && std::fabs(v) <= (isLat ? 90.0 : 180.0);
        (isLat ? lat : lon) = inRange ? std::optional<float>(static_cast<float>(v)) : std::nullopt;
    }
    // -1000 lies outside both ranges and so marks a coordinate that is not known. They are marked
    // separately, but the position counts as known only when both were read.
    out.lat = lat ? *lat : -1000.0f;
    out.lon = lon ? *lon : -1000.0f;
    out.positionKnown = lat && lon;
    if (out.positionKnown) {
        p.lat = *lat;
        p.lon = *lon;
    }
    p.first_visit = now;
    p.place_creation = now;
    // The defaults are forced into the limits the grid uses, so a radius of 0 becomes 1. The
    // travel type may be any of 0 to 6 here, wider than the 0 to 4 taken from text lines.
    p.radius = std::clamp(d.radius, kPlaceMinRadius, kPlaceMaxRadius);
    p.travel_type = static_cast<t_type>(std::clamp(d.travelType, 0, 6));
    return out;
}

} // namespace resbok
