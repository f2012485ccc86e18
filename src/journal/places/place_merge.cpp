/*
 * Folds queued places one at a time into a target array, overwriting, keeping or appending. The
 * constructor indexes the stored centres, and each merge keeps that index in step with the array,
 * so a later queued record can match one merged earlier in the run. The index holds its own copies
 * of the centres, so the target must not be changed elsewhere while a merger is in use.
 */
#include "journal/places/place_merge.h"

#include "journal/records/geo.h"

namespace resbok {

namespace {

// Every place within 1 m by the great-circle distance lies well inside this box reach, also near
// the poles where the single-precision distance is coarsest.
constexpr std::int32_t kMergeReach = 30;

bool within(const PlacesStruct& stored, const PlacesStruct& queued)
{
    return CalcDistance(stored.lat, stored.lon, queued.lat, queued.lon) <= kMergeDistance;
}

bool wins(const PlacesStruct& queued, const PlacesStruct& stored)
{
    // Equal versions keep the stored place; an erased one at version 9 still gives way to a queued
    // version 2.
    return queued.Version > stored.Version || stored.ErasedRecord;
}

} // namespace

PlaceMerger::PlaceMerger(PlacesArray& target) : target_(target)
{
    const std::uint32_t n = target_.size();
    for (std::uint32_t i = 0; i < n; ++i)
        grid_.insert(i, target_[i].lat, target_[i].lon, kMergeReach);
}

MergeResult PlaceMerger::merge(const PlacesStruct& queued)
{
    std::int64_t found = -1;
    grid_.forEachCandidate(queued.lat, queued.lon, [&](const PlaceGrid::Entry& e) {
        if (CalcDistance(e.lat, e.lon, queued.lat, queued.lon) > kMergeDistance)
            return false;
        found = e.index;
        return true;
    });
    if (found >= 0) {
        const auto i = static_cast<std::uint32_t>(found);
        if (!wins(queued, target_[i]))
            return MergeResult::Kept;
        // Removal needs the old centre, so it comes before the overwrite; the new centre may
        // differ by up to 1 m.
        grid_.remove(i, target_[i].lat, target_[i].lon, kMergeReach);
        target_.edit(i) = queued;
        grid_.insert(i, queued.lat, queued.lon, kMergeReach);
        changed_ = true;
        return MergeResult::Replaced;
    }
    // The size before the append is the index the new place gets.
    const std::uint32_t n = target_.size();
    if (!target_.append(queued))
        return MergeResult::NoMemory;
    grid_.insert(n, queued.lat, queued.lon, kMergeReach);
    changed_ = true;
    return MergeResult::Appended;
}

MergeResult MergePlaceLinear(const PlacesStruct& queued, PlacesArray& target)
{
    const std::uint32_t n = target.size();
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!within(target[i], queued))
            continue;
        if (!wins(queued, target[i]))
            return MergeResult::Kept;
        target.edit(i) = queued;
        return MergeResult::Replaced;
    }
    return target.append(queued) ? MergeResult::Appended : MergeResult::NoMemory;
}

} // namespace resbok
