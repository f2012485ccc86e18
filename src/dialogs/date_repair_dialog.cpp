/*
 * Lists recorder points in a table where only the date can be edited, and marks the dates again
 * after each accepted change. The constructor makes one row per element of points_, so a row
 * number is also the index into that vector; sorting or inserting rows would break every lookup.
 * An edit runs from the delegate to SetDate, which checks it, stores it and updates the cell.
 * Selecting a row goes through DialogMap, which delays the drawing.
 */
#include "dialogs/date_repair_dialog.h"

#include "dialogs/modal_result.h"
#include "ui_date_repair_dialog.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLocale>
#include <QStyledItemDelegate>

#include <cmath>

namespace resbok {

namespace {

// Has to match the place of the date both in the header labels and in the cells from DatePointRow.
constexpr int kDateColumn = 4;

// The "Datum" column's editor: a date picker set to the row's date; the form judges the answer.
class DateDelegate final : public QStyledItemDelegate {
public:
    // The form is also the QObject parent, so the delegate is deleted with it; the table does not
    // take ownership of a delegate.
    explicit DateDelegate(TForm46* form) : QStyledItemDelegate(form), form_(form) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QDateEdit(parent);
        edit->setCalendarPopup(true);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QDate d = form_->Points()[static_cast<std::size_t>(index.row())].date;
        // A point with no valid date opens on today, as the editor cannot hold an invalid date.
        static_cast<QDateEdit*>(editor)->setDate(d.isValid() ? d : QDate::currentDate());
    }
    // Leaves the model alone: SetDate writes the cell itself once the date is accepted, so a
    // refused date leaves the old text standing.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        form_->SetDate(index.row(), static_cast<QDateEdit*>(editor)->date());
    }

private:
    TForm46* form_;
};

} // namespace

TForm46::TForm46(std::vector<device::DatePoint> points, QStringList names, QDateTime now, QWidget* parent)
    : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm46>()), points_(std::move(points)), now_(std::move(now))
{
    ui_->setupUi(this);
    QTableWidget* grid = ui_->Grid1;
    grid->setColumnCount(7);
    grid->setHorizontalHeaderLabels({tr("Post"), tr("Lat"), tr("Lon"), tr("Namn"), tr("Datum"), tr("UTC Tid"), tr("Typ")});
    grid->setRowCount(static_cast<int>(points_.size()));
    for (std::size_t i = 0; i < points_.size(); ++i) {
        // value() gives an empty name when the list is shorter than the points.
        const QStringList cells = device::DatePointRow(points_[i], i, names.value(static_cast<int>(i)));
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c != kDateColumn)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == 5 && !points_[i].timeValid)
                item->setBackground(QColor(0xFF, 0, 0));
            grid->setItem(static_cast<int>(i), c, item);
        }
    }
    grid->setItemDelegateForColumn(kDateColumn, new DateDelegate(this));
    grid->resizeColumnsToContents();
    grid->setColumnWidth(kDateColumn, grid->columnWidth(kDateColumn) + 20);
    map_ = new DialogMap(ui_->MapPanel, this);
    ui_->Splitter1->setSizes({250, 350});
    // Connected after map_ exists and before row 0 is selected, since that selection already
    // reaches selectPoint.
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row) { selectPoint(row); });
    if (!points_.empty())
        grid->selectRow(0);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Abort); });
    ColorDate();
}

TForm46::~TForm46() = default;

// The selection made in the constructor has stored row 0 as the current map row even if nothing
// could be drawn then. Unless that is forgotten, selecting the same row here would return at once.
void TForm46::showEvent(QShowEvent* event)
{
    ResbokDialog::showEvent(event);
    // The row selected before the window bound the map is drawn now.
    map_->Forget();
    selectPoint(ui_->Grid1->currentRow());
}

// SelectRow drops negative rows before it runs the lambda, so only the upper bound is tested.
// Returning false, for an unbound map or a position that is not finite, keeps the timer from
// starting.
void TForm46::selectPoint(int row)
{
    map_->SelectRow(row, [this, row] {
        if (!map_->queuePoint || row >= static_cast<int>(points_.size()))
            return false;
        const device::ResbokData& p = points_[static_cast<std::size_t>(row)].rec;
        if (!std::isfinite(p.lat) || !std::isfinite(p.lon))
            return false;
        map_->queuePoint(p.lat, p.lon);
        return true;
    });
}

// The date is judged against the points as they stand before the change, and a refusal alters
// nothing. The negative test comes first because -1 would turn into a huge index in the cast.
bool TForm46::SetDate(int row, const QDate& date)
{
    if (row < 0 || !device::DateEditAllowed(points_, static_cast<std::size_t>(row), date, now_))
        return false;
    points_[static_cast<std::size_t>(row)].date = date;
    ui_->Grid1->item(row, kDateColumn)->setText(QLocale().toString(date, QLocale::ShortFormat));
    ColorDate();
    return true;
}

// Marks come from the whole list, so one new date may alter other rows and all are painted again.
// Normal therefore has to reset the brush, or an old colour would remain.
void TForm46::ColorDate()
{
    const device::DateMarks marks = device::MarkDates(points_, now_);
    for (std::size_t i = 0; i < marks.marks.size(); ++i) {
        QTableWidgetItem* item = ui_->Grid1->item(static_cast<int>(i), kDateColumn);
        switch (marks.marks[i]) {
        case device::DateMark::Faulty: item->setBackground(QColor(0xFF, 0, 0)); break;
        case device::DateMark::OutOfOrder: item->setBackground(QColor(0xFF, 0xFF, 0xC0)); break;
        case device::DateMark::Normal: item->setBackground(QBrush()); break;
        }
    }
    ui_->Label1->setText(tr("Antal felaktiga datum: ") + QString::number(marks.faulty));
    ui_->Button1->setEnabled(device::AllDatesValid(points_));
}

} // namespace resbok
