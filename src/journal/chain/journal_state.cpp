#include "journal/chain/journal_state.h"

namespace resbok {

void ClearDerivedData(JournalState& state)
{
    state.PayData.clear();
    state.Trakt.clear();
    state.Scaling = {};
    state.NumFuelings = 0;
}

void ClearJournal(JournalState& state)
{
    state.ActiveUnit = 0;
    state.ResbokData.clear();
    state.ResbokData.shrink_to_fit();
    ClearDerivedData(state);
    state.MustSaveResbokData = false;
    state.LogLock.clear();
    state.CurrentLineDateTime = 0;
}

SaveOutcome SaveResbokDataToDisc(JournalState& state, const WorkingFolder& folder, std::optional<model_type> model,
                                 StatusSink* status)
{
    if (state.ActiveUnit == 0)
        return {SaveResult::Unchanged, {}};
    state.lhs = BuildSaveHeader(state.lhs, state.ActiveUnit, state.ResbokData.size(), state.ResbokName, model);
    const bool own = state.lhs.flags.GetBit(hflag::OwnWorkDays);
    SaveOutcome outcome = SaveResbokData(folder, state.lhs, state.ResbokData, own ? &state.WorkDays : nullptr, status);
    if (outcome.result != SaveResult::Failed)
        state.MustSaveResbokData = false;
    return outcome;
}

} // namespace resbok
