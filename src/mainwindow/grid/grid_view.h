#pragma once
// The main window's grids as the user sees them: each grid's columns fit their content the first
// time it has rows (stored widths take the place of that fit; a grid carries whether it was
// fitted as a property), and after every rebuild no column is narrower than its title and the
// texts of the rows in view; the period pickers' one rule, and the map following the trip grid's
// selection.

#include <QStringList>

class QTableView;

namespace resbok {

class TForm1;

// After a rebuild the map follows the trip grid's selection: the kept trip, or an empty map.
void MapFollowsTripSelection(TForm1& form);

inline constexpr const char kColumnsFitted[] = "resbokColumnsFitted";

// Fits the columns to their content the first time the grid has rows, then widens the columns
// as WidenToShownTexts does.
void FitColumnsOnce(QTableView* grid);

// Widens every column whose title or one of the rows in view needs more room than it has, up to
// kWidenCap; never narrows one. Only the rows in view are measured (at most kWidenRows), so a
// long journal costs no more than a short one.
inline constexpr int kWidenCap = 450;
inline constexpr int kWidenRows = 120;
void WidenToShownTexts(QTableView* grid);

// Widens a column, when needed, so each of these texts fits a cell of it (up to kWidenCap).
void WidenToTexts(QTableView* grid, int column, const QStringList& texts);

// The width a column of the grid needs to show its title and each of these texts whole in a
// cell (the delegate's margins and the grid line counted), at most kWidenCap.
int ColumnWidthForTexts(const QTableView& grid, int column, const QStringList& texts);

} // namespace resbok

namespace resbok {

// The period's date pickers are open for the user exactly when a journal is open and the period
// combo shows "Datum nedan" (item 0) or no item yet: one state for one choice, whichever way the
// choice was reached (a read-out, a journal switch, the user).
inline bool PeriodPickersOpen(bool journalOpen, int periodItem)
{
    return journalOpen && periodItem <= 0;
}

} // namespace resbok
