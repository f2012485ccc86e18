// Steps of start-up, the timers and shutdown whose parts are still to come. Each does nothing
// yet and reports nothing; the part that builds the step fills in its body here.

#include "mainwindow/main_form.h"

#include "journal/text_field.h"
#include "journal/work_days.h"

namespace resbok {



// The device poll: connects an attached recorder and opens its journal; during the first load
// it also takes ResbokCmdStream or the only journal of the journal list. Until it is built, no
// recorder is ever attached: the journal list is made at the first tick, and a journal closed
// from the list may be switched again.
void TForm1::DevicePoll()
{
    if (!LoggList.exists())
        MakeResbokList();
    if (ConnectStatus == NoResbok)
        ConnectStatus = Disconnected;
}

// The driver-problem dialog, shown when the recorder's USB serial driver reports a fault.
void TForm1::ShowDriverProblem() {}

// Shutdown: the power monitor released.
void TForm1::ReleasePowerMonitor() {}

// Journal loading's window steps that belong to later parts.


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
