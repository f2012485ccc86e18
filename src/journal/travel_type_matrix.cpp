/*
 * Decides by the first matching rule, so the order of the tests is the precedence: business with
 * private gives business.
 */
#include "journal/travel_type_matrix.h"

namespace resbok {

t_type CombineTravelTypes(t_type start, t_type end, bool resolve)
{
    const auto either = [&](t_type t) { return start == t || end == t; };
    if (either(t_buisness))
        return t_buisness;
    // Must precede the t_ask test, which would otherwise leave work with ask undecided.
    if ((start == t_work && (end == t_work || end == t_ask)) || (end == t_work && start == t_ask))
        return t_buisness;
    if (either(t_ask))
        return t_ask;
    if (either(t_private) || (start == t_home && end == t_home))
        return t_private;
    if ((start == t_home && end == t_work) || (start == t_work && end == t_home) || (start == t_tax && end == t_tax))
        return t_tax;
    if (!resolve)
        return t_ignore;
    if (either(t_work))
        return t_buisness;
    if (either(t_home))
        return t_private;
    // Still reached with resolve, for example by t_tax with t_ignore.
    return t_ignore;
}

} // namespace resbok
