// The statistics tab: its inputs go to CalcStatistics (journal/figures/trip_statistics.h) with the
// period totals of the last grid build, and its memo shows what comes back.

#include "mainwindow/main_form.h"

#include "journal/records/date_time.h"
#include "journal/figures/trip_statistics.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace resbok {

// Collects the inputs from the controls, lets the free function of the same name do the
// calculation, and writes its result back into the controls.
void TForm1::CalcStatistics(float fuelCost)
{
    StatisticsInput in;
    in.records = Journal.ResbokData.size();
    in.allTravelTypesShown = CheckBox1->isChecked() && CheckBox2->isChecked() && CheckBox3->isChecked();
    in.from = DatePicker1->date();
    in.to = DatePicker2->date();
    // Before the first grid build the distances keep the defaults of StatisticsInput.
    if (Grids) {
        in.distance_t = Grids->distance_t;
        in.distance_p = Grids->distance_p;
        in.distance_w = Grids->distance_w;
        in.distance_f = Grids->distance_f;
    }
    in.passages = Journal.PayData;
    in.companyCar = CheckBox5->isChecked();
    // RadioButton1 is not asked: when none of the others is checked, the choice is Employer.
    in.fuel = RadioButton2->isChecked()   ? FuelChoice::DriverDiesel
              : RadioButton3->isChecked() ? FuelChoice::DriverPetrol
              : RadioButton4->isChecked() ? FuelChoice::DriverElectric
                                          : FuelChoice::Employer;
    in.fuelCost = fuelCost;
    in.marketValue = Edit1->text();

    const StatisticsResult result = resbok::CalcStatistics(in);
    if (!result.status.isEmpty())
        Status(result.status);
    // The tab is only ever turned on here; a result without shown leaves its visibility as it was.
    if (result.shown)
        setSheetVisible(StatSheet, true);
    Memo1->setPlainText(result.lines.join(QLatin1Char('\n')));
    Edit1->setEnabled(result.marketValueEnabled);
    Label11->setEnabled(result.marketValueEnabled);
    // setText moves the cursor to the end, so equal text is not written again. The flag marks the
    // change as the program's own, which keeps it from starting another calculation.
    if (Edit1->text() != result.marketValue) {
        Edit1_Inhibit = true;
        Edit1->setText(result.marketValue);
        Edit1_Inhibit = false;
    }
}

// CheckBox5, RadioButton1..4 and Edit1 (unless CalcStatistics wrote it).
void TForm1::StatisticsInputChange()
{
    // A changed input recalculates with a fuel cost of 0.
    CalcStatistics(0);
}

} // namespace resbok
