/*
 * Computes a stretch factor for each pair of neighbouring locked odometer readings and rewrites
 * all scaled distances and unlocked readings of the journal in place. ScalefactorHandler drives
 * it: it collects the usable locks, derives a factor from SpanDistance and OdometerDifference,
 * applies it with ScaleSpan and then chains readings with OdometerSpan, OdometerBackward and
 * OdometerForward. Scaling has to come before chaining, because the chains add up the scaled
 * distances. Setting or releasing a lock reruns the whole calculation, while applyStartOdometer
 * only prepares a locked reading for a later run.
 */
#include "journal/figures/odometer.h"

#include "journal/records/number_text.h"

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

const QString kNegativeReading = QStringLiteral("Negativ mätarställning upptäckt");
const QString kBackwardReading = QStringLiteral("Mätarställning räknar bakåt");

// Rounds up, so a trip counts only when its start is at or after the point: point 2 (start of trip
// 1) gives 1, point 3 (its end) gives 2. Used for both ends of a span, it makes adjoining spans
// share no trip.
std::size_t firstTripOf(std::size_t point) { return (point + 1) / 2; }

QString km(double metres) { return fixedText(metres / 1000.0, 1); }

// Pairs are numbered from 1 in the text. With 100 km logged, the limits quoted are 175 km and 25
// km.
QString stretchFailure(std::size_t pair, double logged, double entered)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Töjningsfel mellan låst mätarställningspunkt ") + QString::number(pair)
        + QStringLiteral(" och ") + QString::number(pair + 1) + QStringLiteral(".") + crlf
        + QStringLiteral("Maximal töjning är ") + fixedText(kMaxStretch * 100.0, 1) + QStringLiteral("%,") + crlf
        + QStringLiteral("loggad körsträcka mellan dessa punkter: ") + km(logged) + QStringLiteral("km,") + crlf
        + QStringLiteral("körsträcka enligt inskriven trippmätare: ") + km(entered) + QStringLiteral("km,") + crlf
        + QStringLiteral("maximalt tillåten körsträcka med max töjning: ") + km(logged * (1.0 + kMaxStretch))
        + QStringLiteral("km,") + crlf
        + QStringLiteral("minimalt tillåten körsträcka med minimal töjning: ") + km(logged * (1.0 - kMaxStretch))
        + QStringLiteral("km.");
}

// Has no bounds check: callers must keep the point below twice the number of records.
void setReading(std::vector<ResbokStruct>& records, std::size_t point, double value)
{
    ResbokStruct& r = records[point / 2];
    (point % 2 == 0 ? r.trip_in : r.trip_out) = static_cast<float>(value);
}

} // namespace

float odometerReading(const std::vector<ResbokStruct>& records, std::size_t point)
{
    if (point / 2 >= records.size())
        return 0;
    const ResbokStruct& r = records[point / 2];
    return point % 2 == 0 ? r.trip_in : r.trip_out;
}

// Always starts from the logged o_distance, so running the scaling again replaces the old factor
// instead of multiplying onto it.
void ScaleSpan(std::vector<ResbokStruct>& records, std::size_t a, std::size_t b, double factor)
{
    const std::size_t last = std::min(firstTripOf(b), records.size());
    for (std::size_t i = firstTripOf(a); i < last; ++i) {
        records[i].scalefactor = static_cast<float>(factor);
        records[i].distance = static_cast<float>(static_cast<double>(records[i].o_distance) * factor);
    }
}

double SpanDistance(const std::vector<ResbokStruct>& records, std::size_t a, std::size_t b)
{
    double sum = 0;
    const std::size_t last = std::min(firstTripOf(b), records.size());
    for (std::size_t i = firstTripOf(a); i < last; ++i)
        sum += records[i].o_distance;
    return sum;
}

// Only ever clears ok and only writes error on failure, so the caller must start with ok true. The
// difference is returned even then.
double OdometerDifference(const std::vector<ResbokStruct>& records, std::size_t a, std::size_t b,
                          bool& ok, QString& error)
{
    const double ra = odometerReading(records, a);
    const double rb = odometerReading(records, b);
    if (ra < 0 || rb < 0) {
        error = kNegativeReading;
        ok = false;
    }
    // Written as a negation so that a NaN reading fails too; equal readings also fail here.
    if (!(ra < rb)) {
        error = kBackwardReading;
        ok = false;
    }
    return rb - ra;
}

void OdometerSpan(std::vector<ResbokStruct>& records, std::size_t a, std::size_t b)
{
    // Capped before anything is read, so an empty journal or a start at or past the end leaves the
    // records alone.
    const std::size_t end = std::min(b, 2 * records.size());
    if (a >= end)
        return;
    double current = odometerReading(records, a);
    // Stops before b, which keeps the locked reading there untouched. An odd point is a trip's end
    // and adds that trip's distance; an even one repeats the end before it.
    for (std::size_t q = a + 1; q < end; ++q) {
        if (q % 2 == 1)
            current += records[q / 2].distance;
        setReading(records, q, current);
    }
}

void OdometerForward(std::vector<ResbokStruct>& records, std::size_t p)
{
    // The end is exclusive, so this value takes in the last trip's end reading.
    OdometerSpan(records, p, 2 * records.size());
}

void OdometerBackward(std::vector<ResbokStruct>& records, std::size_t p)
{
    if (p / 2 >= records.size())
        return;
    double current = odometerReading(records, p);
    // The test lowers q before the body runs, so p itself is kept and the unsigned counter stops
    // after point 0. From p = 3, point 2 becomes the reading less trip 1's distance, and point 1
    // gets the same value.
    for (std::size_t q = p; q-- > 0;) {
        if (q % 2 == 0)
            current -= records[q / 2].distance;
        setReading(records, q, current);
    }
}

OdometerScaling ScalefactorHandler(std::vector<ResbokStruct>& records, StatusSink& sink)
{
    OdometerScaling result;
    const std::size_t n = records.size();
    if (n == 0)
        return result;
    sink.SyncStatus(QStringLiteral("Töjningshantering..."));

    // A locked reading that is not a number (a damaged file) cannot anchor anything: chained
    // from, it would turn every reading of the journal into NaN or infinity. It is filled like
    // an unlocked one and the scaling fails.
    std::vector<std::size_t> locked;
    auto lockedPoint = [&](std::size_t point) {
        if (std::isfinite(odometerReading(records, point))) {
            locked.push_back(point);
        } else {
            result.ok = false;
            result.error = kBackwardReading;
            result.faults.push_back({point, point, kBackwardReading});
        }
    };
    // Start before end, trip by trip, gives the points in rising order, which the pairing of
    // neighbours below relies on.
    for (std::size_t i = 0; i < n; ++i) {
        if (records[i].flags.GetBit(rflag::TripInLocked))
            lockedPoint(2 * i);
        if (records[i].flags.GetBit(rflag::TripOutLocked))
            lockedPoint(2 * i + 1);
    }
    result.locks = static_cast<int>(locked.size());
    // Rounds up to n in ScaleSpan, so a span ending here includes the last trip.
    const std::size_t lastPoint = 2 * n - 1;

    if (locked.size() < 2)
        ScaleSpan(records, 0, lastPoint, 1.0);
    if (locked.empty()) {
        records[0].trip_in = 0;
        OdometerForward(records, 0);
        return result;
    }
    if (locked.size() == 1) {
        OdometerBackward(records, locked[0]);
        OdometerForward(records, locked[0]);
        return result;
    }

    // Both begin at 0, so a journal with one span stretched by 10% reports 10 and 0.
    double largest = 0, smallest = 0;
    // Lives outside the loop because the trips after the last lock reuse the final span's factor.
    double factor = 1.0;
    for (std::size_t k = 0; k + 1 < locked.size(); ++k) {
        const std::size_t a = locked[k], b = locked[k + 1];
        const double logged = SpanDistance(records, a, b);
        factor = 1.0;
        // This span's own verdict; result.error keeps the last failing span's, as always.
        bool spanOk = true;
        if (logged > 0) {
            bool increasing = true;
            const double entered = OdometerDifference(records, a, b, increasing, result.error);
            spanOk = increasing;
            // Readings of 10 km and 120 km over 100 km logged give 110 / 100 = 1.1, a stretch of
            // 10%.
            const double f = entered / logged;
            if (f > 0 && std::isfinite(f)) {
                factor = f;
                const double stretch = (factor - 1.0) * 100.0;
                largest = std::max(largest, stretch);
                smallest = std::min(smallest, stretch);
                // A factor beyond the limit is reported but still applied, so the chain meets the
                // locked reading anyway.
                if (factor > 1.0 + kMaxStretch || factor < 1.0 - kMaxStretch) {
                    spanOk = false;
                    result.error = stretchFailure(k + 1, logged, entered);
                }
            } else {
                // A reading that does not go forward cannot be met by any stretch: the span
                // keeps its logged distances rather than a zero, negative or endless factor.
                spanOk = false;
                // Otherwise OdometerDifference has already set the message, which must not be
                // overwritten.
                if (increasing)
                    result.error = stretchFailure(k + 1, logged, entered);
            }
        } else {
            // No distance between the readings (two locks at one stop): equal readings are
            // right, but a reading that goes down is reported all the same.
            const double ra = odometerReading(records, a), rb = odometerReading(records, b);
            if (ra < 0 || rb < 0) {
                spanOk = false;
                result.error = kNegativeReading;
            }
            if (!std::isfinite(ra) || !std::isfinite(rb) || rb < ra) {
                spanOk = false;
                result.error = kBackwardReading;
            }
        }
        if (!spanOk) {
            result.ok = false;
            result.faults.push_back({a, b, result.error});
        }
        ScaleSpan(records, a, b, factor);
        OdometerSpan(records, a, b);
        // Trips before the first lock have no span of their own and borrow the first one's factor,
        // known only now.
        if (k == 0) {
            ScaleSpan(records, 0, a, factor);
            OdometerBackward(records, a);
        }
    }
    ScaleSpan(records, locked.back(), lastPoint, factor);
    OdometerForward(records, locked.back());

    // Half a metre of tolerance keeps rounding left over from the backward chain from counting as
    // a negative reading.
    if (records[0].trip_in < -0.5f) {
        result.error = kNegativeReading;
        result.ok = false;
        result.faults.push_back({OdometerFault::kNoPoint, OdometerFault::kNoPoint, kNegativeReading});
    } else {
        result.largestStretch = largest;
        result.smallestStretch = smallest;
    }
    return result;
}

std::vector<OdometerFault> NewOdometerFaults(const OdometerScaling& before, const OdometerScaling& after)
{
    std::vector<OdometerFault> made;
    // Faults compare by points, not by text. A new lock at 3 inside a faulty span 2 to 5 yields
    // spans 2 to 3 and 3 to 5, and either counts as new if it fails.
    for (const OdometerFault& f : after.faults)
        if (std::find(before.faults.begin(), before.faults.end(), f) == before.faults.end())
            made.push_back(f);
    return made;
}

QString stretchText(double percent)
{
    return fixedText(percent, 1) + QLatin1Char('%');
}

std::optional<OdometerScaling> setOdometerLock(std::vector<ResbokStruct>& records, std::size_t record,
                                               OdometerEnd end, bool locked, StatusSink& sink)
{
    if (record >= records.size())
        return std::nullopt;
    // The bit fixes whatever reading is stored now. Releasing one merges the spans on its two
    // sides, hence the full rescaling.
    records[record].flags.SetBit(end == OdometerEnd::Start ? rflag::TripInLocked : rflag::TripOutLocked, locked);
    return ScalefactorHandler(records, sink);
}

bool applyStartOdometer(ResbokHeaderStructVer1& header, ResbokStruct& firstNewTrip, bool journalEmpty)
{
    // The negated comparison turns away NaN as well as zero and negative values; infinity needs
    // the separate test.
    if (!journalEmpty || !(header.in_odo > 0) || !std::isfinite(header.in_odo))
        return false;
    // Readings are kept in metres: 1234.5 km becomes 1234500.
    firstNewTrip.trip_in = static_cast<float>(static_cast<double>(header.in_odo) * 1000.0);
    firstNewTrip.flags.SetBit(rflag::TripInLocked, true);
    // Cleared so that the same start value cannot be applied a second time.
    header.in_odo = 0;
    return true;
}

} // namespace resbok
