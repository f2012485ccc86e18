/*
 * Turns the result of a grid build, together with the journal records it points into, into the
 * texts and colours of grid cells. The build's rows mostly hold record indices and computed sums,
 * so names and stamps are fetched from ResbokData at the moment a cell is asked for. Single cells
 * go through GridCellText, whole grids through GridCellWriter::append; both check the row and
 * column first, then that the row's records still exist, and only then index anything. Trip cells
 * are formed by the writer in both cases, while the other four grids share one cell function each.
 * Colours take separate paths: backgrounds need only the build, foregrounds follow the day class
 * of the date shown.
 */
#include "mainwindow/grid/grid_cells.h"

#include "journal/records/date_time.h"
#include "journal/records/fuel_text.h"
#include "journal/rules/holiday_calendar.h"
#include "journal/records/number_text.h"
#include "journal/records/text_field.h"

#include <QLocale>

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace resbok {

namespace {

// Trip-grid backgrounds. Grey is the base for a merged row and the other three replace it in
// single cells, see GridCellBackground.
const QColor kMergedGrey(0xE0, 0xE0, 0xE0);
const QColor kLightGreen(0xC0, 0xFF, 0xC0);
const QColor kLightYellow(0xFF, 0xFF, 0xC0);
const QColor kLightCyan(0xC0, 0xFF, 0xFF);

// Fixed notation, at most seven significant digits, the user's decimal separator.
QString number(double value, int decimals) { return fixedText(value, decimals, 7); }

// The date, and the time of day unless it is midnight, written into one string.
QString dateTimeText(const DaySplit& s, qsizetype extra = 0)
{
    // `extra` is room for what the caller will append afterwards, so the string need not grow
    // again. It is only a reservation and does not limit the length.
    QString out;
    out.reserve(24 + extra);
    AppendShortDate(out, s.date);
    // A stamp of exactly midnight looks the same as a plain date here; GridCellWriter::stamp
    // follows the same rule.
    if (s.msOfDay != 0) {
        out += QLatin1Char(' ');
        AppendLongTime(out, s.msOfDay);
    }
    return out;
}

// Text colour for a date that has no day class stored in the build. An invalid date gives nullopt,
// so the empty cell that StampText leaves keeps the default colour. The second argument is fixed
// at true whatever the stamp format, and only the class is used, not the day name.
std::optional<QColor> dayColourOf(double dt)
{
    const QDate d = splitDateTime(dt).date;
    if (!d.isValid())
        return std::nullopt;
    return DayClassColour(GetDayOfWeekSpecial(d, true).dow);
}

// Names, purpose and arrival stamp come from the arrival record; distances, times and sums come
// from the build's row. The caller must already have checked the row and that `arrival` lies
// within ResbokData, since neither is checked here.
QString workCell(const GridBuild& b, const JournalState& j, int row, int column)
{
    const WorkRow& w = b.workRows[std::size_t(row)];
    const ResbokStruct& a = j.ResbokData[w.arrival];
    switch (column) {
    case 0: return WcharToStr(a.slut_name);
    case 1: return WcharToStr(a.purpose);
    case 2: return StampText(a.o_slut_date_time, b.stampFormat);
    // Metres to kilometres: 12500 becomes 12.5 before formatting.
    case 3: return number(w.distance / 1000.0, 2);
    case 4: return DurationText(w.travelTime);
    case 5: return DurationText(w.workTime);
    case 6: return DurationText(w.totalTime);
    // An unknown cost and a cost of zero both leave the cell empty.
    case 7: return w.hasFuelCost && w.fuelCost != 0 ? number(w.fuelCost, 2) : QString();
    case 8: return w.payStations != 0 ? number(w.payStations, 2) : QString();
    // Only a complete sum: one counted trip without a CO2 figure makes the visit's figure unknown.
    case 9: return w.co2Complete && w.co2 > 0 ? number(w.co2, 2) : QString();
    default: return {};
    }
}

// Each row points at one journal record for its type, name and time, while the price is the row's
// own. Row and record index must have been checked by the caller.
QString payCell(const GridBuild& b, const JournalState& j, int row, int column)
{
    const PayRow& p = b.payRows[std::size_t(row)];
    const ResbokStruct& r = j.ResbokData[p.record];
    switch (column) {
    case 0: return TravelTypeText(r.travel_type);
    case 1: return WcharToStr(r.start_name);
    case 2: return StampText(r.o_start_date_time, b.stampFormat);
    case 3: return number(p.price, 2);
    default: return {};
    }
}

// Needs no journal, because the row carries its own copy of the journey. A row without a journey
// still counts in GridRowCount and shows as a line of empty cells.
QString traktCell(const GridBuild& b, int row, int column)
{
    const TraktRow& t = b.traktRows[std::size_t(row)];
    if (!t.hasJourney)
        return {};
    const TraktStruct& x = t.journey;
    switch (column) {
    case 0: return StampText(x.start_tid, b.stampFormat);
    case 1: return StampText(x.slut_tid, b.stampFormat);
    case 2: return QString::number(x.halfday);
    case 3: return QString::number(x.fullday);
    case 4: return number(x.cost, 2);
    case 5: return number(x.distance_t / 1000.0, 2);
    case 6: return number(x.distance_p / 1000.0, 2);
    case 7: return wholeText(x.andel) + QLatin1Char('%');
    default: return {};
    }
}

QString fuelCell(const GridBuild& b, const JournalState& j, int row, int column)
{
    const ResbokStruct& r = j.ResbokData[b.fuelRows[std::size_t(row)].record];
    QString unit;
    switch (column) {
    case 0: return StampText(r.o_start_date_time, b.stampFormat);
    case 1: return WcharToStr(r.start_name);
    case 2: return number(r.trip_in / 1000.0, 1);
    // FuelToStr is called here only for the unit it writes into `unit`; its returned fuel name is
    // the text of the next column. The call must stand before the return expression that reads
    // `unit`.
    case 3: FuelToStr(r.fuel, unit); return number(r.fuel_amount, 2) + QLatin1Char(' ') + unit;
    case 4: return FuelToStr(r.fuel, unit);
    case 5: return number(r.fuel_cost, 2);
    // Price per unit times volume. Both factors are widened first, so the product is computed in
    // double: 20 per unit and 40 units give 800.
    case 6: return number(double(r.fuel_cost) * double(r.fuel_amount), 2);
    default: return {};
    }
}

// Has to come before recordsThere and the cell functions, which index the row vectors unchecked.
// The column limit depends on the build: column 8 of the work grid is in range only with the extra
// columns.
bool inRange(GridKind kind, const GridBuild& b, int row, int column)
{
    return row >= 0 && row < GridRowCount(kind, b) && column >= 0 && column < GridColumnCount(kind, b);
}

// A model may paint once more between a change of the journal and the rebuild that follows it:
// a row whose records are gone shows nothing rather than reading past the records.
bool recordsThere(GridKind kind, const GridBuild& b, const JournalState& j, int row)
{
    // `row` must already be in range for the build; this tests the other half, the record indices
    // stored in that row. With 10 records left, a trip row pointing at records 9 and 10 is refused
    // because index 10 no longer exists.
    const std::size_t n = j.ResbokData.size();
    const auto r = std::size_t(row);
    switch (kind) {
    case GridKind::Trip: return b.ResbokIndex[r].start_index < n && b.ResbokIndex[r].slut_index < n;
    case GridKind::Work: return b.workRows[r].arrival < n;
    case GridKind::Pay: return b.payRows[r].record < n;
    // The journey is stored in the row itself, so no record can be gone.
    case GridKind::Trakt: return true;
    case GridKind::Fuel: return b.fuelRows[r].record < n;
    }
    return false;
}

} // namespace

int GridColumnCount(GridKind kind, const GridBuild& build)
{
    switch (kind) {
    case GridKind::Trip: return 9;
    // The three optional columns (fuel cost, pay stations, CO2) are the last ones, so leaving them
    // out does not shift the logical numbers of the first seven.
    case GridKind::Work: return build.workExtraColumns ? 10 : 7;
    case GridKind::Pay: return 4;
    case GridKind::Trakt: return 8;
    case GridKind::Fuel: return 7;
    }
    return 0;
}

// The order must match the case numbers in the cell functions, since title and text are tied
// together only by the column number. There is no build to ask here, so the work grid gets all ten
// titles even when only seven columns are shown.
QStringList GridTitles(GridKind kind)
{
    switch (kind) {
    case GridKind::Trip:
        return {QStringLiteral("Restyp"),    QStringLiteral("Körsträcka"), QStringLiteral("Startpunkt"),
                QStringLiteral("Starttid"),  QStringLiteral("Slutpunkt"),  QStringLiteral("Sluttid"),
                QStringLiteral("Ingående"),  QStringLiteral("Utgående"),   QStringLiteral("Ärende")};
    case GridKind::Work:
        return {QStringLiteral("Arbetsplats (värdet hämtas från körjournal)"),
                QStringLiteral("Ärende (värdet hämtas från körjournal)"),
                QStringLiteral("Ankomsttid"),
                QStringLiteral("Körsträcka"),
                QStringLiteral("Restid"),
                QStringLiteral("Arbetstid"),
                QStringLiteral("Total tid"),
                QStringLiteral("Bränslekostnad"),
                QStringLiteral("Betalstationer"),
                QStringLiteral("CO2 utsläpp kg")};
    case GridKind::Pay:
        return {QStringLiteral("Restyp"), QStringLiteral("Betalstation"), QStringLiteral("Tidpunkt"),
                QStringLiteral("Kostnad")};
    case GridKind::Trakt:
        return {QStringLiteral("Starttid"),    QStringLiteral("Sluttid"),     QStringLiteral("Halvdag"),
                QStringLiteral("Heldag"),      QStringLiteral("Traktamente"), QStringLiteral("Tjänst (km)"),
                QStringLiteral("Privat (km)"), QStringLiteral("Andel tjänst (%)")};
    case GridKind::Fuel:
        return {QStringLiteral("Tidpunkt"), QStringLiteral("Tankställe"), QStringLiteral("Mätarställning"),
                QStringLiteral("Volym"),    QStringLiteral("Bränsletyp"), QStringLiteral("A pris"),
                QStringLiteral("Totalpris")};
    }
    return {};
}

// Counts come from the build alone. The journal may meanwhile hold fewer records, which is why a
// row within this count must still pass recordsThere.
int GridRowCount(GridKind kind, const GridBuild& build)
{
    switch (kind) {
    case GridKind::Trip: return int(build.ResbokIndex.size());
    case GridKind::Work: return int(build.workRows.size());
    case GridKind::Pay: return int(build.payRows.size());
    case GridKind::Trakt: return int(build.traktRows.size());
    case GridKind::Fuel: return int(build.fuelRows.size());
    }
    return 0;
}

namespace {

// A text field's characters up to its first NUL, added to `out`.
template <std::size_t N>
void appendField(QString& out, const std::array<char16_t, N>& field)
{
    // The length is bounded by N as well, because a field filled to its last character has no NUL
    // to stop at.
    std::size_t n = 0;
    while (n < N && field[n] != u'\0')
        ++n;
    // QChar is a single 16-bit code unit, so the field's characters can be appended as they lie,
    // without a temporary string.
    out.append(reinterpret_cast<const QChar*>(field.data()), qsizetype(n));
}

} // namespace

// Row and column counts are taken once, so append() need not work them out for each cell. The
// build and the journal are held by reference and must outlive the writer.
GridCellWriter::GridCellWriter(GridKind kind, const GridBuild& build, const JournalState& journal)
    : kind_(kind), build_(build), journal_(journal), numbers_(FixedTextForm::current()),
      stamps_(StampTextForm::current()), rows_(GridRowCount(kind, build)), columns_(GridColumnCount(kind, build))
{
}

void GridCellWriter::number(QString& out, double value, int decimals) const
{
    numbers_.append(out, value, decimals, 7);  // as number() above
}

// StampText's text, the date's part taken from the last stamp when it is of the same day.
void GridCellWriter::stamp(QString& out, double dateTime)
{
    // An invalid date appends nothing, which matches the empty text from StampText. The two must
    // be kept in step, or an export would differ from the same stamp shown elsewhere.
    const DaySplit s = splitDateTime(dateTime);
    if (!s.date.isValid())
        return;
    const StampFormat format = build_.stampFormat;
    // Neighbouring stamps often fall on the same day, and then only the time is formatted anew.
    // Example: 08:10 and 16:40 on one date form the date text once and append it twice.
    if (s.date.toJulianDay() != day_) {
        day_ = s.date.toJulianDay();
        dayText_.truncate(0);  // keeps its room
        stamps_.appendShortDate(dayText_, s.date);
        // The kept day name belongs to the previous date and must not be reused for this one.
        named_ = false;
    }
    out += dayText_;
    if (format == StampFormat::Date)
        return;
    if (s.msOfDay != 0) {
        out += QLatin1Char(' ');
        stamps_.appendLongTime(out, s.msOfDay);
    }
    if (format == StampFormat::DateTime)
        return;
    // Looked up only for the formats that show it, and once per date. One cached name is enough
    // because the format comes from the build and is the same for all of a writer's stamps.
    if (!named_) {
        dayName_ = GetDayOfWeekSpecial(s.date, format == StampFormat::DateTimeWeekdaySimple).dayname;
        named_ = true;
    }
    out += QStringLiteral(", ");
    out += dayName_;
}

// A row's records are large and far apart: their fields' cache lines are asked for a few rows
// ahead, while the rows before are formed.
void GridCellWriter::prefetchRow(int row) const
{
    // The caller passes a row ahead of the current one, so near the end of the grid it lies past
    // the last row.
    if (row >= rows_)
        return;
    const ResbokIndexStruct& x = build_.ResbokIndex[std::size_t(row)];
    for (const std::size_t i : {x.start_index, x.slut_index}) {
        // recordsThere has only been asked about the current row, not this later one, so its
        // indices are checked here before an element's address is formed.
        if (i >= journal_.ResbokData.size())
            continue;
        const char* r = reinterpret_cast<const char*>(&journal_.ResbokData[i]);
        for (const std::size_t at : {offsetof(ResbokStruct, o_start_date_time), offsetof(ResbokStruct, start_name) + 32,
                                     offsetof(ResbokStruct, slut_name), offsetof(ResbokStruct, purpose),
                                     offsetof(ResbokStruct, trip_in), offsetof(ResbokStruct, travel_type)})
            __builtin_prefetch(r + at);
    }
}

// A row runs from its start record to its end record, which may be two different ones. Type, start
// name, start time and ingoing meter are read from the first; end name, end time, outgoing meter
// and purpose from the last. The distance is the build's own figure for the row.
void GridCellWriter::tripCell(QString& out, int row, int column)
{
    const ResbokIndexStruct& x = build_.ResbokIndex[std::size_t(row)];
    const ResbokStruct& s = journal_.ResbokData[x.start_index];
    const ResbokStruct& e = journal_.ResbokData[x.slut_index];
    switch (column) {
    case 0: out += TravelTypeText(s.travel_type); break;
    case 1: number(out, x.distance / 1000.0, 2); break;
    case 2: appendField(out, s.start_name); break;
    case 3: stamp(out, s.o_start_date_time); break;
    case 4: appendField(out, e.slut_name); break;
    case 5: stamp(out, e.o_slut_date_time); break;
    case 6: number(out, s.trip_in / 1000.0, 1); break;
    case 7: number(out, e.trip_out / 1000.0, 1); break;
    case 8: appendField(out, e.purpose); break;
    default: break;
    }
}

void GridCellWriter::append(QString& out, int row, int column)
{
    // The same two checks as GridCellText, in the same order, using the stored counts. A refused
    // cell leaves `out` untouched, so the caller can append separators regardless.
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_ || !recordsThere(kind_, build_, journal_, row))
        return;
    switch (kind_) {
    case GridKind::Trip:
        // Asked for once per row, at its first column, which suits a caller reading row by row
        // from left to right. Without it the texts are the same.
        if (column == 0)
            prefetchRow(row + 8);
        tripCell(out, row, column);
        return;
    case GridKind::Work: out += workCell(build_, journal_, row, column); return;
    case GridKind::Pay: out += payCell(build_, journal_, row, column); return;
    case GridKind::Trakt: out += traktCell(build_, row, column); return;
    case GridKind::Fuel: out += fuelCell(build_, journal_, row, column); return;
    }
}

QString GridCellText(GridKind kind, const GridBuild& build, const JournalState& journal, int row, int column)
{
    if (!inRange(kind, build, row, column) || !recordsThere(kind, build, journal, row))
        return {};
    switch (kind) {
    case GridKind::Trip: {
        // The export's writer forms the same texts; one text at a time here.
        QString out;
        // A fresh writer for each call, so its date cache does not help here; what it gives is one
        // set of rules for trip texts.
        GridCellWriter(kind, build, journal).append(out, row, column);
        return out;
    }
    case GridKind::Work: return workCell(build, journal, row, column);
    case GridKind::Pay: return payCell(build, journal, row, column);
    case GridKind::Trakt: return traktCell(build, row, column);
    case GridKind::Fuel: return fuelCell(build, journal, row, column);
    }
    return {};
}

// Later tests win over earlier ones. A merged row starts out grey; in column 2 a locked start name
// turns the cell yellow, and a start pay station then turns it green, so a cell with all three is
// green. Only the build's flags are read, so the journal's records need not be checked.
std::optional<QColor> GridCellBackground(GridKind kind, const GridBuild& build, int row, int column)
{
    if (kind != GridKind::Trip || !inRange(kind, build, row, column))
        return std::nullopt;
    const ResbokIndexStruct& x = build.ResbokIndex[std::size_t(row)];
    std::optional<QColor> colour;
    if (x.merged)
        colour = kMergedGrey;
    switch (column) {
    case 0:
        if (x.travel_type_source == t_unit)
            colour = kLightGreen;
        else if (x.travel_type_source == t_manual)
            colour = kLightYellow;
        break;
    case 2:
        if (x.start_name_locked)
            colour = kLightYellow;
        if (x.start_pay)
            colour = kLightGreen;
        break;
    case 4:
        if (x.slut_name_locked)
            colour = kLightYellow;
        if (x.slut_pay)
            colour = kLightGreen;
        break;
    case 6:
        if (x.in_locked)
            colour = kLightCyan;
        break;
    case 7:
        if (x.out_locked)
            colour = kLightCyan;
        break;
    default:
        break;
    }
    return colour;
}

// Only cells showing a stamp get a colour. Trip rows carry the day classes of both ends from the
// build, while the other grids work the class out from the same date that the cell prints, so
// column and field here must match those in the cell functions.
std::optional<QColor> GridCellForeground(GridKind kind, const GridBuild& build, const JournalState& journal,
                                         int row, int column)
{
    if (!inRange(kind, build, row, column) || !recordsThere(kind, build, journal, row))
        return std::nullopt;
    const auto& records = journal.ResbokData;
    switch (kind) {
    case GridKind::Trip: {
        const ResbokIndexStruct& x = build.ResbokIndex[std::size_t(row)];
        if (column == 3)
            return DayClassColour(x.start_dow);
        if (column == 5)
            return DayClassColour(x.slut_dow);
        return std::nullopt;
    }
    case GridKind::Work:
        if (column == 2)
            return dayColourOf(records[build.workRows[std::size_t(row)].arrival].o_slut_date_time);
        return std::nullopt;
    case GridKind::Pay:
        if (column == 2)
            return dayColourOf(records[build.payRows[std::size_t(row)].record].o_start_date_time);
        return std::nullopt;
    case GridKind::Trakt: {
        const TraktRow& t = build.traktRows[std::size_t(row)];
        // The cell is empty, and the journey's times are not to be used.
        if (!t.hasJourney)
            return std::nullopt;
        if (column == 0)
            return dayColourOf(t.journey.start_tid);
        if (column == 1)
            return dayColourOf(t.journey.slut_tid);
        return std::nullopt;
    }
    case GridKind::Fuel:
        if (column == 0)
            return dayColourOf(records[build.fuelRows[std::size_t(row)].record].o_start_date_time);
        return std::nullopt;
    }
    return std::nullopt;
}

// There is no default case, so compilers can warn when a new type lacks a text. A value outside
// the list gives an empty text.
QString TravelTypeText(t_type type)
{
    switch (type) {
    case t_buisness: return QStringLiteral("Tjänst");
    case t_private: return QStringLiteral("Privat");
    case t_ignore: return QStringLiteral("Ignorera");
    case t_ask: return QStringLiteral("Fråga");
    case t_auto: return QStringLiteral("Auto");
    case t_home: return QStringLiteral("Bostad");
    case t_work: return QStringLiteral("Arbete");
    case t_tax: return QStringLiteral("Arbetsresa");
    }
    return {};
}

QString StampText(double dateTime, StampFormat format)
{
    const DaySplit s = splitDateTime(dateTime);
    if (!s.date.isValid())
        return {};
    switch (format) {
    case StampFormat::Date:
        return ShortDateText(s.date);
    case StampFormat::DateTime:
        return dateTimeText(s);
    case StampFormat::DateTimeWeekday:
    case StampFormat::DateTimeWeekdaySimple:
        // Both weekday formats share the code below and differ only in the flag passed to the
        // day-name lookup.
        break;
    }
    const bool simple = format == StampFormat::DateTimeWeekdaySimple;
    // Asks for 16 characters of extra room for the comma and day name appended next.
    QString out = dateTimeText(s, 16);
    out += QStringLiteral(", ");
    out += GetDayOfWeekSpecial(s.date, simple).dayname;
    return out;
}

std::optional<QColor> DayClassColour(int dayClass)
{
    if (dayClass == 0)
        return QColor(0xFF, 0x00, 0x00);
    if (dayClass == 6)
        return QColor(0x00, 0x00, 0xFF);
    return std::nullopt;
}

QString DurationText(double days)
{
    if (!std::isfinite(days))
        return {};
    // Rounded to milliseconds before the seconds are cut off. One second as a fraction of a day is
    // not exact in binary, and cutting directly could show 0 seconds instead of 1.
    const qint64 ms = std::llround(days * kMsPerDay);
    const qint64 whole = std::llabs(ms) / 1000;
    const qint64 h = whole / 3600;
    // Only minutes and seconds are padded and wrapped at 60. For 1.5 days `whole` is 129600, so h
    // is 36 and the text is 36:00:00.
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(h)
                             .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(whole % 60, 2, 10, QLatin1Char('0'));
    // The sign needs at least one whole second: -400 ms has `whole` 0 and is shown as a zero time
    // without a minus. Half a day negative gives -12:00:00.
    if (ms < 0 && whole > 0)
        return QLatin1Char('-') + text;
    // Within a day the locale's own time form; from 24 hours on the total hours, never wrapped.
    if (h < 24)
        return LongTimeText(int(whole) * 1000);
    return text;
}

PeriodLabels PeriodLabelTexts(const GridBuild& build)
{
    // The zero test is on metres, before conversion, so a distance of 300 metres still gets a
    // label.
    auto label = [](const char* prefix, double metres) -> QString {
        if (metres == 0)
            return QString();
        return QString::fromUtf8(prefix) + wholeText(metres / 1000.0) + QStringLiteral("km");
    };
    // The first term is converted so that the whole sum runs in double. The total covers the
    // undetermined distance as well as the three named kinds.
    const double total = double(build.distance_t) + build.distance_p + build.distance_w + build.distance_f;
    return {label("Tjänst ", build.distance_t), label("Privat ", build.distance_p),
            label("Arbetsresa ", build.distance_w), label("Obestämd ", build.distance_f),
            label("Totalt ", total)};
}

} // namespace resbok
