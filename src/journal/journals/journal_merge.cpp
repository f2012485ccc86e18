#include "journal/journals/journal_merge.h"

#include "journal/records/journal_check.h"
#include "journal/records/journal_file.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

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
// and last start only. Gives those two bounds; nothing when the new trips reach back among the
// stored ones.
struct AppendBounds {
    double storedEnd = -std::numeric_limits<double>::infinity();
    double storedStart = -std::numeric_limits<double>::infinity();
    bool kept(const ResbokStruct& n) const { return n.o_start_date_time >= storedEnd && n.o_start_date_time != storedStart; }
};

std::optional<AppendBounds> appendsAfterStored(const std::vector<ResbokStruct>& stored,
                                               const std::vector<ResbokStruct>& incoming)
{
    double firstNew = std::numeric_limits<double>::infinity();
    for (const ResbokStruct& n : incoming)
        firstNew = std::min(firstNew, n.o_start_date_time);
    AppendBounds bounds;
    for (const ResbokStruct& r : stored) {
        if (!(r.o_start_date_time <= firstNew))
            return std::nullopt;
        bounds.storedEnd = std::max(bounds.storedEnd, r.o_slut_date_time);
    }
    if (!stored.empty())
        bounds.storedStart = stored.back().o_start_date_time;
    return bounds;
}

std::size_t countKept(const AppendBounds& bounds, const std::vector<ResbokStruct>& incoming)
{
    return static_cast<std::size_t>(
        std::count_if(incoming.begin(), incoming.end(), [&](const ResbokStruct& n) { return bounds.kept(n); }));
}

// The new trips the bounds keep, appended in place of copying the whole journal.
std::size_t appendKept(std::vector<ResbokStruct>& stored, const std::vector<ResbokStruct>& incoming,
                       const AppendBounds& bounds)
{
    const std::size_t added = countKept(bounds, incoming);
    if (stored.capacity() < stored.size() + added)
        stored.reserve(JournalRoom(stored.size() + added));
    std::copy_if(incoming.begin(), incoming.end(), std::back_inserter(stored),
                 [&](const ResbokStruct& n) { return bounds.kept(n); });
    return added;
}

} // namespace

std::size_t MergeData(JournalState& state, std::vector<ResbokStruct> incoming, StatusSink& status, double now)
{
    CheckResbokStruct(incoming, status, now);
    if (incoming.empty())
        return 0;
    if (const std::optional<AppendBounds> bounds = appendsAfterStored(state.ResbokData, incoming)) {
        const std::size_t added = appendKept(state.ResbokData, incoming, *bounds);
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

MergeResult MergeIntoCopy(const std::vector<ResbokStruct>& stored, std::vector<ResbokStruct> incoming,
                          StatusSink& status, double now)
{
    CheckResbokStruct(incoming, status, now);
    if (incoming.empty())
        return {};
    if (const std::optional<AppendBounds> bounds = appendsAfterStored(stored, incoming)) {
        MergeResult result;
        const std::size_t kept = countKept(*bounds, incoming);
        if (kept == 0)
            return result;
        result.records.reserve(JournalRoom(stored.size() + kept));
        result.records.assign(stored.begin(), stored.end());
        result.added = appendKept(result.records, incoming, *bounds);
        return result;
    }
    MergeResult merged = MergeTrips(stored, incoming);
    if (merged.added == 0)
        return {};
    return merged;
}

} // namespace resbok
