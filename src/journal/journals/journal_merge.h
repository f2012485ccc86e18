#pragma once
// Adding new trips (from the recorder, an archive file, a command-line journal or an import) to
// the stored trips of a journal. A stored trip is never lost and a new trip never overlaps one:
// the stored trip wins every overlap and every equal start; trips that only touch (one ends
// exactly when the other starts) are both kept.

#include "journal/chain/journal_state.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"

#include <cstddef>
#include <vector>

namespace resbok {

struct MergeResult {
    std::vector<ResbokStruct> records;  // stored and added trips in start order
    std::size_t added = 0;              // new trips among them
};

// Both sequences in start order. A new trip goes out only when it starts at or after the latest
// end of the stored trips before it and ends at or before the next stored start; new trips are
// compared with stored ones only (validation has put them in order among themselves).
MergeResult MergeTrips(const std::vector<ResbokStruct>& stored, const std::vector<ResbokStruct>& incoming);

// Validates the new trips (faulty ones are dropped with a line in the status memo) and merges
// them into the open journal. The journal and its change mark are touched only when a trip was
// added. Returns the number added.
std::size_t MergeData(JournalState& state, std::vector<ResbokStruct> incoming, StatusSink& status, double now = 0);

// MergeData without touching the journal: validates the new trips and gives the stored trips
// with the added ones in new storage, exactly the trips MergeData would leave in the journal,
// or no records and 0 added when none would be added. `stored` is only read, so the merge can
// run on a worker while the window thread keeps reading the journal; the caller puts the
// records in place of the journal's trips and sets the change mark.
MergeResult MergeIntoCopy(const std::vector<ResbokStruct>& stored, std::vector<ResbokStruct> incoming,
                          StatusSink& status, double now = 0);

} // namespace resbok
