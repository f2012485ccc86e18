/*
 * Lets the user describe a trip to insert in the gap before or after existing ones: its length,
 * two places and two times. Prepare or a radio button picks the gap and proposes places and then
 * times; each later edit recalculates what depends on it and runs Validate, which alone enables
 * OK. Times are doubles counted in days, the spin box holds kilometres and the distances are
 * metres. StartPlaces and SlutPlaces run parallel to the items of the two combo boxes. While
 * updating is set, changes made by the code are not handled as user edits.
 */
#include "dialogs/insert_trip_dialog.h"

#include "dialogs/modal_result.h"
#include "journal/records/date_time.h"
#include "journal/records/duration_text.h"
#include "journal/records/geo.h"
#include "ui_insert_trip_dialog.h"

#include <QSignalBlocker>

#include <cmath>

namespace resbok {

namespace {
constexpr double kDaySeconds = 86400.0;
// The difference keeps its sign: from 10.25 to 10.5 is 21600 seconds, and the reverse is -21600.
double seconds(double from, double to)
{
    return (to - from) * kDaySeconds;
}
} // namespace

TForm19::TForm19(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm19>())
{
    ui_->setupUi(this);
    // Wraps a handler so that the flag is tested when the signal arrives, not when it is
    // connected. The inner lambda takes no arguments, so it fits signals with different
    // parameters.
    auto unlessUpdating = [this](void (TForm19::*handler)()) {
        return [this, handler] {
            if (!updating)
                (this->*handler)();
        };
    };
    // Switching buttons toggles both, one off and one on; reacting only to the one turned on gives
    // a single call per switch.
    connect(ui_->RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !updating)
            RadioButtonChange();
    });
    connect(ui_->RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !updating)
            RadioButtonChange();
    });
    connect(ui_->SpinBox1, &QDoubleSpinBox::valueChanged, this, unlessUpdating(&TForm19::SpinBox1Change));
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, unlessUpdating(&TForm19::ComboBox1Change));
    connect(ui_->ComboBox2, &QComboBox::currentIndexChanged, this, unlessUpdating(&TForm19::ComboBox2Change));
    connect(ui_->DateTimePicker1, &QDateTimeEdit::dateTimeChanged, this,
            unlessUpdating(&TForm19::DateTimePicker1DateTimeChanged));
    connect(ui_->DateTimePicker2, &QDateTimeEdit::dateTimeChanged, this,
            unlessUpdating(&TForm19::DateTimePicker2DateTimeChanged));
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Abort); });
}

TForm19::~TForm19() = default;

QWidget* TForm19::widget(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

QWidget* TForm19::mapPanel() const
{
    return ui_->Panel1;
}

void TForm19::Prepare(std::span<const PlacesStruct> places, const InsertGaps& g, Placement placement,
                      double lengthKm, std::int64_t startIndex, std::int64_t slutIndex)
{
    // Held until the end, so none of the values set below starts a handler halfway through.
    updating = true;
    places_ = places;
    gaps = g;
    // A side whose gap has no length cannot be chosen.
    ui_->RadioButton1->setVisible(seconds(g.BeforeMin, g.BeforeMax) > 0);
    ui_->RadioButton2->setVisible(seconds(g.AfterMin, g.AfterMax) > 0);
    ui_->RadioButton1->setChecked(placement == Placement::Before);
    ui_->RadioButton2->setChecked(placement == Placement::After);
    ui_->SpinBox1->setValue(lengthKm);
    StartIndex = startIndex;
    SlutIndex = slutIndex;
    // The order matters: the places use the placement, length and indexes set above, the times
    // depend on which places got selected, and the statistics read both.
    SuggestPlaces();
    SuggestDateTimes();
    UpdateStats();
    Validate();
    UpdateMap();
    ui_->Button2->setFocus();
    updating = false;
}

Placement TForm19::placement() const
{
    if (ui_->RadioButton1->isChecked())
        return Placement::Before;
    if (ui_->RadioButton2->isChecked())
        return Placement::After;
    return Placement::None;
}

// With neither button checked, the gap before is used, here and in gapMax.
double TForm19::gapMin() const
{
    return placement() == Placement::After ? gaps.AfterMin : gaps.BeforeMin;
}

double TForm19::gapMax() const
{
    return placement() == Placement::After ? gaps.AfterMax : gaps.BeforeMax;
}

double TForm19::pickerTime(int which) const
{
    const QDateTimeEdit* p = which == 1 ? ui_->DateTimePicker1 : ui_->DateTimePicker2;
    return fromQDateTime(p->dateTime());
}

// Puts the flag back to its former value instead of clearing it, because RadioButtonChange and
// Prepare get here with it already set and still have widgets to fill.
void TForm19::setPickerTime(int which, double value)
{
    QDateTimeEdit* p = which == 1 ? ui_->DateTimePicker1 : ui_->DateTimePicker2;
    const bool was = updating;
    updating = true;
    p->setDateTime(toQDateTime(value));
    updating = was;
}

// A disabled box counts as nothing chosen. The pointer leads into the list and is good only until
// MakeComboBox replaces that list.
const InsertPlaceStruct* TForm19::chosen(const QComboBox* box, const std::vector<InsertPlaceStruct>& list) const
{
    const int i = box->currentIndex();
    return box->isEnabled() && i >= 0 && static_cast<std::size_t>(i) < list.size() ? &list[static_cast<std::size_t>(i)]
                                                                                   : nullptr;
}

// Rebuilds a list and its box together, so that item i stays the text of list[i], and selects the
// place whose Index equals select. If that place is no longer a candidate, the box is left with no
// selection; with no candidates it is disabled.
void TForm19::MakeComboBox(QComboBox* box, std::vector<InsertPlaceStruct>& list, const QString& textFilter,
                           std::int64_t select, std::int64_t sortBy, double maxDistance)
{
    const bool was = updating;
    updating = true;
    box->setEnabled(false);
    box->clear();
    list = MakeInsertCandidates(places_, textFilter, sortBy, maxDistance);
    for (const InsertPlaceStruct& c : list)
        box->addItem(InsertCandidateText(c));
    int current = -1;
    // The test for a negative select must precede the comparison, as -1 cast to unsigned would
    // become a real, very large number.
    for (std::size_t i = 0; select >= 0 && i < list.size(); ++i)
        if (list[i].Index == static_cast<std::uint64_t>(select)) {
            current = static_cast<int>(i);
            break;
        }
    box->setCurrentIndex(current);
    box->setEnabled(!list.empty());
    updating = was;
}

// The place next to the existing trip is the anchor: the end place when inserting before, else the
// start place. The opposite list is sorted by the anchor and limited by the trip length, where
// 12.5 km becomes 12500 metres. The anchor's own list is sorted around itself and gets -1 as its
// limit.
void TForm19::SuggestPlaces()
{
    const double maxDistance = ui_->SpinBox1->value() * 1000.0;
    if (placement() == Placement::Before) {
        MakeComboBox(ui_->ComboBox1, StartPlaces, {}, StartIndex, SlutIndex, maxDistance);
        MakeComboBox(ui_->ComboBox2, SlutPlaces, {}, SlutIndex, SlutIndex, -1);
    } else {
        MakeComboBox(ui_->ComboBox1, StartPlaces, {}, StartIndex, StartIndex, -1);
        MakeComboBox(ui_->ComboBox2, SlutPlaces, {}, SlutIndex, StartIndex, maxDistance);
    }
}

void TForm19::SuggestDateTimes()
{
    // Qualified because this method hides the free function of the same name.
    const TimeProposal p = resbok::SuggestDateTimes(ui_->SpinBox1->value(), gapMin(), gapMax(), placement());
    const bool startSet = ui_->ComboBox1->currentIndex() >= 0;
    const bool slutSet = ui_->ComboBox2->currentIndex() >= 0;
    // A picker without a chosen place is disabled, which is also how completeTimes later knows
    // that its time is missing.
    ui_->DateTimePicker1->setEnabled(startSet);
    ui_->DateTimePicker2->setEnabled(slutSet);
    if (startSet)
        setPickerTime(1, p.start);
    if (slutSet)
        setPickerTime(2, p.slut);
}

// A picker still disabled gets the other one's time less or plus the proposed duration, kept
// inside the gap.
void TForm19::completeTimes()
{
    const double duration = ProposedDuration(ui_->SpinBox1->value());
    if (!ui_->DateTimePicker1->isEnabled()) {
        const double end = pickerTime(2);
        // With an end 600 seconds into the gap and a proposed duration of 1800, d becomes 600 and
        // the start lands on the gap's beginning.
        const double d = std::min(duration, std::max(0.0, (end - gapMin()) * kDaySeconds));
        ui_->DateTimePicker1->setEnabled(true);
        setPickerTime(1, end - std::round(d) / kDaySeconds);
    }
    // Comes second, so if both pickers were disabled it builds on the start just set.
    if (!ui_->DateTimePicker2->isEnabled()) {
        const double start = pickerTime(1);
        const double d = std::min(duration, std::max(0.0, (gapMax() - start) * kDaySeconds));
        ui_->DateTimePicker2->setEnabled(true);
        setPickerTime(2, start + std::round(d) / kDaySeconds);
    }
}

void TForm19::ClearStats()
{
    ui_->Label2->clear();
    ui_->Label11->clear();
    ui_->Label12->clear();
    ui_->Label13->clear();
}

// Needs both places; without them the labels are emptied so that no old figures remain.
void TForm19::UpdateStats()
{
    const InsertPlaceStruct* a = chosen(ui_->ComboBox1, StartPlaces);
    const InsertPlaceStruct* b = chosen(ui_->ComboBox2, SlutPlaces);
    if (!a || !b) {
        ClearStats();
        return;
    }
    const double straight = CalcDistance(a->Lat, a->Lon, b->Lat, b->Lon);
    ui_->Label2->setText(QLocale().toString(straight / 1000.0, 'f', 1) + QStringLiteral("km"));
    const double start = pickerTime(1);
    const double slut = pickerTime(2);
    const double travel = std::round((slut - start) * kDaySeconds);
    ui_->Label11->setText(AverageSpeedText(ui_->SpinBox1->value(), travel));
    // Negative values are raised to 0 first, since converting a negative double to an unsigned
    // type is undefined.
    ui_->Label12->setText(TimeToString(static_cast<std::uint32_t>(std::max(0.0, travel))));
    // The stop is the idle time between the new trip and the existing one. Inserted before, with
    // the gap ending at 12:00 and the trip at 11:40, it is 20 minutes.
    const double stop = placement() == Placement::After ? (start - gaps.AfterMin) : (gaps.BeforeMax - slut);
    ui_->Label13->setText(TimeToString(static_cast<std::uint32_t>(std::max(0.0, std::round(stop * kDaySeconds)))));
}

// The place pointers may be null and lead into the candidate lists, so use the result before a
// list is rebuilt.
InsertChoice TForm19::choice() const
{
    InsertChoice c;
    c.placement = placement();
    c.lengthKm = ui_->SpinBox1->value();
    c.startPlace = chosen(ui_->ComboBox1, StartPlaces);
    c.slutPlace = chosen(ui_->ComboBox2, SlutPlaces);
    c.start = pickerTime(1);
    c.slut = pickerTime(2);
    c.gapMin = gapMin();
    c.gapMax = gapMax();
    return c;
}

void TForm19::Validate()
{
    ui_->Button1->setEnabled(InsertChoiceValid(choice()));
}

void TForm19::UpdateMap()
{
    const InsertPlaceStruct* a = chosen(ui_->ComboBox1, StartPlaces);
    const InsertPlaceStruct* b = chosen(ui_->ComboBox2, SlutPlaces);
    if (a && b && ShowRoute)
        ShowRoute(a->Lat, a->Lon, b->Lat, b->Lon);
}

// Starts over for the chosen side: proposes a length, takes the inner place from the existing trip
// and the outer one from its neighbour.
void TForm19::RadioButtonChange()
{
    updating = true;
    ui_->ComboBox1->setEnabled(false);
    ui_->ComboBox2->setEnabled(false);
    if (placement() == Placement::Before) {
        // The straight distance plus 30 percent, in kilometres: 10000 metres gives 13. Without a
        // positive distance, the length is 0 and the outer place stays unselected.
        ui_->SpinBox1->setValue(gaps.BeforeDistance > 0 ? gaps.BeforeDistance * 1.3 / 1000.0 : 0.0);
        StartIndex = gaps.BeforeDistance > 0 ? gaps.prevEndPlace : -1;
        SlutIndex = gaps.firstStartPlace;
    } else {
        ui_->SpinBox1->setValue(gaps.AfterDistance > 0 ? gaps.AfterDistance * 1.3 / 1000.0 : 0.0);
        SlutIndex = gaps.AfterDistance > 0 ? gaps.nextStartPlace : -1;
        StartIndex = gaps.lastEndPlace;
    }
    SuggestPlaces();
    SuggestDateTimes();
    UpdateStats();
    UpdateMap();
    Validate();
    updating = false;
}

// Only the list opposite the anchor depends on the length. A shorter length can remove the chosen
// place from it, and UpdateStats then clears the labels; the times are not changed.
void TForm19::SpinBox1Change()
{
    const double maxDistance = ui_->SpinBox1->value() * 1000.0;
    if (placement() == Placement::Before)
        MakeComboBox(ui_->ComboBox1, StartPlaces, {}, StartIndex, SlutIndex, maxDistance);
    else
        MakeComboBox(ui_->ComboBox2, SlutPlaces, {}, SlutIndex, StartIndex, maxDistance);
    UpdateStats();
    Validate();
}

void TForm19::ComboBox1Change()
{
    // The place's own Index is stored, not its position in the box, because placeChosen may
    // reorder the lists and has to find the place again.
    if (const InsertPlaceStruct* a = chosen(ui_->ComboBox1, StartPlaces))
        StartIndex = static_cast<std::int64_t>(a->Index);
    placeChosen();
}

void TForm19::ComboBox2Change()
{
    if (const InsertPlaceStruct* b = chosen(ui_->ComboBox2, SlutPlaces))
        SlutIndex = static_cast<std::int64_t>(b->Index);
    placeChosen();
}

// With both places chosen the lists are sorted around them again and the missing time completed.
void TForm19::placeChosen()
{
    // With one place still missing, the lists and times are left alone and only the OK button is
    // updated.
    if (ui_->ComboBox1->currentIndex() >= 0 && ui_->ComboBox2->currentIndex() >= 0) {
        SuggestPlaces();
        completeTimes();
        UpdateStats();
        UpdateMap();
    }
    Validate();
}

void TForm19::DateTimePicker1DateTimeChanged()
{
    // std::clamp needs its lower bound not to exceed the upper; the inner max reduces a reversed
    // gap to gapMin.
    const double t = std::clamp(pickerTime(1), gapMin(), std::max(gapMin(), gapMax()));
    setPickerTime(1, t);
    // A start moved past the end takes the end with it. In a gap from 10:00 to 12:00 with the end
    // at 11:00, a start of 12:30 is cut to 12:00 and the end follows to 12:00.
    if (t > pickerTime(2))
        setPickerTime(2, t);
    UpdateStats();
    Validate();
}

// Mirrors the start picker: the end is kept in the gap, and an end set before the start pulls the
// start back to the same time.
void TForm19::DateTimePicker2DateTimeChanged()
{
    const double t = std::clamp(pickerTime(2), gapMin(), std::max(gapMin(), gapMax()));
    setPickerTime(2, t);
    if (t < pickerTime(1))
        setPickerTime(1, t);
    UpdateStats();
    Validate();
}

} // namespace resbok
