#pragma once
// TForm39 "Hantering av egna positioner": the recorder's own positions on a map, each a marker
// turned to its heading, and the user's choice of what a position-database update does with
// them. The markers and the view are worked out without a window (OwnPositionsView).

#include "device/maintenance/position_records.h"
#include "dialogs/resbok_dialog.h"
#include "mainwindow/map/map_control.h"

#include <vector>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace resbok {

class MapWidget;

struct OwnPositionsView {
    std::vector<MapMarker> markers;
    bool MapValid = false;
    MapCoordinate centre;
    bool MapZoomAll = false;
    MapCoordinate ne, sw; // the markers' range grown by a quarter, when they span one
};

// One marker per entry with a valid position, titled by its name or "Position <n>" (n from 1).
OwnPositionsView BuildOwnPositionsView(const std::vector<device::FileRecord>& positions);
// The arrow icon turned by `degrees` (negative as 0), as an SVG data address.
QString ArrowIconURL(double degrees);

class TForm39 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm39(QWidget* parent = nullptr);

    // Count label, markers, the pre-selected choices, the reserved count shown for a
    // second-family recorder (hidden and 0 for a first-family one), focus on OK.
    void Prepare(const std::vector<device::FileRecord>& positions, int count, bool secondFamily, int reserved);
    void ShowPositions(const std::vector<device::FileRecord>& positions);
    void RefreshView();

    int Reserved() const;
    bool Keep() const;
    bool SaveToFile() const;
    bool SendToMaker() const;

    QLabel *Label1, *Label2, *Label3;
    MapWidget* TMSFNCMaps1;
    QGroupBox *GroupBox1, *GroupBox2;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4, *RadioButton5;
    QDoubleSpinBox* SpinBox1;
    QPushButton *Button2, *Button3;

    OwnPositionsView View;
};

} // namespace resbok
