#include "journal/journals/journal_merge.h"

#include "journal/records/journal_check.h"
#include "journal/records/journal_file.h"

#include <algorithm>
#include <iterator>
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

namespace {

// The usual read-out: every new trip starts at or after every stored start, so the walk of
// MergeTrips would write all stored trips first and judge the new ones against their latest end
// and last start only. The new trips it keeps are appended in place of copying the whole journal.
// False when the new trips reach back among the stored ones.
bool appendAfterStored(std::vector<ResbokStruct>& stored, const std::vector<ResbokStruct>& incoming, std::size_t& added)
{
    double firstNew = std::numeric_limits<double>::infinity();
    for (const ResbokStruct& n : incoming)
        firstNew = std::min(firstNew, n.o_start_date_time);
    double storedEnd = -std::numeric_limits<double>::infinity();
    for (const ResbokStruct& r : stored) {
        if (!(r.o_start_date_time <= firstNew))
            return false;
        storedEnd = std::max(storedEnd, r.o_slut_date_time);
    }
    const double storedStart = stored.empty() ? -std::numeric_limits<double>::infinity() : stored.back().o_start_date_time;
    const auto kept = [&](const ResbokStruct& n) { return n.o_start_date_time >= storedEnd && n.o_start_date_time != storedStart; };
    added = static_cast<std::size_t>(std::count_if(incoming.begin(), incoming.end(), kept));
    if (stored.capacity() < stored.size() + added)
        stored.reserve(JournalRoom(stored.size() + added));
    std::copy_if(incoming.begin(), incoming.end(), std::back_inserter(stored), kept);
    return true;
}

} // namespace

std::size_t MergeData(JournalState& state, std::vector<ResbokStruct> incoming, StatusSink& status, double now)
{
    CheckResbokStruct(incoming, status, now);
    if (incoming.empty())
        return 0;
    std::size_t added = 0;
    if (appendAfterStored(state.ResbokData, incoming, added)) {
        if (added > 0)
            state.MustSaveResbokData = true;
        return added;
    }
    MergeResult merged = MergeTrips(state.ResbokData, incoming);
    if (merged.added == 0)
        return 0;
    state.ResbokData = std::move(merged.records);
    state.MustSaveResbokData = true;
    return merged.added;
}

} // namespace resbok
