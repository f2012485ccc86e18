/*
 * Serves the grids to Qt's views by passing each request on to the cell functions, with no
 * formatted text stored here. setBuild swaps in a build and journal and caches the row and column
 * counts; from then on data() answers from those until the next call. Until a build is set there
 * are no rows, but the titles already give the columns.
 */
#include "mainwindow/grid/grid_models.h"

#include <QBrush>

namespace resbok {

GridModel::GridModel(GridKind kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), titles_(GridTitles(kind))
{
    // The work grid thus starts with all ten columns; setBuild may bring it down to seven.
    columns_ = static_cast<int>(titles_.size());
}

void GridModel::setBuild(std::shared_ptr<const GridBuild> build, const JournalState* journal)
{
    // A full reset, since the column count can change along with the rows. The fields must change
    // between the begin and end calls, so that views drop their old indices before the counts
    // differ.
    beginResetModel();
    build_ = std::move(build);
    journal_ = journal;
    // Without a journal there is nothing to format from, so the grid is shown empty even if a
    // build is present.
    rows_ = build_ && journal_ ? GridRowCount(kind_, *build_) : 0;
    columns_ = build_ ? GridColumnCount(kind_, *build_) : static_cast<int>(titles_.size());
    endResetModel();
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children; Qt expects zero for a valid parent.
    return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !build_ || !journal_ || index.row() >= rows_ || index.column() >= columns_)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return GridCellText(kind_, *build_, *journal_, index.row(), index.column());
    case Qt::BackgroundRole:
        // An empty QVariant means no opinion, and the view then uses its own colour.
        if (auto colour = GridCellBackground(kind_, *build_, index.row(), index.column()))
            return QBrush(*colour);
        return {};
    case Qt::ForegroundRole:
        if (auto colour = GridCellForeground(kind_, *build_, *journal_, index.row(), index.column()))
            return QBrush(*colour);
        return {};
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Checked against the titles rather than columns_, so headers work before the first build.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles_.size())
        return {};
    return titles_[section];
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (kind_ == GridKind::Trip && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace resbok
