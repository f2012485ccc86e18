/*
 * Holds the logic behind the place grid and the radius adjustment, working on plain spans and
 * lists without any window. Column numbers 0 to 11 tie the titles, cell texts, sorting and cell
 * edits together, so a column cannot be moved in one of them alone. PlaceGridRows copies what the
 * grid shows into compact rows, from which cell texts and width candidates are then drawn. For the
 * adjustment, FillPlacesAdjustList and PlaceRadii give lists parallel to the places; growing,
 * shrinking and marking update the list, and PlacesToErase reads the final choice from it.
 */
#include "journal/places/place_editor.h"

#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/records/number_text.h"
#include "journal/records/text_field.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

namespace resbok {

namespace {

// ValidTo on or after this day with no ValidFrom means "no dates".
const double kOpenEnd = encodeDateTime(2200, 1, 1);

QString shortDate(double dt)
{
    return QLocale().toString(toQDateTime(dt).date(), QLocale::ShortFormat);
}

// The text field of a column (4 to 9 and 11); null for the others.
template <typename F>
auto withTextField(PlacesStruct& p, int column, F&& f)
{
    // Any column without a case of its own ends at the purpose field, so callers deal with the
    // number columns and column 10 before coming here. The fields may be arrays of different
    // lengths, yet `f` has to return the same type for each of them.
    switch (column) {
    case 4: return f(p.place_name);
    case 5: return f(p.description);
    case 6: return f(p.address);
    case 7: return f(p.zip);
    case 8: return f(p.city);
    case 9: return f(p.country);
    default: return f(p.purpose);
    }
}

QString textOf(const PlacesStruct& p, int column)
{
    // The const_cast only lets one helper serve reading and writing; the lambda takes the field as
    // const and changes nothing.
    return withTextField(const_cast<PlacesStruct&>(p), column, [](const auto& field) { return WcharToStr(field); });
}

// <0, 0, >0 by the sort key of a column.
int compareBy(const PlacesStruct& a, const PlacesStruct& b, int column)
{
    // A value that is no number is neither less nor greater than another, so it compares as equal
    // to everything.
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case 0: return cmp(a.lat, b.lat);
    case 1: return cmp(a.lon, b.lon);
    case 2: return cmp(a.radius, b.radius);
    case 3: return cmp(static_cast<std::uint32_t>(a.travel_type), static_cast<std::uint32_t>(b.travel_type));
    default: return QString::compare(textOf(a, column), textOf(b, column), Qt::CaseSensitive);
    }
}

// Sinks node b in a heap with the greatest key on top, within items[0..last]. The children of b
// are 2b and 2b + 1 although indexes start at 0: node 1 has 2 and 3, node 2 has 4 and 5, and node
// 0 has itself and 1. Node 0 therefore sits above node 1 alone, which still makes it the maximum.
void siftDown(std::span<PlacesStruct> items, std::size_t b, std::size_t last, int column)
{
    for (;;) {
        std::size_t c = 2 * b;
        if (c > last)
            return;
        // Takes the greater child, and the right one on a tie. For node 0 this step moves from
        // itself to node 1 when that is at least as great.
        if (c < last && compareBy(items[c + 1], items[c], column) >= 0)
            ++c;
        if (compareBy(items[c], items[b], column) > 0) {
            std::swap(items[c], items[b]);
            b = c;
            if (c == 0)   // node 0's first child is itself: nothing further below
                return;
        } else {
            return;
        }
    }
}

} // namespace

// The position of a title is its column number, as used by cellText, compareBy and
// CommitPlaceCell.
QStringList PlaceGridTitles()
{
    return {QStringLiteral("Lat"), QStringLiteral("Lon"), QStringLiteral("Radie"), QStringLiteral("Restyp"),
            QStringLiteral("Namn"), QStringLiteral("Beskrivning"), QStringLiteral("Adress"),
            QStringLiteral("Postnummer"), QStringLiteral("Stad"), QStringLiteral("Land"),
            QStringLiteral("Giltighet"), QStringLiteral("Ärende")};
}

// The position of a name is its t_type value: PlaceTravelTypeText indexes with the type, and
// CommitPlaceCell casts the chosen index back.
QStringList PlaceTravelTypeNames()
{
    return {QStringLiteral("Tjänst"), QStringLiteral("Privat"), QStringLiteral("Ignorera"), QStringLiteral("Fråga"),
            QStringLiteral("Auto"), QStringLiteral("Bostad"), QStringLiteral("Arbete")};
}

QString PlaceTravelTypeText(t_type type)
{
    const QStringList names = PlaceTravelTypeNames();
    // A stored type beyond the seven names gives an empty text instead of an index out of range.
    return type < static_cast<std::uint32_t>(names.size()) ? names[static_cast<int>(type)] : QString();
}

namespace {

// Whether the validity dates limit the place (else the validity column shows its name alone).
bool limitedByDates(double validFrom, double validTo)
{
    // An end equal to or before the start counts as no limit. With a start of 0, an end in 2030
    // limits the place while one on 2200-01-01 or later does not.
    return validTo > validFrom && !(validFrom == 0 && validTo >= kOpenEnd);
}

// The validity column's text after its name: the dates when they limit the place.
QString validityText(const QString& name, double validFrom, double validTo)
{
    QString text = name;
    text += QLatin1Char(' ');
    if (limitedByDates(validFrom, validTo))
        text += shortDate(validFrom) + QStringLiteral(" -. ") + shortDate(validTo);
    return text;
}

// A name callback that is not set gives an empty name, and any scope other than group or journal
// reads as "Alla".
QString validityName(const PlacesStruct& place, const PlaceValidityNames& names)
{
    if (place.ValidFor == placescope::Group)
        return names.group ? names.group(place.Category) : QString();
    if (place.ValidFor == placescope::Journal)
        return names.journal ? names.journal(place.ID_Number) : QString();
    return QStringLiteral("Alla");
}

// The column of each of the seven texts, in the order a row keeps them.
constexpr std::array<int, 7> kTextColumns {4, 5, 6, 7, 8, 9, 11};

} // namespace

QString PlaceValidityText(const PlacesStruct& place, const PlaceValidityNames& names)
{
    return validityText(validityName(place, names), place.ValidFrom, place.ValidTo);
}

QString PlaceCellText(const PlacesStruct& place, int column, const PlaceValidityNames& names)
{
    // Builds a grid of one row, so a single cell and the full grid share the same formatting.
    return PlaceGridRows({&place, 1}, names).cellText(0, column);
}

// Copies everything the cells need, with all texts packed end to end in texts_. Later changes to
// the places do not show until a new object is built.
PlaceGridRows::PlaceGridRows(std::span<const PlacesStruct> places, const PlaceValidityNames& names)
{
    rows_.resize(places.size());
    texts_.reserve(places.size() * 48);
    // Names by group and by journal, each asked for once; "Alla" is the first.
    names_.push_back(QStringLiteral("Alla"));
    // 0 can mean "not asked yet" because index 0 of names_ is already taken by "Alla".
    std::array<std::uint32_t, 256> groupName {};
    std::unordered_map<std::uint64_t, std::uint32_t> journalName;
    const auto nameOf = [&](const PlacesStruct& p) -> std::uint32_t {
        if (p.ValidFor == placescope::Group) {
            if (groupName[p.Category] == 0) {
                groupName[p.Category] = static_cast<std::uint32_t>(names_.size());
                names_.push_back(validityName(p, names));
            }
            return groupName[p.Category];
        }
        if (p.ValidFor == placescope::Journal) {
            // The size is read before the push, so it is the index the new name will get. When the
            // journal is already known, the stored index is left alone.
            const auto [at, added] = journalName.try_emplace(p.ID_Number, static_cast<std::uint32_t>(names_.size()));
            if (added)
                names_.push_back(validityName(p, names));
            return at->second;
        }
        return 0;
    };
    for (std::size_t i = 0; i < places.size(); ++i) {
        const PlacesStruct& p = places[i];
        Row& r = rows_[i];
        r.lat = p.lat;
        r.lon = p.lon;
        r.radius = p.radius;
        r.travelType = p.travel_type;
        r.validFrom = p.ValidFrom;
        r.validTo = p.ValidTo;
        r.validityName = nameOf(p);
        // Only the start of the row's first text is stored; the others are found by adding up
        // lengths.
        r.textStart = static_cast<std::uint32_t>(texts_.size());
        for (int t = 0; t < kTexts; ++t) {
            withTextField(const_cast<PlacesStruct&>(p), kTextColumns[static_cast<std::size_t>(t)], [&](const auto& field) {
                std::size_t n = 0;
                // The bound matters for a field filled to its last unit, which has no terminator.
                while (n < field.size() && field[n] != u'\0')
                    ++n;
                texts_.insert(texts_.end(), field.data(), field.data() + n);
                r.textLength[static_cast<std::size_t>(t)] = static_cast<std::uint16_t>(n);
                return 0;
            });
        }
    }
}

// The row is not range-checked, so it must be below the number of places given to the constructor.
// An unknown column gives an empty text.
QString PlaceGridRows::cellText(std::size_t row, int column) const
{
    const Row& r = rows_[row];
    switch (column) {
    case 0: return fixedText(r.lat, 5, 7);
    case 1: return fixedText(r.lon, 5, 7);
    case 2: return QString::number(r.radius);
    case 3: return PlaceTravelTypeText(r.travelType);
    case 10: return validityText(names_[r.validityName], r.validFrom, r.validTo);
    default:
        break;
    }
    // Walks the texts in stored order until the column matches. With lengths 5, 0 and 8, column 6
    // starts 5 units after textStart and is 8 long.
    std::size_t start = r.textStart;
    for (int t = 0; t < kTexts; ++t) {
        const std::size_t length = r.textLength[static_cast<std::size_t>(t)];
        if (kTextColumns[static_cast<std::size_t>(t)] == column)
            return QString(reinterpret_cast<const QChar*>(texts_.data() + start), static_cast<qsizetype>(length));
        start += length;
    }
    return {};
}

std::array<std::vector<std::size_t>, kPlaceColumns>
PlaceGridRows::widestRows(const std::function<double(char16_t)>& advance, std::size_t count) const
{
    // Collects candidate rows per column, so that a caller need measure only those few texts.
    // Column 3 gets none, and a row can be listed twice, as when a single row holds both the least
    // and the greatest number.
    std::array<std::vector<std::size_t>, kPlaceColumns> widest;
    if (rows_.empty())
        return widest;

    // Texts: the `count` widest by their characters' advances, each character measured once.
    std::vector<float> advanceOf(0x10000, -1.0f);
    using Entry = std::pair<double, std::size_t>;   // width, row; the narrowest kept on top
    constexpr auto texts = static_cast<std::size_t>(kTexts);
    std::array<std::vector<Entry>, texts> kept;
    // The reversed comparison puts the narrowest kept text at the front of the heap, where one
    // look decides whether a new text is wide enough to replace it.
    const auto narrowerFirst = [](const Entry& a, const Entry& b) { return a.first > b.first; };
    if (count > 0) {
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            const Row& r = rows_[row];
            const char16_t* c = texts_.data() + r.textStart;
            for (std::size_t t = 0; t < texts; ++t) {
                const char16_t* end = c + r.textLength[t];
                double width = 0;
                for (; c != end; ++c) {
                    float& a = advanceOf[*c];
                    // A negative entry marks a character not yet measured, so `advance` runs once
                    // for each distinct character as long as it returns no negative width.
                    if (a < 0)
                        a = static_cast<float>(advance(*c));
                    width += a;
                }
                // Empty texts are no candidates. The cursor already stands at the next text here,
                // so skipping does not upset the walk.
                if (width <= 0)
                    continue;
                std::vector<Entry>& top = kept[t];
                // With a count of 2 and widths 10, 30 and 20, the first two fill the heap, then 20
                // beats the front 10 and replaces it. An equal width does not replace, so the
                // earlier row stays.
                if (top.size() < count) {
                    top.emplace_back(width, row);
                    std::push_heap(top.begin(), top.end(), narrowerFirst);
                } else if (width > top.front().first) {
                    std::pop_heap(top.begin(), top.end(), narrowerFirst);
                    top.back() = {width, row};
                    std::push_heap(top.begin(), top.end(), narrowerFirst);
                }
            }
        }
    }
    for (std::size_t t = 0; t < texts; ++t)
        for (const Entry& e : kept[t])
            widest[static_cast<std::size_t>(kTextColumns[t])].push_back(e.second);

    // Numbers: the least and the greatest value, and the first that is no number at all.
    const auto extremes = [&](int column, auto value) {
        std::optional<std::size_t> least, greatest, odd;
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            const double v = value(rows_[row]);
            // Kept out of the comparisons: if the first value were no number, nothing would
            // compare as less or greater, and it would stay as both extremes.
            if (!std::isfinite(v)) {
                if (!odd)
                    odd = row;
                continue;
            }
            if (!least || v < value(rows_[*least]))
                least = row;
            if (!greatest || v > value(rows_[*greatest]))
                greatest = row;
        }
        for (const auto& row : {least, greatest, odd})
            if (row)
                widest[static_cast<std::size_t>(column)].push_back(*row);
    };
    extremes(0, [](const Row& r) { return double(r.lat); });
    extremes(1, [](const Row& r) { return double(r.lon); });
    extremes(2, [](const Row& r) { return double(r.radius); });

    // Validity: the name, with or without the dates (whose digits take the same room).
    std::vector<std::array<bool, 2>> seen(names_.size(), {false, false});
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const Row& r = rows_[row];
        // Two marks per name, without and with dates, so each name adds at most two rows however
        // many places share it.
        bool& shown = seen[r.validityName][limitedByDates(r.validFrom, r.validTo) ? 1 : 0];
        if (!shown) {
            shown = true;
            widest[10].push_back(row);
        }
    }
    return widest;
}

// Heap sort in place, ascending. Places with equal keys may change their order, and columns 10 and
// 11 leave the list as it is.
void SortPlaces(std::span<PlacesStruct> places, int column)
{
    const std::size_t count = places.size();
    if (count < 2 || column < 0 || column > 9)
        return;
    // Builds the heap from the last node that can have a child down to node 0: for 5 places b runs
    // 2, 1, 0. The decrement inside the test lets the unsigned index reach 0 and still stop.
    for (std::size_t b = count / 2 + 1; b-- > 0;)
        siftDown(places, b, count - 1, column);
    // The greatest remaining place goes to position i, then the new top is sunk within the
    // shortened range 0 to i - 1.
    for (std::size_t i = count - 1; i >= 1; --i) {
        std::swap(places[0], places[i]);
        siftDown(places, 0, i - 1, column);
    }
}

std::optional<int> ParsePlaceRadius(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Whole numbers are tried first. Other text is read by the user's locale, then with a decimal
    // point, so "99,6" becomes 100 where the comma is the decimal sign.
    qlonglong whole = t.toLongLong(&ok);
    if (!ok) {
        double value = QLocale().toDouble(t, &ok);
        if (!ok)
            value = t.toDouble(&ok);
        // The bound keeps llround within its range; the real limits are tested after rounding.
        if (!ok || !std::isfinite(value) || std::fabs(value) > 1e9)
            return std::nullopt;
        whole = std::llround(value);
    }
    if (whole < kPlaceMinRadius || whole > kPlaceMaxRadius)
        return std::nullopt;
    return static_cast<int>(whole);
}

PlaceCellEdit CommitPlaceCell(PlacesStruct& place, int column, const QString& text, int comboIndex)
{
    PlaceCellEdit edit;
    if (column == 2) {
        const std::optional<int> radius = ParsePlaceRadius(text);
        if (!radius) {
            // The place keeps its radius, and `shown` carries the old value so the cell can return
            // to it.
            edit.refused = true;
            edit.shown = QString::number(place.radius);
            return edit;
        }
        edit.shown = QString::number(*radius);
        // Compared before the assignment below, which would otherwise hide the change.
        edit.changed = place.radius != *radius;
        place.radius = *radius;
        return edit;
    }
    if (column == 3) {
        if (comboIndex < 0 || comboIndex > 6) {
            edit.refused = true;
            return edit;
        }
        edit.changed = place.travel_type != static_cast<t_type>(comboIndex);
        place.travel_type = static_cast<t_type>(comboIndex);
        edit.shown = PlaceTravelTypeText(place.travel_type);
        return edit;
    }
    if ((column >= 4 && column <= 9) || column == 11) {
        // The field is written only when the text differs, so leaving a cell unedited does not
        // count as a change.
        edit.changed = withTextField(place, column, [&](auto& field) {
            if (WcharToStr(field) == text)
                return false;
            StrToWchar(field, text);
            return true;
        });
        // Read back from the field, so the cell shows what was stored and not what was typed.
        edit.shown = textOf(place, column);
        return edit;
    }
    // Position and validity cannot be edited through this function; `shown` stays empty.
    edit.refused = true;
    return edit;
}

// Lower case works as well. The letters follow the Swedish names, except that A means Auto and R
// means Arbete.
std::optional<t_type> PlaceKeyTravelType(QChar key)
{
    switch (key.toUpper().unicode()) {
    case 'T': return t_buisness;
    case 'P': return t_private;
    case 'I': return t_ignore;
    case 'F': return t_ask;
    case 'A': return t_auto;
    case 'B': return t_home;
    case 'R': return t_work;
    default: return std::nullopt;
    }
}

// The purpose is not looked at, so a place with only a purpose still counts as unnamed.
bool PlaceIsUnnamed(const PlacesStruct& p)
{
    return p.place_name[0] == 0 && p.description[0] == 0 && p.address[0] == 0 && p.zip[0] == 0 && p.city[0] == 0
        && p.country[0] == 0;
}

std::vector<PlacesAdjustStruct> FillPlacesAdjustList(std::span<const PlacesStruct> places, std::uint32_t placeIndex)
{
    std::vector<PlacesAdjustStruct> list(places.size());
    // An index outside the places still gives a list of full length, with its entries at their
    // defaults.
    if (placeIndex >= places.size())
        return list;
    const PlacesStruct& centre = places[placeIndex];
    for (std::size_t i = 0; i < places.size(); ++i)
        list[i].Distance = CalcDistance(places[i].lat, places[i].lon, centre.lat, centre.lon);
    return list;
}

std::vector<std::int32_t> PlaceRadii(std::span<const PlacesStruct> places)
{
    std::vector<std::int32_t> radii;
    radii.reserve(places.size());
    for (const PlacesStruct& p : places)
        radii.push_back(p.radius);
    return radii;
}

namespace {

double reachOf(const std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii, std::size_t i)
{
    // The radius at which a circle around the centre covers this place's own circle entirely: a
    // place 80 away with radius 50 is reached at 130.
    return static_cast<double>(list[i].Distance) + radii[i];
}

} // namespace

std::optional<double> GrowRadius(std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii,
                                 std::uint32_t placeIndex, double radius)
{
    // The marks are renewed for the given radius first, since the search below depends on them.
    MarkIncludedPlaces(list, radii, placeIndex, radius);
    std::optional<double> best;
    for (std::size_t i = 0; i < list.size() && i < radii.size(); ++i) {
        // Looks for the nearest reach still outside. With radius 100 and reaches of 130 and 180 it
        // finds 130, and the result is 131.
        if (i != placeIndex && !list[i].Included && (!best || reachOf(list, radii, i) < *best))
            best = reachOf(list, radii, i);
    }
    if (!best)
        return std::nullopt;
    // One more than the reach, so another place whose reach lies within that extra unit comes in
    // at the same step.
    MarkIncludedPlaces(list, radii, placeIndex, *best + 1);
    return *best + 1;
}

std::optional<double> ShrinkRadius(std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii,
                                   std::uint32_t placeIndex, double radius)
{
    MarkIncludedPlaces(list, radii, placeIndex, radius);
    std::optional<double> best;
    for (std::size_t i = 0; i < list.size() && i < radii.size(); ++i) {
        // The mirror of growing: the farthest reach inside is found and undercut by one. With
        // radius 200 and reaches of 130 and 180 the result is 179, which drops the second place
        // and keeps the first.
        if (i != placeIndex && list[i].Included && (!best || reachOf(list, radii, i) > *best))
            best = reachOf(list, radii, i);
    }
    if (!best)
        return std::nullopt;
    MarkIncludedPlaces(list, radii, placeIndex, *best - 1);
    return *best - 1;
}

QString AdjustListText(const QString& name, float distance)
{
    // Exactly 1000 is still written in metres; anything above goes to kilometres.
    const QString away = distance > 1000 ? fixedText(distance / 1000.0, 2) + QStringLiteral("km")
                                         : QString::number(std::lround(distance)) + QStringLiteral("meter");
    return name + QStringLiteral(", avstånd: ") + away;
}

void MarkIncludedPlaces(std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii,
                        std::uint32_t placeIndex, double radius)
{
    for (std::size_t i = 0; i < list.size() && i < radii.size(); ++i) {
        // A reach equal to the radius counts as inside. The centre place is never included, so it
        // cannot be offered for removal.
        const bool included = i != placeIndex && radius >= reachOf(list, radii, i);
        if (!included && list[i].Included) {
            // Out of the circle: back among the kept places, never erased unseen.
            list[i].Keep = true;
            list[i].Remove = false;
        }
        // A place that stays inside keeps its Keep and Remove marks, so choices already made
        // survive a further change of radius.
        list[i].Included = included;
    }
}

void SetPlaceRemoved(PlacesAdjustStruct& row, bool remove)
{
    // Only a place inside the circle can be marked. Keep and Remove are then set as opposites.
    if (!row.Included)
        return;
    row.Remove = remove;
    row.Keep = !remove;
}

// The indexes come in ascending order and refer to the list as it stands before anything is
// erased. Erasing one place shifts those after it, so they have to be used from the back or all at
// once.
std::vector<std::uint32_t> PlacesToErase(const std::vector<PlacesAdjustStruct>& list, std::uint32_t placeIndex)
{
    std::vector<std::uint32_t> erase;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != placeIndex && list[i].Included && list[i].Remove)
            erase.push_back(static_cast<std::uint32_t>(i));
    }
    return erase;
}

} // namespace resbok
