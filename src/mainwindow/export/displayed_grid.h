#pragma once
// The grids as the user sees them: the header row first, then the data rows, by the header
// view's visual column order with hidden columns left out, every cell its display text. The
// .xls files, the spreadsheet commands, the clipboard, the print and the KML export all read a
// grid through this one view, so none of them can show other texts or another column order.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QTableView;

namespace resbok {

class GridCellWriter;

class DisplayedGrid {
public:
    // columns: the model's columns to show, in the order shown; widths: their on-screen widths
    // (empty: all equal).
    DisplayedGrid(const QAbstractItemModel* model, std::vector<int> columns, std::vector<int> widths = {});
    // The view's model in its header's visual order, hidden sections left out.
    static DisplayedGrid OfView(const QTableView& view);

    // Rows include the header row: row 0 is the header, row r > 0 the model's row r - 1.
    int rowCount() const { return rows_ + 1; }
    int columnCount() const { return int(columns_.size()); }
    bool hasDataRows() const { return rows_ > 0; }
    QString text(int row, int column) const;
    QStringList row(int row) const;
    // The cell's text added to `out`: the text text() gives, formed without a string of its own
    // for a grid of the window's (an export reads every cell this way, one after another).
    void appendText(int row, int column, QString& out) const;
    // appendText for another thread, for a grid of the window's: the header's texts taken now,
    // the data rows formed by a writer of its own from the build and the journal, which must not
    // change while it is used. Empty for other models, which are asked on their own thread only.
    std::function<void(int row, int column, QString& out)> threadText() const;
    // A data row's text by the model's own column, shown or not (row from 1).
    QString modelText(int row, int modelColumn) const;
    // The shown column of a model column; -1 when it is not shown.
    int columnOf(int modelColumn) const;
    int width(int column) const { return widths_[std::size_t(column)]; }

private:
    const QAbstractItemModel* model_;
    std::vector<int> columns_;
    std::vector<int> widths_;
    int rows_ = 0;
    std::shared_ptr<GridCellWriter> cells_;  // for one of the window's grids
};

} // namespace resbok
