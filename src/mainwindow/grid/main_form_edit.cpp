// Editing trips in the trip grid: the in-place editors and what a choice or an edited cell does,
// the keys, the double clicks into the time and fill-up dialogs, the popup menu, merging, and
// inserting, splitting and deleting trips. The rules are in journal/journals/trip_edit.h and
// grid/trip_cell_edit.h; these handlers pass on what the user did, run the recalculations that
// depend on it and rebuild the grids.

#include "mainwindow/main_form.h"

#include "deploy/deployment.h"
#include "dialogs/insert_trip_dialog.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/trip_edit_dialogs.h"
#include "journal/chain/calculation_chain.h"
#include "journal/records/date_time.h"
#include "journal/records/fuel_text.h"
#include "journal/places/place_matching.h"
#include "journal/rules/rules_handler.h"
#include "journal/records/text_field.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/busy_claim.h"
#include "mainwindow/grid/grid_models.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/map/map_widget.h"
#include "mainwindow/status_window.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace resbok {

namespace {

// The trip grid's in-place editors. A choice or an edited text is applied after the editor has
// closed (the rebuild resets the model, which must not happen inside the view's commit).
class TripCellDelegate final : public QStyledItemDelegate {
public:
    // The grid is the parent and thereby the owner: setItemDelegate does not take ownership.
    TripCellDelegate(TForm1* form) : QStyledItemDelegate(form->StringGrid1), form_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Model rows count from 0, while the form's row numbers count from 1 with 0 for none.
        const int row = index.row() + 1;
        const int column = index.column();
        // Read and cleared for whatever kind of editor follows, so a double click that ends in a
        // line editor does not make a later F2 open a list.
        const bool list = std::exchange(listOnOpen_, false);
        switch (form_->StringGrid1GetInplaceEditorType(row, column)) {
        case CellEditor::None:
            return nullptr;
        case CellEditor::Line: {
            auto* edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("InplaceEdit"));
            editor_ = edit;
            return edit;
        }
        case CellEditor::Combo: {
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("InplaceCombo"));
            // Besides filling the box, this stores row and column in the form, from where
            // setModelData and destroyEditor take them.
            form_->StringGrid1GetInplaceEditorProperties(row, column, box);
            // The property carries the state of the choice: -1 while nothing is chosen, the item's
            // number once it is, and -2 when the edit has been queued.
            box->setProperty("chosen", -1);
            auto* self = const_cast<TripCellDelegate*>(this);
            // activated reports the user's own choices and stays silent when code sets the current
            // index, so filling the box applies nothing.
            connect(box, &QComboBox::activated, box, [self, box](int item) {
                // Must be set before commitData, which leads straight into setModelData, where it
                // is read.
                box->setProperty("chosen", item);
                Q_EMIT self->commitData(box);
                Q_EMIT self->closeEditor(box);
            });
            self->editor_ = box;
            if (list)
                self->listFor_ = box;
            return box;
        }
        }
        return nullptr;
    }

    // A choice list is never narrower than its longest choice, even in a narrow column.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        QRect shown = option.rect;
        if (qobject_cast<QComboBox*>(editor))
            shown.setWidth(std::max(shown.width(), editor->sizeHint().width()));
        editor->setGeometry(shown);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // A combo box needs nothing here, as createEditor has already filled it.
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(index.data().toString().trimmed());
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // The model is left untouched: the edit goes to the form's queue and reaches the grid
        // through the rebuild.
        TForm1::PendingTripEdit edit;
        edit.column = index.column();
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const int item = box->property("chosen").toInt();
            // A second commit of the same box, for instance when it loses focus after the choice,
            // then stops at the test below. A commit without a choice passes with item -1, which
            // later ends in a plain rebuild.
            box->setProperty("chosen", -2);  // applied once
            if (item < -1)
                return;
            edit.combo = true;
            edit.item = item;
            // The combo's row and column are those its list was filled for, remembered in the
            // form; a line editor takes them from the index.
            edit.row = form_->ResbokComboBoxRow;
            edit.column = form_->ResbokComboBoxCol;
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            edit.row = index.row() + 1;
            edit.text = line->text();
        } else {
            return;
        }
        form_->queueTripEdit(std::move(edit));
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // Compared first, because another editor may have been opened before this one is
        // destroyed.
        if (editor_ == editor)
            editor_ = nullptr;
        // A combo closed without a choice still rebuilds the grid.
        if (auto* box = qobject_cast<QComboBox*>(editor); box && box->property("chosen").toInt() == -1) {
            // Marked as handled before queueing, so the one closing gives one edit.
            box->setProperty("chosen", -2);
            TForm1::PendingTripEdit edit;
            edit.combo = true;
            edit.row = form_->ResbokComboBoxRow;
            edit.column = form_->ResbokComboBoxCol;
            form_->queueTripEdit(std::move(edit));
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // A double click that opens a choice list shows the list at once, as a drop-down does on
    // the first click. It opens when the button is released: shown on the press, the list
    // would take a slow release as a choice of the item under the pointer, and close on one
    // beside it.
    void showListOnRelease() { listOnOpen_ = true; }
    void buttonReleased()
    {
        // Cleared here as well, for a double click on a cell that opened no editor.
        listOnOpen_ = false;
        QComboBox* box = std::exchange(listFor_, nullptr);
        // The box may have been closed or replaced before the button came up, hence the
        // comparison. The call is queued so the list appears after the release has been dealt
        // with, and since the box is its context object it is dropped if the box is destroyed
        // first.
        if (box && box == editor_)
            QMetaObject::invokeMethod(box, [box] { box->showPopup(); }, Qt::QueuedConnection);
    }

    // The open editor's value handed over and the editor closed, as Enter does.
    void commitOpenEditor()
    {
        if (QWidget* editor = editor_) {
            // Cleared before the signals, so a call made while they run finds no open editor. A
            // combo box without a choice hands over item -1.
            editor_ = nullptr;
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

private:
    TForm1* form_;
    // A QPointer, because the view deletes editors on its own; it then turns null by itself.
    mutable QPointer<QWidget> editor_;  // the editor open now, if any
    // A double click's editor is being opened; the choice list it opened, to show on release.
    mutable bool listOnOpen_ = false;
    QPointer<QComboBox> listFor_;
};

// The grid's mouse button released: the delegate may show the list a double click opened.
class ReleaseWatch final : public QObject {
public:
    ReleaseWatch(TripCellDelegate* delegate) : QObject(delegate), delegate_(delegate) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            delegate_->buttonReleased();
        // The release is watched and passed on, so the view still handles it.
        return false;
    }

private:
    TripCellDelegate* delegate_;
};

// Keys of the trip grid: those the grid's commands take are swallowed, the others go on.
class TripKeys final : public QObject {
public:
    TripKeys(TForm1* form) : QObject(form->StringGrid1), form_(form) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        bool swallowed = false;
        Guarded([&] { swallowed = form_->StringGrid1KeyDown(key->key(), key->modifiers(), key->text()); });
        // A true answer keeps the key from the view, whose own keyboard search would otherwise
        // take the letters.
        return swallowed;
    }

private:
    TForm1* form_;
};

// The main window's content is disabled while a trip dialog is open.
class ContentDisabled {
public:
    // The destructor enables the content again on every way out of the handler, an exception
    // included. Two of these must not be nested over the same widget: the inner one's end would
    // enable it while the outer dialog is still open.
    explicit ContentDisabled(QWidget* content) : content_(content) { content_->setEnabled(false); }
    ~ContentDisabled() { content_->setEnabled(true); }
    ContentDisabled(const ContentDisabled&) = delete;
    ContentDisabled& operator=(const ContentDisabled&) = delete;

private:
    QWidget* content_;
};

QStringList fuelNames()
{
    QStringList names;
    // Counts up from 0 until a number has no name, so a name's position in the list is its
    // fuel_type value. The values must therefore have no gap, or the names after it would be lost.
    for (std::uint32_t f = 0;; ++f) {
        QString unit;
        const QString name = FuelToStr(static_cast<fuel_type>(f), unit);
        if (name.isEmpty())
            break;
        names << name;
    }
    return names;
}

QAction* menuItem(QMenu* menu, QObject* owner, const QString& text, const char* name, std::function<void()> run)
{
    auto* item = menu->addAction(text);
    // PopupMenu1Popup finds the entries by this name, so a name changed here must be changed there
    // too.
    item->setObjectName(QString::fromLatin1(name));
    QObject::connect(item, &QAction::triggered, owner, [run] { Guarded(run); });
    return item;
}

} // namespace

// --- Wiring -----------------------------------------------------------------------------------

void TForm1::buildTripEditing()
{
    auto* delegate = new TripCellDelegate(this);
    StringGrid1->setItemDelegate(delegate);
    // A click selects the clicked row alone, also inside a selection (a type key then changes
    // that trip only); an editor opens by double click or F2.
    StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Keys arrive at the grid itself but mouse events at its viewport, so the two filters sit on
    // different objects.
    StringGrid1->installEventFilter(new TripKeys(this));
    StringGrid1->viewport()->installEventFilter(new ReleaseWatch(delegate));
    connect(StringGrid1, &QTableView::clicked, this, [this](const QModelIndex& i) {
        Guarded([this, i] { StringGrid1CellClick(i.column(), i.row() + 1); });
    });
    // The view opens the cell's editor right after this signal.
    connect(StringGrid1, &QTableView::doubleClicked, this, [this, delegate](const QModelIndex& i) {
        // Must be set before this handler returns, since createEditor reads it when the view opens
        // the editor.
        delegate->showListOnRelease();
        Guarded([this, i] {
            // The click comes first: it sets the selected row and the time and fuel flags that
            // StringGrid1DblClick and the editor choice read.
            StringGrid1CellClick(i.column(), i.row() + 1);
            StringGrid1DblClick();
        });
    });

    // The trip grid's popup: the copy commands' area may have made it already.
    PopupMenu1 = StringGrid1->findChild<QMenu*>(QStringLiteral("PopupMenu1"), Qt::FindDirectChildrenOnly);
    // Looked up first, so the entries below are added to a popup that already exists instead of to
    // a second one.
    if (!PopupMenu1) {
        PopupMenu1 = new QMenu(StringGrid1);
        PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
        connect(StringGrid1, &QWidget::customContextMenuRequested, PopupMenu1,
                [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
    }
    // The entries are switched on, off or hidden each time the popup opens, so their states here
    // do not matter.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { Guarded([this] { PopupMenu1Popup(); }); });
    QMenu* m = PopupMenu1;
    m->addSeparator()->setObjectName(QStringLiteral("N10"));
    // The first argument picks the reading, false for the row's start and true for its end; the
    // second locks or releases it.
    menuItem(m, this, tr("Lås ingående mätarställning"), "LockIn", [this] { SetOdometerLock(false, true); });
    menuItem(m, this, tr("Lås utgående mätarställning"), "LockOut", [this] { SetOdometerLock(true, true); });
    menuItem(m, this, tr("Frigör/Återställ ingående mätarställning"), "ReleaseIn", [this] { SetOdometerLock(false, false); });
    menuItem(m, this, tr("Frigör/Återställ utgående mätarställning"), "ReleaseOut", [this] { SetOdometerLock(true, false); });
    m->addSeparator();
    menuItem(m, this, tr("Slå ihop markerade resor"), "MergeSelected", [this] { MergeSelectedClick(); });
    menuItem(m, this, tr("Slå isär markerad resa"), "UnMergeSelected", [this] { UnMergeSelectedClick(); });
    menuItem(m, this, tr("Slå isär alla resor"), "UnMergeAll", [this] { UnMergeAllClick(); });
    m->addSeparator();
    menuItem(m, this, tr("Lägg till mellanliggande stopp på markerad resa"), "AddInBetweenTravel",
             [this] { AddInBetweenTravelClick(); });
    menuItem(m, this, tr("Lägg till betalstation"), "AddPayStation", [this] { AddPayStationClick(); });
    menuItem(m, this, tr("Bränslepåfyllning vid resans startpunkt"), "Fuel", [this] { FuelClick(); });
    menuItem(m, this, tr("Lägg till helt ny rad <Ins>"), "InsertNewResbokLine", [this] { InsertNewResbokLineClick(); });
    menuItem(m, this, tr("Ta bort markerad rad/markerade rader <Del>"), "DeleteResbokLine1",
             [this] { DeleteResbokLine1Click(); });
    m->addSeparator();
    menuItem(m, this, tr("Ändra markering till Tjänst"), "ChangeToBuisness", [this] { SetTravelTypeOfSelection(t_buisness); });
    menuItem(m, this, tr("Ändra markering till Privat"), "ChangeToPrivate", [this] { SetTravelTypeOfSelection(t_private); });
    menuItem(m, this, tr("Ändra markering till Deklaration"), "ChangeToTax", [this] { SetTravelTypeOfSelection(t_tax); });
    menuItem(m, this, tr("Ändra markering till Auto"), "ChangeToAuto", [this] { SetTravelTypeOfSelection(std::nullopt); });
    m->addSeparator();
    // The popup, not the grid's action list, is the trip grid's context menu; the grid's own
    // actions (the quick purposes) join the popup when it opens.
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
}

std::vector<int> TForm1::SelectedTripRows() const
{
    // Gives row numbers from 1, in ascending order. selectedRows follows the order of selection,
    // so the sort is needed by callers that take front and back as the ends of the selection.
    // Model rows beyond the index are dropped.
    std::vector<int> rows;
    const int count = static_cast<int>(ResbokIndex().size());
    for (const QModelIndex& i : StringGrid1->selectionModel()->selectedRows())
        if (i.row() < count)
            rows.push_back(i.row() + 1);
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TForm1::FocusedTripRow() const
{
    // The current cell, which need not lie in the selection; 0 when there is none. Commands for a
    // single trip act on this row, and some of them also ask for exactly one selected row.
    const QModelIndex i = StringGrid1->selectionModel()->currentIndex();
    return i.isValid() && i.row() < static_cast<int>(ResbokIndex().size()) ? i.row() + 1 : 0;
}

std::int64_t TForm1::coveringPlace(const ResbokStruct& trip, bool end)
{
    // Without a register no place can cover the trip. Callers test for 0 or above.
    if (!PlacesReg)
        return -1;
    // The lookup uses the position and the time of the one end asked for, the start's or the
    // end's, within the open journal's own scope.
    const JournalPlaceScope scope {Journal.lhs.Category, Journal.ActiveUnit};
    return end ? GetPlaceIndex(*PlacesReg, trip.o_slut_lat, trip.o_slut_lon, false, true, true, trip.o_slut_date_time,
                               false, scope, this)
               : GetPlaceIndex(*PlacesReg, trip.o_start_lat, trip.o_start_lon, false, true, true,
                               trip.o_start_date_time, false, scope, this);
}

// Every edit ends here: the travel-type recalculation when asked for, the change mark, the
// rebuild, and with selectNext the row below the selected one becomes the selected one.
void TForm1::afterTripEdit(bool typeChain, bool selectNext)
{
    rebuildAfterChain([this, typeChain] {
        // Asked for when travel types, times or the set of trips changed. Renamed places,
        // connected distances and odometer readings leave it out.
        if (typeChain) {
            const ChainContext context = chainContext();
            RulesHandler(Journal, context);
            Traktamente(Journal, context);
            PayCalc(Journal, context);
        }
        Journal.MustSaveResbokData = true;
    });
    if (selectNext)
        SelectNextRow(StringGrid1);
}

// The odometer scaling judges a changed array; refused, the previous array comes back and the
// scaling's message is shown in the status window.
bool TForm1::scaleOrRollBack(std::vector<ResbokStruct> previous)
{
    // Called with the records already changed and the earlier ones handed over by move. On false
    // the caller must return at once: the old records are back, the grid is rebuilt and the
    // message is shown.
    ScalefactorHandler(Journal, chainContext());
    if (Journal.Scaling.ok)
        return true;
    // Copied before the second scaling, which replaces Journal.Scaling and with it the message.
    const QString error = Journal.Scaling.error;
    Journal.ResbokData = std::move(previous);
    // Run again so that Journal.Scaling describes the restored records and not the refused ones.
    ScalefactorHandler(Journal, chainContext());
    UpdateResbokStringGrid(false);
    DisplayStatusError(error, true);
    return false;
}

// --- In-place editors -------------------------------------------------------------------------

CellEditor TForm1::StringGrid1GetInplaceEditorType(int row, int column)
{
    const auto& index = ResbokIndex();
    if (row < 1 || static_cast<std::size_t>(row) > index.size())
        return CellEditor::None;
    const ResbokIndexStruct& r = index[static_cast<std::size_t>(row - 1)];
    // An end at a pay station is not looked up among the places.
    const bool start = column == tripcol::Startpunkt && !r.start_pay;
    const bool slut = column == tripcol::Slutpunkt && !r.slut_pay;
    // The lookup runs just for the column in question, since the first condition stops the others
    // before the register is searched.
    const bool startCovered = start && coveringPlace(Journal.ResbokData[r.start_index], false) >= 0;
    const bool slutCovered = slut && coveringPlace(Journal.ResbokData[r.slut_index], true) >= 0;
    const CellEditor kind = TripCellEditor(r, column, FuelPurposeSelected && SelectedRow == row, startCovered,
                                           slutCovered);
    if (kind != CellEditor::None)
        ResbokCol = column;
    return kind;
}

void TForm1::StringGrid1GetInplaceEditorProperties(int row, int column, QComboBox* box)
{
    // Stored before the row is checked, together with an emptied NearIndex, so the places of an
    // earlier list cannot be taken for this one's.
    ResbokComboBoxRow = row;
    ResbokComboBoxCol = column;
    NearIndex.clear();
    const auto& index = ResbokIndex();
    if (row < 1 || static_cast<std::size_t>(row) > index.size())
        return;
    const ResbokIndexStruct& r = index[static_cast<std::size_t>(row - 1)];
    const auto& data = Journal.ResbokData;
    if (column == tripcol::Restyp) {
        box->addItems(TravelTypeItems());
        box->setCurrentIndex(TravelTypeItem(data[r.start_index].travel_type));
        return;
    }
    if (column == tripcol::Startpunkt) {
        const ResbokStruct& s = data[r.start_index];
        const std::int64_t p = coveringPlace(s, false);
        std::int64_t n = -1;
        QString extra;
        // The neighbour's place is offered when the previous trip's end and this start differ both
        // in position and in name and a place covers that end. If one condition fails, n stays
        // below 0 and the extra text empty. The first record has no previous trip.
        if (r.start_index > 0) {
            const ResbokStruct& prev = data[r.start_index - 1];
            if ((prev.o_slut_lat != s.o_start_lat || prev.o_slut_lon != s.o_start_lon) &&
                WcharToStr(prev.slut_name) != WcharToStr(s.start_name) && (n = coveringPlace(prev, true)) >= 0)
                extra = QStringLiteral("[Anslut mot föregående slutpunkt]");
        }
        FillPlaceCombo(p, n, extra, box, s.distance);
    } else if (column == tripcol::Slutpunkt) {
        const ResbokStruct& e = data[r.slut_index];
        const std::int64_t p = coveringPlace(e, true);
        std::int64_t n = -1;
        QString extra;
        // The same offer at the other end, made towards the following trip; the last record has
        // none.
        if (r.slut_index + 1 < data.size()) {
            const ResbokStruct& next = data[r.slut_index + 1];
            if ((next.o_start_lat != e.o_slut_lat || next.o_start_lon != e.o_slut_lon) &&
                WcharToStr(next.start_name) != WcharToStr(e.slut_name) && (n = coveringPlace(next, false)) >= 0)
                extra = QStringLiteral("[Anslut mot nästa startpunkt]");
        }
        FillPlaceCombo(p, n, extra, box, e.distance);
    }
}

void TForm1::FillPlaceCombo(std::int64_t index, std::int64_t neighbourIndex, const QString& extraText, QComboBox* box,
                            float maxDistance)
{
    box->clear();
    NearIndex.clear();
    if (!PlacesReg)
        return;
    // The register is held while its records are read. If it cannot be held the list stays empty.
    PlacesHold hold(*PlacesReg, false);
    if (!hold)
        return;
    // Box and NearIndex keep the same order, so the item number the user chooses is also the index
    // of the place in InplaceComboClosePopup.
    NearIndex = PlaceComboItems(PlacesReg->Places().records(), index, neighbourIndex, extraText, maxDistance);
    for (const PlaceComboItem& item : NearIndex)
        box->addItem(item.text);
    box->setCurrentIndex(NearIndex.empty() ? -1 : 0);
    box->setMaxVisibleItems(std::min<int>(static_cast<int>(NearIndex.size()), 10));
}

void TForm1::InplaceComboClosePopup(int item)
{
    const auto& index = ResbokIndex();
    const int row = ResbokComboBoxRow;
    const int column = ResbokComboBoxCol;
    // List and column are taken out and reset before anything is applied, so a repeated call has
    // no old choice to act on.
    std::vector<PlaceComboItem> items = std::move(NearIndex);
    NearIndex.clear();
    ResbokComboBoxCol = -1;
    // An item below 0 means the list was closed without a choice. The grid is still rebuilt, with
    // no record changed.
    if (row < 1 || static_cast<std::size_t>(row) > index.size() || item < 0) {
        UpdateResbokStringGrid(false);
        return;
    }
    // Copied, because the rebuild replaces the index this row comes from.
    const ResbokIndexStruct r = index[static_cast<std::size_t>(row - 1)];
    auto& data = Journal.ResbokData;

    if (column == tripcol::Restyp) {
        std::optional<TripSpan> span;
        // Item 0 gives the trip back to the type of its places; items 1, 2 and 3 set business,
        // private and tax by hand.
        if (item == 0)
            span = SetPlacesTravelType(data, r.start_index, r.slut_index);
        else if (item <= 3)
            span = SetManualTravelType(data, r.start_index, r.slut_index,
                                       item == 1 ? t_buisness : item == 2 ? t_private : t_tax);
        // Names and rules are worked out again for the records named by the returned span, not for
        // the whole journal.
        if (span && PlacesReg) {
            const JournalPlaceScope scope {Journal.lhs.Category, Journal.ActiveUnit};
            AddNamesAndRulesToResbokSpan(*PlacesReg, data, static_cast<std::size_t>(span->start),
                                         static_cast<std::size_t>(span->slut), false, scope,
                                         Journal.MustSaveResbokData, this);
        }
        afterTripEdit(true, false);
        return;
    }
    if ((column != tripcol::Startpunkt && column != tripcol::Slutpunkt) ||
        static_cast<std::size_t>(item) >= items.size()) {
        UpdateResbokStringGrid(false);
        return;
    }
    const bool start = column == tripcol::Startpunkt;
    // A merged row has its start in its first record and its end in its last, so the two columns
    // change different records.
    const std::size_t rec = start ? r.start_index : r.slut_index;
    const PlaceComboItem& chosen = items[static_cast<std::size_t>(item)];
    if (chosen.connect) {
        const auto before = start ? ConnectToPrevious(data, rec) : ConnectToNext(data, rec);
        // before holds the record's earlier o_distance, or nothing when no connection was made. If
        // the scaling refuses the new length, the old one is put back and the scaling run again to
        // match it.
        if (before) {
            ScalefactorHandler(Journal, chainContext());
            if (!Journal.Scaling.ok) {
                data[rec].o_distance = *before;
                ScalefactorHandler(Journal, chainContext());
            }
        }
    } else {
        // The register may have changed while the list was open: the name is applied only when
        // the item still stands for the same place.
        bool current = false;
        if (PlacesReg) {
            PlacesHold hold(*PlacesReg, false);
            current = hold && PlaceItemCurrent(PlacesReg->Places().records(), chosen);
        }
        if (current) {
            // The last argument is true when another entry than the first in the list was chosen.
            if (start)
                RenameStart(data, rec, chosen.name, item > 0);
            else
                RenameEnd(data, rec, chosen.name, item > 0);
        }
        if (!current) {
            UpdateResbokStringGrid(false);
            return;
        }
    }
    afterTripEdit(false, false);
}

void TForm1::queueTripEdit(PendingTripEdit edit)
{
    // Row numbers can shift before the edit is applied, so it also carries the journal's unit and
    // the trip's start and end times. tripEditRow finds the trip by these.
    edit.unit = Journal.ActiveUnit;
    const auto& index = ResbokIndex();
    const auto& data = Journal.ResbokData;
    if (edit.row >= 1 && static_cast<std::size_t>(edit.row) <= index.size()) {
        const ResbokIndexStruct& r = index[static_cast<std::size_t>(edit.row - 1)];
        if (r.start_index < data.size() && r.slut_index < data.size()) {
            edit.start = data[r.start_index].o_start_date_time;
            edit.end = data[r.slut_index].o_slut_date_time;
        } else {
            // Row 0 marks an edit without a trip; applying it leads to a rebuild and no change.
            edit.row = 0;
        }
    } else {
        edit.row = 0;
    }
    pendingTripEdits_.push_back(std::move(edit));
    // A delay of 0 runs the edit from the event loop, after the view has finished with the editor.
    // Of several queued edits the first timer applies them all, and the later ones find an empty
    // queue.
    QTimer::singleShot(0, this, [self = QPointer<TForm1>(this)] {
        if (self)
            Guarded([&] { self->applyTripEdit(); });
    });
}

int TForm1::tripEditRow(const PendingTripEdit& edit) const
{
    if (edit.row == 0)
        return 0;
    const auto& index = ResbokIndex();
    const auto& data = Journal.ResbokData;
    // The times are compared exactly: they are copies of stored values and not results of a
    // calculation. An edit whose trip has since been given another time finds no row.
    const auto same = [&](std::size_t row) {
        const ResbokIndexStruct& r = index[row - 1];
        return r.start_index < data.size() && r.slut_index < data.size()
            && data[r.start_index].o_start_date_time == edit.start && data[r.slut_index].o_slut_date_time == edit.end;
    };
    // The old row is tried first, which settles it when two trips share both times. Otherwise the
    // trip is searched for: typed in row 5 with two earlier rows gone since, it is found in row 3.
    if (static_cast<std::size_t>(edit.row) <= index.size() && same(static_cast<std::size_t>(edit.row)))
        return edit.row;
    for (std::size_t row = 1; row <= index.size(); ++row)
        if (same(row))
            return static_cast<int>(row);
    return 0;
}

void TForm1::applyTripEdit()
{
    while (!pendingTripEdits_.empty()) {
        // Taken off the queue before it is applied, so a call that arrives meanwhile does not
        // apply it a second time.
        const PendingTripEdit edit = std::move(pendingTripEdits_.front());
        pendingTripEdits_.pop_front();
        // The journal it was typed into has been closed or replaced: there is nothing to land on.
        if (closed_ || edit.unit == 0 || edit.unit != Journal.ActiveUnit)
            continue;
        applyTripEdit(edit);
    }
}

void TForm1::applyTripEdit(const PendingTripEdit& edit)
{
    const int row = tripEditRow(edit);
    if (edit.combo) {
        // Set again from the edit, since another list may have been opened after this one was
        // queued. A trip that is gone turns the choice into -1, a plain rebuild.
        ResbokComboBoxRow = row;
        ResbokComboBoxCol = edit.column;
        InplaceComboClosePopup(row != 0 ? edit.item : -1);
    } else if (row != 0) {
        StringGrid1CellEditValidateData(row, edit.column, edit.text);
    } else {
        UpdateResbokStringGrid(false);
    }
}

void TForm1::commitTripEdit()
{
    // Brings a value still being typed into the journal at once. Closing the editor queues it and
    // applyTripEdit then empties the queue without waiting for the timer, which later finds
    // nothing to do.
    if (auto* delegate = dynamic_cast<TripCellDelegate*>(StringGrid1->itemDelegate()))
        delegate->commitOpenEditor();
    applyTripEdit();
}

bool TForm1::StringGrid1CellEditValidateData(int row, int column, const QString& text)
{
    const auto& index = ResbokIndex();
    if (row < 1 || static_cast<std::size_t>(row) > index.size())
        return false;
    // Copied for the same reason as in InplaceComboClosePopup: the index changes with the rebuild.
    const ResbokIndexStruct r = index[static_cast<std::size_t>(row - 1)];
    auto& data = Journal.ResbokData;
    if (column == tripcol::Ingaende || column == tripcol::Utgaende) {
        const bool in = column == tripcol::Ingaende;
        NullStatusSink quiet;
        // The ingoing reading belongs to the row's first record and the outgoing one to its last,
        // which differ in a merged row.
        const auto result = SetOdometerReading(data, in ? r.start_index : r.slut_index,
                                               in ? ReadingEnd::In : ReadingEnd::Out, text, Journal.Scaling, quiet);
        // Two answers lie in result: empty means the text was no usable reading, and a false value
        // inside means the scaling refused it. Both rebuild the grid so the typed text disappears
        // from the cell.
        if (!result) {
            UpdateResbokStringGrid(false);
            Status(tr("Mätarställningen ändrades inte: \"%1\" är inte ett tal i km som är 0 eller större.").arg(text));
            return false;
        }
        Journal.MustSaveResbokData = true;
        if (!*result) {
            UpdateResbokStringGrid(false);
            DisplayStatusError(Journal.Scaling.error, true);
            return false;
        }
        afterTripEdit(false, false);
        return true;
    }
    if (column == tripcol::Arende) {
        // A row's purpose is kept in its last record, while a travel type found with it is set on
        // all records of the row.
        SetPurpose(data[r.slut_index], text);
        // A purpose typed by hand may carry a travel type of its own.
        const auto type = TravelTypeFromByte(PurposeStrings2.TravelType_X);
        if (type)
            SetManualTravelType(data, r.start_index, r.slut_index, *type);
        // Without a type just the text is new, and the travel-type recalculation is left out.
        afterTripEdit(type.has_value(), false);
        return true;
    }
    return false;
}

// --- Keys -------------------------------------------------------------------------------------

bool TForm1::StringGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // False lets the key go on to the grid, true ends it here. Without a focused trip all keys go
    // on.
    if (FocusedTripRow() == 0 || Journal.ResbokData.empty())
        return false;
    const std::vector<int> rows = SelectedTripRows();
    if (key == Qt::Key_Insert) {
        // With no row or several rows selected, Insert does nothing but is still swallowed.
        if (rows.size() == 1)
            InsertNewResbokLineClick();
        return true;
    }
    if (key == Qt::Key_Delete) {
        DeleteResbokLine1Click();
        return true;
    }
    // All Ctrl combinations end in this branch, so Ctrl+A does not reach the letters and set the
    // type to Auto. Ctrl+C on a single row is left to the grid.
    if (modifiers & Qt::ControlModifier) {
        if (key == Qt::Key_C && rows.size() > 1) {
            GridToClipboard(StringGrid1, true);
            return true;
        }
        return false;  // Ctrl+A selects all
    }
    // Digits are the quick purposes; their handler sits on the grid beside this one.
    const QString t = text.toLower();
    // Compared by the typed text in lower case, so t and T do the same.
    if (t == QLatin1String("t"))
        SetTravelTypeOfSelection(t_buisness);
    else if (t == QLatin1String("p"))
        SetTravelTypeOfSelection(t_private);
    else if (t == QLatin1String("d"))
        SetTravelTypeOfSelection(t_tax);
    else if (t == QLatin1String("a"))
        SetTravelTypeOfSelection(std::nullopt);
    else
        return false;
    return true;
}

// Every shown selected row (a merged row with all its records) gets the type; rows hidden by
// the filter between them keep theirs.
void TForm1::SetTravelTypeOfSelection(std::optional<t_type> type)
{
    const auto& index = ResbokIndex();
    // Row numbers are collected before any change, and the index stays as it is until
    // afterTripEdit, so the loop can use them throughout.
    const std::vector<int> rows = SelectedTripRows();
    if (rows.empty() || Journal.ResbokData.empty())
        return;
    auto& data = Journal.ResbokData;
    const JournalPlaceScope scope {Journal.lhs.Category, Journal.ActiveUnit};
    for (int row : rows) {
        const ResbokIndexStruct& r = index[static_cast<std::size_t>(row - 1)];
        // No type means Auto: the trips go back to their places' type, and names and rules are
        // then worked out for the span that came back.
        if (type) {
            SetManualTravelType(data, r.start_index, r.slut_index, *type);
        } else if (auto span = SetPlacesTravelType(data, r.start_index, r.slut_index); span && PlacesReg) {
            AddNamesAndRulesToResbokSpan(*PlacesReg, data, static_cast<std::size_t>(span->start),
                                         static_cast<std::size_t>(span->slut), false, scope,
                                         Journal.MustSaveResbokData, this);
        }
    }
    // From a single row the grid moves on to the next; a selection of several rows stays put.
    afterTripEdit(true, rows.size() == 1);
}

// --- Clicks -----------------------------------------------------------------------------------

void TForm1::StringGrid1CellClick(int column, int row)
{
    const auto& index = ResbokIndex();
    if (row < 1 || static_cast<std::size_t>(row) > index.size())
        return;
    // These flags are all set anew by each click, so they describe the last clicked cell alone.
    // StringGrid1DblClick and the editor choice rely on them.
    StartTidSelected = column == tripcol::Starttid;
    SlutTidSelected = column == tripcol::Sluttid;
    const std::uint32_t e = index[static_cast<std::size_t>(row - 1)].slut_index;
    const auto& data = Journal.ResbokData;
    // The stop for fuel is the purpose of the trip that ends there, but the filling itself is kept
    // on the following record. The last record therefore cannot qualify, and its missing neighbour
    // must be ruled out before data[e + 1] is read.
    FuelPurposeSelected = column == tripcol::Arende && e + 1 < data.size() &&
                          IsFuelPurpose(WcharToStr(data[e].purpose)) && data[e + 1].flags.GetBit(rflag::FillUp);
    SelectedCol = column;
    SelectedRow = row;
}

void TForm1::StringGrid1DblClick()
{
    const auto& index = ResbokIndex();
    if (SelectedRow < 1 || static_cast<std::size_t>(SelectedRow) > index.size())
        return;
    const ResbokIndexStruct r = index[static_cast<std::size_t>(SelectedRow - 1)];
    auto& data = Journal.ResbokData;
    if (StartTidSelected || SlutTidSelected) {
        // The choice is saved first because both flags are cleared before the dialog runs.
        const bool start = StartTidSelected;
        StartTidSelected = SlutTidSelected = false;
        BusyClaim busy(*this);
        if (!busy)
            return;
        const std::size_t a = start ? r.start_index : r.slut_index;
        // A trip may not overlap its neighbours. With the previous trip ending 08:10 and this one
        // driven 08:30-09:00, the start can be set from 08:10 to 09:00. The first trip is bounded
        // by 2007-01-01 and the last by the present time.
        const double lower = start ? (a > 0 ? data[a - 1].o_slut_date_time : encodeDateTime(2007, 1, 1))
                                   : data[a].o_start_date_time;
        const double upper = start ? data[a].o_slut_date_time
                                   : (a + 1 < data.size() ? data[a + 1].o_start_date_time : fromQDateTime(Now()));
        ContentDisabled off(MainLayout);
        TForm47 dialog(this);
        dialog.Prepare(start ? data[a].o_start_date_time : data[a].o_slut_date_time, lower, upper);
        if (ExecModal(dialog) != mr::OK)
            return;
        const double chosen = dialog.chosen();
        // Written as a negated range so that a value that is not a number is refused as well.
        if (!(chosen >= lower && chosen <= upper))
            return;
        (start ? data[a].o_start_date_time : data[a].o_slut_date_time) = chosen;
        // The working hours, per diem and passage prices follow the new time.
        afterTripEdit(true, false);
        return;
    }
    // The same following record that the click tested for its fill-up.
    if (FuelPurposeSelected && r.slut_index + 1 < data.size())
        EditFillUp(r.slut_index + 1);
}

void TForm1::FuelClick()
{
    const auto& index = ResbokIndex();
    const int row = FocusedTripRow();
    if (row == 0 || index.empty())
        return;
    // The menu's fill-up is at the trip's starting point and goes on the row's own first record,
    // unlike the double click on a purpose, which opens the record after the row.
    EditFillUp(index[static_cast<std::size_t>(row - 1)].start_index);
}

void TForm1::EditFillUp(std::size_t a)
{
    auto& data = Journal.ResbokData;
    if (a >= data.size())
        return;
    BusyClaim busy(*this);
    if (!busy)
        return;
    ContentDisabled off(MainLayout);
    TForm21 dialog(this);
    // Decides whether the dialog is given a fuel; the amount and cost are handed over either way.
    const bool filled = data[a].flags.GetBit(rflag::FillUp);
    dialog.Prepare(fuelNames(), filled ? std::optional<fuel_type>(data[a].fuel) : std::nullopt, data[a].fuel_amount,
                   data[a].fuel_cost);
    const int answer = ExecModal(dialog);
    // Three outcomes: OK with a good amount and a good cost stores the fill-up, Abort removes it,
    // and everything else leaves without a change.
    if (answer == mr::OK && dialog.GoodAmount && dialog.GoodCost) {
        data[a].flags.SetBit(rflag::FillUp, true);
        data[a].fuel_amount = dialog.amount;
        data[a].fuel_cost = dialog.cost;
        data[a].fuel = dialog.chosenFuel();
    } else if (answer == mr::Abort) {
        data[a].flags.SetBit(rflag::FillUp, false);
        data[a].flags.SetBit(rflag::ServerStart, false);
        // -1 stands for no amount and no cost once the fill-up is removed.
        data[a].fuel_amount = -1;
        data[a].fuel_cost = -1;
        // The fuel purpose sits on the trip before the fill-up, so it is cleared there; a purpose
        // of another kind is kept.
        if (a > 0 && IsFuelPurpose(WcharToStr(data[a - 1].purpose)))
            SetPurpose(data[a - 1], {});
    } else {
        return;
    }
    rebuildAfterChain([this] {
        // A fill-up changes neither travel types nor passages, so the fuel figures alone are
        // worked out again.
        Journal.MustSaveResbokData = true;
        FuelHandler();
    });
}

void TForm1::AddFueling()
{
    auto& data = Journal.ResbokData;
    if (data.empty())
        return;
    BusyClaim busy(*this);
    if (!busy)
        return;
    std::vector<FillUpTrip> trips;
    trips.reserve(data.size());
    // One entry per record and in the same order, so the index the dialog returns is the record's
    // own index.
    for (const ResbokStruct& r : data)
        trips.push_back({r.o_start_date_time, WcharToStr(r.start_name), r.flags.GetBit(rflag::FillUp), r.fuel,
                         r.fuel_amount, r.fuel_cost});
    TForm38 dialog(this);
    dialog.Prepare(fuelNames(), std::move(trips));
    if (ExecModal(dialog) != mr::OK || dialog.index >= data.size())
        return;
    // An earlier fill-up on the chosen record is overwritten.
    ResbokStruct& r = data[dialog.index];
    r.fuel = dialog.chosenFuel();
    r.fuel_amount = dialog.volume;
    r.fuel_cost = dialog.price;
    r.flags.SetBit(rflag::FillUp, true);
    rebuildAfterChain([this] {
        Journal.MustSaveResbokData = true;
        FuelHandler();
    });
}

// --- Popup menu and merging -------------------------------------------------------------------

void TForm1::PopupMenu1Popup()
{
    const auto& index = ResbokIndex();
    const bool allocated = !index.empty();
    const std::vector<int> rows = SelectedTripRows();
    const int row = FocusedTripRow();
    // The grid's own actions (the quick purposes q0..q9 and the commands other areas add) show
    // in the popup too.
    for (QAction* a : StringGrid1->actions())
        if (!PopupMenu1->actions().contains(a))
            PopupMenu1->addAction(a);
    auto item = [this](const char* name) -> QAction* {
        const QString n = QString::fromLatin1(name);
        // An entry that is not in the popup gives null, and state then does nothing, so names that
        // other areas have not added do no harm.
        for (QAction* a : PopupMenu1->actions())
            if (a->objectName() == n)
                return a;
        return nullptr;
    };
    auto state = [&](const char* name, bool enabled, bool visible) {
        if (QAction* a = item(name)) {
            a->setEnabled(enabled);
            a->setVisible(visible);
        }
    };
    bool anyMerged = false;
    for (int r : rows)
        anyMerged = anyMerged || index[static_cast<std::size_t>(r - 1)].merged;
    const bool several = rows.size() > 1;
    state("CopySelectedLogg", several, several);
    // several stands first because front and back must not be asked of an empty list. A merged row
    // in the selection, or a trip hidden between its rows, keeps the entry disabled.
    state("MergeSelected", several && allocated && !anyMerged && RowsShowWholeSpan(rows.front(), rows.back()), several);
    state("CopyLogg", allocated, true);
    state("UnMergeAll", allocated, true);
    state("DeleteResbokLine1", row > 0 && !Journal.ResbokData.empty(), allocated);
    // The quick purposes are switched off here without a trip; with one, their state is left as it
    // was.
    if (!(row > 0 && allocated))
        for (int n = 0; n < 10; ++n)
            state(QStringLiteral("q%1").arg(n).toLatin1().constData(), false, false);
    // The focus and the selection must agree on there being one trip, since the entries below act
    // on the focused row.
    const bool single = row > 0 && allocated && rows.size() == 1;
    if (single) {
        const ResbokIndexStruct& r = index[static_cast<std::size_t>(row - 1)];
        state("start", coveringPlace(Journal.ResbokData[r.start_index], false) >= 0, true);
        state("slut", coveringPlace(Journal.ResbokData[r.slut_index], true) >= 0, true);
        // Each reading has two entries, of which one is enabled at a time: release when it is
        // locked, lock when it is not.
        state("ReleaseIn", r.in_locked, true);
        state("ReleaseOut", r.out_locked, true);
        state("LockIn", !r.in_locked, true);
        state("LockOut", !r.out_locked, true);
        state("N10", true, true);
        state("UnMergeSelected", r.merged, true);
        // A stop, a pay station and a fill-up are added to a single record, so a merged row does
        // not offer them.
        state("AddInBetweenTravel", !r.merged, true);
        state("AddPayStation", !r.merged && Journal.payTables.PayDefLoaded, Journal.payTables.PayDefLoaded);
        state("Fuel", !r.merged, true);
        state("InsertNewResbokLine", true, true);
    } else {
        // With no trip or several the single-trip entries are hidden, along with their separator
        // N10.
        for (const char* name : {"LockIn", "LockOut", "ReleaseIn", "ReleaseOut", "N10", "UnMergeSelected",
                                 "AddInBetweenTravel", "AddPayStation", "InsertNewResbokLine", "Fuel"})
            state(name, false, false);
        state("start", false, true);
        state("slut", false, true);
    }
    for (const char* name : {"ChangeToBuisness", "ChangeToPrivate", "ChangeToTax", "ChangeToAuto"})
        state(name, row > 0 && allocated, true);
}

// Whether the grid rows first..last (1-based) show every record between the first one's first
// record and the last one's last: a merge over them touches no trip the filter hides.
bool TForm1::RowsShowWholeSpan(int first, int last) const
{
    const auto& index = ResbokIndex();
    if (first < 1 || last < first || static_cast<std::size_t>(last) > index.size())
        return false;
    // Each row must begin with the record right after the one before it ends. If one row ends with
    // record 6 and the next begins with 8, record 7 is hidden and the answer is false.
    for (int row = first; row < last; ++row)
        if (index[static_cast<std::size_t>(row)].start_index != index[static_cast<std::size_t>(row - 1)].slut_index + 1)
            return false;
    return true;
}

void TForm1::MergeSelectedClick()
{
    const auto& index = ResbokIndex();
    const std::vector<int> rows = SelectedTripRows();
    // Tested again here, independently of the menu's state.
    if (rows.size() < 2 || !RowsShowWholeSpan(rows.front(), rows.back()))
        return;
    // From the first record of the first row through the last record of the last row, both
    // included.
    MergeRecords(Journal.ResbokData, index[static_cast<std::size_t>(rows.front() - 1)].start_index,
                 index[static_cast<std::size_t>(rows.back() - 1)].slut_index);
    rebuildAfterChain([this] {
        Journal.MustSaveResbokData = true;
        const ChainContext context = chainContext();
        RulesHandler(Journal, context);
        PayCalc(Journal, context);
    });
}

void TForm1::UnMergeSelectedClick()
{
    const int row = FocusedTripRow();
    if (row == 0)
        return;
    // The change mark is set when something was taken apart, but the rebuild follows in both
    // cases.
    if (UnMergeAt(Journal.ResbokData, ResbokIndex()[static_cast<std::size_t>(row - 1)].start_index))
        Journal.MustSaveResbokData = true;
    rebuildAfterChain([this] {
        const ChainContext context = chainContext();
        RulesHandler(Journal, context);
        PayCalc(Journal, context);
    });
}

void TForm1::UnMergeAllClick()
{
    if (Journal.ResbokData.empty())
        return;
    // Works on all records, those hidden by the filter included.
    UnMergeAll(Journal.ResbokData);
    rebuildAfterChain([this] {
        Journal.MustSaveResbokData = true;
        const ChainContext context = chainContext();
        RulesHandler(Journal, context);
        PayCalc(Journal, context);
    });
}

// --- Deleting ---------------------------------------------------------------------------------

void TForm1::DeleteResbokLine1Click()
{
    const auto& index = ResbokIndex();
    if (FocusedTripRow() == 0 || Journal.ResbokData.empty() || index.empty())
        return;
    // The rows become record ranges, so a merged row takes all its records with it.
    std::vector<RecordRange> ranges;
    for (int row : SelectedTripRows())
        ranges.push_back({index[static_cast<std::size_t>(row - 1)].start_index,
                          index[static_cast<std::size_t>(row - 1)].slut_index});
    DeleteResbokLine(ranges);
}

void TForm1::DeleteResbokLine(const std::vector<RecordRange>& rows)
{
    if (Journal.ResbokData.empty())
        return;
    if (!Edit2->text().isEmpty()) {
        // The filter hides rows between the marked ones: deleting could take trips nobody sees.
        ShowInfoDialog(tr("Rader kan inte raderas medan namnfiltret används. Töm filterfältet och försök igen."));
        return;
    }
    // No plan means there is nothing to delete.
    const auto plan = PlanDelete(Journal.ResbokData, rows);
    if (!plan)
        return;
    // Claimed before the first question and kept until the method returns, so plan and records
    // belong together through both dialogs.
    BusyClaim busy(*this);
    if (!busy)
        return;
    if (plan->mergedIncluded &&
        !ShowWarningYesNoDialog(tr("Även all ihopslagen data i det markerade fältet kommer att raderas, vill du fortsätta?")))
        return;
    TForm20 dialog(this);
    dialog.Prepare(plan->count, plan->firstStart, plan->lastEnd, plan->distance);
    if (ExecModal(dialog) != mr::Yes)
        return;
    // The copy must be taken before the deletion, because it is what scaleOrRollBack puts back.
    std::vector<ResbokStruct> previous = Journal.ResbokData;
    DeleteRecords(Journal.ResbokData, *plan);
    if (!scaleOrRollBack(std::move(previous)))
        return;
    afterTripEdit(true, false);
}

// --- Inserting --------------------------------------------------------------------------------

void TForm1::InsertNewResbokLineClick()
{
    const auto& index = ResbokIndex();
    const int row = FocusedTripRow();
    // Exactly one selected row is required, as the new trip goes right before or after it.
    if (row == 0 || Journal.ResbokData.empty() || SelectedTripRows().size() != 1)
        return;
    InsertResbokLine(index[static_cast<std::size_t>(row - 1)].start_index, index[static_cast<std::size_t>(row - 1)].slut_index);
}

void TForm1::InsertResbokLine(std::uint32_t start, std::uint32_t slut)
{
    auto& data = Journal.ResbokData;
    if (data.empty() || !PlacesReg || slut >= data.size() || slut < start)
        return;
    BusyClaim busy(*this);
    if (!busy)
        return;
    // The register stays held while the dialog shows its places.
    PlacesHold hold(*PlacesReg, false);
    if (!hold || PlacesReg->Places().empty())
        return;
    const JournalPlaceScope scope {Journal.lhs.Category, Journal.ActiveUnit};
    auto place = [&](float lat, float lon, double when) {
        return GetPlaceIndex(*PlacesReg, lat, lon, false, true, true, when, true, scope);
    };
    InsertGaps g;
    // The free time on either side of the row: from the previous trip's end to this start, and
    // from this end to the next start. At the journal's edges 12 months are allowed, so a first
    // trip on 10 March 2024 gives a gap from 10 March 2023.
    g.BeforeMax = data[start].o_start_date_time;
    g.BeforeMin = start > 0 ? data[start - 1].o_slut_date_time
                            : fromQDateTime(toQDateTime(g.BeforeMax).addMonths(-12));
    g.AfterMin = data[slut].o_slut_date_time;
    g.AfterMax = slut + 1 < data.size() ? data[slut + 1].o_start_date_time
                                        : fromQDateTime(toQDateTime(g.AfterMin).addMonths(12));
    g.BeforeDistance = GapBefore(data, start);
    g.AfterDistance = GapAfter(data, slut);
    g.firstStartPlace = place(data[start].o_start_lat, data[start].o_start_lon, data[start].o_start_date_time);
    g.lastEndPlace = place(data[slut].o_slut_lat, data[slut].o_slut_lon, data[slut].o_slut_date_time);
    // At the journal's edges there is no neighbour, and its place keeps the value InsertGaps
    // starts with.
    if (start > 0)
        g.prevEndPlace = place(data[start - 1].o_slut_lat, data[start - 1].o_slut_lon, data[start - 1].o_slut_date_time);
    if (slut + 1 < data.size())
        g.nextStartPlace = place(data[slut + 1].o_start_lat, data[slut + 1].o_start_lon, data[slut + 1].o_start_date_time);

    // Without a proposal the dialog is not opened.
    const std::optional<InsertProposal> proposal = ProposeInsert(g, start, slut, data.size());
    if (!proposal)
        return;

    TForm19 dialog(this);
    // Owned by the dialog's panel and deleted with it.
    auto* map = new MapWidget(dialog.mapPanel());
    map->setObjectName(QStringLiteral("TMSFNCMaps1"));
    (new QVBoxLayout(dialog.mapPanel()))->addWidget(map);
    {
        server::HttpOptions http = options_.http;
        // The copied options keep a validator that was already set; otherwise the window's own
        // guard supplies it.
        if (!http.validator)
            http.validator = server::GuardValidator(guard());
        map->setTileSource(options_.mapTileUrl.isEmpty() ? QString::fromLatin1(deploy::deployment().mapTileUrl)
                                                         : options_.mapTileUrl,
                           http);
    }
    TMapPresenter presenter(map->control());
    connect(map, &MapWidget::mapInitialized, &dialog, [&presenter] { presenter.Refresh(); });
    // The presenter is captured by reference and is gone when this method ends, so the dialog must
    // not ask for a route after its modal run.
    dialog.ShowRoute = [&presenter](double lat1, double lon1, double lat2, double lon2) {
        presenter.ShowRoute(lat1, lon1, lat2, lon2, {}, {});
    };
    dialog.Prepare(PlacesReg->Places().records(), g, proposal->placement, proposal->lengthKm, proposal->startIndex,
                   proposal->slutIndex);
    if (ExecModal(dialog) != mr::OK)
        return;
    const InsertChoice choice = dialog.choice();
    // Must come before the two places are read through the choice.
    if (!InsertChoiceValid(choice))
        return;
    const auto& places = PlacesReg->Places();
    // Read while the register is still held, since the dialog's indexes refer to its present list.
    const t_type fromType = places[static_cast<std::uint32_t>(choice.startPlace->Index)].travel_type;
    const t_type toType = places[static_cast<std::uint32_t>(choice.slutPlace->Index)].travel_type;
    std::vector<ResbokStruct> previous = data;
    const std::size_t at = InsertTrip(data, start, slut, choice.placement, *choice.startPlace, fromType,
                                      *choice.slutPlace, toType, choice.start, choice.slut, choice.lengthKm);
    if (!scaleOrRollBack(std::move(previous)))
        return;
    // The chain is run here directly and not through afterTripEdit, because the filter's period
    // may have to be set between it and the rebuild.
    const ChainContext context = chainContext();
    RulesHandler(Journal, context);
    Traktamente(Journal, context);
    PayCalc(Journal, context);
    // A new first or last record changes the journal's span. The period is set anew before the
    // grid is filled, or the new trip could fall outside it.
    if (at == 0 || at + 1 == data.size())
        SetFullFilterDate(false);
    Journal.MustSaveResbokData = true;
    UpdateResbokStringGrid(false);
}

// --- Splitting --------------------------------------------------------------------------------

// The odometer items: the reading at the start of the row's first trip or at the end of its
// last one is locked or released, and the readings between the locks are worked out again.
void TForm1::SetOdometerLock(bool end, bool locked)
{
    const auto& index = ResbokIndex();
    const int row = FocusedTripRow();
    if (row == 0 || index.empty())
        return;
    const ResbokIndexStruct& r = index[static_cast<std::size_t>(row - 1)];
    auto& data = Journal.ResbokData;
    BusyClaim busy(*this);
    if (!busy)
        return;
    // Serves twice: scaled below to learn the faults before the change, and put back if the change
    // is refused.
    std::vector<ResbokStruct> previous = data;
    // What was wrong before (a load, a merge or a server report can leave a span out of limits)
    // does not undo a lock or release that is right in itself: only a fault this one brings about.
    NullStatusSink quiet;
    // The namespace is written out because the form has a member of the same name.
    const OdometerScaling before = resbok::ScalefactorHandler(previous, quiet);
    // The end's lock belongs to the row's last record and the start's to its first.
    data[end ? r.slut_index : r.start_index].flags.SetBit(end ? rflag::TripOutLocked : rflag::TripInLocked, locked);
    ScalefactorHandler(Journal, chainContext());
    // If one fault was there before and the same one remains after, the list is empty and the lock
    // stays. A fault that is new restores the earlier records and shows its message.
    const std::vector<OdometerFault> made = NewOdometerFaults(before, Journal.Scaling);
    if (!made.empty()) {
        Journal.ResbokData = std::move(previous);
        ScalefactorHandler(Journal, chainContext());
        UpdateResbokStringGrid(false);
        DisplayStatusError(made.back().error, true);
        return;
    }
    rebuildAfterChain([this] { Journal.MustSaveResbokData = true; });
}

void TForm1::AddPayStationClick()
{
    const auto& index = ResbokIndex();
    const int row = FocusedTripRow();
    if (row == 0 || index.empty())
        return;
    // The row's first record alone. The popup enables this entry for rows that are not merged,
    // where it is the whole trip.
    const std::size_t a = index[static_cast<std::size_t>(row - 1)].start_index;
    auto& data = Journal.ResbokData;
    BusyClaim busy(*this);
    if (!busy)
        return;
    std::vector<InBetweenBetalStopStruct> stops = FindPassedPayStations(data, a, Journal.payTables);
    if (stops.empty())
        return;
    const ResbokStruct& t = data[a];
    TForm49 dialog(this);
    dialog.Prepare(stops, t.o_start_date_time, t.o_slut_date_time, WcharToStr(t.start_name), WcharToStr(t.slut_name),
                   t.distance);
    if (ExecModal(dialog) != mr::OK || dialog.chosenStation() < 0)
        return;
    InBetweenBetalStopStruct stop = stops[static_cast<std::size_t>(dialog.chosenStation())];
    // The time picked in the dialog replaces the one found for the station.
    stop.Tid = dialog.chosenTime();
    std::vector<ResbokStruct> previous = data;
    // The scaling runs, and the copy is moved, after a passage has gone in; a failed insertion
    // returns right away.
    if (!InsertPayStationPassage(data, a, stop, Journal.payTables) || !scaleOrRollBack(std::move(previous)))
        return;
    afterTripEdit(true, false);
}

void TForm1::AddInBetweenTravelClick()
{
    const auto& index = ResbokIndex();
    const int row = FocusedTripRow();
    if (row == 0 || index.empty() || !PlacesReg)
        return;
    const std::size_t a = index[static_cast<std::size_t>(row - 1)].start_index;
    auto& data = Journal.ResbokData;
    BusyClaim busy(*this);
    if (!busy)
        return;
    PlacesHold hold(*PlacesReg, false);
    if (!hold)
        return;
    const JournalPlaceScope scope {Journal.lhs.Category, Journal.ActiveUnit};
    const ResbokStruct& t = data[a];
    std::int64_t b = -1, c = -1;
    // An end at a pay station needs no place. The trip's own Passage flag tells this of its start,
    // and the flag of the following record tells it of its end. Such an end keeps -1.
    if (!t.flags.GetBit(rflag::Passage)) {
        b = GetPlaceIndex(*PlacesReg, t.o_start_lat, t.o_start_lon, false, true, true, t.o_start_date_time, true, scope);
        if (b < 0) {
            ShowInfoDialog(tr("Resans startpunkt ligger inte på någon plats i platseditorn, "
                              "så inget mellanliggande stopp kan läggas till."));
            return;
        }
    }
    if (!(a + 1 < data.size() && data[a + 1].flags.GetBit(rflag::Passage))) {
        c = GetPlaceIndex(*PlacesReg, t.o_slut_lat, t.o_slut_lon, false, true, true, t.o_slut_date_time, true, scope);
        if (c < 0) {
            ShowInfoDialog(tr("Resans slutpunkt ligger inte på någon plats i platseditorn, "
                              "så inget mellanliggande stopp kan läggas till."));
            return;
        }
    }
    const auto& places = PlacesReg->Places();
    const std::vector<std::uint32_t> BetweenStops = FindBetweenStops(places.records(), t, b, c);
    if (BetweenStops.empty()) {
        ShowInfoDialog(tr("Ingen plats i platseditorn ligger mellan resans start och slut, "
                          "så inget mellanliggande stopp kan läggas till."));
        return;
    }
    QStringList names;
    // The names keep the order of BetweenStops, which is how the chosen line is led back to its
    // place below.
    for (std::uint32_t i : BetweenStops)
        names << WcharToStr(places[i].place_name);
    TForm17 dialog(this);
    // Day fractions become seconds: half an hour is 1/48 of a day, or 1800 seconds.
    dialog.Prepare(names, (t.o_slut_date_time - t.o_start_date_time) * kSecondsPerDay, t.distance);
    if (ExecModal(dialog) != mr::OK || dialog.chosenStop() < 0)
        return;
    // Copied out of the register's list, so the split does not depend on that list.
    const PlacesStruct stop = places[BetweenStops[static_cast<std::size_t>(dialog.chosenStop())]];
    std::vector<ResbokStruct> previous = data;
    // t refers into data and must not be read from here on, since splitting adds records and can
    // move the array.
    if (!SplitTrip(data, a, stop, dialog.stopMinutes()) || !scaleOrRollBack(std::move(previous)))
        return;
    afterTripEdit(true, false);
}

} // namespace resbok
