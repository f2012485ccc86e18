// The calculation chain's place steps over the open journal.

#include "journal/calculation_chain.h"
#include "journal/place_matching.h"
#include "journal/places_register.h"

namespace resbok {

// Both steps below take their scope from here, so they work with the same category and unit.
static JournalPlaceScope scopeOf(const JournalState& state)
{
    return {state.lhs.Category, state.ActiveUnit};
}

int AddNewPlacesToPlaceEditor(JournalState& state, const ChainContext& context)
{
    if (!context.places)
        return 0;
    // Calls the overload that takes the register; its result is passed on, while 0 above means no
    // register was given.
    return AddNewPlacesToPlaceEditor(*context.places, state.ResbokData, scopeOf(state), context.status);
}

void AddNamesAndRulesToResbok(JournalState& state, const ChainContext& context)
{
    if (!context.places)
        return;
    AddNamesAndRulesToResbok(*context.places, state.ResbokData, false, scopeOf(state), state.MustSaveResbokData,
                             context.status);
}

} // namespace resbok
