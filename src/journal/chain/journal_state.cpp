#include "journal/chain/journal_state.h"

#include "journal/rules/work_days.h"

namespace resbok {

void ClearDerivedData(JournalState& state)
{
    state.PayData.clear();
    state.Trakt.clear();
    state.Scaling = {};
    state.NumFuelings = 0;
}

void ClearJournal(JournalState& state, const WorkingFolder& folder, StatusSink* status)
{
    state.ActiveUnit = 0;
    state.ResbokData.clear();
    state.ResbokData.shrink_to_fit();
    ClearDerivedData(state);
    state.MustSaveResbokData = false;
    state.LogLock.clear();
    state.CurrentLineDateTime = 0;
    // Without a journal there is no header: the working-hours command would otherwise show the
    // closed journal's own hours as its own and keep an edit in a journal that is never saved.
    state.lhs = ResbokHeaderStructVer1 {};
    state.lhs_loaded = false;
    if (state.OwnWorkDays) {
        state.WorkDays = LoadSharedWorkDays(folder, status).workDays;
        state.OwnWorkDays = false;
    }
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
