#pragma once
// Merging queued place changes into a register read from the file. Places carry no key: a queued
// record replaces the first stored place (in array order) whose centre lies within 1 m of its own
// when the queued version is greater or the stored place is erased; with no such place it is
// appended. The look-up of the first place within 1 m uses the spatial index, built once per
// merge run.

#include "journal/places/place_grid.h"
#include "journal/places/places_array.h"

namespace resbok {

inline constexpr float kMergeDistance = 1.0f;

enum class MergeResult { Replaced, Kept, Appended, NoMemory };

class PlaceMerger {
public:
    explicit PlaceMerger(PlacesArray& target);
    // MergePlace: one queued record into the target. NoMemory when the record had to be appended
    // and the target could not grow; the target is unchanged then.
    MergeResult merge(const PlacesStruct& queued);
    bool changed() const { return changed_; }

private:
    PlacesArray& target_;
    PlaceGrid grid_;
    bool changed_ = false;
};

// The same merge by a plain scan, for comparison in tests and benchmarks.
MergeResult MergePlaceLinear(const PlacesStruct& queued, PlacesArray& target);

} // namespace resbok
