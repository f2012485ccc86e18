// The power monitor's window side: a suspend saves and closes the open journal first.

#include "mainwindow/app_exception.h"
#include "mainwindow/main_form.h"

namespace resbok {

void TForm1::CreatePowerMonitor()
{
    if (PowerMonitor)
        return;
    PowerMonitor = options_.powerMonitor ? options_.powerMonitor() : std::make_unique<platform::TPowerMonitor>();
    if (PowerMonitor)
        PowerMonitor->OnSuspend = [this](platform::TPowerMonitor*, platform::TPowerSuspendReason) {
            Guarded([this] { PowerSuspendDetected(); });
        };
}

void TForm1::ReleasePowerMonitor()
{
    PowerMonitor.reset();
}

} // namespace resbok
