/*
 * Presents a table model as rows of text with the header as row 0, by one of two routes: the
 * model's display role, or a cell writer when the model is one of the window's own grids with its
 * build and journal present. The constructor settles the route and the row count once, and the
 * reading methods only translate shown columns into model columns. The model is held by plain
 * pointer, so it must outlive this object and keep its rows meanwhile.
 */
#include "mainwindow/export/displayed_grid.h"

#include "mainwindow/grid/grid_cells.h"
#include "mainwindow/grid/grid_models.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace resbok {

DisplayedGrid::DisplayedGrid(const QAbstractItemModel* model, std::vector<int> columns, std::vector<int> widths)
    : model_(model), columns_(std::move(columns)), widths_(std::move(widths))
{
    // Without a model there are no columns and only the header row is counted, so loops over the
    // columns never reach the null pointer.
    rows_ = model_ ? model_->rowCount() : 0;
    if (!model_)
        columns_.clear();
    // Missing widths are filled with 100 and surplus ones cut, so width() has a value for every
    // shown column.
    widths_.resize(columns_.size(), 100);
    // The window's grids show GridCellText in their display role: the writer forms the same.
    if (const auto* grid = qobject_cast<const GridModel*>(model_); grid && grid->build() && grid->journal())
        cells_ = std::make_shared<GridCellWriter>(grid->kind(), *grid->build(), *grid->journal());
}

DisplayedGrid DisplayedGrid::OfView(const QTableView& view)
{
    const QHeaderView* header = view.horizontalHeader();
    std::vector<int> columns;
    std::vector<int> widths;
    const int count = view.model() ? view.model()->columnCount() : 0;
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        columns.push_back(logical);
        // A section of zero width that is not hidden still counts as shown, with a width of at
        // least 1.
        widths.push_back(std::max(1, header->sectionSize(logical)));
    }
    return DisplayedGrid(view.model(), std::move(columns), std::move(widths));
}

QString DisplayedGrid::text(int row, int column) const
{
    const int c = columns_[std::size_t(column)];
    if (row == 0)
        return model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return model_->data(model_->index(row - 1, c), Qt::DisplayRole).toString();
}

void DisplayedGrid::appendText(int row, int column, QString& out) const
{
    if (row > 0 && cells_)
        cells_->append(out, row - 1, columns_[std::size_t(column)]);
    else
        out += text(row, column);
}

std::function<void(int row, int column, QString& out)> DisplayedGrid::threadText() const
{
    if (!cells_)
        return {};
    QStringList header = row(0);
    auto cells = std::make_shared<GridCellWriter>(*cells_);
    // The header texts were collected in shown order and take the column as it is, while the
    // writer expects the model's column and needs the mapping. Everything is captured by value or
    // shared pointer, so the function does not refer back to this object.
    return [header = std::move(header), cells, columns = columns_](int row, int column, QString& out) {
        if (row == 0)
            out += header[column];
        else
            cells->append(out, row - 1, columns[std::size_t(column)]);
    };
}

QString DisplayedGrid::modelText(int row, int modelColumn) const
{
    return model_->data(model_->index(row - 1, modelColumn), Qt::DisplayRole).toString();
}

QStringList DisplayedGrid::row(int r) const
{
    QStringList cells;
    cells.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        cells << text(r, c);
    return cells;
}

int DisplayedGrid::columnOf(int modelColumn) const
{
    const auto it = std::find(columns_.begin(), columns_.end(), modelColumn);
    return it == columns_.end() ? -1 : int(it - columns_.begin());
}

} // namespace resbok
