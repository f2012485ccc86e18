#pragma once
// Trips and places: the look-up of the place that covers a position, new places for trip ends
// that no place covers, place names, types and purposes copied into the trips, and the rule
// matrix that turns a start and an end place type into a travel type.

#include "journal/places/places_array.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace resbok {

class PlacesRegister;

// What a place's validity scope is checked against: the open journal's group (header Category)
// and recorder ID.
struct JournalPlaceScope {
    std::uint8_t category = 0;
    std::uint64_t activeUnit = 0;
};

struct PlaceQuery {
    float lat = 0;
    float lon = 0;
    bool justfind = false;    // the first covering place in array order; else the smallest radius
    bool checkUser = false;   // apply the validity scope
    bool checkDate = false;   // apply the validity period to `date`
    double date = 0;
};

// The covering place's index or -1. The caller holds the array. Uses the array's spatial index
// and gives exactly the answer of the plain scan below.
std::int64_t FindCoveringPlace(const PlacesArray& places, const PlaceQuery& q, const JournalPlaceScope& scope);
// The same through a reader that holds the index for a run of look-ups.
std::int64_t FindCoveringPlace(const PlacesArray::CoverReader& reader, const PlaceQuery& q,
                               const JournalPlaceScope& scope);
std::int64_t FindCoveringPlaceLinear(const PlacesArray& places, const PlaceQuery& q, const JournalPlaceScope& scope);

// GetPlaceIndex: with fastmode the caller holds the array; otherwise a hold is taken here and
// the status bar says so. -1 also when the hold wait was cancelled.
std::int64_t GetPlaceIndex(PlacesRegister& reg, float lat, float lon, bool justfind, bool checkUser, bool checkDate,
                           double date, bool fastmode, const JournalPlaceScope& scope, StatusSink* status = nullptr);

// The passes over many trips below split the trips into pieces that worker threads look up at
// once: 0 as many threads as the process has cores (a few thousand trips each at least), each
// taking a few pieces in turn; 1 the whole pass on the calling thread; n > 1 that many pieces and
// threads. The answers are the same whatever the number.
// New places (radius 100 m, the trip's name and place type) for the trip ends that no place
// covers, skipping pay-station passage points. Reports "<n> nya adresser funna"; returns n.
int AddNewPlacesToPlaceEditor(PlacesRegister& reg, const std::vector<ResbokStruct>& trips,
                              const JournalPlaceScope& scope, StatusSink* status = nullptr, unsigned pieces = 0);

enum class PlaceLookupMethod { Indexed, Linear };

// Names, place types and purposes of trips start .. slut (inclusive) from the places, the caller
// holding the array. quick: only empty names are filled. Sets mustSave when a trip changed.
void ApplyPlacesToTrips(const PlacesArray& places, std::vector<ResbokStruct>& trips, std::size_t start,
                        std::size_t slut, bool quick, const JournalPlaceScope& scope, bool& mustSave,
                        PlaceLookupMethod method = PlaceLookupMethod::Indexed, unsigned pieces = 0);

// The same under a hold of its own, with the status bar text.
void AddNamesAndRulesToResbokSpan(PlacesRegister& reg, std::vector<ResbokStruct>& trips, std::size_t start,
                                  std::size_t slut, bool quick, const JournalPlaceScope& scope, bool& mustSave,
                                  StatusSink* status = nullptr);
// Every trip; then the register's names and rules count as applied (PlacesUpdated cleared).
void AddNamesAndRulesToResbok(PlacesRegister& reg, std::vector<ResbokStruct>& trips, bool quick,
                              const JournalPlaceScope& scope, bool& mustSave, StatusSink* status = nullptr);

// The travel type of a trip from its start and end place types; resolve decides the cases that
// would otherwise be ignored by the work and home places alone.
t_type CombineTravelTypes(t_type start, t_type end, bool resolve);

// The calculations that follow the places when the register has been edited, in their order.
// Each is built elsewhere; an empty one is skipped.
struct PlacesReapplySteps {
    std::function<void()> updatePlaceEditorWithNames;   // names new places (reverse geocoding)
    std::function<void()> rulesHandler;                 // trip classification
    std::function<void()> traktamente;                  // per diem
    std::function<void()> payCalc;                      // pay-station passages and prices
    std::function<void()> updateGrid;                   // the window's grid rebuild
};

// New places, then (when any were added) their names: the first step of the loading chain and of
// the re-application. Returns the number of places added.
int AddNewPlacesAndNames(PlacesRegister& reg, const std::vector<ResbokStruct>& trips, const JournalPlaceScope& scope,
                         const std::function<void()>& updatePlaceEditorWithNames, StatusSink* status = nullptr);

// The re-application of the register to the open journal after place edits (the window's
// one-shot timer, once the place tab is left): new places and names, names and rules,
// classification, per diem, pay-station prices, grid rebuild, and then the wait until the place
// changes are written (main thread). False when the user gave up that wait.
bool ReapplyPlacesToJournal(PlacesRegister& reg, std::vector<ResbokStruct>& trips, const JournalPlaceScope& scope,
                            bool& mustSave, const PlacesReapplySteps& steps, StatusSink* status = nullptr);

} // namespace resbok
