#pragma once
// Trip classification: the travel type of every trip from where it comes from (the recorder, the
// user, or the places at its ends with the working hours), chains through ignored places taking
// the type of the whole chain, pay-station passage records following the trip they belong to, and
// the merge marks with which the trip grid shows a chain as one row.
//
// Everything works on the journal records passed in; nothing here reads a widget. The caller runs
// it only where nothing else changes the records, and marks the journal changed when it changed
// an input.

#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"
#include "journal/records/work_days_struct.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace resbok {

struct RulesOptions {
    // "Automatisk ihopslag av ignorera": chains through ignored places get merge marks; off,
    // the marks of such chains are removed.
    bool autoMerge = true;
};

// Decides travel_type (and the merge marks) for every trip. Shows "Bestämmer restyper..." in the
// status bar when a sink is given.
void RulesHandler(std::vector<ResbokStruct>& records, const WorkDaysStruct& workDays, const RulesOptions& options,
                  StatusSink* status = nullptr);

// Widens [start, slut] so that it cuts no trip from the passage records that belong to it. slut
// is cut to the last trip; a slut below start pulls start down to it. Nothing happens without trips.
void ExpandSpanOverPassages(const std::vector<ResbokStruct>& records, qint64& start, qint64& slut);

struct TripSpan {
    qint64 start = 0;
    qint64 slut = 0;
};

// "Ändra markering till Tjänst" / "Privat" / "Deklaration": the trips first..last, widened over
// their passage records, become manually typed as type. Returns the span changed, or none when
// there are no trips.
std::optional<TripSpan> SetManualTravelType(std::vector<ResbokStruct>& records, qint64 first, qint64 last, t_type type);

// "Ändra markering till Auto": the widened span goes back to the places and loses its name locks.
std::optional<TripSpan> SetPlacesTravelType(std::vector<ResbokStruct>& records, qint64 first, qint64 last);

} // namespace resbok
