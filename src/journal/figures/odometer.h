#pragma once
// Odometer scaling. The recorder measures distances by GPS, which differs from the car's
// odometer. Between each pair of consecutive locked readings (flag bits 2 and 3) the logged
// distances are stretched so that the odometer chain runs exactly from one locked reading to the
// next; every other reading is filled in by chaining the scaled distances.
//
// Reading points: a journal of n trips has 2n points; point 2i is trip i's `trip_in`, point
// 2i + 1 its `trip_out`. A span from point a to point b covers the trips that lie wholly between
// them: ceil(a / 2) .. ceil(b / 2) - 1.
//
// Sums and chains are carried in double and stored as float, so a long journal's readings do
// not drift and a trip's end reading is always exactly the next trip's start reading.

#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace resbok {

// The stretch of a span may lie within 1 - 0.75 and 1 + 0.75 (bounds included).
inline constexpr double kMaxStretch = 0.75;

// One thing the scaling found wrong: the span between the locked reading points `first` and
// `second` (2i the start, 2i + 1 the end of trip i), a locked reading that is not a number
// (first = second = its point), or a negative first reading (both kNoPoint).
struct OdometerFault {
    static constexpr std::size_t kNoPoint = static_cast<std::size_t>(-1);
    std::size_t first = kNoPoint;
    std::size_t second = kNoPoint;
    QString error;
    bool operator==(const OdometerFault& o) const { return first == o.first && second == o.second; }
};

struct OdometerScaling {
    bool ok = true;          // every span within the limit and the readings increase
    QString error;           // why not (ScaleFactorError); empty after success
    std::vector<OdometerFault> faults;  // each wrong span once, in journal order; empty when ok
    int locks = 0;           // number of locked readings (ScaleFactorLocks)
    // The largest and smallest stretch in percent, for the about window; only set when there
    // were two or more locked readings and no negative reading came out.
    std::optional<double> largestStretch;
    std::optional<double> smallestStretch;
};

// Scales the whole journal. Shows "Töjningshantering..." in the status bar when there are
// trips; callers then mark the journal changed.
OdometerScaling ScalefactorHandler(std::vector<ResbokStruct>& records, StatusSink& sink);

// A stretch for the about window: one decimal and "%".
QString stretchText(double percent);

// The operations on reading points. Points beyond the journal are ignored.
float odometerReading(const std::vector<ResbokStruct>& records, std::size_t point);
void ScaleSpan(std::vector<ResbokStruct>& records, std::size_t a, std::size_t b, double factor);
double SpanDistance(const std::vector<ResbokStruct>& records, std::size_t a, std::size_t b);
// Reading b - reading a. A negative reading gives "Negativ mätarställning upptäckt", reading a
// not below reading b "Mätarställning räknar bakåt" (the later message wins); either clears ok.
double OdometerDifference(const std::vector<ResbokStruct>& records, std::size_t a, std::size_t b,
                          bool& ok, QString& error);
void OdometerSpan(std::vector<ResbokStruct>& records, std::size_t a, std::size_t b);
void OdometerBackward(std::vector<ResbokStruct>& records, std::size_t p);
void OdometerForward(std::vector<ResbokStruct>& records, std::size_t p);

// The faults of `after` that `before` did not have (the same reading points): what one lock or
// release brought about, as opposed to spans that were wrong already. The records between must
// be the same ones, only their lock bits may differ.
std::vector<OdometerFault> NewOdometerFaults(const OdometerScaling& before, const OdometerScaling& after);

// The trip grid's lock and release commands: set (lock) or clear (release) the start-reading
// lock of `record` (the row's first record) or the end-reading lock (the row's last record),
// then scale the journal. Nothing happens for a record beyond the journal (nullopt).
enum class OdometerEnd { Start, End };
std::optional<OdometerScaling> setOdometerLock(std::vector<ResbokStruct>& records, std::size_t record,
                                               OdometerEnd end, bool locked, StatusSink& sink);

// A new journal's start odometer (header `in_odo`, kilometres) becomes the locked start reading
// of the first downloaded trip when the journal holds no trips yet; `in_odo` is then cleared.
// True when it was applied.
bool applyStartOdometer(ResbokHeaderStructVer1& header, ResbokStruct& firstNewTrip, bool journalEmpty);

} // namespace resbok
