#pragma once
// "Lägg till adress" (TForm16): finds a position from an address or typed coordinates, lets the
// user fine-tune it with a circle preview and returns the new place's position and radius.

#include "dialogs/resbok_dialog.h"
#include "journal/places/place_naming.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TForm16;
}

namespace resbok {

// Which search inputs are open: a typed address closes the coordinates; typed coordinates close
// the address, and "Sök" opens only for a good pair.
struct AddressInputs {
    bool addressEnabled = true;
    bool coordinatesEnabled = true;
    bool clearCoordinates = false;
    bool searchEnabled = false;
};
AddressInputs AddressInputRule(const QString& address, const QString& lat, const QString& lon);

// The arrows' steps in degrees for a step in metres at a latitude. The cosine is floored at 0.01
// so the poles give a large step rather than a division by zero.
struct CoordinateSteps {
    double lat = 0;
    double lon = 0;
};
CoordinateSteps CoordinateStepsAt(double metres, double latitude);

class TForm16 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm16(QWidget* parent = nullptr);
    ~TForm16() override;

    // The look-up (the window's geocoder): address, or latitude and longitude (999 for none).
    std::function<std::vector<GeocodeResult>(const QString& address, double lat, double lon)> lookUp;
    // Draws the preview circle; false when it cannot be shown.
    std::function<bool(double lat, double lon, double radius)> showCircle;
    QWidget* mapPanel() const;   // Panel1, where the window puts its map

    void Open();   // everything emptied, as for a new place
    void Search();
    void UpdateEnabled();
    void UpdateIncrements();
    void UpdateMap();

    // The found address chosen in the list while the position is still its own (none once the
    // position was moved by hand, or with nothing found).
    std::optional<GeocodeResult> ChosenResult() const;
    double Latitude() const;
    double Longitude() const;
    double Radius() const;
    bool Searching = false;

private:
    void choose(int row);
    std::unique_ptr<Ui::TForm16> ui_;
    std::vector<GeocodeResult> results_;
    int chosen_ = -1;
};

} // namespace resbok
