#include "journal/calculation_chain.h"

namespace resbok {

void RunCalculationChain(JournalState& state, const ChainContext& context, ChainKind kind)
{
    if (AddNewPlacesToPlaceEditor(state, context) > 0)
        UpdatePlaceEditorWithNames(state, context);
    AddNamesAndRulesToResbok(state, context);
    ScalefactorHandler(state, context);
    RulesHandler(state, context);
    if (kind == ChainKind::Load)
        FuelHandler(state, context);
    Traktamente(state, context);
    PayCalc(state, context);
}

// The place steps (AddNewPlacesToPlaceEditor, AddNamesAndRulesToResbok) are in places_chain.cpp.

// --- Steps whose calculations are not built yet. Each does nothing: no journal field is
// touched and nothing is reported, so nothing pretends to have been worked out.

void UpdatePlaceEditorWithNames(JournalState&, const ChainContext&)
{
    // Not built yet: naming the new places by reverse geocoding.
}

void ScalefactorHandler(JournalState&, const ChainContext&)
{
    // Not built yet: odometer scaling.
}

void RulesHandler(JournalState&, const ChainContext&)
{
    // Not built yet: trip classification.
}

void FuelHandler(JournalState&, const ChainContext&)
{
    // Not built yet: fuel fill-ups.
}

void Traktamente(JournalState&, const ChainContext&)
{
    // Not built yet: per diem.
}

void PayCalc(JournalState&, const ChainContext&)
{
    // Not built yet: pay-station passages and prices.
}

} // namespace resbok
