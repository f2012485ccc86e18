#include "journal/places/place_editor.h"

#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/records/number_text.h"
#include "journal/records/text_field.h"

#include <QLocale>

#include <cmath>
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
    return withTextField(const_cast<PlacesStruct&>(p), column, [](const auto& field) { return WcharToStr(field); });
}

// <0, 0, >0 by the sort key of a column.
int compareBy(const PlacesStruct& a, const PlacesStruct& b, int column)
{
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case 0: return cmp(a.lat, b.lat);
    case 1: return cmp(a.lon, b.lon);
    case 2: return cmp(a.radius, b.radius);
    case 3: return cmp(static_cast<std::uint32_t>(a.travel_type), static_cast<std::uint32_t>(b.travel_type));
    default: return QString::compare(textOf(a, column), textOf(b, column), Qt::CaseSensitive);
    }
}

void siftDown(std::span<PlacesStruct> items, std::size_t b, std::size_t last, int column)
{
    for (;;) {
        std::size_t c = 2 * b;
        if (c > last)
            return;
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

QStringList PlaceGridTitles()
{
    return {QStringLiteral("Lat"), QStringLiteral("Lon"), QStringLiteral("Radie"), QStringLiteral("Restyp"),
            QStringLiteral("Namn"), QStringLiteral("Beskrivning"), QStringLiteral("Adress"),
            QStringLiteral("Postnummer"), QStringLiteral("Stad"), QStringLiteral("Land"),
            QStringLiteral("Giltighet"), QStringLiteral("Ärende")};
}

QStringList PlaceTravelTypeNames()
{
    return {QStringLiteral("Tjänst"), QStringLiteral("Privat"), QStringLiteral("Ignorera"), QStringLiteral("Fråga"),
            QStringLiteral("Auto"), QStringLiteral("Bostad"), QStringLiteral("Arbete")};
}

QString PlaceTravelTypeText(t_type type)
{
    const QStringList names = PlaceTravelTypeNames();
    return type < static_cast<std::uint32_t>(names.size()) ? names[static_cast<int>(type)] : QString();
}

QString PlaceValidityText(const PlacesStruct& place, const PlaceValidityNames& names)
{
    QString text;
    if (place.ValidFor == placescope::Group)
        text = names.group ? names.group(place.Category) : QString();
    else if (place.ValidFor == placescope::Journal)
        text = names.journal ? names.journal(place.ID_Number) : QString();
    else
        text = QStringLiteral("Alla");
    text += QLatin1Char(' ');
    if (place.ValidTo > place.ValidFrom && !(place.ValidFrom == 0 && place.ValidTo >= kOpenEnd))
        text += shortDate(place.ValidFrom) + QStringLiteral(" -. ") + shortDate(place.ValidTo);
    return text;
}

QString PlaceCellText(const PlacesStruct& place, int column, const PlaceValidityNames& names)
{
    switch (column) {
    case 0: return fixedText(place.lat, 5, 7);
    case 1: return fixedText(place.lon, 5, 7);
    case 2: return QString::number(place.radius);
    case 3: return PlaceTravelTypeText(place.travel_type);
    case 10: return PlaceValidityText(place, names);
    default:
        if (column < 0 || column >= kPlaceColumns)
            return {};
        return textOf(place, column);
    }
}

void SortPlaces(std::span<PlacesStruct> places, int column)
{
    const std::size_t count = places.size();
    if (count < 2 || column < 0 || column > 9)
        return;
    for (std::size_t b = count / 2 + 1; b-- > 0;)
        siftDown(places, b, count - 1, column);
    for (std::size_t i = count - 1; i >= 1; --i) {
        std::swap(places[0], places[i]);
        siftDown(places, 0, i - 1, column);
    }
}

std::optional<int> ParsePlaceRadius(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong whole = t.toLongLong(&ok);
    if (!ok) {
        double value = QLocale().toDouble(t, &ok);
        if (!ok)
            value = t.toDouble(&ok);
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
            edit.refused = true;
            edit.shown = QString::number(place.radius);
            return edit;
        }
        edit.shown = QString::number(*radius);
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
        edit.changed = withTextField(place, column, [&](auto& field) {
            if (WcharToStr(field) == text)
                return false;
            StrToWchar(field, text);
            return true;
        });
        edit.shown = textOf(place, column);
        return edit;
    }
    edit.refused = true;
    return edit;
}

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

bool PlaceIsUnnamed(const PlacesStruct& p)
{
    return p.place_name[0] == 0 && p.description[0] == 0 && p.address[0] == 0 && p.zip[0] == 0 && p.city[0] == 0
        && p.country[0] == 0;
}

std::vector<PlacesAdjustStruct> FillPlacesAdjustList(std::span<const PlacesStruct> places, std::uint32_t placeIndex)
{
    std::vector<PlacesAdjustStruct> list(places.size());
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
    return static_cast<double>(list[i].Distance) + radii[i];
}

} // namespace

std::optional<double> GrowRadius(std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii,
                                 std::uint32_t placeIndex, double radius)
{
    MarkIncludedPlaces(list, radii, placeIndex, radius);
    std::optional<double> best;
    for (std::size_t i = 0; i < list.size() && i < radii.size(); ++i) {
        if (i != placeIndex && !list[i].Included && (!best || reachOf(list, radii, i) < *best))
            best = reachOf(list, radii, i);
    }
    if (!best)
        return std::nullopt;
    MarkIncludedPlaces(list, radii, placeIndex, *best + 1);
    return *best + 1;
}

std::optional<double> ShrinkRadius(std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii,
                                   std::uint32_t placeIndex, double radius)
{
    MarkIncludedPlaces(list, radii, placeIndex, radius);
    std::optional<double> best;
    for (std::size_t i = 0; i < list.size() && i < radii.size(); ++i) {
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
    const QString away = distance > 1000 ? fixedText(distance / 1000.0, 2) + QStringLiteral("km")
                                         : QString::number(std::lround(distance)) + QStringLiteral("meter");
    return name + QStringLiteral(", avstånd: ") + away;
}

void MarkIncludedPlaces(std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii,
                        std::uint32_t placeIndex, double radius)
{
    for (std::size_t i = 0; i < list.size() && i < radii.size(); ++i) {
        const bool included = i != placeIndex && radius >= reachOf(list, radii, i);
        if (!included && list[i].Included) {
            // Out of the circle: back among the kept places, never erased unseen.
            list[i].Keep = true;
            list[i].Remove = false;
        }
        list[i].Included = included;
    }
}

void SetPlaceRemoved(PlacesAdjustStruct& row, bool remove)
{
    if (!row.Included)
        return;
    row.Remove = remove;
    row.Keep = !remove;
}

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
