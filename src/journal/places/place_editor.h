#pragma once
// The rules behind the place grid: cell texts, sorting, committing an edited cell, the one-key
// travel types, and the radius adjustment against neighbouring places. Plain functions over
// place records; the window takes the hold and queues what changed.

#include "journal/places/places_struct.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace resbok {

inline constexpr int kPlaceColumns = 12;
inline constexpr int kPlaceMinRadius = 1;
inline constexpr int kPlaceMaxRadius = 50000;

QStringList PlaceGridTitles();
// "Tjänst" .. "Arbete" for the codes 0 to 6 (the combo box items, in this order).
QStringList PlaceTravelTypeNames();
QString PlaceTravelTypeText(t_type type);

// Names for the validity column: a journal group and a journal by recorder ID.
struct PlaceValidityNames {
    std::function<QString(std::uint8_t category)> group;
    std::function<QString(std::uint64_t id)> journal;
};
QString PlaceValidityText(const PlacesStruct& place, const PlaceValidityNames& names);
// The text of one cell (columns 0 to 11).
QString PlaceCellText(const PlacesStruct& place, int column, const PlaceValidityNames& names);

// The place grid's rows as the register stood when the grid was filled: per place what its
// cells are formed from (position, radius, travel type, the texts, the validity column's name and
// dates), so a grid forms only the cells it shows and never reads the register afterwards (other
// threads change it under their holds). Taking it reads each place once and forms no text; a cell
// is exactly PlaceCellText of the place as it was, the validity names asked for once per group
// or journal.
class PlaceGridRows {
public:
    PlaceGridRows() = default;
    PlaceGridRows(std::span<const PlacesStruct> places, const PlaceValidityNames& names);

    std::size_t size() const { return rows_.size(); }
    QString cellText(std::size_t row, int column) const;
    t_type travelType(std::size_t row) const { return rows_[row].travelType; }

    // Per column, the rows whose cell may be the widest of the column, so a grid that fits its
    // columns to the whole register measures a few cells instead of all of them. A text column
    // gives the `count` rows whose text is widest by the sum of its characters' advances
    // (`advance` is asked once per distinct character; kerning is left out of that sum, which is
    // why more than one row is given); a number column the rows of its least and greatest value
    // (a minus sign and the most digits before the comma are there); the validity column one row
    // per name with dates and one without. The travel-type column gives none: any place may be
    // given any type, so its names are measured instead.
    std::array<std::vector<std::size_t>, kPlaceColumns> widestRows(const std::function<double(char16_t)>& advance,
                                                                   std::size_t count) const;

private:
    static constexpr int kTexts = 7;   // columns 4 to 9 and 11
    struct Row {
        float lat = 0;
        float lon = 0;
        std::int32_t radius = 0;
        t_type travelType = t_buisness;
        double validFrom = 0;
        double validTo = 0;
        std::uint32_t validityName = 0;             // in names_
        std::uint32_t textStart = 0;                // in texts_, the seven texts one after another
        std::array<std::uint16_t, kTexts> textLength {};
    };
    std::vector<Row> rows_;
    std::vector<char16_t> texts_;
    std::vector<QString> names_;
};

// Sorts ascending by a column of 0 to 9 (numbers, the travel-type code, or the texts compared by
// UTF-16 code units) with the grid's heap sort, so equal keys keep the order users know.
void SortPlaces(std::span<PlacesStruct> places, int column);

// An edited cell: `text` for the text and radius columns, `comboIndex` for the travel type.
struct PlaceCellEdit {
    bool refused = false;   // the value is not accepted; the cell goes back
    bool changed = false;   // the record was changed and must be queued
    QString shown;          // what the cell shows afterwards (the radius as an integer)
};
PlaceCellEdit CommitPlaceCell(PlacesStruct& place, int column, const QString& text, int comboIndex = -1);

// The travel type a letter key sets (T P I F A B R, either case); none for other keys.
std::optional<t_type> PlaceKeyTravelType(QChar key);

// True when the place has no name, description, address, postal code, city or country.
bool PlaceIsUnnamed(const PlacesStruct& place);

// One row of the radius adjustment per place of the register, in register order.
struct PlacesAdjustStruct {
    float Distance = 0;     // metres from this place's centre to the adjusted place's centre
    bool Keep = true;
    bool Remove = false;
    bool Included = false;  // the adjusted circle covers this place whole
};
std::vector<PlacesAdjustStruct> FillPlacesAdjustList(std::span<const PlacesStruct> places, std::uint32_t placeIndex);
// Marks the places that a circle of `radius` around the adjusted place covers whole. A place
// that is no longer covered goes back to the kept list, whatever it was marked before.
// `radii` holds every place's own radius, in register order.
void MarkIncludedPlaces(std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii,
                        std::uint32_t placeIndex, double radius);
std::vector<std::int32_t> PlaceRadii(std::span<const PlacesStruct> places);
// "Öka radie": the radius that just swallows the nearest place not yet covered; "Minska radie":
// the radius that just releases the farthest covered place. None when there is no such place.
// The included flags follow the new radius.
std::optional<double> GrowRadius(std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii,
                                 std::uint32_t placeIndex, double radius);
std::optional<double> ShrinkRadius(std::vector<PlacesAdjustStruct>& list, std::span<const std::int32_t> radii,
                                   std::uint32_t placeIndex, double radius);
// A covered place in the two lists: its name and ", avstånd: " with the distance.
QString AdjustListText(const QString& name, float distance);
// Moves an included place between the two lists.
void SetPlaceRemoved(PlacesAdjustStruct& row, bool remove);
// What OK does: the indexes to erase (included and marked for removal, never the adjusted place
// itself).
std::vector<std::uint32_t> PlacesToErase(const std::vector<PlacesAdjustStruct>& list, std::uint32_t placeIndex);

// A typed radius: trimmed integer, else a number rounded to the nearest integer; none when it is
// neither, not finite or outside 1 to 50,000 m.
std::optional<int> ParsePlaceRadius(const QString& text);

} // namespace resbok
