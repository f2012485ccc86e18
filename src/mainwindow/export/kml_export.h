#pragma once
// KML documents for a map program: the trip grid's rows as lines from the first start to the last
// end, and the places register as circles coloured by travel type.

#include "journal/places/places_struct.h"
#include "journal/records/resbok_struct.h"
#include "mainwindow/export/displayed_grid.h"
#include "mainwindow/grid/trip_grid_build.h"

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

namespace resbok {

// The coordinate text of a circle: 36 points from due north turning east, each
// "lon,lat,0 " with five decimals and a decimal point.
QString KmlCircle(float lat, float lon, int radius);

// One Placemark per data row of the trip grid; cells by the model's own columns, so the user's
// column order changes nothing. index gives each row's first and last record.
QByteArray TripsKml(const DisplayedGrid& tripGrid, const std::vector<ResbokIndexStruct>& index,
                    const std::vector<ResbokStruct>& records);

// Eight styles, one per travel type, and one circle per place in array order.
QByteArray PlacesKml(std::span<const PlacesStruct> places);

} // namespace resbok
