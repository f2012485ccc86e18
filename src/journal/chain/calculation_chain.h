#pragma once
// The calculations that turn a validated journal into the one the user sees, in their fixed
// order: new places and their names, names and rules, odometer scaling, classification, fuel,
// per diem, pay-station prices. A journal load runs all of them; a read-out from a recorder runs
// them without the fuel step. Each step works over the whole open journal and may run on a
// worker thread (it reaches the window only through the status sink).

#include "journal/chain/journal_state.h"
#include "journal/places/place_naming.h"
#include "journal/rules/rules_handler.h"
#include "journal/records/status_sink.h"

namespace resbok {

class PlacesRegister;

struct ChainContext {
    StatusSink* status = nullptr;   // null: quiet
    double now = 0;                 // 0: the current time
    RulesOptions rules;             // classification settings, read from the window beforehand
    PlacesRegister* places = nullptr;  // the places register; null: no places
    QString homePath;               // the data folder (pay-station tables); empty: not read
    PlaceNamer* namer = nullptr;    // names new places by their positions; null: they stay unnamed
    GeocodePacer* pacer = nullptr;  // the geocoding service's pacing; null: a pacer of the run's own
    NamingProgress naming {};       // the naming run's progress bar
};

enum class ChainKind {
    Load,     // after reading a journal file: every step
    Readout,  // after a read-out from a recorder: without the fuel step
};

void RunCalculationChain(JournalState& state, const ChainContext& context, ChainKind kind = ChainKind::Load);

// The steps, in chain order. A step that is not built yet does nothing and says so where it is
// defined.
int AddNewPlacesToPlaceEditor(JournalState& state, const ChainContext& context);  // places added
void UpdatePlaceEditorWithNames(JournalState& state, const ChainContext& context);
void AddNamesAndRulesToResbok(JournalState& state, const ChainContext& context);
void ScalefactorHandler(JournalState& state, const ChainContext& context);
void RulesHandler(JournalState& state, const ChainContext& context);
bool FuelHandler(JournalState& state, const ChainContext& context);  // true: a fill-up text not written
void Traktamente(JournalState& state, const ChainContext& context);
void PayCalc(JournalState& state, const ChainContext& context);

} // namespace resbok
