#include "mainwindow/grid/trip_grid_build.h"

namespace resbok {

GridBuild BuildGrids(const JournalState&, const TripFilter&, const GridOptions& options)
{
    GridBuild build;
    build.stampFormat = options.stampFormat;
    return build;
}

bool TripPassesFilter(const TripFilter&, double, double, t_type, const QString&, const QString&)
{
    return true;
}

} // namespace resbok
