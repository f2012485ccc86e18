#include "journal/chain/calculation_chain.h"

#include "journal/figures/fuel_fillups.h"
#include "journal/figures/odometer.h"
#include "journal/figures/per_diem.h"
#include "journal/pay/pay_passages.h"
#include "journal/places/places_register.h"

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

void ScalefactorHandler(JournalState& state, const ChainContext& context)
{
    NullStatusSink quiet;
    state.Scaling = ScalefactorHandler(state.ResbokData, context.status ? *context.status : quiet);
    if (!state.ResbokData.empty())
        state.MustSaveResbokData = true;
}

void Traktamente(JournalState& state, const ChainContext& context)
{
    NullStatusSink quiet;
    StatusSink& status = context.status ? *context.status : quiet;
    if (!context.places) {
        state.Trakt = Traktamente(state.ResbokData, std::span<const PlacesStruct> {}, status);
        return;
    }
    const PlacesHold hold(*context.places, false);
    if (!hold)
        return;  // the user gave up waiting for the register: the journeys stay as they were
    state.Trakt = Traktamente(state.ResbokData, context.places->Places(), status);
}

void RulesHandler(JournalState& state, const ChainContext& context)
{
    RulesHandler(state.ResbokData, state.WorkDays, context.rules, context.status);
}

// Pay-station passages; writes the stations' names into the trips, so the journal is changed.
void PayCalc(JournalState& state, const ChainContext& context)
{
    if (PayCalc(state.ResbokData, state.payTables, context.homePath, state.PayData,
                PayCalcOptions {state.ShowSignPrice}, context.status))
        state.MustSaveResbokData = true;
}

// Fill-up texts, consumption, fuel used and CO2 (fuel_fillups.h).
bool FuelHandler(JournalState& state, const ChainContext& context)
{
    NullStatusSink quiet;
    const FuelPassResult result = FuelHandler(state.ResbokData, context.status ? *context.status : quiet);
    state.NumFuelings = result.NumFuelings;
    return result.PurposeError;
}

// The place steps (AddNewPlacesToPlaceEditor, AddNamesAndRulesToResbok) are in places_chain.cpp.

// --- Steps whose calculations are not built yet. Each does nothing: no journal field is
// touched and nothing is reported, so nothing pretends to have been worked out.



// Names every place without text: the server batch, then the geocoding service.
void UpdatePlaceEditorWithNames(JournalState&, const ChainContext& context)
{
    if (!context.places || !context.namer)
        return;
    GeocodePacer ownPacer;
    NameUnnamedPlaces(*context.places, *context.namer, context.pacer ? *context.pacer : ownPacer, context.status,
                      context.naming);
}

} // namespace resbok
