/*
 * Works on a journal held as a vector of records addressed by index, with times as day counts and
 * distances in metres, while dialog lengths are in kilometres. The edits write the o_ fields,
 * names and flags, and only the odometer edit runs the scaling itself. For an insert, the measured
 * gaps feed a proposal, its length gives a suggested start and end, and the user's choice is
 * checked before the new record is written. A delete is planned first and then carried out on the
 * same, unchanged vector. Inserting, splitting and deleting shift the indexes behind them, so
 * indexes and references taken earlier no longer hold.
 */
#include "journal/journals/trip_edit.h"

#include "journal/records/geo.h"
#include "journal/records/text_field.h"

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

constexpr double kSecondsPerDay = 86400.0;

// Signed: negative when `to` lies before `from`, so callers clamp where a negative span would do
// harm. Half a day, 0.5, gives 43200.
double seconds(double from, double to)
{
    return (to - from) * kSecondsPerDay;
}

double addSeconds(double when, double s)
{
    return when + s / kSecondsPerDay;
}

bool finite(double v)
{
    return std::isfinite(v);
}

} // namespace

// The locale gets the first try, then the text is read again with commas turned into points. With
// a decimal comma "12,5" is read at once, while "12.5" is caught by the second try if the locale
// refuses the point. Where the comma groups digits, "1,234" is already 1234 after the first try.
std::optional<double> ParseUserNumber(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = locale.toDouble(t, &ok);
    if (!ok) {
        QString plain = t;
        plain.replace(QLatin1Char(','), QLatin1Char('.'));
        v = QLocale::c().toDouble(plain, &ok);
    }
    // Texts such as "inf" or "nan" can parse successfully, so a good parse alone is not enough.
    if (!ok || !finite(v))
        return std::nullopt;
    return v;
}

// --- Cell edits -------------------------------------------------------------------------------

std::optional<bool> SetOdometerReading(std::vector<ResbokStruct>& records, std::size_t record, ReadingEnd end,
                                       const QString& text, OdometerScaling& scaling, StatusSink& sink,
                                       const QLocale& locale)
{
    if (record >= records.size())
        return std::nullopt;
    const std::optional<double> km = ParseUserNumber(text, locale);
    // The upper bound keeps the value in metres inside the range of the float it is stored in.
    if (!km || *km < 0 || *km * 1000.0 > 3.0e38)
        return std::nullopt;
    ResbokStruct& r = records[record];
    const int bit = end == ReadingEnd::In ? rflag::TripInLocked : rflag::TripOutLocked;
    float& reading = end == ReadingEnd::In ? r.trip_in : r.trip_out;
    // The reading and its lock are both saved before they are overwritten, because the way back
    // differs for a locked and an unlocked reading.
    const float old = reading;
    const bool wasLocked = r.flags.GetBit(bit);
    reading = static_cast<float>(*km * 1000.0);
    r.flags.SetBit(bit, true);
    scaling = ScalefactorHandler(records, sink);
    if (scaling.ok)
        return true;
    // Copied now because the second scaling overwrites the whole result, and the caller needs the
    // reason for the first refusal.
    const QString error = scaling.error;
    // Fetched again by index instead of through `r`, which would dangle if the vector had been
    // reallocated meanwhile. A locked reading gets its old value back. An unlocked one only loses
    // the lock, still holding the typed number, and its value is left to the scaling that follows.
    ResbokStruct& back = records[record];
    if (wasLocked)
        (end == ReadingEnd::In ? back.trip_in : back.trip_out) = old;
    else
        back.flags.SetBit(bit, false);
    scaling = ScalefactorHandler(records, sink);
    scaling.error = error;
    return false;
}

void SetPurpose(ResbokStruct& record, const QString& purpose)
{
    StrToWchar(record.purpose, purpose.left(1023));
}

// An explicit table keeps the stored byte independent of the enum's own values. 0 and everything
// above 4 give nothing.
std::optional<t_type> TravelTypeFromByte(int byte)
{
    switch (byte) {
    case 1: return t_buisness;
    case 2: return t_private;
    case 3: return t_tax;
    case 4: return t_ignore;
    default: return std::nullopt;
    }
}

void RenameStart(std::vector<ResbokStruct>& records, std::size_t s, const QString& name, bool locked)
{
    if (s >= records.size())
        return;
    ResbokStruct& r = records[s];
    // Must be read before the new name is written, since it decides whether the neighbour follows.
    const QString old = WcharToStr(r.start_name);
    r.flags.SetBit(rflag::StartNameLocked, locked);
    StrToWchar(r.start_name, name);
    // A neighbour with a different name is left alone, while two empty names count as equal.
    // Choosing "B" for "A" with `locked` locks both sides. Choosing "A" again with `locked` locks
    // this record but clears the neighbour's lock.
    if (s > 0 && WcharToStr(records[s - 1].slut_name) == old) {
        StrToWchar(records[s - 1].slut_name, name);
        records[s - 1].flags.SetBit(rflag::EndNameLocked, locked && name != old);
    }
}

// Mirror of RenameStart: here the start of the following record follows, and the last record has
// no neighbour to update.
void RenameEnd(std::vector<ResbokStruct>& records, std::size_t e, const QString& name, bool locked)
{
    if (e >= records.size())
        return;
    ResbokStruct& r = records[e];
    const QString old = WcharToStr(r.slut_name);
    r.flags.SetBit(rflag::EndNameLocked, locked);
    StrToWchar(r.slut_name, name);
    if (e + 1 < records.size() && WcharToStr(records[e + 1].start_name) == old) {
        StrToWchar(records[e + 1].start_name, name);
        records[e + 1].flags.SetBit(rflag::StartNameLocked, locked && name != old);
    }
}

namespace {

// Seconds needed for the extended trip: the trip's own speed over c + m, at most cap; with no
// usable speed the whole cap. Whole seconds, never negative.
struct Extension {
    double distance;  // c + m
    double seconds;   // w
};

// Example: 12000 m driven over 10000 m straight gives the factor 1.2, so a gap of 500 m adds 600 m
// and the total is 12600 m. If the trip took 1200 s its speed is 10 m/s and the new duration 1260
// s, or `cap` if that is shorter.
Extension extend(double c, double straight, double gap, double duration, double cap)
{
    // Never below 1: a recorded distance shorter than the straight line must not shrink the gap,
    // and a round trip with no straight distance has no ratio to use.
    const double f = straight > 0 ? std::max(c / straight, 1.0) : 1.0;
    double m = gap * f;
    if (!finite(m) || m < 0)
        m = 0;
    const double total = c + m;
    // Neighbouring trips that overlap in time can give a negative cap, which counts as no time at
    // all.
    cap = finite(cap) ? std::max(cap, 0.0) : 0.0;
    const double speed = duration > 0 ? c / duration : 0;
    double w = cap;
    if (speed > 0 && finite(speed))
        w = std::min(total / speed, cap);
    if (!finite(w) || w < 0)
        w = 0;
    return {total, std::round(w)};
}

} // namespace

// The end time stays fixed and the start is counted back from it. The cap runs from the previous
// trip's end to this trip's end. If the previous trip ends after this one starts, the cap is
// shorter than the old duration and the start moves later instead.
std::optional<float> ConnectToPrevious(std::vector<ResbokStruct>& records, std::size_t s)
{
    if (s == 0 || s >= records.size())
        return std::nullopt;
    ResbokStruct& r = records[s];
    const ResbokStruct& p = records[s - 1];
    const float c = r.o_distance;
    const double d = CalcDistance(r.o_start_lat, r.o_start_lon, r.o_slut_lat, r.o_slut_lon);
    const double g = CalcDistance(r.o_start_lat, r.o_start_lon, p.o_slut_lat, p.o_slut_lon);
    // Everything is computed before the first write, because the distances and the speed depend on
    // the old start position and time.
    const Extension x = extend(c, d, g, seconds(r.o_start_date_time, r.o_slut_date_time),
                               seconds(p.o_slut_date_time, r.o_slut_date_time));
    r.o_start_date_time = addSeconds(r.o_slut_date_time, -x.seconds);
    r.o_distance = static_cast<float>(x.distance);
    r.start_name = p.slut_name;
    r.o_start_lat = p.o_slut_lat;
    r.o_start_lon = p.o_slut_lon;
    // The name now comes from the neighbour and is no longer the user's own choice for this end,
    // so its lock is lifted.
    r.flags.SetBit(rflag::StartNameLocked, false);
    return c;
}

// Mirror of ConnectToPrevious: the start time stays fixed, the end is counted forward from it, and
// the cap runs to the next trip's start.
std::optional<float> ConnectToNext(std::vector<ResbokStruct>& records, std::size_t e)
{
    if (e + 1 >= records.size())
        return std::nullopt;
    ResbokStruct& r = records[e];
    const ResbokStruct& n = records[e + 1];
    const float c = r.o_distance;
    const double d = CalcDistance(r.o_start_lat, r.o_start_lon, r.o_slut_lat, r.o_slut_lon);
    const double g = CalcDistance(r.o_slut_lat, r.o_slut_lon, n.o_start_lat, n.o_start_lon);
    const Extension x = extend(c, d, g, seconds(r.o_start_date_time, r.o_slut_date_time),
                               seconds(r.o_start_date_time, n.o_start_date_time));
    r.o_slut_date_time = addSeconds(r.o_start_date_time, x.seconds);
    r.o_distance = static_cast<float>(x.distance);
    r.slut_name = n.start_name;
    r.o_slut_lat = n.o_start_lat;
    r.o_slut_lon = n.o_start_lon;
    r.flags.SetBit(rflag::EndNameLocked, false);
    return c;
}

// --- Merging ----------------------------------------------------------------------------------

void MergeRecords(std::vector<ResbokStruct>& records, std::size_t first, std::size_t last)
{
    // A merge is only a pair of flags on the two end records. The records stay separate in the
    // vector and those between are not touched. `first` may equal `last`, which puts both flags on
    // one record.
    if (first > last || last >= records.size())
        return;
    records[first].flags.SetBit(rflag::MergeStart, true);
    records[last].flags.SetBit(rflag::MergeEnd, true);
}

bool UnMergeAt(std::vector<ResbokStruct>& records, std::size_t s)
{
    if (s >= records.size() || !records[s].flags.GetBit(rflag::MergeStart))
        return false;
    records[s].flags.SetBit(rflag::MergeStart, false);
    // The search begins at `s` itself so that a merge of a single record is closed too, and it
    // stops at the nearest end so that later merges keep theirs.
    for (std::size_t i = s; i < records.size(); ++i)
        if (records[i].flags.GetBit(rflag::MergeEnd)) {
            records[i].flags.SetBit(rflag::MergeEnd, false);
            break;
        }
    return true;
}

void UnMergeAll(std::vector<ResbokStruct>& records)
{
    for (ResbokStruct& r : records) {
        r.flags.SetBit(rflag::MergeStart, false);
        r.flags.SetBit(rflag::MergeEnd, false);
    }
}

// --- Deleting ---------------------------------------------------------------------------------

std::optional<DeletePlan> PlanDelete(const std::vector<ResbokStruct>& records, std::vector<RecordRange> ranges)
{
    if (ranges.empty() || records.empty())
        return std::nullopt;
    // Sorted so that each range needs comparing only with the one accepted before it, and so that
    // the deletion can run from the back.
    std::sort(ranges.begin(), ranges.end(), [](const RecordRange& a, const RecordRange& b) { return a.first < b.first; });
    DeletePlan plan;
    for (const RecordRange& range : ranges) {
        if (range.first > range.last || range.last >= records.size())
            return std::nullopt;
        // Sharing one record is an overlap, while neighbours such as 2..4 and 5..6 are accepted.
        if (!plan.ranges.empty() && range.first <= plan.ranges.back().last)
            return std::nullopt;
        bool inMerge = false;
        for (std::size_t i = range.first; i <= range.last; ++i) {
            const ResbokStruct& r = records[i];
            // The start flag is tested before the end flag, so a record carrying both opens and
            // closes its merge in one pass. A second start inside an open merge refuses the plan.
            if (r.flags.GetBit(rflag::MergeStart)) {
                if (inMerge)
                    return std::nullopt;
                inMerge = true;
                plan.mergedIncluded = true;
            }
            // An end without a start means the range begins in the middle of a merge.
            if (r.flags.GetBit(rflag::MergeEnd)) {
                if (!inMerge)
                    return std::nullopt;
                inMerge = false;
            }
            plan.distance += r.distance;
            ++plan.count;
        }
        // The merge runs on past the range. The state is kept per range, so a merge 1..4 selected
        // as 1..2 and 3..4 is refused as well.
        if (inMerge)
            return std::nullopt;
        plan.ranges.push_back(range);
    }
    plan.firstStart = records[plan.ranges.front().first].o_start_date_time;
    plan.lastEnd = records[plan.ranges.back().last].o_slut_date_time;
    return plan;
}

// Erases from the back so that the remaining ranges keep their indexes; removing 1..2 first would
// move 5..6 to 3..4. Nothing is checked here, so the plan must come from PlanDelete on this same
// vector.
void DeleteRecords(std::vector<ResbokStruct>& records, const DeletePlan& plan)
{
    for (auto it = plan.ranges.rbegin(); it != plan.ranges.rend(); ++it)
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(it->first),
                      records.begin() + static_cast<std::ptrdiff_t>(it->last) + 1);
}

// --- Inserting --------------------------------------------------------------------------------

float GapBefore(const std::vector<ResbokStruct>& records, std::size_t a)
{
    // Tested first, so a short journal gives -2 even for its first record. ProposeInsert tells the
    // negative codes apart, and 0 is a real gap of no length.
    if (records.size() <= 2)
        return -2;
    if (a == 0)
        return -1;
    if (a >= records.size())
        return -3;
    return CalcDistance(records[a - 1].o_slut_lat, records[a - 1].o_slut_lon, records[a].o_start_lat,
                        records[a].o_start_lon);
}

float GapAfter(const std::vector<ResbokStruct>& records, std::size_t a)
{
    if (records.size() <= 2)
        return -2;
    if (a + 1 == records.size())
        return -1;
    if (a + 1 > records.size())
        return -3;
    return CalcDistance(records[a].o_slut_lat, records[a].o_slut_lon, records[a + 1].o_start_lat,
                        records[a + 1].o_start_lon);
}

std::vector<InsertPlaceStruct> MakeInsertCandidates(std::span<const PlacesStruct> places, const QString& textFilter,
                                                    std::int64_t sortBy, double maxDistance, const QLocale& locale)
{
    std::vector<InsertPlaceStruct> out;
    // An index past the register counts as no reference, just like a negative one. The sign is
    // tested before the cast, which would turn -1 into a huge number.
    const bool reference = sortBy >= 0 && static_cast<std::uint64_t>(sortBy) < places.size();
    const QString filter = locale.toUpper(textFilter);
    const bool anyName = filter.isEmpty() || filter == QStringLiteral("*");
    for (std::size_t i = 0; i < places.size(); ++i) {
        const PlacesStruct& p = places[i];
        if (p.ErasedRecord)
            continue;
        const QString name = WcharToStr(p.place_name);
        if (!anyName && !locale.toUpper(name).contains(filter))
            continue;
        float distance = 0;
        if (reference) {
            const PlacesStruct& ref = places[static_cast<std::size_t>(sortBy)];
            distance = CalcDistance(ref.lat, ref.lon, p.lat, p.lon);
            // Written as a negated comparison so that a distance that is not a number is dropped
            // too.
            if (maxDistance >= 0 && !(distance <= maxDistance))
                continue;
        }
        // The stored index is the place's position in the register, not in this list, so it
        // survives filtering and sorting.
        out.push_back({name, distance, i, p.lat, p.lon});
    }
    // A stable sort keeps places at equal distance in register order.
    if (reference)
        std::stable_sort(out.begin(), out.end(),
                         [](const InsertPlaceStruct& a, const InsertPlaceStruct& b) { return a.Distance < b.Distance; });
    return out;
}

QString InsertCandidateText(const InsertPlaceStruct& c, const QLocale& locale)
{
    if (!(c.Distance > 0))
        return c.Placename;
    // Exactly 1000 m still reads "1000m", and anything above it switches to kilometres with two
    // decimals.
    if (c.Distance > 1000)
        return c.Placename + QLatin1Char(' ') + locale.toString(c.Distance / 1000.0, 'f', 2) + QStringLiteral("km");
    return c.Placename + QLatin1Char(' ') + QString::number(std::lround(c.Distance)) + QStringLiteral("m");
}

// The chosen speed applies to the whole length, so 2 km gives 240 s but 3 km only 180 s. A
// negative length counts as 0.
double ProposedDuration(double lengthKm)
{
    const double metres = std::max(lengthKm, 0.0) * 1000.0;
    const double speed = metres <= 2000 ? 30.0 : 60.0;
    return finite(metres) ? metres / (speed / 3.6) : 0;
}

// The slack lies between the trip and the neighbour it is placed against. For 5 km the travel time
// is 300 s: a gap of 900 s keeps the full 600 s of slack, one of 700 s leaves 400 s, and one of
// 200 s cuts the trip to 200 s with no slack.
TimeProposal SuggestDateTimes(double lengthKm, double gapMin, double gapMax, Placement placement)
{
    double duration = ProposedDuration(lengthKm);
    double slack = 600;
    const double gap = std::max(seconds(gapMin, gapMax), 0.0);
    if (duration + slack > gap) {
        if (duration > gap) {
            duration = gap;
            slack = 0;
        } else {
            slack = gap - duration;
        }
    }
    if (placement == Placement::After)
        return {addSeconds(gapMin, std::round(slack)), addSeconds(gapMin, std::round(slack + duration))};
    // Every placement other than After is counted back from the end of the gap.
    return {addSeconds(gapMax, -std::round(duration + slack)), addSeconds(gapMax, -std::round(slack))};
}

std::optional<InsertProposal> ProposeInsert(const InsertGaps& g, std::size_t start, std::size_t slut,
                                            std::size_t count)
{
    const bool beforeShown = g.BeforeMax > g.BeforeMin;
    const bool afterShown = g.AfterMax > g.AfterMin;
    if (!beforeShown && !afterShown)
        return std::nullopt;
    // Fallbacks without a measured distance: the length stays 0 and the place at the far end is
    // unknown, so only the end touching the marked trips is filled in.
    const InsertProposal before {Placement::Before, 0, -1, g.firstStartPlace};
    const InsertProposal after {Placement::After, 0, g.lastEndPlace, -1};
    // The negative codes fail this test. A gap of 2000 m proposes 2.6 km, and the gap before wins
    // when both qualify.
    if (g.BeforeDistance > 0 && beforeShown)
        return InsertProposal {Placement::Before, g.BeforeDistance * 1.3 / 1000.0, g.prevEndPlace, g.firstStartPlace};
    if (g.AfterDistance > 0 && afterShown)
        return InsertProposal {Placement::After, g.AfterDistance * 1.3 / 1000.0, g.lastEndPlace, g.nextStartPlace};
    if ((start == 0 || g.BeforeDistance == -2) && beforeShown)
        return before;
    // Marked trips followed by others in a journal of more than two records. Positive distances
    // with a time window have already returned, so what passes here is a gap of exactly 0 m.
    if (slut + 1 < count && g.AfterDistance != -2) {
        if (beforeShown && g.BeforeDistance >= 0)
            return before;
        if (afterShown && g.AfterDistance >= 0)
            return after;
        return std::nullopt;
    }
    if (afterShown)
        return after;
    return std::nullopt;
}

bool InsertChoiceValid(const InsertChoice& c)
{
    // The pointers are tested here because the next step reads through them. The negated
    // comparison also refuses a length that is not a number.
    if (c.placement == Placement::None || !(c.lengthKm > 0) || !finite(c.lengthKm) || !c.startPlace || !c.slutPlace)
        return false;
    const double straightKm = CalcDistance(c.startPlace->Lat, c.startPlace->Lon, c.slutPlace->Lat, c.slutPlace->Lon) / 1000.0;
    if (!(straightKm <= c.lengthKm))
        return false;
    // The trip may touch both edges of the gap but must last longer than nothing.
    return c.start < c.slut && c.start >= c.gapMin && c.slut <= c.gapMax;
}

// Takes seconds, not day counts: 10 km in 600 s gives 60 km/t.
QString AverageSpeedText(double distanceKm, double secs)
{
    if (!(distanceKm > 0) || !(secs > 0))
        return QStringLiteral("ogiltig");
    const double speed = distanceKm / (secs / 3600.0);
    if (!finite(speed))
        return QStringLiteral("ogiltig");
    return QLocale().toString(speed, 'f', 1) + QStringLiteral("km/t");
}

std::size_t InsertTrip(std::vector<ResbokStruct>& records, std::size_t start, std::size_t slut, Placement placement,
                       const InsertPlaceStruct& from, t_type fromType, const InsertPlaceStruct& to, t_type toType,
                       double startTime, double slutTime, double lengthKm)
{
    ResbokStruct r = newResbokRecord();
    r.o_start_lat = from.Lat;
    r.o_start_lon = from.Lon;
    StrToWchar(r.start_name, from.Placename);
    r.o_slut_lat = to.Lat;
    r.o_slut_lon = to.Lon;
    StrToWchar(r.slut_name, to.Placename);
    r.start_travel_type = fromType;
    r.slut_travel_type = toType;
    r.o_start_date_time = startTime;
    r.o_slut_date_time = slutTime;
    // The length arrives in kilometres and is stored in metres; one that is not finite becomes 0
    // instead of spreading through later sums.
    r.o_distance = finite(lengthKm) ? static_cast<float>(lengthKm * 1000.0) : 0.0f;
    r.o_travel_type = t_auto;
    r.travel_type_source = t_places;
    r.flags.SetBit(rflag::UserCreated, true);
    r.flags.SetBit(rflag::StartNameLocked, true);
    r.flags.SetBit(rflag::EndNameLocked, true);
    // Both positions are clamped to the vector's size, so an index past the end appends. Anything
    // but After goes in at `start`, and records from there on move up by one.
    const std::size_t at = placement == Placement::After ? std::min(slut + 1, records.size()) : std::min(start, records.size());
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), r);
    return at;
}

// --- Splitting --------------------------------------------------------------------------------

std::vector<std::uint32_t> FindBetweenStops(std::span<const PlacesStruct> places, const ResbokStruct& trip,
                                            std::int64_t b, std::int64_t c)
{
    std::vector<std::uint32_t> out;
    const double D = trip.distance;
    for (std::size_t j = 0; j < places.size(); ++j) {
        // `b` and `c` may be -1 for no covering place, which matches no index.
        if (static_cast<std::int64_t>(j) == b || static_cast<std::int64_t>(j) == c || places[j].ErasedRecord)
            continue;
        const double d1 = CalcDistance(trip.o_start_lat, trip.o_start_lon, places[j].lat, places[j].lon);
        const double d2 = CalcDistance(trip.o_slut_lat, trip.o_slut_lon, places[j].lat, places[j].lon);
        // The straight legs to the place must together fit in the distance driven. On a trip of 10
        // km, a place 4 km from the start and 5 km from the end qualifies, while one at 6 and 5 km
        // does not.
        if (d1 <= D && d2 <= D && d1 + d2 <= D)
            out.push_back(static_cast<std::uint32_t>(j));
    }
    return out;
}

bool SplitTrip(std::vector<ResbokStruct>& records, std::size_t a, const PlacesStruct& stop, int minutes)
{
    if (a >= records.size())
        return false;
    const ResbokStruct& t = records[a];
    const double d1 = CalcDistance(t.o_start_lat, t.o_start_lon, stop.lat, stop.lon);
    const double d2 = CalcDistance(t.o_slut_lat, t.o_slut_lon, stop.lat, stop.lon);
    // The first part's share of the trip, by straight distance to the stop. With both distances 0
    // this is not a number, which the next test catches before anything is changed.
    const double l = d1 / (d1 + d2);
    if (!(d1 + d2 > 0) || !finite(l) || !(t.o_slut_date_time > t.o_start_date_time))
        return false;
    // The insert may reallocate, so `t` must not be used after it; both halves are looked up again
    // by index.
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(a) + 1, records[a]);
    ResbokStruct& first = records[a];
    ResbokStruct& second = records[a + 1];
    // With the stop 3 km from the start and 1 km from the end the share is 0.75, and 8 km become 6
    // and 2 km.
    first.o_distance = static_cast<float>(first.o_distance * l);
    second.o_distance = static_cast<float>(second.o_distance * (1 - l));
    const double split = first.o_start_date_time + (first.o_slut_date_time - first.o_start_date_time) * l;
    first.o_slut_date_time = split;
    second.o_start_date_time = split;
    // The stop is taken from both halves by the same share. A trip 08:00 to 09:00 with share 0.75
    // splits at 08:45, and a stop of 10 minutes takes 450 s before and 150 s after, so it lasts
    // from 08:37:30 to 08:47:30. A negative number of minutes counts as 0.
    const double stopSeconds = std::max(minutes, 0) * 60.0;
    // Clamped to the trip's own start, and below to its own end, so that a long stop cannot turn a
    // half's times around.
    first.o_slut_date_time = std::max(addSeconds(split, -std::round(stopSeconds * l)), first.o_start_date_time);
    second.o_start_date_time = std::min(addSeconds(split, std::round(stopSeconds * (1 - l))), second.o_slut_date_time);
    first.o_slut_lat = second.o_start_lat = stop.lat;
    first.o_slut_lon = second.o_start_lon = stop.lon;
    first.slut_name = stop.place_name;
    second.start_name = stop.place_name;
    first.slut_travel_type = second.start_travel_type = stop.travel_type;
    // Both halves begin with the whole trip's flags. Those that belong to the new ends at the stop
    // are cleared, while the first half keeps its start locks and the second its end locks.
    first.flags.SetBit(rflag::PassageEnd, false);
    first.flags.SetBit(rflag::TripOutLocked, false);
    first.flags.SetBit(rflag::EndNameLocked, false);
    second.flags.SetBit(rflag::TripInLocked, false);
    second.flags.SetBit(rflag::StartNameLocked, false);
    second.flags.SetBit(rflag::Passage, false);
    second.flags.SetBit(rflag::UserCreated, true);
    return true;
}

} // namespace resbok
