#pragma once
// The rules behind editing trips in the trip grid and its dialogs: odometer readings and purposes
// typed into a cell, a place chosen from the in-place list, connecting a trip to its neighbour,
// merging rows, inserting a trip the recorder missed, splitting a trip at a stop and deleting
// trips, with the proposals the insert and stop dialogs make. Plain data in and out; the window
// only passes on what the user chose and runs the recalculations afterwards.

#include "journal/figures/odometer.h"
#include "journal/places/places_struct.h"
#include "journal/records/resbok_struct.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace resbok {

// A number typed by the user: the locale's decimal separator (a point is taken too), finite.
std::optional<double> ParseUserNumber(const QString& text, const QLocale& locale = QLocale());

// --- Cell edits ---------------------------------------------------------------------------------

enum class ReadingEnd { In, Out };

// "Ingående" / "Utgående": the reading in km becomes the record's locked trip_in or trip_out and
// the journal is scaled. A text that is not a number or is negative is refused (nullopt, nothing
// changed). When the scaling refuses, the old reading (or the unlocked state) comes back, the
// journal is scaled again and the scaling's message is returned in `error` with false.
std::optional<bool> SetOdometerReading(std::vector<ResbokStruct>& records, std::size_t record, ReadingEnd end,
                                       const QString& text, OdometerScaling& scaling, StatusSink& sink,
                                       const QLocale& locale = QLocale());

// "Ärende": the purpose of the record, cut to what the field holds.
void SetPurpose(ResbokStruct& record, const QString& purpose);

// A quick-purpose travel-type byte: 1 business, 2 private, 3 commute, 4 ignore; else none.
std::optional<t_type> TravelTypeFromByte(int byte);

// A place chosen in the start (or end) combo of a trip. The old name, when the neighbouring trip's
// end (start) read it, follows on the neighbour, which is locked when the new name is locked and
// differs from the old one. locked: a farther place than the covering one was chosen.
void RenameStart(std::vector<ResbokStruct>& records, std::size_t s, const QString& name, bool locked);
void RenameEnd(std::vector<ResbokStruct>& records, std::size_t e, const QString& name, bool locked);

// "[Anslut mot föregående slutpunkt]": trip s is extended back to the end of s - 1, its distance
// grown by the gap times its detour factor and its start moved earlier at its own speed, never
// before the previous trip's end. Returns the distance before the change (for the scaling
// fallback); nothing for the first trip. Never writes a value that is not finite.
std::optional<float> ConnectToPrevious(std::vector<ResbokStruct>& records, std::size_t s);
// "[Anslut mot nästa startpunkt]": trip e extended forward to the start of e + 1.
std::optional<float> ConnectToNext(std::vector<ResbokStruct>& records, std::size_t e);

// --- Merging ------------------------------------------------------------------------------------

void MergeRecords(std::vector<ResbokStruct>& records, std::size_t first, std::size_t last);
// Clears the merge of the row starting at s; false when s starts no merge.
bool UnMergeAt(std::vector<ResbokStruct>& records, std::size_t s);
void UnMergeAll(std::vector<ResbokStruct>& records);

// --- Deleting -----------------------------------------------------------------------------------

struct RecordRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct DeletePlan {
    std::vector<RecordRange> ranges;  // ascending, not overlapping
    std::size_t count = 0;            // records
    double distance = 0;              // metres
    bool mergedIncluded = false;
    double firstStart = 0;
    double lastEnd = 0;
};

// The records of the given ranges (the selected rows), or nothing when a range is invalid or
// cuts a merged trip.
std::optional<DeletePlan> PlanDelete(const std::vector<ResbokStruct>& records, std::vector<RecordRange> ranges);
void DeleteRecords(std::vector<ResbokStruct>& records, const DeletePlan& plan);

// --- Inserting ----------------------------------------------------------------------------------

// Metres from the end of record a - 1 to the start of a: -2 with 2 records or fewer, -1 for the
// first record, -3 past the end.
float GapBefore(const std::vector<ResbokStruct>& records, std::size_t a);
// Metres from the end of a to the start of a + 1: -2, -1 for the last record, -3 past the end.
float GapAfter(const std::vector<ResbokStruct>& records, std::size_t a);

enum class Placement { None, Before, After };

// One place candidate of the insert dialog's combos.
struct InsertPlaceStruct {
    QString Placename;
    float Distance = 0;     // metres from the reference place; 0 without one
    std::uint64_t Index = 0;
    float Lat = 0;
    float Lon = 0;
};

// The candidates: every place not erased, in register order, within maxDistance metres of the
// reference place (negative: no limit) whose name holds textFilter ("" or "*": any). With a
// reference they come nearest first; with none (sortBy negative) no limit applies and no
// distances are measured.
std::vector<InsertPlaceStruct> MakeInsertCandidates(std::span<const PlacesStruct> places, const QString& textFilter,
                                                    std::int64_t sortBy, double maxDistance,
                                                    const QLocale& locale = QLocale());
// "Name 800m", "Name 1,20km", or the name alone at distance 0.
QString InsertCandidateText(const InsertPlaceStruct& c, const QLocale& locale = QLocale());

struct TimeProposal {
    double start = 0;
    double slut = 0;
};
// Start and end of a trip of lengthKm in the gap gapMin..gapMax, before gapMax or after gapMin,
// with ten minutes' slack where the gap allows it.
TimeProposal SuggestDateTimes(double lengthKm, double gapMin, double gapMax, Placement placement);
// The trip's travel seconds for a length: 30 km/h up to 2 km, 60 km/h above.
double ProposedDuration(double lengthKm);

// What the insert command knows of the marked rows and their neighbours.
struct InsertGaps {
    double BeforeMin = 0, BeforeMax = 0;  // free gap before the first marked trip
    double AfterMin = 0, AfterMax = 0;    // free gap after the last marked trip
    float BeforeDistance = -1;            // metres, or -1 / -2 (see GapBefore)
    float AfterDistance = -1;
    // Places covering the previous trip's end, the first marked trip's start, the last marked
    // trip's end and the next trip's start; -1 none.
    std::int64_t prevEndPlace = -1;
    std::int64_t firstStartPlace = -1;
    std::int64_t lastEndPlace = -1;
    std::int64_t nextStartPlace = -1;
};

struct InsertProposal {
    Placement placement = Placement::None;
    double lengthKm = 0;              // the gap's straight distance with 30 % for the road
    std::int64_t startIndex = -1;
    std::int64_t slutIndex = -1;
};

// Where a missed trip most likely belongs for the marked records start..slut of a journal of
// count records: into a gap with a distance, else next to the journal's first or last trip, else
// any gap. Nothing when no placement has a time window.
std::optional<InsertProposal> ProposeInsert(const InsertGaps& gaps, std::size_t start, std::size_t slut,
                                            std::size_t count);

// The dialog's OK: placement chosen, length above 0, both places chosen, their straight distance
// not above the length, start before end, both inside the gap.
struct InsertChoice {
    Placement placement = Placement::None;
    double lengthKm = 0;
    const InsertPlaceStruct* startPlace = nullptr;
    const InsertPlaceStruct* slutPlace = nullptr;
    double start = 0;
    double slut = 0;
    double gapMin = 0;
    double gapMax = 0;
};
bool InsertChoiceValid(const InsertChoice& choice);
// "ogiltig" unless both length and duration are above 0 and the speed finite.
QString AverageSpeedText(double distanceKm, double seconds);

// The new record of an accepted insert (created by the user, both names locked), placed before
// `start` or after `slut`; returns its index.
std::size_t InsertTrip(std::vector<ResbokStruct>& records, std::size_t start, std::size_t slut, Placement placement,
                       const InsertPlaceStruct& from, t_type fromType, const InsertPlaceStruct& to, t_type toType,
                       double startTime, double slutTime, double lengthKm);

// --- Splitting ----------------------------------------------------------------------------------

// Places (indexes, register order) that lie on trip a as a stop: neither the covering start place
// b nor end place c, and within the trip's distance of both ends together.
std::vector<std::uint32_t> FindBetweenStops(std::span<const PlacesStruct> places, const ResbokStruct& trip,
                                            std::int64_t b, std::int64_t c);

// Splits trip a at the place with a stop of `minutes`; false (nothing changed) when the place
// lies at both ends of the trip or the trip has no duration.
bool SplitTrip(std::vector<ResbokStruct>& records, std::size_t a, const PlacesStruct& stop, int minutes);

} // namespace resbok
