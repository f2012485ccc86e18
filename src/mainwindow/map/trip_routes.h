#pragma once
// The map routes of a selection in the trip grid: one route a row from the start of its first
// record to the end of its last, or, for more than 100 rows, one route over the whole selection.

#include "journal/chain/journal_state.h"
#include "mainwindow/grid/trip_grid_build.h"
#include "mainwindow/map/map_presenter.h"

#include <span>
#include <vector>

namespace resbok {

// One trip-grid row: its first and last journal record and the text of its "Körsträcka" cell.
struct TripRowSpan {
    int first = 0;
    int last = 0;
    QString distanceText;
};

inline constexpr std::size_t kMaxRoutesOnMap = 100;

// Pin hints are the start or end time in the locale's short date and time, then the place name
// on a line of its own; line hints give the row's distance. Rows whose records do not exist are
// left out.
TMapRouteArray TripMapRoutes(const std::vector<ResbokStruct>& records, std::span<const TripRowSpan> rows);

// The trip-grid rows from the lower to the higher of two selected rows (1 = the first data row),
// as the trip grid's selection hands them to the map; none when either row lies outside the grid.
TMapRouteArray TripGridRoutes(const GridBuild& build, const JournalState& journal, int startRow, int endRow);

} // namespace resbok
