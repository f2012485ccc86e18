#pragma once
// "Arbetstider" (TForm2): a week of working times, one row per day (Monday first), each a day
// type and a start and end time; whether the open journal keeps its own set.

#include "dialogs/resbok_dialog.h"
#include "journal/records/work_days_struct.h"

#include <functional>
#include <memory>

namespace Ui {
class TForm2;
}

namespace resbok {

class TForm2 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // "Standard inställning": the opener makes the defaults the hours in force and returns them.
    std::function<WorkDaysStruct()> onDefaults;

    // Fills every row; CheckBox1 is enabled only with a journal header loaded.
    void setWorkDays(const WorkDaysStruct& workDays, bool journalLoaded, bool ownSet);
    // The rows read back (times left as shown keep their stored value).
    WorkDaysStruct workDays() const;
    bool ownSet() const;

private:
    void UpdateEnabled();

    std::unique_ptr<Ui::TForm2> ui;
    WorkDaysStruct shown_ {};
};

} // namespace resbok
