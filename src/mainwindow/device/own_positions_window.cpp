/*
 * Turns a recorder's position entries into map markers with a view that fits them, and runs the
 * dialog that asks what to do with those entries. BuildOwnPositionsView works out markers and
 * bounds without a widget; ShowPositions keeps the result in View and fills the map from it.
 * RefreshView then only moves the map, and runs again when the map reports that it is initialised,
 * so View must stay valid as long as the dialog lives. Prepare sets the controls before the dialog
 * is run, and the getters at the end read them once it has closed.
 */
#include "mainwindow/device/own_positions_window.h"

#include "dialogs/modal_result.h"
#include "journal/records/geo.h"
#include "mainwindow/map/map_widget.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace resbok {

QString ArrowIconURL(double degrees)
{
    // A negative angle such as -45 is drawn as 0. The rotation is clockwise about the middle of
    // the 64 by 64 box, so 90 moves the tip from (32,4) to (60,32), pointing right.
    const double turn = std::max(0.0, degrees);
    const QString svg = QStringLiteral(
                            "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32' viewBox='0 0 64 64'>"
                            "<path d='M32,4 L52,52 L32,42 L12,52 Z' transform='rotate(%1 32 32)' "
                            "fill='rgb(0,90,255)' stroke='white' stroke-width='3' stroke-linejoin='round'/></svg>")
                            .arg(turn);
    // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing, and the
    // markup's quotes, spaces and angle brackets cannot break the address.
    return QStringLiteral("data:image/svg+xml;charset=utf-8,") + QString::fromLatin1(QUrl::toPercentEncoding(svg));
}

OwnPositionsView BuildOwnPositionsView(const std::vector<device::FileRecord>& positions)
{
    OwnPositionsView view;
    double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const device::FileRecord& p = positions[i];
        const float lat = device::Pic32ToFloat(p.Latitude), lon = device::Pic32ToFloat(p.Longitude);
        // Skipped entries still count in i, so the numbers follow the recorder's list: if the
        // first entry is invalid and the second has no name, the first marker is "Position 2".
        if (!GoodLatLon(lat, lon))
            continue;
        const QString name = p.shortName().trimmed();
        // The bearing is in steps of 45 degrees, so 2 becomes 90.
        const double heading = device::GetXmlBearing(p.Bearing) * 45.0;
        MapMarker m;
        m.position = {lat, lon};
        m.dataText = name.isEmpty() ? QStringLiteral("Position %1").arg(i + 1) : name;
        // The map turns the upright arrow to the heading.
        m.icon = ArrowIconURL(0);
        m.heading = heading;
        // The first marker sets the bounds. Starting from the zeros above would draw (0,0) into
        // the range: a lone point at 59,18 would get the centre 29.5,9. The test must come before
        // push_back.
        if (view.markers.empty()) {
            minLat = maxLat = lat;
            minLon = maxLon = lon;
        }
        // The type is spelled out because the bounds are double and the coordinate is float, which
        // std::min cannot deduce.
        minLat = std::min<double>(minLat, lat);
        maxLat = std::max<double>(maxLat, lat);
        minLon = std::min<double>(minLon, lon);
        maxLon = std::max<double>(maxLon, lon);
        view.markers.push_back(std::move(m));
    }
    view.MapValid = !view.markers.empty();
    if (!view.MapValid)
        return view;
    view.centre = {(minLat + maxLat) / 2, (minLon + maxLon) / 2};
    // Latitudes 59 to 60 grow by 0.125 at each end, to 58.875 and 60.125. When all markers share
    // one point there is no box to fit, MapZoomAll stays false and RefreshView uses a fixed zoom
    // level.
    if (maxLat > minLat || maxLon > minLon) {
        const double growLat = (maxLat - minLat) / 8, growLon = (maxLon - minLon) / 8; // a quarter, half each side
        view.ne = {maxLat + growLat, maxLon + growLon};
        view.sw = {minLat - growLat, minLon - growLon};
        view.MapZoomAll = true;
    }
    return view;
}

TForm39::TForm39(QWidget* parent) : ResbokDialog(parent)
{
    setObjectName(QStringLiteral("TForm39"));
    setWindowTitle(tr("Hantering av egna positioner"));
    Label1 = new QLabel(tr("Antal egenhändigt sparade positioner:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    TMSFNCMaps1 = new MapWidget(this);
    TMSFNCMaps1->setObjectName(QStringLiteral("TMSFNCMaps1"));
    TMSFNCMaps1->setMinimumSize(480, 320);
    GroupBox1 = new QGroupBox(tr("Positioner"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Radio buttons exclude each other within their parent, so the two group boxes give two
    // independent answers.
    RadioButton1 = new QRadioButton(tr("Låt positionerna ligga kvar i minnet"), GroupBox1);
    RadioButton2 = new QRadioButton(tr("Ta bort dem från minnet"), GroupBox1);
    GroupBox2 = new QGroupBox(tr("Spara"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    RadioButton3 = new QRadioButton(tr("Spara inte positionerna"), GroupBox2);
    RadioButton4 = new QRadioButton(tr("Spara dem till fil"), GroupBox2);
    RadioButton5 = new QRadioButton(tr("Skicka dem till Brastavik AB"), GroupBox2);
    int n = 1;
    // The list order decides the object names, RadioButton1 to RadioButton5.
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5})
        r->setObjectName(QStringLiteral("RadioButton%1").arg(n++));
    auto* g1 = new QVBoxLayout(GroupBox1);
    g1->addWidget(RadioButton1);
    g1->addWidget(RadioButton2);
    auto* g2 = new QVBoxLayout(GroupBox2);
    g2->addWidget(RadioButton3);
    g2->addWidget(RadioButton4);
    g2->addWidget(RadioButton5);
    Label3 = new QLabel(tr("Reserverat minne för nya positioner:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    SpinBox1 = new QDoubleSpinBox(this);
    SpinBox1->setObjectName(QStringLiteral("SpinBox1"));
    // setValue clamps to this range, so a reserved count of 700 passed to Prepare would show, and
    // be returned, as 500.
    SpinBox1->setRange(0, 500);
    SpinBox1->setDecimals(0);
    Button2 = new QPushButton(tr("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);
    Button3 = new QPushButton(tr("Avbryt"), this);
    Button3->setObjectName(QStringLiteral("Button3"));

    auto* count = new QHBoxLayout;
    count->addWidget(Label1);
    count->addWidget(Label2);
    count->addStretch();
    auto* reserved = new QHBoxLayout;
    reserved->addWidget(Label3);
    reserved->addWidget(SpinBox1);
    reserved->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(count);
    // Only the map has a stretch factor, so it takes the extra height when the dialog grows.
    layout->addWidget(TMSFNCMaps1, 1);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addLayout(reserved);
    layout->addLayout(buttons);
    connect(Button2, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(Button3, &QPushButton::clicked, this, [this] { done(mr::Abort); });
    // The map may become ready after Prepare has set the view; this applies the centre and zoom
    // again at that point.
    connect(TMSFNCMaps1, &MapWidget::mapInitialized, this, &TForm39::RefreshView);
}

void TForm39::Prepare(const std::vector<device::FileRecord>& positions, int count, bool secondFamily, int reserved)
{
    // The count comes from the caller, not from the markers, so it can be higher than the number
    // of arrows when entries have no valid position.
    Label2->setText(QString::number(count));
    ShowPositions(positions);
    // The preset answers change nothing: the positions stay in memory and are neither saved nor
    // sent.
    RadioButton1->setChecked(true);
    RadioButton3->setChecked(true);
    Label3->setVisible(secondFamily);
    SpinBox1->setVisible(secondFamily);
    SpinBox1->setValue(secondFamily ? reserved : 0);
    Button2->setFocus();
}

void TForm39::ShowPositions(const std::vector<device::FileRecord>& positions)
{
    View = BuildOwnPositionsView(positions);
    MapControl& map = TMSFNCMaps1->control();
    {
        // The inner block ends the update scope before RefreshView moves the map.
        MapUpdateScope update(map);
        // Clearing first lets a second call replace the markers instead of adding to them.
        map.ClearMarkers();
        for (const MapMarker& m : View.markers)
            map.AddMarker(m);
        map.SetDefaultPosition(View.centre);
        map.SetDefaultZoomLevel(15);
    }
    RefreshView();
}

void TForm39::RefreshView()
{
    // Without a valid position there is no centre to go to, so the map is left where it is.
    if (!View.MapValid)
        return;
    MapControl& map = TMSFNCMaps1->control();
    map.SetCenterCoordinate(View.centre);
    if (View.MapZoomAll)
        map.ZoomToBounds(View.ne, View.sw);
    else
        map.SetZoomLevel(15);
}

// Rounded because a plain cast cuts off decimals: a stored 41.9999 would give 41.
int TForm39::Reserved() const { return int(std::lround(SpinBox1->value())); }
bool TForm39::Keep() const { return RadioButton1->isChecked(); }
// At most one of SaveToFile and SendToMaker is true; both are false when RadioButton3 is chosen.
bool TForm39::SaveToFile() const { return RadioButton4->isChecked(); }
bool TForm39::SendToMaker() const { return RadioButton5->isChecked(); }

} // namespace resbok
