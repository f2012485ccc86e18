/*
 * Turns a typed address or coordinate pair into a position held by the spin boxes, which
 * Latitude(), Longitude() and Radius() read back. Search() passes the input to lookUp, keeps the
 * answers in results_ and lets choose() copy one of them into the spin boxes; UpdateMap() then
 * asks showCircle for the preview. Searching is raised while code changes the widgets, so that
 * their signals are not taken for the user's own edits. chosen_ ties the position to a row of
 * results_ and falls back to -1 when the user moves the position. Open() must run before each new
 * use, since it clears what the last one left.
 */
#include "dialogs/add_place_dialog.h"

#include "dialogs/modal_result.h"
#include "journal/records/geo.h"
#include "ui_add_place_dialog.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace resbok {

namespace {

// Length of one degree of latitude in metres: a step of 1 metre becomes about 0.000009 degrees.
constexpr double kMetresPerDegree = 111195.05230826489;
// Indexed by the row of ComboBox1, so the order and number must match the items added in the
// constructor.
const int kSteps[] {1, 10, 100, 1000};

// Reads by the user's locale, so with Swedish settings "57,7" gives 57.7. Empty or partly numeric
// text gives no value.
std::optional<double> regionalNumber(const QString& text)
{
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    // QLocale also accepts texts such as "inf" and "nan", which are no coordinates.
    if (ok && std::isfinite(v))
        return v;
    return std::nullopt;
}

} // namespace

AddressInputs AddressInputRule(const QString& address, const QString& lat, const QString& lon)
{
    AddressInputs in;
    // The address is tested first, so it wins when both kinds of input are filled.
    if (!address.trimmed().isEmpty()) {
        in.coordinatesEnabled = false;
        in.clearCoordinates = true;
        in.searchEnabled = true;
        return in;
    }
    // With nothing typed the defaults stand: both inputs open and the search closed.
    if (lat.trimmed().isEmpty() && lon.trimmed().isEmpty())
        return in;
    // One filled coordinate is enough to close the address, but the search needs both: "57,7" with
    // an empty longitude leaves both ways of searching closed.
    in.addressEnabled = false;
    const auto la = regionalNumber(lat);
    const auto lo = regionalNumber(lon);
    in.searchEnabled = la && lo && GoodLatLon(static_cast<float>(*la), static_cast<float>(*lo));
    return in;
}

CoordinateSteps CoordinateStepsAt(double metres, double latitude)
{
    // A degree of longitude shrinks with the cosine of the latitude. At 60 degrees c is 0.5, so
    // 100 metres is about 0.0009 degrees of latitude but 0.0018 of longitude.
    const double c = std::max(std::cos(latitude * std::numbers::pi / 180.0), 0.01);
    return {metres / kMetresPerDegree, metres / (kMetresPerDegree * c)};
}

TForm16::TForm16(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm16>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm16"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    ui_->ComboBox1->addItems({QStringLiteral("1 Meter"), QStringLiteral("10 Meter"), QStringLiteral("100 Meter"),
                              QStringLiteral("1000 Meter")});
    // The layout installs itself on Panel1, which then owns it, so a map added to it fills the
    // panel to the edges.
    new QVBoxLayout(ui_->Panel1);
    ui_->Panel1->layout()->setContentsMargins(0, 0, 0, 0);
    for (QLineEdit* e : {ui_->Edit1, ui_->Edit5, ui_->Edit6})
        connect(e, &QLineEdit::textChanged, this, &TForm16::UpdateEnabled);
    connect(ui_->Edit1, &QLineEdit::returnPressed, this, &TForm16::Search);
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm16::Search);
    // Clearing and filling the list can also change the current row; the flag keeps those changes
    // from choosing a result.
    connect(ui_->ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!Searching)
            choose(row);
    });
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, &TForm16::UpdateIncrements);
    // Runs when the user moves the position. The typed texts no longer describe it and are
    // emptied, which through UpdateEnabled() opens both inputs again. results_ is kept, so the
    // preview still follows.
    auto byHand = [this] {
        if (Searching)
            return;
        chosen_ = -1;   // the position is no longer the found address's
        UpdateMap();
        for (QLineEdit* e : {ui_->Edit1, ui_->Edit5, ui_->Edit6})
            e->clear();
    };
    connect(ui_->SpinBox1, &QDoubleSpinBox::valueChanged, this, byHand);
    connect(ui_->SpinBox2, &QDoubleSpinBox::valueChanged, this, byHand);
    // A new radius does not move the position, so chosen_ and the texts stay.
    connect(ui_->SpinBox3, &QSpinBox::valueChanged, this, [this] {
        if (!Searching)
            UpdateMap();
    });
    connect(ui_->Button3, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

// Defined here because the header only declares Ui::TForm16, and unique_ptr needs the full type to
// delete it.
TForm16::~TForm16() = default;

QWidget* TForm16::mapPanel() const
{
    return ui_->Panel1;
}

void TForm16::Open()
{
    // results_ still holds the previous answers here, so without the flag resetting the spin boxes
    // would redraw the old preview.
    Searching = true;
    for (QLineEdit* e : {ui_->Edit1, ui_->Edit5, ui_->Edit6})
        e->clear();
    ui_->SpinBox1->setValue(0);
    ui_->SpinBox2->setValue(0);
    ui_->SpinBox3->setValue(100);
    ui_->ComboBox1->setCurrentIndex(0);
    // Button3 accepts the dialog, so it stays closed until a search has found something; otherwise
    // 0, 0 could be returned as a place.
    for (QWidget* w : {static_cast<QWidget*>(ui_->SpinBox1), static_cast<QWidget*>(ui_->SpinBox2),
                       static_cast<QWidget*>(ui_->SpinBox3), static_cast<QWidget*>(ui_->ComboBox1),
                       static_cast<QWidget*>(ui_->Button3)})
        w->setEnabled(false);
    ui_->ListBox1->clear();
    ui_->ListBox1->show();
    ui_->Label11->hide();
    ui_->Label9->hide();
    results_.clear();
    chosen_ = -1;
    Searching = false;
    // Fields that were already empty sent no textChanged, so the state is set explicitly.
    UpdateEnabled();
    ui_->Edit1->setFocus();
}

void TForm16::UpdateEnabled()
{
    const AddressInputs in = AddressInputRule(ui_->Edit1->text(), ui_->Edit5->text(), ui_->Edit6->text());
    if (in.clearCoordinates) {
        for (QLineEdit* e : {ui_->Edit5, ui_->Edit6}) {
            // Without the blocker each clear would enter this method again before it has finished.
            const QSignalBlocker quiet(e);
            e->clear();
        }
    }
    ui_->Edit5->setEnabled(in.coordinatesEnabled);
    ui_->Edit6->setEnabled(in.coordinatesEnabled);
    ui_->Edit1->setEnabled(in.addressEnabled);
    ui_->Button1->setEnabled(in.searchEnabled);
}

void TForm16::UpdateIncrements()
{
    // An empty selection gives index -1; the clamp turns it into the first step and keeps the
    // index inside kSteps.
    const int item = std::clamp(ui_->ComboBox1->currentIndex(), 0, 3);
    const CoordinateSteps steps = CoordinateStepsAt(kSteps[item], ui_->SpinBox1->value());
    ui_->SpinBox1->setSingleStep(steps.lat);
    ui_->SpinBox2->setSingleStep(steps.lon);
}

void TForm16::UpdateMap()
{
    if (results_.empty())
        return;
    // An unset showCircle counts as a failed preview, and Label9 is then shown.
    const bool shown = showCircle && showCircle(Latitude(), Longitude(), Radius());
    ui_->Label9->setVisible(!shown);
}

void TForm16::choose(int row)
{
    // A cleared list reports row -1, which leaves the present position alone.
    if (row < 0 || row >= static_cast<int>(results_.size()))
        return;
    const bool was = Searching;
    // Keeps the setValue calls from running the by-hand handler, which would drop the choice and
    // empty the search texts. The former value is put back afterwards, so the method also works
    // inside a caller that has raised the flag.
    Searching = true;
    ui_->SpinBox1->setValue(results_[static_cast<std::size_t>(row)].lat);
    ui_->SpinBox2->setValue(results_[static_cast<std::size_t>(row)].lon);
    ui_->SpinBox3->setValue(100);
    ui_->ComboBox1->setCurrentIndex(0);
    // Needed even though the combo box was just set: an index that was already 0 sends no signal,
    // while the new latitude changes the longitude step.
    UpdateIncrements();
    chosen_ = row;
    Searching = was;
    UpdateMap();
}

void TForm16::Search()
{
    const QString address = ui_->Edit1->text().trimmed();
    const QString latText = ui_->Edit5->text().trimmed();
    const QString lonText = ui_->Edit6->text().trimmed();
    // Return in Edit1 gets here without passing Button1, so the empty case is stopped here too.
    if (address.isEmpty() && latText.isEmpty() && lonText.isEmpty())
        return;
    Searching = true;
    chosen_ = -1;
    ui_->ListBox1->clear();
    ui_->SpinBox1->setValue(0);
    ui_->SpinBox2->setValue(0);
    ui_->SpinBox3->setValue(100);
    ui_->ComboBox1->setCurrentIndex(0);
    for (QWidget* w : {static_cast<QWidget*>(ui_->SpinBox1), static_cast<QWidget*>(ui_->SpinBox2),
                       static_cast<QWidget*>(ui_->SpinBox3), static_cast<QWidget*>(ui_->ComboBox1)})
        w->setEnabled(false);
    // 999 lies outside any real coordinate and tells lookUp there is none. Both are replaced or
    // neither, so half a pair never reaches it.
    double lat = 999, lon = 999;
    const auto la = regionalNumber(latText);
    const auto lo = regionalNumber(lonText);
    if (la && lo) {
        lat = *la;
        lon = *lo;
    }
    results_ = lookUp ? lookUp(address, lat, lon) : std::vector<GeocodeResult> {};
    const bool found = !results_.empty();
    ui_->Label11->setVisible(!found);
    ui_->ListBox1->setVisible(found);
    for (QWidget* w : {static_cast<QWidget*>(ui_->SpinBox1), static_cast<QWidget*>(ui_->SpinBox2),
                       static_cast<QWidget*>(ui_->SpinBox3), static_cast<QWidget*>(ui_->ComboBox1),
                       static_cast<QWidget*>(ui_->Button3)})
        w->setEnabled(found);
    for (const GeocodeResult& r : results_)
        ui_->ListBox1->addItem(r.address);
    // Lowered before the first row is selected, so that the list's signal is handled as usual.
    Searching = false;
    if (found) {
        ui_->ListBox1->setCurrentRow(0);
        // Called directly as well, since a row that was already current sends no signal. When the
        // signal did come, this second pass sets the same values.
        choose(0);
    }
}

std::optional<GeocodeResult> TForm16::ChosenResult() const
{
    // Empty after a move by hand, though Latitude() and Longitude() still give the moved position.
    if (chosen_ < 0 || chosen_ >= static_cast<int>(results_.size()))
        return std::nullopt;
    return results_[static_cast<std::size_t>(chosen_)];
}

double TForm16::Latitude() const
{
    return ui_->SpinBox1->value();
}

double TForm16::Longitude() const
{
    return ui_->SpinBox2->value();
}

double TForm16::Radius() const
{
    return ui_->SpinBox3->value();
}

} // namespace resbok
