// Reports from the drivers' app: fetched from the server and merged into the open journal.

#include "mainwindow/main_form.h"

namespace resbok {

void TForm1::GetTripMeterFromServerClick() {}

} // namespace resbok
