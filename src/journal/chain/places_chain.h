#pragma once
// The places register applied to the open journal: the chain's place steps are declared in
// calculation_chain.h; this is the re-application after the user has edited places.

#include "journal/chain/calculation_chain.h"
#include "journal/places/place_matching.h"

namespace resbok {

// ReapplyPlacesToJournal over the open journal (scope: its group and recorder ID), with the
// chain's own steps for naming new places, classification, per diem and pay-station prices;
// updateGrid is the window's grid rebuild. context.places must be reg.
bool ReapplyPlacesToJournal(PlacesRegister& reg, JournalState& state, const ChainContext& context,
                            const std::function<void()>& updateGrid);

} // namespace resbok
