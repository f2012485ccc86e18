// The place editor tab: StringGrid2 shows the places register, one row per place. Every change is
// made in the register's array under an exclusive hold and queued for the places process; the
// rules (texts, sorting, cell values, the radius adjustment) are in journal/places/place_editor.h.

#include "mainwindow/main_form.h"

#include "mainwindow/grid/grid_view.h"
#include "journal/records/geo.h"
#include "journal/records/text_field.h"
#include "mainwindow/app_exception.h"
#include "journal/places/place_matching.h"
#include "journal/rules/purpose_strings.h"
#include "mainwindow/places/places_grid_model.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace resbok {

namespace {

// Hands the grid's keys to the window before the view sees them.
class GridKeys final : public QObject {
public:
    GridKeys(QObject* parent, const PlacesGridDelegate* delegate, std::function<bool(int, const QString&)> handler)
        : QObject(parent), delegate_(delegate), handler_(std::move(handler))
    {
    }
    // Returning true stops the key here, and the view never sees it. Keys the handler does not
    // want go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Keys on the numeric pad carry KeypadModifier; without the mask their digits would
            // look like a modified key and be passed over.
            const auto mods = key->modifiers() & ~Qt::KeypadModifier;
            // While a cell is being edited, U, a digit or Delete belongs to the text and must not
            // run a command. Combinations with Ctrl or Alt are left to the view too.
            if (!delegate_->editing() && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
                bool handled = false;
                Guarded([&] { handled = handler_(key->key(), key->text()); });
                if (handled)
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const PlacesGridDelegate* delegate_;
    std::function<bool(int, const QString&)> handler_;
};

// The place grid's columns fit the whole register, not only the rows a fit would sample or the
// rows in view: a name far down the list shows whole once scrolled to. A few candidate cells per
// column are measured (PlaceGridRows::widestRows), so a fill of 20,000 places measures a few
// dozen texts. The first fill with places sets each column to what it needs; later fills only
// widen, so a column the user made wider stays so.
void fitPlaceColumns(QTableView* grid, const PlaceGridRows& rows)
{
    if (rows.size() == 0)
        return;
    // An unset property reads as false. The return above comes before the mark is set, so filling
    // an empty register does not use up the first fit.
    const bool first = !grid->property(kColumnsFitted).toBool();
    grid->setProperty(kColumnsFitted, true);
    const QFontMetricsF metrics(grid->font());
    const double widest = metrics.maxWidth();
    // Half of a surrogate pair cannot be measured alone, so it counts as the font's widest
    // character. That may pick a candidate too many but does not rate such a text too narrow.
    const auto candidates = rows.widestRows(
        [&](char16_t c) { return QChar::isSurrogate(c) ? widest : metrics.horizontalAdvance(QChar(c)); }, 8);
    for (int c = 0; c < kPlaceColumns; ++c) {
        QStringList texts;
        if (c == 3)
            texts = PlaceTravelTypeNames();  // any place may be given any type
        for (std::size_t row : candidates[static_cast<std::size_t>(c)])
            texts << rows.cellText(row, c);
        const int need = ColumnWidthForTexts(*grid, c, texts);
        // With a need of 150, a column 200 wide shrinks to 150 on the first fit but stays at 200
        // on later ones, and a column 120 wide grows to 150 on both.
        if (first || grid->columnWidth(c) < need)
            grid->setColumnWidth(c, need);
    }
}

} // namespace

// Connects the grid to its model, editor, keys, signals and menus. Handlers of user actions go
// through Guarded, and row numbers are shifted here from the view's count from 0 to the window's
// count from 1.
void TForm1::buildPlaceEditor()
{
    // The pacer is created on first use without a lock, and GoogleGeoCode asks for it on a worker.
    // This call makes it beforehand on the window's thread.
    geocodePacer();
    placesModel_ = new PlacesGridModel(this);
    placesModel_->commit = [this](int row, int column, const QVariant& value) {
        // Starts as false, so a commit that does not run to its end is reported as not stored.
        bool stored = false;
        Guarded([&] { stored = StringGrid2CellEditValidateData(row + 1, column, value); });
        return stored;
    };
    StringGrid2->setModel(placesModel_);
    auto* delegate = new PlacesGridDelegate(StringGrid2);
    StringGrid2->setItemDelegate(delegate);
    StringGrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::AnyKeyPressed);
    StringGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter sees a key before the view does. Without it, AnyKeyPressed would open a cell
    // editor for U or a digit instead of running the command.
    StringGrid2->installEventFilter(new GridKeys(StringGrid2, delegate, [this](int key, const QString& text) {
        return StringGrid2KeyDown(key, text);
    }));
    connect(StringGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { Guarded([this, c] { StringGrid2CellClick(c); }); });
    // Must follow setModel(), which gives the view a new selection model; a connection made to an
    // earlier one would not hear the row changes.
    connect(StringGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                Guarded([&] {
                    Timer5->stop();
                    // 0 stands for no selected row.
                    StringGrid2SelectCell(current.isValid() ? current.row() + 1 : 0);
                });
            });
    connect(StringGrid2, &QTableView::clicked, this, [this] { CurrentPage = 1; });

    PopupMenu3 = new QMenu(StringGrid2);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    // Adds one menu entry. The object name identifies the action independently of its translated
    // text, and the handler is captured by value because this helper is gone when the entry is
    // chosen.
    auto item = [this](const QString& text, const char* name, void (TForm1::*handler)()) {
        QAction* a = PopupMenu3->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    item(tr("Lägg till adress <Ins>"), "AddPlace", &TForm1::AddPlaceClick);
    item(tr("Radera aktuell rad <Del>"), "DeleteLine1", &TForm1::DeleteLine1Click);
    item(tr("Uppdatera aktuell rad med adress från Google <U>"), "UpdateLineGoogle", &TForm1::UpdateLineGoogleClick);
    PopupMenu3->addSeparator();
    item(tr("Justera platsens radie..."), "AdjustRadius", &TForm1::AdjustRadiusClick);
    item(tr("Ändra platsens giltighet"), "ChangePlaceValidity", &TForm1::ChangePlaceValidityClick);
    item(tr("Ytterligare information"), "MorePlaceInfo", &TForm1::MorePlaceInfoClick);
    // The trip grid's popup leads to the place at a trip's start or end.
    if (auto* trips = StringGrid1->findChild<QMenu*>(QStringLiteral("PopupMenu1"), Qt::FindDirectChildrenOnly)) {
        trips->addSeparator();
        addCommand(trips, tr("Gå till Startpunkt i Platseditorn"), "start", &TForm1::startClick);
        addCommand(trips, tr("Gå till Slutpunkt i Platseditorn"), "slut", &TForm1::slutClick);
    }
    StringGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in its viewport's coordinates, so the viewport does the
    // mapping; the grid itself would be off by the size of its headers.
    connect(StringGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu3->popup(StringGrid2->viewport()->mapToGlobal(at)); });
}

// Refills the grid from the register. It takes a shared hold of its own, so the callers give back
// their exclusive hold before they call it.
void TForm1::UpdatePlacesStringGrid()
{
    if (!PlacesReg || !placesModel_)
        return;
    PlacesHold hold(*PlacesReg, false);
    if (!hold)
        return;
    Status(tr("Uppdaterar platseditor..."));
    PlaceValidityNames names;
    names.group = [this](std::uint8_t category) { return CategoryToString(category); };
    names.journal = [this](std::uint64_t id) { return ResbokNameForID(id); };
    // The register as it stands now: the cells shown are formed from it later, without a hold.
    const auto places = PlacesReg->Places().records();
    PlaceGridRows rows(places, names);
    // Saved first, because the refill below sets PlacesRow to 0.
    const int keep = PlacesRow;
    placesModel_->setRows(std::move(rows));
    fitPlaceColumns(StringGrid2, placesModel_->rows());
    if (QAction* exportPlaces = action("ExportPlaces"))
        exportPlaces->setEnabled(!places.empty());
    // The selection survives the refill.
    PlacesRow = 0;
    // If 12 was selected and only 11 rows are left, nothing is selected and PlacesRow stays 0.
    if (keep > 0 && keep <= placesModel_->rowCount())
        StringGrid2->selectRow(keep - 1);
}

// False also when there is no grid yet or its delegate is of another type.
bool TForm1::PlacesGridEditing() const
{
    const auto* delegate = StringGrid2 ? qobject_cast<const PlacesGridDelegate*>(StringGrid2->itemDelegate()) : nullptr;
    return delegate && delegate->editing();
}

// Sorts the register's own array, not a view of it, hence the exclusive hold. Place indexes taken
// before the click may mean other places afterwards, and the refill keeps the row number rather
// than the place.
void TForm1::StringGrid2CellClick(int column)
{
    Timer5->stop();
    if (!PlacesReg || column < 0 || column > 9)
        return;
    {
        PlacesHold hold(*PlacesReg, true);
        // Fewer than two places are already in order, so neither sort nor refill is needed.
        if (!hold || PlacesReg->Places().size() < 2)
            return;
        Status(tr("Sorterar..."));
        SortPlaces(PlacesReg->Places().editAll(), column);
    }
    UpdatePlacesStringGrid();
}

// Stores one edited cell. False means the value was refused or the row could not be reached; true
// also covers a value equal to the old one, which queues nothing and causes no refill.
bool TForm1::StringGrid2CellEditValidateData(int row, int column, const QVariant& value)
{
    Timer5->stop();
    if (!PlacesReg || row < 1)
        return false;
    bool changed = false;
    {
        PlacesHold hold(*PlacesReg, true);
        if (!hold || static_cast<std::uint32_t>(row - 1) >= PlacesReg->Places().size())
            return false;
        // The edit is tried on a copy, so a refused value leaves the register's record untouched.
        PlacesStruct scratch = PlacesReg->Places()[static_cast<std::uint32_t>(row - 1)];
        // Column 3 is the travel type and arrives as a number in the last argument; the other
        // columns arrive as text.
        const PlaceCellEdit edit = column == 3 ? CommitPlaceCell(scratch, column, {}, value.toInt())
                                               : CommitPlaceCell(scratch, column, value.toString());
        if (edit.refused)
            return false;
        if (edit.changed) {
            PlacesStruct& place = PlacesReg->Places().edit(static_cast<std::uint32_t>(row - 1));
            place = scratch;
            PlacesReg->AddPlaceToChangeStream(place, false);
            changed = true;
        }
    }
    if (changed) {
        // The model is refilled once the editor has closed.
        QTimer::singleShot(0, this, [this] { Guarded([this] { UpdatePlacesStringGrid(); }); });
    }
    return true;
}

// Runs the grid's one-key commands and returns true when the key is used up. Insert comes first
// because it needs no selected row; the others act on the current one.
bool TForm1::StringGrid2KeyDown(int key, const QString& text)
{
    Timer5->stop();
    if (!PlacesReg)
        return false;
    if (key == Qt::Key_Insert) {
        AddPlaceLine();
        return true;
    }
    const int selected = StringGrid2->currentIndex().isValid() ? StringGrid2->currentIndex().row() : -1;
    if (selected < 0)
        return false;
    if (key == Qt::Key_Delete) {
        DeletePlaceLine(selected);
        return true;
    }
    // A key that gives no single character, such as an arrow, becomes a null QChar, which is
    // neither U nor a digit.
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    const std::optional<t_type> type = PlaceKeyTravelType(c);
    const bool google = c.toUpper() == QLatin1Char('U');
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // False hands the key back to the view, where it may move the selection or open a cell editor.
    if (!type && !google && !digit)
        return false;
    if (type || digit) {
        // A digit copies that quick purpose; an empty one changes nothing.
        const QString purpose = digit ? PurposeText(PurposeStrings2, c.digitValue()) : QString();
        // Still counted as used; false would let the digit open a cell editor.
        if (digit && purpose.isEmpty())
            return true;
        // Lives only in this branch. The look-up in the other branch takes its own hold on a
        // worker, and the refill below needs a shared one.
        PlacesHold hold(*PlacesReg, true);
        if (!hold || static_cast<std::uint32_t>(selected) >= PlacesReg->Places().size())
            return true;
        PlacesStruct& place = PlacesReg->Places().edit(static_cast<std::uint32_t>(selected));
        if (type)
            place.travel_type = *type;
        else
            StrToWchar(place.purpose, purpose);
        PlacesReg->AddPlaceToChangeStream(place, false);
    } else if (!NamePlaceRowByAddress(selected)) {
        // A failed look-up keeps the selection where it is; only a change moves on to the next
        // row.
        return true;
    }
    UpdatePlacesStringGrid();
    // The selected index counts from 0: index 4 is grid row 5, so the next is 6, or 4 + 2.
    SelectGridRow(StringGrid2, selected + 2);   // the next row (grid rows count from 1)
    return true;
}

// Remembers the selected row and queues the place's circle for the map. A repeat of the same row
// is ignored, which is why the refill sets PlacesRow to 0 before it selects the row again: the
// circle then follows a changed position or radius.
void TForm1::StringGrid2SelectCell(int row)
{
    if (!PlacesReg || row == PlacesRow)
        return;
    PlacesRow = row;
    Timer2->stop();
    if (row < 1)
        return;
    PlacesHold hold(*PlacesReg, false);
    // The register may have shrunk since the grid was filled, so the row is checked against its
    // present size.
    if (!hold || static_cast<std::uint32_t>(row - 1) >= PlacesReg->Places().size())
        return;
    const PlacesStruct& place = PlacesReg->Places()[static_cast<std::uint32_t>(row - 1)];
    QueueMapCircle(place.lat, place.lon, place.radius);
}

void TForm1::DeleteLine1Click()
{
    if (PlacesRow > 0)
        DeletePlaceLine(PlacesRow - 1);
}

// The one path for deleting a row, used by both the Delete key and the menu. The index counts from
// 0, unlike PlacesRow.
void TForm1::DeletePlaceLine(int index)
{
    if (!PlacesReg || index < 0)
        return;
    {
        PlacesHold hold(*PlacesReg, true);
        if (!hold || static_cast<std::uint32_t>(index) >= PlacesReg->Places().size())
            return;
        Status(tr("Raderar från platseditorn..."));
        PlacesStruct& place = PlacesReg->Places().edit(static_cast<std::uint32_t>(index));
        // The queued record must already carry the mark, and it has to be queued before remove()
        // takes it out of the array.
        place.ErasedRecord = true;
        PlacesReg->AddPlaceToChangeStream(place, false);
        PlacesReg->Places().remove(static_cast<std::uint32_t>(index));
    }
    UpdatePlacesStringGrid();
}

// Does the same look-up as the U key, but the selection stays on the row.
void TForm1::UpdateLineGoogleClick()
{
    if (PlacesRow > 0 && NamePlaceRowByAddress(PlacesRow - 1))
        UpdatePlacesStringGrid();
}

} // namespace resbok

namespace resbok {

// The trip grid's "Gå till Startpunkt/Slutpunkt i Platseditorn": the place covering the selected
// trip's start (or end) at its time, selected on the place tab.
void TForm1::startClick()
{
    jumpToPlaceOfTrip(false);
}

void TForm1::slutClick()
{
    jumpToPlaceOfTrip(true);
}

// Finds the place for one end of the selected trip and shows it on the place tab. Without a
// register, a valid trip row or a matching place it returns before the tab changes.
void TForm1::jumpToPlaceOfTrip(bool endPoint)
{
    const int trip = SelectedGridRow(StringGrid1);
    if (!PlacesReg || !HasResbokIndex() || trip < 1 || trip > static_cast<int>(ResbokIndex().size()))
        return;
    const ResbokIndexStruct& row = ResbokIndex()[static_cast<std::size_t>(trip - 1)];
    // A trip spans several journal records: its start is read from the first and its end from the
    // last.
    const std::uint32_t record = endPoint ? row.slut_index : row.start_index;
    if (record >= Journal.ResbokData.size())
        return;
    const ResbokStruct& r = Journal.ResbokData[record];
    // The result is signed and wide, so a negative value can mean that no place was found while 0
    // remains a valid index. Position and time come from the same end of the trip.
    const std::int64_t index =
        GetPlaceIndex(*PlacesReg, endPoint ? r.o_slut_lat : r.o_start_lat, endPoint ? r.o_slut_lon : r.o_start_lon,
                      false, true, true, endPoint ? r.o_slut_date_time : r.o_start_date_time, false,
                      JournalPlaceScope {Journal.lhs.Category, Journal.ActiveUnit}, this);
    if (index < 0)
        return;
    PageControl1->setCurrentWidget(PlacesSheet);
    // The found index counts from 0 and grid rows from 1, so place 0 is row 1.
    SelectGridRow(StringGrid2, static_cast<int>(index) + 1);
    StringGrid2->setFocus();
}

} // namespace resbok
