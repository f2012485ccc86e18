/*
 * Serves place rows to a table view and turns cell edits into calls of the commit callback. The
 * model holds a snapshot that setRows replaces as a whole. The delegate picks an editor by column,
 * fills it from the edit role and hands its content to setData, which passes it on to commit. The
 * snapshot itself does not change on an edit, so a new value shows only after the next setRows.
 * The delegate also counts open editors, which lets other code ask whether an edit is under way.
 */
#include "mainwindow/places/places_grid_model.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace resbok {

PlacesGridModel::PlacesGridModel(QObject* parent) : QAbstractTableModel(parent), titles_(PlaceGridTitles()) {}

void PlacesGridModel::setRows(PlaceGridRows rows)
{
    // The reset makes attached views drop their selection and every index taken before, since row
    // numbers may now mean other places.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PlacesGridModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PlacesGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kPlaceColumns;
}

QVariant PlacesGridModel::data(const QModelIndex& index, int role) const
{
    // An index kept from before a shorter setRows could point past the end, so the row is checked
    // against the present count.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole)
        return rows_.cellText(row, index.column());
    // Column 3 gives the travel type as a number, because the combo box selects by index; the
    // other columns are edited as the text they show.
    if (role == Qt::EditRole)
        return index.column() == 3 ? QVariant(static_cast<int>(rows_.travelType(row))) : QVariant(rows_.cellText(row, index.column()));
    return {};
}

QVariant PlacesGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
        return titles_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags PlacesGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int c = index.column();
    // Columns 2 to 9 and 11 can be edited; 0, 1 and 10 stay read-only.
    if ((c >= 2 && c <= 9) || c == 11)
        f |= Qt::ItemIsEditable;
    return f;
}

bool PlacesGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Until a commit callback is set, every edit is refused.
    if (role != Qt::EditRole || !index.isValid() || !commit)
        return false;
    return commit(index.row(), index.column(), value);
}

void PlacesGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Balances the increment in createEditor; without it editing() would stay true after the first
    // edit.
    --openEditors_;
    QStyledItemDelegate::destroyEditor(editor, index);
}

QWidget* PlacesGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    ++openEditors_;
    if (index.column() == 2) {
        auto* spin = new QSpinBox(parent);
        spin->setRange(kPlaceMinRadius, kPlaceMaxRadius);
        spin->setSingleStep(10);
        return spin;
    }
    if (index.column() == 3) {
        auto* combo = new QComboBox(parent);
        combo->addItems(PlaceTravelTypeNames());
        return combo;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

// The travel-type list and the radius box are never narrower than what they show.
void PlacesGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    QRect shown = option.rect;
    if (qobject_cast<QComboBox*>(editor) || qobject_cast<QSpinBox*>(editor))
        shown.setWidth(std::max(shown.width(), editor->sizeHint().width()));
    editor->setGeometry(shown);
}

void PlacesGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        // Text that is not a number becomes 0, which the spin box raises to its minimum.
        spin->setValue(index.data(Qt::EditRole).toString().toInt());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int type = index.data(Qt::EditRole).toInt();
        // A number outside 0 to 6 selects t_ask, so the list never opens without a choice: 9 gives
        // t_ask, 4 gives item 4.
        combo->setCurrentIndex(type >= 0 && type <= 6 ? type : static_cast<int>(t_ask));
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void PlacesGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        // Typed text may not have been taken up as the value yet; this settles it within the range
        // before the text is read.
        spin->interpretText();
        model->setData(index, spin->text(), Qt::EditRole);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, combo->currentIndex(), Qt::EditRole);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, line->text(), Qt::EditRole);
    }
}

} // namespace resbok
