#pragma once
// The table models behind the trip grid and the four grids derived from it. Each holds the
// last build result and the journal it was built from, and formats a cell only when the view
// asks for it; colours come through the background and foreground roles.

#include "mainwindow/grid/grid_cells.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace resbok {

class GridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    GridModel(GridKind kind, QObject* parent = nullptr);

    // A new build result; the view is reset once. journal must outlive the model's use of it
    // (the window's open journal, rebuilt whenever it changes).
    void setBuild(std::shared_ptr<const GridBuild> build, const JournalState* journal);

    GridKind kind() const { return kind_; }
    const GridBuild* build() const { return build_.get(); }
    const JournalState* journal() const { return journal_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Trip-grid cells are editable: the view's delegate decides which get an editor and applies
    // what was typed to the journal itself.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    GridKind kind_;
    std::shared_ptr<const GridBuild> build_;
    const JournalState* journal_ = nullptr;
    QStringList titles_;
    int rows_ = 0;
    int columns_ = 0;
};

} // namespace resbok
