/*
 * Chooses the editor for a trip-grid cell and prepares the lists its combo boxes offer. The column
 * and the row's flags decide between no editor, a text line and a list; a start or end gets a list
 * only when a place covers the point. PlaceComboItems then ranks the register's places by distance
 * from that covering place, and stores index and name in each item. PlaceItemCurrent compares
 * those two with the register before a choice is used, since the register may have changed in
 * between. Nothing is kept between calls.
 */
#include "mainwindow/grid/trip_cell_edit.h"

#include "journal/records/geo.h"
#include "journal/records/text_field.h"

#include <cmath>

namespace resbok {

CellEditor TripCellEditor(const ResbokIndexStruct& row, int column, bool fuelPurposeSelected, bool startCovered,
                          bool slutCovered)
{
    switch (column) {
    case tripcol::Korstracka:
    case tripcol::Starttid:
    case tripcol::Sluttid:
        return CellEditor::None;
    case tripcol::Restyp:
        return CellEditor::Combo;
    case tripcol::Startpunkt:
        // An end of the trip that lies at a passage point cannot be edited, and this goes before
        // the question whether a place covers it.
        if (row.start_pay)
            return CellEditor::None;
        return startCovered ? CellEditor::Combo : CellEditor::Line;
    case tripcol::Slutpunkt:
        if (row.slut_pay)
            return CellEditor::None;
        return slutCovered ? CellEditor::Combo : CellEditor::Line;
    case tripcol::Arende:
        return fuelPurposeSelected ? CellEditor::None : CellEditor::Line;
    case tripcol::Ingaende:
    case tripcol::Utgaende:
        return CellEditor::Line;
    default:
        return CellEditor::None;
    }
}

QStringList TravelTypeItems()
{
    return {QStringLiteral("Auto"), QStringLiteral("Tjänst"), QStringLiteral("Privat"), QStringLiteral("Arbetsresa")};
}

int TravelTypeItem(t_type type)
{
    // The numbers are positions in TravelTypeItems, so the two must be changed together; types
    // without an item of their own show "Auto".
    switch (type) {
    case t_buisness: return 1;
    case t_private: return 2;
    case t_tax: return 3;
    default: return 0;
    }
}

bool IsFuelPurpose(const QString& purpose)
{
    // Only the beginning is compared, so text that follows it does not matter.
    return purpose.startsWith(QStringLiteral("Bränslepåfyllning"));
}

namespace {

QString itemText(const PlacesStruct& p, const PlacesStruct* reference, bool isReference)
{
    QString text = WcharToStr(p.place_name);
    // The covering place gets its name alone, as its distance would be 0.
    if (!reference || isReference)
        return text;
    const double d = CalcDistance(reference->lat, reference->lon, p.lat, p.lon);
    text += QStringLiteral("     ");
    // Whole metres up to 1000, then kilometres with two decimals: 640.4 gives "640m" and 1530
    // gives "1,53km" in a locale with a decimal comma.
    if (d <= 1000)
        text += QString::number(std::lround(d)) + QStringLiteral("m");
    else
        text += QLocale().toString(d / 1000.0, 'f', 2) + QStringLiteral("km");
    return text;
}

} // namespace

std::vector<PlaceComboItem> PlaceComboItems(std::span<const PlacesStruct> places, std::int64_t index,
                                            std::int64_t neighbourIndex, const QString& extraText,
                                            double maxDistance, const QLocale&)
{
    std::vector<PlaceComboItem> items;
    // The sign is tested before the cast, because a negative index would become a huge unsigned
    // number.
    auto valid = [&](std::int64_t i) { return i >= 0 && static_cast<std::uint64_t>(i) < places.size(); };
    if (places.empty() || !valid(index))
        return items;
    const PlacesStruct& ref = places[static_cast<std::size_t>(index)];
    items.push_back({itemText(ref, &ref, true), index, WcharToStr(ref.place_name), false});
    const bool connect = !extraText.isEmpty() && valid(neighbourIndex);
    if (connect)
        items.push_back({extraText, neighbourIndex,
                         WcharToStr(places[static_cast<std::size_t>(neighbourIndex)].place_name), true});
    // Nearest first, the earlier place on a tie; a place already offered is not listed again.
    std::vector<std::pair<double, std::size_t>> near;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto at = static_cast<std::int64_t>(i);
        // The neighbour is skipped only when it has its connecting item; otherwise it can appear
        // among the nearest places like the others.
        if (at == index || (connect && at == neighbourIndex) || places[i].ErasedRecord)
            continue;
        const double d = CalcDistance(ref.lat, ref.lon, places[i].lat, places[i].lon);
        if (d <= maxDistance)
            near.emplace_back(d, i);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [d, i] : near) {
        // The covering place and the connecting item count towards the limit, so of 100 items at
        // most 99 or 98 are nearby places.
        if (items.size() >= static_cast<std::size_t>(kMaxPlaceItems))
            break;
        items.push_back({itemText(places[i], &ref, false), static_cast<std::int64_t>(i),
                         WcharToStr(places[i].place_name), false});
    }
    return items;
}

bool PlaceItemCurrent(std::span<const PlacesStruct> places, const PlaceComboItem& item)
{
    if (item.index < 0 || static_cast<std::uint64_t>(item.index) >= places.size())
        return false;
    const PlacesStruct& p = places[static_cast<std::size_t>(item.index)];
    // The name is compared as well, because after a change in the register the same index can hold
    // another place.
    return !p.ErasedRecord && WcharToStr(p.place_name) == item.name;
}

} // namespace resbok
