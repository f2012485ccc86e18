#pragma once
// "Justering av datumstämplar" (TForm46): the recorder's journal points with their corrected
// dates and the selected point on a map; only the "Datum" cells are edited, within the order of the journal. "Spara och Avsluta"
// (OK) is offered only while every point holds a date; "Avbryt" gives Abort.

#include "device/support/date_repair.h"
#include "dialogs/dialog_map.h"
#include "dialogs/resbok_dialog.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <vector>

namespace Ui {
class TForm46;
}

namespace resbok {

class TForm46 final : public ResbokDialog {
    Q_OBJECT

public:
    // names: the place name of each point (empty when none covers it).
    TForm46(std::vector<device::DatePoint> points, QStringList names, QDateTime now, QWidget* parent = nullptr);
    ~TForm46() override;

    // Sets the date of a data row (0-based) as the date picker does; false when refused.
    bool SetDate(int row, const QDate& date);
    const std::vector<device::DatePoint>& Points() const { return points_; }
    void ColorDate();

    Ui::TForm46* ui() const { return ui_.get(); }
    // Bind its calls before the dialog is shown: the first point is selected as it opens.
    DialogMap& Map() { return *map_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectPoint(int row);

    std::unique_ptr<Ui::TForm46> ui_;
    DialogMap* map_;
    std::vector<device::DatePoint> points_;
    QDateTime now_;
};

} // namespace resbok
