#pragma once
// The main window's grids as the user sees them: each grid's columns fit their content the first
// time it has rows (stored widths take the place of that fit; until then no column is narrower
// than its title; a grid carries whether it was fitted as a property), the period pickers' one
// rule, and the map following the trip grid's selection.

class QTableView;

namespace resbok {

class TForm1;

// After a rebuild the map follows the trip grid's selection: the kept trip, or an empty map.
void MapFollowsTripSelection(TForm1& form);

inline constexpr const char kColumnsFitted[] = "resbokColumnsFitted";

void FitColumnsOnce(QTableView* grid);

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
