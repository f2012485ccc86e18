#pragma once
// The demo build talks to the stand-in server on this machine. The run script starts it and
// tells the program where through RESBOK_DEMO_CA_FILE (the stand-in's root certificate) and
// RESBOK_DEMO_SERVER_PORT. Only the host names and the trust store change: the certificate pins
// are the test deployment's, compiled in like the production ones.

#include "mainwindow/main_form_options.h"

namespace resbok {

// Points the options at the stand-in when both variables are set; false otherwise.
bool UseDemoServer(MainFormOptions& options);

// The simulated recorder's sysfs and /dev look-alikes from RESBOK_DEMO_SYSFS_ROOT and
// RESBOK_DEMO_DEV_ROOT, when both are set; false otherwise (the real ones stay).
bool UseDemoRecorder(MainFormOptions& options);

} // namespace resbok
