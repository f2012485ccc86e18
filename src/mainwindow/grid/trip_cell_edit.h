#pragma once
// Which in-place editor a trip-grid cell gets and what its lists hold: the travel-type list, the
// place list of a start or end with its nearest places and the item that connects the trip to
// its neighbour. Each place item keeps the index and name it was made from, so a choice made
// after the register changed under the open list is recognised and not applied to another place.

#include "journal/places/places_struct.h"
#include "mainwindow/grid/trip_grid_build.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace resbok {

// The trip grid's logical columns.
namespace tripcol {
inline constexpr int Restyp = 0;
inline constexpr int Korstracka = 1;
inline constexpr int Startpunkt = 2;
inline constexpr int Starttid = 3;
inline constexpr int Slutpunkt = 4;
inline constexpr int Sluttid = 5;
inline constexpr int Ingaende = 6;
inline constexpr int Utgaende = 7;
inline constexpr int Arende = 8;
} // namespace tripcol

enum class CellEditor { None, Line, Combo };

// startCovered / slutCovered: a place covers the row's start (end) point at its time.
CellEditor TripCellEditor(const ResbokIndexStruct& row, int column, bool fuelPurposeSelected, bool startCovered,
                          bool slutCovered);

// "Auto", "Tjänst", "Privat", "Arbetsresa" and the item that shows a travel type.
QStringList TravelTypeItems();
int TravelTypeItem(t_type type);

// The fill-up text that the grid writes in the purpose of the trip before a fill-up.
bool IsFuelPurpose(const QString& purpose);

inline constexpr int kMaxPlaceItems = 100;

struct PlaceComboItem {
    QString text;
    std::int64_t index = -1;  // place behind the item
    QString name;             // its name when the list was made
    bool connect = false;     // the "[Anslut mot ...]" item
};

// The list of a start or end: the covering place, the connecting item when extraText is given,
// then the nearest places within maxDistance metres of the covering one (at most 100 items).
std::vector<PlaceComboItem> PlaceComboItems(std::span<const PlacesStruct> places, std::int64_t index,
                                            std::int64_t neighbourIndex, const QString& extraText,
                                            double maxDistance, const QLocale& locale = QLocale());

// Whether an item still names the place it was made from (index in range, not erased, same name).
bool PlaceItemCurrent(std::span<const PlacesStruct> places, const PlaceComboItem& item);

} // namespace resbok
