/*
 * Edits a place's radius and validity and shows its dates, starting from the data passed to Open.
 * The radius dialog writes its marks straight into the caller's list, so that list must outlive
 * the dialog's use, and Cancel does not take the marks back. The validity dialog keeps its state
 * in the widgets and builds a new value only in Result. Setting a widget from code fires the same
 * signals as the user does, so both use a flag to keep their handlers quiet meanwhile.
 */
#include "dialogs/place_dialogs.h"

#include "dialogs/modal_result.h"
#include "journal/records/date_time.h"
#include "journal/records/number_text.h"
#include "ui_place_info_dialog.h"
#include "ui_place_radius_dialog.h"
#include "ui_place_validity_dialog.h"

#include <QLocale>

#include <cmath>

namespace resbok {

// --- TForm26 ---------------------------------------------------------------------------------

TForm26::TForm26(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm26>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm26"));
    // A fixed vertical policy keeps the titles at their own height, so spare space goes to the
    // rest of the layout.
    for (QLabel* title : {ui_->Label1, ui_->Label2})
        title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm26::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TForm26::Button2Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TForm26::Button5Click);
    connect(ui_->Button6, &QPushButton::clicked, this, &TForm26::Button6Click);
    connect(ui_->Edit1, &QLineEdit::textChanged, this, &TForm26::Edit1Change);
    connect(ui_->Button3, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button4, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm26::~TForm26() = default;

void TForm26::Open(std::vector<PlacesAdjustStruct>* list, QStringList names, std::vector<std::int32_t> radii,
                   std::uint32_t placeIndex, double r)
{
    // Only the pointer is kept; names and radii become the dialog's own.
    list_ = list;
    names_ = std::move(names);
    radii_ = std::move(radii);
    PlaceIndex = placeIndex;
    radius = static_cast<float>(r);
    // Marking comes before the list boxes are filled, because they show only rows marked Included.
    UpdateIncludedList();
    showRadius();
    UpdateListBoxes();
    ui_->Button4->setFocus();
}

void TForm26::UpdateIncludedList()
{
    if (list_)
        MarkIncludedPlaces(*list_, radii_, PlaceIndex, radius);
}

void TForm26::showRadius()
{
    // The text comes from radius itself, so Edit1Change has nothing to take over while the flag is
    // set. OK is updated below instead, which also covers a text that did not change.
    showing_ = true;
    // Only the shown text is rounded: a radius of 149.6 appears as 150 and stays 149.6 in the
    // field.
    ui_->Edit1->setText(QString::number(std::lround(radius)));
    showing_ = false;
    updateOk();
}

// OK stores the radius: only one the place may have.
void TForm26::updateOk()
{
    ui_->Button3->setEnabled(ParsePlaceRadius(ui_->Edit1->text()).has_value());
}

void TForm26::UpdateListBoxes()
{
    ui_->ListBox1->clear();
    ui_->ListBox2->clear();
    // The row tables are emptied together with the boxes, and before the null check, so no line
    // can point at a row of an earlier list.
    keepRows_.clear();
    removeRows_.clear();
    if (!list_)
        return;
    // Line n of a list box stands for list row keepRows_[n] or removeRows_[n], so each addItem
    // needs its push_back. With PlaceIndex 1, rows 0, 2 and 3 included and only row 2 marked
    // Remove, keepRows_ becomes {0, 3} and removeRows_ {2}.
    for (std::uint32_t i = 0; i < list_->size(); ++i) {
        const PlacesAdjustStruct& row = (*list_)[i];
        // The edited place is not offered for its own removal. Places outside the circle are left
        // out, but their Keep and Remove marks stay untouched.
        if (i == PlaceIndex || !row.Included)
            continue;
        // A row without a matching name still gets its line, with an empty name and its distance.
        const QString text = AdjustListText(i < static_cast<std::uint32_t>(names_.size()) ? names_[static_cast<int>(i)]
                                                                                        : QString(),
                                            row.Distance);
        if (row.Keep) {
            ui_->ListBox1->addItem(text);
            keepRows_.push_back(i);
        }
        if (row.Remove) {
            ui_->ListBox2->addItem(text);
            removeRows_.push_back(i);
        }
    }
}

void TForm26::Button1Click()
{
    if (!list_)
        return;
    // An empty result means no step was made: radius, text and lists stay as they are. After a
    // step the boxes are rebuilt without UpdateIncludedList, so they show the marks GrowRadius
    // leaves in the list.
    if (const std::optional<double> r = GrowRadius(*list_, radii_, PlaceIndex, radius)) {
        radius = static_cast<float>(*r);
        showRadius();
        UpdateListBoxes();
    }
}

void TForm26::Button2Click()
{
    if (!list_)
        return;
    // Works as in Button1Click, with the marks left by ShrinkRadius.
    if (const std::optional<double> r = ShrinkRadius(*list_, radii_, PlaceIndex, radius)) {
        radius = static_cast<float>(*r);
        showRadius();
        UpdateListBoxes();
    }
}

void TForm26::Button5Click()
{
    // currentRow is -1 when no line is chosen.
    const int row = ui_->ListBox1->currentRow();
    if (!list_ || row < 0 || row >= static_cast<int>(keepRows_.size()))
        return;
    SetPlaceRemoved((*list_)[keepRows_[static_cast<std::size_t>(row)]], true);
    // The rebuild empties both boxes and with them the chosen line, so moving another place takes
    // a new choice.
    UpdateListBoxes();
}

void TForm26::Button6Click()
{
    const int row = ui_->ListBox2->currentRow();
    if (!list_ || row < 0 || row >= static_cast<int>(removeRows_.size()))
        return;
    // The same translation through removeRows_; false turns the removal off again.
    SetPlaceRemoved((*list_)[removeRows_[static_cast<std::size_t>(row)]], false);
    UpdateListBoxes();
}

void TForm26::Edit1Change()
{
    if (showing_)
        return;
    updateOk();
    // The comparison below uses the rounded radius, so typing 120 over a radius of 120.4 changes
    // nothing and keeps the fraction.
    const std::optional<int> typed = ParsePlaceRadius(ui_->Edit1->text());
    if (!typed || *typed == std::lround(radius))
        return;   // no radius a place may have: everything stays as it was
    radius = static_cast<float>(*typed);
    // The new radius changes which places are covered, so the marks are renewed before the boxes
    // read them.
    UpdateIncludedList();
    UpdateListBoxes();
}

// --- TForm37 ---------------------------------------------------------------------------------

namespace {

// The earliest date both pickers accept, and the start ValidateData falls back to when no from
// date is wanted.
const QDate kDayZero(1899, 12, 30);

} // namespace

TForm37::TForm37(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm37>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm37"));
    for (QDateEdit* picker : {ui_->DatePicker1, ui_->DatePicker2}) {
        picker->setMinimumDate(kDayZero);
        picker->setMaximumDate(QDate(2999, 12, 31));
        connect(picker, &QDateEdit::dateChanged, this, &TForm37::ValidateData);
    }
    // The numbers cross: RadioButton2 goes with ComboBox1 and RadioButton3 with ComboBox2. A
    // switch fires toggled for the button going off and the one going on; running twice does no
    // harm, since only the present state is read.
    auto scope = [this] {
        ui_->ComboBox1->setEnabled(ui_->RadioButton2->isChecked());
        ui_->ComboBox2->setEnabled(ui_->RadioButton3->isChecked());
        ValidateData();
    };
    for (QRadioButton* b : {ui_->RadioButton1, ui_->RadioButton2, ui_->RadioButton3})
        connect(b, &QRadioButton::toggled, this, scope);
    connect(ui_->CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        ui_->DatePicker1->setEnabled(on);
        ValidateData();
    });
    connect(ui_->CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        ui_->DatePicker2->setEnabled(on);
        ValidateData();
    });
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, &TForm37::ValidateData);
    connect(ui_->ComboBox2, &QComboBox::currentIndexChanged, this, &TForm37::ValidateData);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm37::~TForm37() = default;

void TForm37::Open(const PlaceValidity& v, const ValidityChoices& choices)
{
    // Holds back ValidateData while the widgets are filled one by one; on a half-filled dialog it
    // could move a date just set.
    validating_ = true;
    // Kept because Result needs the ids to translate the chosen rows back.
    choices_ = choices;
    ui_->ComboBox1->clear();
    ui_->ComboBox1->addItems(choices.journalNames);
    // Adding items to an empty combo box selects the first one. This undoes it, so an id missing
    // from the list shows as no choice instead of as the first journal.
    ui_->ComboBox1->setCurrentIndex(-1);
    for (std::size_t i = 0; i < choices.journalIds.size(); ++i) {
        if (choices.journalIds[i] == v.journalId)
            ui_->ComboBox1->setCurrentIndex(static_cast<int>(i));
    }
    ui_->ComboBox2->clear();
    ui_->ComboBox2->addItems(choices.groupNames);
    ui_->ComboBox2->setCurrentIndex(-1);
    for (std::size_t i = 0; i < choices.groupIds.size(); ++i) {
        if (choices.groupIds[i] == v.category)
            ui_->ComboBox2->setCurrentIndex(static_cast<int>(i));
    }
    (v.scope == 2 ? ui_->RadioButton2 : v.scope == 1 ? ui_->RadioButton3 : ui_->RadioButton1)->setChecked(true);
    // Set directly, because toggled does not fire for a button that was already checked.
    ui_->ComboBox1->setEnabled(v.scope == 2);
    ui_->ComboBox2->setEnabled(v.scope == 1);
    ui_->DatePicker1->setDate(toQDateTime(v.validFrom).date());
    // The end is capped at the last day the pickers accept before it is converted.
    ui_->DatePicker2->setDate(toQDateTime(std::min(v.validTo, encodeDateTime(2999, 12, 31))).date());
    // An end that is not after the start counts as no range, so a default PlaceValidity, with 0
    // for both, opens with both boxes unticked.
    const bool range = v.validTo > v.validFrom;
    ui_->CheckBox1->setChecked(range && v.validFrom != 0);
    // An end in 2200 or later reads as open. Result stores 2999-12-31 for an unticked box, so such
    // a place opens unticked again.
    ui_->CheckBox2->setChecked(range && v.validTo < encodeDateTime(2200, 1, 1));
    ui_->DatePicker1->setEnabled(ui_->CheckBox1->isChecked());
    ui_->DatePicker2->setEnabled(ui_->CheckBox2->isChecked());
    validating_ = false;
    ValidateData();
    ui_->Button2->setFocus();
}

void TForm37::ValidateData()
{
    if (validating_)
        return;
    // The setDate calls below fire dateChanged, which leads back here; the flag ends that second
    // call at once.
    validating_ = true;
    bool ok = true;
    if (ui_->RadioButton2->isChecked() && ui_->ComboBox1->currentIndex() < 0)
        ok = false;
    if (ui_->RadioButton3->isChecked() && ui_->ComboBox2->currentIndex() < 0)
        ok = false;
    const bool from = ui_->CheckBox1->isChecked();
    const bool to = ui_->CheckBox2->isChecked();
    // Equal dates count as the wrong order too, so a range within a single day is refused.
    const bool wrongOrder = ui_->DatePicker1->date() >= ui_->DatePicker2->date();
    if (from && to && wrongOrder) {
        ok = false;
    } else if (from && !to && wrongOrder) {
        // Only the date whose box is unticked gives way; the one the user has ticked is left
        // alone.
        ui_->DatePicker2->setDate(QDate(2099, 12, 31));
    } else if (to && !from && wrongOrder) {
        ui_->DatePicker1->setDate(kDayZero);
    }
    // Checked again because moving a date may not be enough: with a to date of 1899-12-30 the
    // start moves to that same day, and OK stays disabled.
    if ((from || to) && ui_->DatePicker1->date() >= ui_->DatePicker2->date())
        ok = false;
    ui_->Button1->setEnabled(ok);
    validating_ = false;
}

PlaceValidity TForm37::Result(const PlaceValidity& before) const
{
    // Starting from the old value keeps its group and journal when their lists have no choice.
    PlaceValidity v = before;
    v.scope = ui_->RadioButton2->isChecked() ? 2 : ui_->RadioButton3->isChecked() ? 1 : 0;
    const int group = ui_->ComboBox2->currentIndex();
    // The group is stored whatever the scope, so a choice in a disabled list is kept as well.
    if (group >= 0 && group < static_cast<int>(choices_.groupIds.size()))
        v.category = choices_.groupIds[static_cast<std::size_t>(group)];
    const int journal = ui_->ComboBox1->currentIndex();
    if (journal >= 0 && journal < static_cast<int>(choices_.journalIds.size()))
        v.journalId = choices_.journalIds[static_cast<std::size_t>(journal)];
    const QDate f = ui_->DatePicker1->date();
    const QDate t = ui_->DatePicker2->date();
    // 0 is the value Open takes as no start date, so an unticked box survives a round trip.
    v.validFrom = ui_->CheckBox1->isChecked() ? encodeDateTime(f.year(), f.month(), f.day()) : 0;
    v.validTo = ui_->CheckBox2->isChecked() ? encodeDateTime(t.year(), t.month(), t.day(), 23, 59, 59, 999)
                                            : encodeDateTime(2999, 12, 31);
    return v;
}

// --- TForm51 ---------------------------------------------------------------------------------

TForm51::TForm51(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm51>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm51"));
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Close); });
}

TForm51::~TForm51() = default;

void TForm51::Open(double created, double firstVisit, double modified, std::uint64_t version)
{
    // Formats by the program's default locale, in its short form of date and time.
    auto stamp = [](double dt) { return QLocale().toString(toQDateTime(dt), QLocale::ShortFormat); };
    ui_->Label2->setText(stamp(created));
    ui_->Label4->setText(stamp(firstVisit));
    ui_->Label6->setText(stamp(modified));
    ui_->Label8->setText(QString::number(version));
}

} // namespace resbok
