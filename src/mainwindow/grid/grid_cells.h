#pragma once
// What each cell of the five grids shows: the column titles, one cell's text and its colours,
// worked out from the build result and the journal on demand. The window's table models call
// these from data(), so only the cells on screen are ever formatted.

#include "mainwindow/grid/trip_grid_build.h"
#include "journal/records/date_time.h"
#include "journal/records/number_text.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace resbok {

enum class GridKind { Trip, Work, Pay, Trakt, Fuel };

// Column count during the build (the work grid shows 7 when workExtraColumns is false) and the
// titles. The trip grid's titles are by logical column; the window places them by its own order.
int GridColumnCount(GridKind kind, const GridBuild& build);
QStringList GridTitles(GridKind kind);

// Number of data rows of a grid.
int GridRowCount(GridKind kind, const GridBuild& build);

// One cell: row 0 is the first data row, column the logical column.
QString GridCellText(GridKind kind, const GridBuild& build, const JournalState& journal, int row, int column);

// Many cells' texts one after another, as an export reads a whole grid: append() adds exactly
// GridCellText's text to `out`, with the locale's number and date forms looked up once and the
// last date's text and day name kept. Valid while the build, the journal and the default locale
// stay as they were. It only reads them and the creating thread's locale forms: copies of one
// writer may form texts on several threads at once while the creating thread waits for them.
class GridCellWriter {
public:
    GridCellWriter(GridKind kind, const GridBuild& build, const JournalState& journal);
    void append(QString& out, int row, int column);

private:
    void tripCell(QString& out, int row, int column);
    void prefetchRow(int row) const;
    void number(QString& out, double value, int decimals) const;
    void stamp(QString& out, double dateTime);

    GridKind kind_;
    const GridBuild& build_;
    const JournalState& journal_;
    const FixedTextForm& numbers_;  // the creating thread's, as are the date forms
    StampTextForm stamps_;
    int rows_;
    int columns_;
    // The last date shown: its day number, its text and, once asked, its day name.
    qint64 day_ = -1;
    QString dayText_;
    QString dayName_;
    bool named_ = false;
};

// Colours of a cell; nullopt keeps the view's default.
std::optional<QColor> GridCellBackground(GridKind kind, const GridBuild& build, int row, int column);
std::optional<QColor> GridCellForeground(GridKind kind, const GridBuild& build, const JournalState& journal,
                                         int row, int column);

// Texts used by the cells, for other places that show the same.
QString TravelTypeText(t_type type);
QString StampText(double dateTime, StampFormat format);
std::optional<QColor> DayClassColour(int dayClass);  // red for class 0, blue for class 6
QString DurationText(double days);                   // total hours, a leading "-" when negative

// The period labels of "Summering, Körsträckor": business, private, commute, undetermined, total.
// An empty text means the label is hidden.
struct PeriodLabels {
    QString business, privateTrips, commute, undetermined, total;
};
PeriodLabels PeriodLabelTexts(const GridBuild& build);

} // namespace resbok
