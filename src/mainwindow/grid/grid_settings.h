#pragma once
// The rules behind the window's stored layout and the grids' selection, without widgets: the
// trip grid's column order, the column widths of the six grids as the settings store keeps them
// ("MainForm/<Grid>/ColN"), the window's placement and pane heights, and the status-bar summary
// of a trip-grid selection. The window reads its widgets into these and applies what comes out.

#include "mainwindow/grid/trip_grid_build.h"

#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace resbok {

namespace platform {
class SettingsStore;
}

// --- Column order of the trip grid

inline constexpr int kTripColumns = 9;
// For each display position, the logical trip-grid column shown there ("Col<d>Type").
using ColumnOrder = std::array<int, kTripColumns>;

ColumnOrder IdentityColumnOrder();
// True when the values are each of 0..8 exactly once.
bool IsColumnOrder(const std::vector<int>& values);
// The inverse: for each logical column, its display position.
ColumnOrder DisplayPositions(const ColumnOrder& order);

// The trip-grid column fitted together with a logical column when its title is clicked
// ("Startpunkt"/"Slutpunkt", "Starttid"/"Sluttid", "Ingående"/"Utgående"); -1 for none.
int TripColumnPair(int column);

// --- Column widths

// The grids whose widths are kept, in the order they are written.
enum class StoredGrid { Resbok, Place, Work, Pay, Traktamente, Fueling };
inline constexpr std::array<StoredGrid, 6> kStoredGrids {StoredGrid::Resbok, StoredGrid::Place, StoredGrid::Work,
                                                         StoredGrid::Pay, StoredGrid::Traktamente, StoredGrid::Fueling};
QString StoredGridKey(StoredGrid grid);             // "MainForm/ResbokGrid", ...
const std::vector<int>& DefaultColumnWidths(StoredGrid grid);

// A stored width that was edited or damaged must still give a usable column.
inline constexpr int kMinColumnWidth = 10;
inline constexpr int kMaxColumnWidth = 3000;
int ClampColumnWidth(int width);

// --- What the settings store keeps of the window

struct WindowSettings {
    // Placement; each only when stored.
    std::optional<int> left, top, width, height;
    bool maximized = false;                  // "InitMax"
    std::optional<int> gridHeight;           // the lower pane, only when above 0
    std::optional<int> stampFormat;          // StampFormat's value
    bool showSignPrice = false;
    std::optional<bool> autoMerge;           // CheckBox4
    bool ignoreFreePassage = false;          // "MainForm/PayGrid/IgnoreFreePassage"
    // Widths per grid: for the trip grid by display position, for the others by column. Empty
    // when the grid's subkey is missing (the design widths apply then).
    std::array<std::vector<int>, kStoredGrids.size()> widths;
    ColumnOrder tripOrder = IdentityColumnOrder();  // identity unless a valid order was stored

    bool hasMainForm = false;                // the "MainForm" group exists (not a first start)
    std::vector<int>& widthsOf(StoredGrid grid) { return widths[static_cast<std::size_t>(grid)]; }
    const std::vector<int>& widthsOf(StoredGrid grid) const { return widths[static_cast<std::size_t>(grid)]; }
};

// Reads what is stored, fills in missing widths the way the grids have always done (place grid
// 10/11: 100/150; work grid 6: column 5's, 7..9: 85; per-diem 5..7: column 2's; any other: the
// design width) and clamps every width.
WindowSettings ReadWindowSettings(const platform::SettingsStore& store);

// Writes the window's settings. minimized: placement and pane height are left as stored. The
// work grid's columns 7..9 are written only when it has all ten. The pay-table version is not
// written here: the pay-table refresh keeps it.
void WriteWindowSettings(platform::SettingsStore& store, const WindowSettings& settings, bool minimized);

// --- Placement and panes

// The window's rectangle at start: the stored placement (or, on a first start, the design size
// centred) pulled into the work area, never larger than it.
QRect PlaceWindow(const WindowSettings& stored, const QRect& design, const QRect& workArea);

// Pane heights of the splitter between the upper pane and the grids, from the height both share.
struct PaneHeights {
    int upper = 0;
    int lower = 0;
};
inline constexpr int kMinUpperPane = 320;
inline constexpr int kMinLowerPane = 200;
// The stored lower-pane height, kept inside what the panes share (the upper pane keeps 320 when
// it can, the lower at least 200).
PaneHeights SplitPanes(int free, std::optional<int> gridHeight, int designLower);
// The upper pane's height kept inside free: at least m and at most free - m, where m is the
// smaller of minimum and free / 2. Unchanged when free is not positive.
int ClampSplitter(int upper, int free, int minimum);

// --- Selection

// The trip-grid row selected on another grid: the first trip row whose derived-row number of
// that grid (2 work, 3 pay stations, 4 per diem, 5 fill-ups) equals row; -1 when none.
int TripRowOfDerivedRow(const GridBuild& build, int page, int row);
// The trip row (1-based) of a start time: row 1 when the first row starts at or after it, the
// last row when it is at or after the last row's start, else the first row starting at or after
// it; 0 when there are no rows.
int TripRowAtTime(const GridBuild& build, double dateTime);
// The derived-grid row that belongs to trip row tripRow (1-based) on that page; 0 when none.
int DerivedRowOfTrip(const GridBuild& build, int page, int tripRow);

// The trip row (1-based) whose last record ends nearest to a place, among the first `rows` rows
// ending within its radius (metres); the earlier row on a tie; -1 when none.
int NearestTripRowOfPlace(const GridBuild& build, const std::vector<ResbokStruct>& records, float lat, float lon,
                          std::int32_t radius, int rows);

// The status-bar text of trip rows first..last (1-based; resbokRow is the row selected last).
// Several rows: each row counts from its first record's start to its last record's end, so a
// merged row's inner stops are driving time of that row; the stop time runs from one row's end
// to the next row's start.
QString SelectionSummary(const GridBuild& build, const std::vector<ResbokStruct>& records, int resbokRow, int first,
                         int last);

} // namespace resbok
