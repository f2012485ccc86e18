#pragma once
// What stands between the user and the recorder's serial port, in lines for the support staff:
// the recorder on the USB bus, a tty bound to it, and whether this user may open that tty.

#include "device/serial/serial_port_search.h"

#include <QStringList>

namespace resbok::device {

QStringList PortDiagnosis(const SerialLocations& where);

} // namespace resbok::device
