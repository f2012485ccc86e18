/*
 * Holds the dialogs for editing trips: a stop within a trip, deletion, fill-ups, a date and time,
 * and a pay station. Each follows the same path: Prepare loads the values and sets the starting
 * state, change handlers check the entries and enable the accepting button, and the caller reads
 * the result from members or chosen... methods after the dialog has ended. Prepare often blocks
 * widget signals while it fills the form and then calls the handlers itself, so they see complete
 * data and run even when a widget's value did not change. Nothing here changes a journal.
 */
#include "dialogs/trip_edit_dialogs.h"

#include "dialogs/modal_result.h"
#include "journal/records/date_time.h"
#include "journal/records/fuel_text.h"
#include "journal/journals/trip_edit.h"
#include "ui_date_time_dialog.h"
#include "ui_delete_trips_dialog.h"
#include "ui_fill_up_dialog.h"
#include "ui_intermediate_stop_dialog.h"
#include "ui_manual_fill_up_dialog.h"
#include "ui_pay_station_dialog.h"

#include <QLocale>
#include <QSignalBlocker>

#include <cmath>

namespace resbok {

QString TripDateTimeText(double dateTime)
{
    return QLocale().toString(toQDateTime(dateTime), QLocale::ShortFormat);
}

// Takes metres and shows kilometres with one decimal and no space before the unit: 12345 gives
// 12.3km, with the locale's decimal sign.
QString KmText(double metres)
{
    return QLocale().toString(metres / 1000.0, 'f', 1) + QStringLiteral("km");
}

namespace {

// Each item carries its fuel code; the names are those of codes 0, 1, 2, ...
void fillFuels(QComboBox* box, const QStringList& names)
{
    box->clear();
    for (int code = 0; code < names.size(); ++code)
        box->addItem(names[code], code);
    // Qt selects the first item added to an empty box; this undoes it, so a fuel counts as chosen
    // only when someone has picked it.
    box->setCurrentIndex(-1);
}

// Selects a record's fuel. A named code beyond the list (a reported fill-up of a fuel the user
// cannot choose) is listed as one more item, so a dialog left as it is keeps it; such an item
// of an earlier record goes first.
void selectFuel(QComboBox* box, int listed, std::optional<fuel_type> fuel)
{
    // Must come before the removal: if the current item were removed, Qt would select its
    // neighbour and the box would show a listed fuel nobody chose.
    if (box->currentIndex() >= listed)
        box->setCurrentIndex(-1);
    while (box->count() > listed)
        box->removeItem(box->count() - 1);
    // Without a recorded fuel a choice among the listed fuels is left as it is.
    if (!fuel)
        return;
    const int code = static_cast<int>(*fuel);
    // fillFuels adds the codes in order from 0, so a listed code is also its index.
    if (code < listed) {
        box->setCurrentIndex(code);
        return;
    }
    QString unit;
    const QString name = FuelToStr(*fuel, unit);
    // A code without a name cannot be shown; with nothing selected the dialog cannot be accepted
    // until a fuel is picked.
    if (name.isEmpty()) {
        box->setCurrentIndex(-1);
        return;
    }
    // The item's data keeps the real code, as its index differs: with 3 listed fuels, code 5 lands
    // at index 3 but is still read back as 5.
    box->addItem(name, code);
    box->setCurrentIndex(box->count() - 1);
}

// Reads the code stored with the item, not its index. With nothing selected the result is code 0,
// so it only means something once the dialog could be accepted.
fuel_type chosenFuelOf(const QComboBox* box)
{
    const QVariant code = box->currentData();
    return static_cast<fuel_type>(code.isValid() ? std::max(0, code.toInt()) : 0);
}

} // namespace

// --- TForm17 ----------------------------------------------------------------------------------

TForm17::TForm17(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm17>())
{
    ui_->setupUi(this);
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(ui_->SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEdit1Change(); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Abort); });
}

TForm17::~TForm17() = default;

// secondsOfTravel is the length of the trip and distance its length in metres. The stop list
// starts without a choice, which keeps Button1 disabled.
void TForm17::Prepare(const QStringList& stops, double secondsOfTravel, double distance)
{
    SecondsOfTravel = static_cast<float>(secondsOfTravel);
    Distance = static_cast<float>(distance);
    {
        const QSignalBlocker quiet(ui_->ComboBox1);
        ui_->ComboBox1->clear();
        ui_->ComboBox1->addItems(stops);
        ui_->ComboBox1->setCurrentIndex(-1);
    }
    const QSignalBlocker quiet(ui_->SpinEdit1);
    // Whole minutes only, rounded down so the stop cannot be longer than the trip: 3599 seconds
    // allow 59 minutes. A negative travel time gives the range 0 to 0.
    ui_->SpinEdit1->setRange(0, std::max(0, static_cast<int>(std::floor(secondsOfTravel / 60.0))));
    ui_->SpinEdit1->setValue(0);
    // Both handlers are called by hand because the signals are blocked; otherwise the speed and
    // Button1 would still show the state from before.
    SpinEdit1Change();
    ComboBox1Change();
    ui_->Button2->setFocus();
}

// The position in the list given to Prepare, or -1 when no stop is chosen.
int TForm17::chosenStop() const
{
    return ui_->ComboBox1->currentIndex();
}

int TForm17::stopMinutes() const
{
    return ui_->SpinEdit1->value();
}

// Finds a widget by its object name; null when the form has none of that name.
QWidget* TForm17::widget(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void TForm17::ComboBox1Change()
{
    ui_->Button1->setEnabled(ui_->ComboBox1->currentIndex() >= 0);
}

// The stop is taken off the travel time before the speed is worked out: 60000 m in 3600 s with a
// stop of 15 minutes passes 60 km and 2700 s on.
void TForm17::SpinEdit1Change()
{
    // A stop that fills the whole trip leaves no driving time: no speed to show.
    ui_->Label4->setText(AverageSpeedText(Distance / 1000.0, SecondsOfTravel - ui_->SpinEdit1->value() * 60.0));
}

// --- TForm20 ----------------------------------------------------------------------------------

TForm20::TForm20(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm20>())
{
    ui_->setupUi(this);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Yes); });
    // The same code as DialogCancelCode holds for TForm20, so declining and Escape give the caller
    // one answer.
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::No); });
}

TForm20::~TForm20() = default;

void TForm20::Prepare(std::size_t trips, double firstStart, double lastEnd, double metres)
{
    ui_->Label3->setText(QString::number(trips));
    ui_->Label5->setText(TripDateTimeText(firstStart) + QStringLiteral(" till ") + TripDateTimeText(lastEnd));
    ui_->Label7->setText(KmText(metres));
    // Focus starts on the answer that deletes nothing.
    ui_->Button2->setFocus();
}

QWidget* TForm20::widget(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// --- TForm21 ----------------------------------------------------------------------------------

std::optional<FillUpValues> ParseFillUp(const QString& amount, const QString& cost)
{
    const auto a = ParseUserNumber(amount);
    const auto c = ParseUserNumber(cost);
    // The amount must be above zero, while a cost of zero is accepted; both end at 1e9. The
    // negated comparisons also refuse NaN, which would slip through "*a <= 0" because every
    // comparison with it is false.
    if (!a || !c || !(*a > 0) || !(*c >= 0) || *a > 1e9 || *c > 1e9)
        return std::nullopt;
    return FillUpValues {static_cast<float>(*a), static_cast<float>(*c)};
}

TForm21::TForm21(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm21>())
{
    ui_->setupUi(this);
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, [this] { CheckEntries(); });
    connect(ui_->Edit1, &QLineEdit::textChanged, this, [this] { CheckEntries(); });
    connect(ui_->Edit2, &QLineEdit::textChanged, this, [this] { CheckEntries(); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
    // A third answer beside OK and Cancel; Prepare enables it only when the trip already has a
    // fill-up.
    connect(ui_->Button3, &QPushButton::clicked, this, [this] { done(mr::Abort); });
}

TForm21::~TForm21() = default;

// An empty fuel means that the trip has no fill-up yet: the edits are cleared and a and c are not
// used. Otherwise they are shown with two decimals, and CheckEntries reads the numbers back from
// that text, so 45.678 becomes 45.68.
void TForm21::Prepare(const QStringList& fuelNames, std::optional<fuel_type> fuel, float a, float c)
{
    fillFuels(ui_->ComboBox1, fuelNames);
    if (fuel) {
        selectFuel(ui_->ComboBox1, int(fuelNames.size()), fuel);
        ui_->Edit1->setText(QLocale().toString(a, 'f', 2));
        ui_->Edit2->setText(QLocale().toString(c, 'f', 2));
    } else {
        ui_->Edit1->clear();
        ui_->Edit2->clear();
    }
    ui_->Button3->setEnabled(fuel.has_value());
    // Called directly because setting an unchanged text or index sends no signal.
    CheckEntries();
    ui_->Button2->setFocus();
}

fuel_type TForm21::chosenFuel() const
{
    return chosenFuelOf(ui_->ComboBox1);
}

QWidget* TForm21::widget(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// Keeps amount and cost in step with the edits on each change, with 0 for an entry that is not
// valid. The two are judged separately, so GoodAmount and GoodCost tell which one is wrong.
// Button1 also needs a chosen fuel.
void TForm21::CheckEntries()
{
    const auto a = ParseUserNumber(ui_->Edit1->text());
    const auto c = ParseUserNumber(ui_->Edit2->text());
    GoodAmount = a && *a > 0 && *a <= 1e9;
    GoodCost = c && *c >= 0 && *c <= 1e9;
    amount = GoodAmount ? static_cast<float>(*a) : 0;
    cost = GoodCost ? static_cast<float>(*c) : 0;
    ui_->Button1->setEnabled(GoodAmount && GoodCost && ui_->ComboBox1->currentIndex() >= 0);
}

// --- TForm38 ----------------------------------------------------------------------------------

TForm38::TForm38(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm38>())
{
    ui_->setupUi(this);
    connect(ui_->DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(ui_->ComboBox2, &QComboBox::currentIndexChanged, this, [this] { CheckEntries(); });
    connect(ui_->Edit1, &QLineEdit::textChanged, this, [this] { CheckEntries(); });
    connect(ui_->Edit2, &QLineEdit::textChanged, this, [this] { CheckEntries(); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm38::~TForm38() = default;

// The trips must be in order of start time, since UpdateDate takes the first and the last as the
// ends of the date range.
void TForm38::Prepare(const QStringList& fuelNames, std::vector<FillUpTrip> trips)
{
    trips_ = std::move(trips);
    listedFuels_ = int(fuelNames.size());
    fillFuels(ui_->ComboBox2, fuelNames);
    UpdateDate();
}

void TForm38::UpdateDate()
{
    if (trips_.empty())
        return;
    MinDate = trips_.front().start;
    MaxDate = trips_.back().start;
    ui_->Label9->setText(QLocale().toString(toQDateTime(MinDate).date(), QLocale::ShortFormat) +
                         QStringLiteral(" till ") +
                         QLocale().toString(toQDateTime(MaxDate).date(), QLocale::ShortFormat));
    ui_->Label10->clear();
    {
        const QSignalBlocker quiet(ui_->ComboBox1);
        ui_->ComboBox1->clear();
    }
    // The picker starts on the day of the last trip. With its signal blocked the handler runs
    // exactly once below, also when the picker already showed that day.
    const QSignalBlocker quiet(ui_->DateTimePicker1);
    ui_->DateTimePicker1->setDate(toQDateTime(MaxDate).date());
    DateTimePicker1Change();
}

// Rebuilds the list of the chosen day's trips. dayTrips_ runs parallel to the rows of ComboBox1
// and holds positions in trips_: if trips 3 and 4 start that day, row 1 leads to trip 4. The two
// must be filled together, or a row would point to the wrong trip.
void TForm38::DateTimePicker1Change()
{
    const QDate day = ui_->DateTimePicker1->date();
    dayTrips_.clear();
    for (std::size_t i = 0; i < trips_.size(); ++i)
        if (toQDateTime(trips_[i].start).date() == day)
            dayTrips_.push_back(static_cast<std::uint32_t>(i));
    {
        const QSignalBlocker quiet(ui_->ComboBox1);
        ui_->ComboBox1->clear();
        for (std::uint32_t i : dayTrips_)
            ui_->ComboBox1->addItem(LongTimeText(toQDateTime(trips_[i].start).time().msecsSinceStartOfDay()));
    }
    const bool any = !dayTrips_.empty();
    // A day without trips has nothing to fill up, so the entries are disabled and cleared below.
    for (QWidget* w : std::initializer_list<QWidget*> {ui_->ComboBox1, ui_->ComboBox2, ui_->Edit1, ui_->Edit2})
        w->setEnabled(any);
    if (any) {
        const QSignalBlocker quiet(ui_->ComboBox1);
        ui_->ComboBox1->setCurrentIndex(0);
        UpdateIndex();
    } else {
        ui_->Edit1->clear();
        ui_->Edit2->clear();
        ui_->Label10->clear();
    }
    CheckEntries();
}

// Carries the chosen row over to index, the trip's position in the vector given to Prepare. A trip
// with a fill-up loads its values; for one without, the edits and a listed fuel keep what they
// hold.
void TForm38::UpdateIndex()
{
    const int pos = ui_->ComboBox1->currentIndex();
    if (pos < 0 || static_cast<std::size_t>(pos) >= dayTrips_.size())
        return;
    index = dayTrips_[static_cast<std::size_t>(pos)];
    const FillUpTrip& t = trips_[index];
    ui_->Label10->setText(t.startName);
    selectFuel(ui_->ComboBox2, listedFuels_, t.filled ? std::optional(t.fuel) : std::nullopt);
    if (t.filled) {
        ui_->Edit1->setText(QLocale().toString(t.amount, 'f', 2));
        ui_->Edit2->setText(QLocale().toString(t.cost, 'f', 2));
    }
}

void TForm38::ComboBox1Change()
{
    if (ui_->ComboBox1->currentIndex() >= 0) {
        UpdateIndex();
    } else {
        ui_->Edit1->clear();
        ui_->Edit2->clear();
        ui_->Label10->clear();
    }
    CheckEntries();
}

// volume and price change only when the whole entry is valid and otherwise keep their last values,
// so read them only after OK. The second number is a price per unit here, and Edit3 shows the
// product: 40 at 18.50 gives 740.00.
void TForm38::CheckEntries()
{
    const auto values = ParseFillUp(ui_->Edit1->text(), ui_->Edit2->text());
    const bool ok = ui_->ComboBox1->count() > 0 && ui_->ComboBox1->currentIndex() >= 0 &&
                    ui_->ComboBox2->currentIndex() >= 0 && values.has_value();
    if (ok) {
        volume = values->amount;
        price = values->cost;
        ui_->Edit3->setText(QLocale().toString(static_cast<double>(volume) * price, 'f', 2));
    } else {
        ui_->Edit3->clear();
    }
    ui_->Button1->setEnabled(ok);
}

fuel_type TForm38::chosenFuel() const
{
    return chosenFuelOf(ui_->ComboBox2);
}

QWidget* TForm38::widget(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

// --- TForm47 ----------------------------------------------------------------------------------

TForm47::TForm47(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm47>())
{
    ui_->setupUi(this);
    connect(ui_->DateEdit1, &QDateEdit::dateChanged, this, [this] { CheckEntries(); });
    connect(ui_->TimeEdit1, &QTimeEdit::timeChanged, this, [this] { CheckEntries(); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm47::~TForm47() = default;

// Both signals are blocked so that the check never sees the new date together with the old time.
void TForm47::Prepare(double value, double lowerLimit, double upperLimit)
{
    LowerLimit = lowerLimit;
    UpperLimit = upperLimit;
    const QDateTime v = toQDateTime(value);
    {
        const QSignalBlocker quietDate(ui_->DateEdit1);
        const QSignalBlocker quietTime(ui_->TimeEdit1);
        ui_->DateEdit1->setDate(v.date());
        ui_->TimeEdit1->setTime(v.time());
    }
    // When both limits fall on one day, only the time is left to choose.
    ui_->DateEdit1->setEnabled(toQDateTime(lowerLimit).date() != toQDateTime(upperLimit).date());
    CheckEntries();
}

// Rebuilds the time from hour, minute and second, which drops the milliseconds the edit may still
// carry from Prepare: 12:30:15.400 is returned as 12:30:15.
double TForm47::chosen() const
{
    return fromQDateTime(QDateTime(ui_->DateEdit1->date(), QTime(ui_->TimeEdit1->time().hour(),
                                                                 ui_->TimeEdit1->time().minute(),
                                                                 ui_->TimeEdit1->time().second())));
}

QWidget* TForm47::widget(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void TForm47::CheckEntries()
{
    // Compared in whole seconds, so a limit equal to the shown time counts as inside.
    const double v = chosen();
    // Date values count days, so 0.5 is 43200 seconds. Rounding also hides the tiny differences
    // left by converting to QDateTime and back.
    const auto secs = [](double d) { return std::llround(d * 86400.0); };
    ui_->Button1->setEnabled(secs(v) >= secs(LowerLimit) && secs(v) <= secs(UpperLimit));
}

// --- TForm49 ----------------------------------------------------------------------------------

TForm49::TForm49(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm49>())
{
    ui_->setupUi(this);
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    // updating_ marks changes made by this class; without the check they would be handled as the
    // user's own and written into a stop.
    connect(ui_->DateTimePicker1, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!updating_)
            DateTimePicker1DateTimeChanged();
    });
    // The numbers are the other way round from the other dialogs here: Button2 accepts and Button1
    // gives up.
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Abort); });
}

TForm49::~TForm49() = default;

// Takes its own copy of the stops, whose times the user's changes are written to. minTid and
// maxTid bound the time that may be set by hand.
void TForm49::Prepare(std::vector<InBetweenBetalStopStruct> stops, double minTid, double maxTid,
                      const QString& start, const QString& slut, double distance)
{
    stops_ = std::move(stops);
    MinTid = minTid;
    MaxTid = maxTid;
    Startpunkt = start;
    SlutPunkt = slut;
    Distance = static_cast<float>(distance);
    updating_ = true;
    ui_->DateTimePicker1->setDateTime(toQDateTime(minTid));
    updating_ = false;
    const QSignalBlocker quiet(ui_->ComboBox1);
    ui_->ComboBox1->clear();
    for (const auto& s : stops_)
        ui_->ComboBox1->addItem(s.Name);
    // A single station is selected at once. Among several the user must choose, and until then
    // Validate keeps Button2 disabled.
    ui_->ComboBox1->setCurrentIndex(stops_.size() == 1 ? 0 : -1);
    if (stops_.size() == 1)
        ComboBox1Change();
    Validate();
}

int TForm49::chosenStation() const
{
    return ui_->ComboBox1->currentIndex();
}

// The time comes from the chosen stop, where DateTimePicker1DateTimeChanged stores each change;
// the picker itself is read only while no station is chosen.
double TForm49::chosenTime() const
{
    const int i = chosenStation();
    return i >= 0 && static_cast<std::size_t>(i) < stops_.size() ? stops_[static_cast<std::size_t>(i)].Tid
                                                                  : fromQDateTime(ui_->DateTimePicker1->dateTime());
}

QWidget* TForm49::widget(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name));
}

void TForm49::ComboBox1Change()
{
    const int i = chosenStation();
    if (i >= 0 && static_cast<std::size_t>(i) < stops_.size()) {
        const InBetweenBetalStopStruct& s = stops_[static_cast<std::size_t>(i)];
        // Without the mark the handler would clamp the time just loaded and write it back into the
        // stop.
        updating_ = true;
        ui_->DateTimePicker1->setDateTime(toQDateTime(s.Tid));
        updating_ = false;
        ui_->Label8->setText(Startpunkt);
        ui_->Label9->setText(SlutPunkt);
        ui_->Label10->setText(KmText(s.DistanceBefore));
        ui_->Label11->setText(KmText(s.DistanceAfter));
        ui_->Label12->setText(KmText(Distance));
    }
    Validate();
}

// Pulls a time set by the user back between the limits, shows the corrected value, and stores it
// in the chosen stop. Each station thus keeps its own time when the user switches between them.
void TForm49::DateTimePicker1DateTimeChanged()
{
    double t = fromQDateTime(ui_->DateTimePicker1->dateTime());
    // std::clamp must not get an upper limit below the lower one; should MaxTid come before
    // MinTid, the time becomes MinTid.
    const double clamped = std::clamp(t, MinTid, std::max(MinTid, MaxTid));
    if (clamped != t) {
        t = clamped;
        updating_ = true;
        ui_->DateTimePicker1->setDateTime(toQDateTime(t));
        updating_ = false;
    }
    const int i = chosenStation();
    if (i >= 0 && static_cast<std::size_t>(i) < stops_.size())
        stops_[static_cast<std::size_t>(i)].Tid = t;
    Validate();
}

// Only the station decides; the time is not looked at here.
void TForm49::Validate()
{
    ui_->Button2->setEnabled(chosenStation() >= 0);
}

} // namespace resbok
