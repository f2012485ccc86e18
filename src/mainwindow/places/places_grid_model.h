#pragma once
// The place grid's model and its cell editors: the rows are the register as it stood when the
// grid was filled (PlaceGridRows), each cell formed when the view asks for it, so a refill costs
// no text for rows that are not shown; an edit is handed to the window, which stores it in the
// register (or refuses it).

#include "journal/places/place_editor.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <functional>

namespace resbok {

class PlacesGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit PlacesGridModel(QObject* parent = nullptr);

    void setRows(PlaceGridRows rows);
    const PlaceGridRows& rows() const { return rows_; }

    // Stores an edited cell; false refuses it. Given the row, the column and the editor's value
    // (text, or the travel type's item index for column 3).
    std::function<bool(int row, int column, const QVariant& value)> commit;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    PlaceGridRows rows_;
    QStringList titles_;
};

// Radius: a spin box of 1 to 50,000 in steps of 10; travel type: a combo box of the seven types;
// the text columns: a line edit.
class PlacesGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    bool editing() const { return openEditors_ > 0; }

private:
    mutable int openEditors_ = 0;
};

} // namespace resbok
