// Steps of start-up, the timers and shutdown whose parts are still to come. Each does nothing
// yet and reports nothing; the part that builds the step fills in its body here.

#include "mainwindow/main_form.h"

#include "journal/records/text_field.h"
#include "journal/rules/work_days.h"

namespace resbok {

// The shared working hours of the data folder ("Workdays.bin"), read at the first Timer1 tick
// and after a site switch. A file that cannot be read stays as it is and the user is told here,
// once; later reads of the same file only note it in the status memo. A journal load reads the
// ones it needs itself.
void TForm1::LoadSharedWorkDays()
{
    const QString error = LoadWorkDays(Journal);
    if (!error.isEmpty())
        ShowWarningDialog(error);
}

QString TForm1::LoadWorkDays(JournalState& state)
{
    const WorkDaysLoad load = resbok::LoadSharedWorkDays(Folder, this);
    state.WorkDays = load.workDays;
    state.OwnWorkDays = false;
    return load.error;
}

} // namespace resbok
