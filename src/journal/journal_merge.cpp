#include "journal/journal_merge.h"

#include "journal/journal_check.h"

#include <algorithm>
#include <limits>

namespace resbok {

MergeResult MergeTrips(const std::vector<ResbokStruct>& stored, const std::vector<ResbokStruct>& incoming)
{
    MergeResult result;
    result.records.reserve(stored.size() + incoming.size());
    // The latest end and the last start of the stored trips already written: a new trip compared
    // only with the stored trip current in the walk could land inside an earlier, longer one.
    double storedEnd = -std::numeric_limits<double>::infinity();
    double storedStart = -std::numeric_limits<double>::infinity();
    std::size_t i = 0, j = 0;
    while (i < stored.size() || j < incoming.size()) {
        if (j == incoming.size() || (i < stored.size() && stored[i].o_start_date_time <= incoming[j].o_start_date_time)) {
            storedEnd = std::max(storedEnd, stored[i].o_slut_date_time);
            storedStart = stored[i].o_start_date_time;
            result.records.push_back(stored[i++]);
            continue;
        }
        const ResbokStruct& n = incoming[j++];
        const bool clearOfEarlier = n.o_start_date_time >= storedEnd && n.o_start_date_time != storedStart;
        const bool clearOfNext = i == stored.size() || n.o_slut_date_time <= stored[i].o_start_date_time;
        if (clearOfEarlier && clearOfNext) {
            result.records.push_back(n);
            ++result.added;
        }
    }
    return result;
}

std::size_t MergeData(JournalState& state, std::vector<ResbokStruct> incoming, StatusSink& status, double now)
{
    CheckResbokStruct(incoming, status, now);
    if (incoming.empty())
        return 0;
    MergeResult merged = MergeTrips(state.ResbokData, incoming);
    if (merged.added == 0)
        return 0;
    state.ResbokData = std::move(merged.records);
    state.MustSaveResbokData = true;
    return merged.added;
}

} // namespace resbok
