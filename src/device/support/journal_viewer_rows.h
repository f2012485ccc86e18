#pragma once
// The rows of the recorder journal viewer: one per downloaded trip and one per stored journal
// point, as texts for the grids.

#include "device/flash/journal_points.h"

#include <QString>
#include <QStringList>

namespace resbok::device {

// "Restyp", "Körsträcka (km)", "Lat", "Lon", "Startpunkt", "Starttid", "Lat", "Lon", "Slutpunkt",
// "Sluttid", "Medelhastighet (km/t)", "Förare", "Data".
QStringList TripTitles();
QStringList TripRow(const ResbokDataStruct& t, const QString& startName, const QString& endName);

// "Post", "Lat", "Lon", "Namn", "Tid", "Typ", "Logg", "Förare", "Sträcka", "Restyp".
QStringList PointTitles();
// name: the covering place's name; the cell says "Ogiltig koordinat" for an implausible position.
QStringList PointRow(const LogBook& p, std::size_t index, const QString& name);
QString LogReasonText(int reason);

} // namespace resbok::device
