#pragma once
// Names and units of the fuel types, as the fill-up grid and the fill-up dialogs show them.

#include "journal/records/resbok_struct.h"

#include <QString>

namespace resbok {

// The fuel's display name, and its unit ("liter", "kg" or "kWh") in unit; both empty for codes
// without a name.
QString FuelToStr(fuel_type fuel, QString& unit);

} // namespace resbok
