// The calculation chain's place steps over the open journal.

#include "journal/chain/places_chain.h"
#include "journal/places/places_register.h"

namespace resbok {

// The header's group and the recorder ID, taken afresh from the open journal at each call. The
// register calls below share this pair, so adding places, naming trips and re-applying edits work
// within the same scope.
static JournalPlaceScope scopeOf(const JournalState& state)
{
    return {state.lhs.Category, state.ActiveUnit};
}

int AddNewPlacesToPlaceEditor(JournalState& state, const ChainContext& context)
{
    // A chain without a register is allowed: the step does nothing and reports 0 new places.
    if (!context.places)
        return 0;
    return AddNewPlacesToPlaceEditor(*context.places, state.ResbokData, scopeOf(state), context.status);
}

void AddNamesAndRulesToResbok(JournalState& state, const ChainContext& context)
{
    if (!context.places)
        return;
    AddNamesAndRulesToResbok(*context.places, state.ResbokData, false, scopeOf(state), state.MustSaveResbokData,
                             context.status);
}

bool ReapplyPlacesToJournal(PlacesRegister& reg, JournalState& state, const ChainContext& context,
                            const std::function<void()>& updateGrid)
{
    // The steps hold references to state and context, so they are good only while this call runs
    // and must not be kept for later.
    PlacesReapplySteps steps;
    steps.updatePlaceEditorWithNames = [&] { UpdatePlaceEditorWithNames(state, context); };
    steps.rulesHandler = [&] { RulesHandler(state, context); };
    steps.traktamente = [&] { Traktamente(state, context); };
    steps.payCalc = [&] { PayCalc(state, context); };
    steps.updateGrid = updateGrid;
    return ReapplyPlacesToJournal(reg, state.ResbokData, scopeOf(state), state.MustSaveResbokData, steps,
                                  context.status);
}

} // namespace resbok
