#pragma once
// The travel type of a trip from the place types at its two ends.

#include "journal/resbok_struct.h"

namespace resbok {

// Without resolve an end at an ignored or automatic place leaves the trip ignored; with resolve a
// workplace at either end makes it business and a home makes it private.
t_type CombineTravelTypes(t_type start, t_type end, bool resolve);

} // namespace resbok
