#include "mainwindow/grid/grid_cells.h"

namespace resbok {

int GridColumnCount(GridKind, const GridBuild&) { return 0; }
QStringList GridTitles(GridKind) { return {}; }
int GridRowCount(GridKind, const GridBuild&) { return 0; }
QString GridCellText(GridKind, const GridBuild&, const JournalState&, int, int) { return {}; }
std::optional<QColor> GridCellBackground(GridKind, const GridBuild&, int, int) { return std::nullopt; }
std::optional<QColor> GridCellForeground(GridKind, const GridBuild&, const JournalState&, int, int)
{
    return std::nullopt;
}
QString TravelTypeText(t_type) { return {}; }
QString StampText(double, StampFormat) { return {}; }
std::optional<QColor> DayClassColour(int) { return std::nullopt; }
QString DurationText(double) { return {}; }
PeriodLabels PeriodLabelTexts(const GridBuild&) { return {}; }

} // namespace resbok
