#pragma once
// "Lägg till ny data i körjournalen": a trip the recorder missed, before the first marked trip or
// after the last. The dialog proposes start and end places nearest the neighbouring trips, a
// length with a margin for the road and times that fit the free gap, and allows OK only for a
// consistent trip. The places are read from the register the opener holds while the dialog is
// open; the opener draws the route on the map it puts into Panel1.

#include "dialogs/resbok_dialog.h"
#include "journal/places/places_struct.h"
#include "journal/journals/trip_edit.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

class QComboBox;

namespace Ui {
class TForm19;
}

namespace resbok {

class TForm19 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm19(QWidget* parent = nullptr);
    ~TForm19() override;

    // Fills the dialog; places must stay valid (held) while it is open. Shows only the placements
    // whose gap is longer than 0 seconds.
    void Prepare(std::span<const PlacesStruct> places, const InsertGaps& gaps, Placement placement, double lengthKm,
                 std::int64_t startIndex, std::int64_t slutIndex);

    void MakeComboBox(QComboBox* box, std::vector<InsertPlaceStruct>& list, const QString& textFilter,
                      std::int64_t select, std::int64_t sortBy, double maxDistance);
    void SuggestPlaces();
    void SuggestDateTimes();
    void UpdateStats();
    void ClearStats();
    void Validate();
    void UpdateMap();
    void RadioButtonChange();
    void SpinBox1Change();
    void ComboBox1Change();
    void ComboBox2Change();
    void DateTimePicker1DateTimeChanged();
    void DateTimePicker2DateTimeChanged();

    Placement placement() const;
    InsertChoice choice() const;
    QWidget* widget(const char* name) const;
    QWidget* mapPanel() const;

    // The route preview: start and end position of the chosen places.
    std::function<void(double, double, double, double)> ShowRoute;

    InsertGaps gaps;
    std::int64_t StartIndex = -1;
    std::int64_t SlutIndex = -1;
    std::vector<InsertPlaceStruct> StartPlaces;
    std::vector<InsertPlaceStruct> SlutPlaces;
    bool updating = false;

private:
    const InsertPlaceStruct* chosen(const QComboBox* box, const std::vector<InsertPlaceStruct>& list) const;
    double gapMin() const;
    double gapMax() const;
    double pickerTime(int which) const;
    void setPickerTime(int which, double value);
    void completeTimes();
    void placeChosen();

    std::unique_ptr<Ui::TForm19> ui_;
    std::span<const PlacesStruct> places_;
};

} // namespace resbok
