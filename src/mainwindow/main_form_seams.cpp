// Steps of start-up, the timers and shutdown whose parts are still to come. Each does nothing
// yet and reports nothing; the part that builds the step fills in its body here.

#include "mainwindow/main_form.h"

#include "journal/text_field.h"
#include "journal/work_days.h"

namespace resbok {

// The shared working hours of the data folder ("Workdays.bin"), read at the first Timer1 tick.
// A journal load reads the ones it needs itself.
void TForm1::LoadSharedWorkDays()
{
    LoadWorkDays(Journal);
}

void TForm1::LoadWorkDays(JournalState& state)
{
    state.WorkDays = resbok::LoadSharedWorkDays(Folder, this).workDays;
    state.OwnWorkDays = false;
}

} // namespace resbok
