#include "journal/places/place_matching.h"

#include "journal/records/geo.h"
#include "journal/places/places_register.h"
#include "journal/records/text_field.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <span>

#include <cmath>
#include <sched.h>

namespace resbok {

namespace {

constexpr double kMetresPerDegree = PlaceGrid::kMetresPerDegree;
constexpr double kPi = 3.14159265358979323846;

// One place against the query: validity period, scope, the cheap box and then the distance.
struct CoverTest {
    const PlaceQuery& q;
    const JournalPlaceScope& scope;
    double cosLat;

    // The box pre-test in metres; first, as it needs only the start of the record.
    bool inBox(float lat, float lon, std::int32_t radius) const
    {
        return !(std::fabs(double(lat) - double(q.lat)) * kMetresPerDegree > radius)
            && !(std::fabs(double(lon) - double(q.lon)) * kMetresPerDegree * cosLat > radius);
    }

    // Every condition must hold, so their order does not change the answer. P is the record or
    // its cover fields (PlaceCoverFields), which hold the same fields under the same names.
    template <typename P>
    bool operator()(const P& p) const
    {
        if (!inBox(p.lat, p.lon, p.radius))
            return false;
        if (q.checkDate && p.ValidTo > p.ValidFrom && (q.date > p.ValidTo || q.date < p.ValidFrom))
            return false;
        if (q.checkUser) {
            if (p.ValidFor == placescope::Group && p.Category != scope.category)
                return false;
            if (p.ValidFor == placescope::Journal && p.ID_Number != scope.activeUnit)
                return false;
        }
        return p.radius >= CalcDistance(q.lat, q.lon, p.lat, p.lon);
    }
};

// Keeps the first cover, or the cover of the smallest radius (the earlier one among equals).
struct Chooser {
    const PlacesArray& places;
    CoverTest covers;
    bool justfind;
    std::int64_t best = -1;
    std::int32_t bestRadius = 0;

    // True when the search can stop.
    bool operator()(std::uint32_t i)
    {
        const PlacesStruct& p = places[i];
        if (!covers(p))
            return false;
        if (justfind) {
            best = i;
            return true;
        }
        if (best < 0 || p.radius < bestRadius) {
            best = i;
            bestRadius = p.radius;
        }
        return false;
    }
};

double cosOf(float lat)
{
    return std::cos(double(lat) * kPi / 180.0);
}

bool sameText(const char16_t* a, const char16_t* b, std::size_t units)
{
    for (std::size_t i = 0; i < units; ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

bool emptyText(const char16_t* a)
{
    return a[0] == 0;
}

// Copies a text field up to its NUL into a field of the same width; the rest of the target keeps
// its older content, as every text-field write does.
template <std::size_t N>
void copyText(std::array<char16_t, N>& dest, const std::array<char16_t, N>& src)
{
    for (std::size_t i = 0; i < N; ++i) {
        dest[i] = src[i];
        if (src[i] == 0)
            return;
    }
    dest[N - 1] = 0;
}

template <std::size_t N>
void setText(std::array<char16_t, N>& dest, const char16_t* text)
{
    std::size_t i = 0;
    for (; text[i] != 0 && i + 1 < N; ++i)
        dest[i] = text[i];
    dest[i] = 0;
}

// A piece's look-ups: through one reader of the index, or by the plain scan.
struct Finder {
    const PlacesArray& places;
    PlacesArray::CoverReader reader;
    bool linear;

    Finder(const PlacesArray& array, PlaceLookupMethod method)
        : places(array), reader(array), linear(method == PlaceLookupMethod::Linear)
    {
    }
    std::int64_t operator()(const PlaceQuery& q, const JournalPlaceScope& scope) const
    {
        return linear ? FindCoveringPlaceLinear(places, q, scope) : FindCoveringPlace(reader, q, scope);
    }
};

// Trip records lie 3 KB apart and the look-ups' cells, lists and candidates anywhere: for a walk
// over trips i = first, first + 1, ..., the memory of trip i + d is fetched some trips ahead, each
// stage once the one before it should be at hand.
struct TripsAhead {
    const std::vector<ResbokStruct>& trips;
    const PlacesArray::CoverReader& reader;
    std::size_t last;   // no trip beyond this one is touched

    void operator()(std::size_t i) const
    {
        using Ahead = PlacesArray::CoverReader::Ahead;
        if (i + 8 <= last) {
            const ResbokStruct& t = trips[i + 8];
            for (const void* line : {static_cast<const void*>(&t), static_cast<const void*>(&t.slut_name),
                                     static_cast<const void*>(&t.purpose), static_cast<const void*>(&t.flags),
                                     static_cast<const void*>(&t.o_start_lat), static_cast<const void*>(&t.o_slut_lat),
                                     static_cast<const void*>(&t.start_travel_type),
                                     static_cast<const void*>(&t.slut_travel_type)})
                __builtin_prefetch(line);
        }
        auto both = [&](std::size_t k, Ahead stage) {
            if (k <= last) {
                reader.prefetch(trips[k].o_start_lat, trips[k].o_start_lon, stage);
                reader.prefetch(trips[k].o_slut_lat, trips[k].o_slut_lon, stage);
            }
        };
        both(i + 5, Ahead::Slots);
        both(i + 4, Ahead::Lists);
        both(i + 3, Ahead::Cover);
    }
};

// Trips per piece below which a pass that chooses its own number of pieces does not split.
constexpr std::size_t kTripsPerPiece = 2048;

unsigned coresOfProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The pieces of [0, n) as the passes take them (see the header), and the threads that take them
// on. Choosing for itself, a pass makes a few pieces a thread, so that a thread that shares its
// core with other work leaves its later pieces to the others.
struct Pieces {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t threads = 1;
};

Pieces piecesOf(std::size_t n, unsigned pieces)
{
    Pieces p;
    std::size_t count = pieces;
    if (pieces == 0) {
        p.threads = std::clamp<std::size_t>(std::min<std::size_t>(coresOfProcess(), n / kTripsPerPiece), 1, 16);
        count = p.threads == 1 ? 1 : 4 * p.threads;
    } else {
        p.threads = pieces;
    }
    count = std::clamp<std::size_t>(count, 1, std::max<std::size_t>(n, 1));
    p.threads = std::min(p.threads, count);
    const std::size_t step = (n + count - 1) / count;
    for (std::size_t begin = 0; begin < n; begin += step)
        p.ranges.emplace_back(begin, std::min(n, begin + step));
    return p;
}

// Runs part(k) for each piece k, the calling thread and the others each taking the next piece
// not yet taken until none is left. Threads that cannot be had leave their share to the rest.
template <class Part>
void runPieces(const Pieces& pieces, const Part& part)
{
    std::atomic<std::size_t> next {0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < pieces.ranges.size();)
            part(k);
    };
    std::vector<std::future<void>> others;
    for (std::size_t t = 1; t < pieces.threads; ++t) {
        try {
            others.push_back(std::async(std::launch::async, work));
        } catch (...) {
            break;
        }
    }
    work();
    for (std::future<void>& f : others)
        f.get();
}

constexpr char16_t kPassageName[] = u"Betalstation";

} // namespace

std::int64_t FindCoveringPlace(const PlacesArray& places, const PlaceQuery& q, const JournalPlaceScope& scope)
{
    if (places.empty())
        return -1;
    return FindCoveringPlace(PlacesArray::CoverReader(places), q, scope);
}

std::int64_t FindCoveringPlace(const PlacesArray::CoverReader& places, const PlaceQuery& q,
                               const JournalPlaceScope& scope)
{
    // The scan's answer, whatever order the candidates come in: with justfind the covering place
    // of the lowest index, otherwise the covering place of the smallest radius and, among equal
    // radii, of the lowest index. Candidates that cannot improve on the best so far are passed
    // over. Most of them fail the box test on the index entry's copy of centre and radius; the
    // others are tested on their cover fields, so the look-up never touches a record.
    const CoverTest test {q, scope, cosOf(q.lat)};
    std::int64_t best = -1;
    std::int32_t bestRadius = 0;
    places.forEachCoverCandidateList(
        q.lat, q.lon, [&](std::span<const PlaceGrid::Entry> list, const PlaceCoverFields* cover) {
            for (const PlaceGrid::Entry& e : list) {
                if (best >= 0) {
                    if (q.justfind) {
                        if (e.index >= best)
                            return;   // the rest of the list lies further on in the array
                    } else if (e.reach > bestRadius || (e.reach == bestRadius && e.index > best)) {
                        continue;
                    }
                }
                if (!test.inBox(e.lat, e.lon, e.reach) || !test(cover[e.index]))
                    continue;
                best = e.index;
                bestRadius = e.reach;
            }
        });
    return best;
}

std::int64_t FindCoveringPlaceLinear(const PlacesArray& places, const PlaceQuery& q, const JournalPlaceScope& scope)
{
    Chooser choose {places, CoverTest {q, scope, cosOf(q.lat)}, q.justfind};
    const std::uint32_t n = places.size();
    for (std::uint32_t i = 0; i < n; ++i) {
        if (choose(i))
            break;
    }
    return choose.best;
}

std::int64_t GetPlaceIndex(PlacesRegister& reg, float lat, float lon, bool justfind, bool checkUser, bool checkDate,
                           double date, bool fastmode, const JournalPlaceScope& scope, StatusSink* status)
{
    const PlaceQuery q {lat, lon, justfind, checkUser, checkDate, date};
    if (fastmode)
        return FindCoveringPlace(reg.Places(), q, scope);
    PlacesHold hold(reg, false);
    if (!hold || reg.Places().empty())
        return -1;
    if (status)
        status->SyncStatus(QStringLiteral("Söker efter plats i platseditor..."));
    const std::int64_t found = FindCoveringPlace(reg.Places(), q, scope);
    // The search is over: its note does not stay behind in the status bar.
    if (status)
        status->SyncStatus(QString());
    return found;
}

int AddNewPlacesToPlaceEditor(PlacesRegister& reg, const std::vector<ResbokStruct>& trips,
                              const JournalPlaceScope& scope, StatusSink* status, unsigned pieces)
{
    if (status)
        status->SyncStatus(QStringLiteral("Adderar eventuellt nya platser till platseditorn..."));
    int added = 0;
    int full = 0;   // not added: the register is at its limit
    {
        PlacesHold hold(reg, false);
        if (hold) {
            const PlacesArray& places = reg.Places();
            // Which ends take part: not at a pay-station passage point.
            auto startTakesPart = [&](std::size_t i) { return !trips[i].flags.GetBit(rflag::Passage); };
            auto endTakesPart = [&](std::size_t i) {
                return !(i + 1 < trips.size() && trips[i + 1].flags.GetBit(rflag::Passage));
            };
            auto query = [](float lat, float lon, double when) { return PlaceQuery {lat, lon, true, true, true, when}; };
            // First the ends that the places already there cover, in pieces at once: the look-up
            // keeps the covering place of the lowest index, and every place added below comes
            // after them, so such an end stays covered whatever the walk below adds. Places stay
            // where they are and keep their circles under the hold; appends of other holders only
            // cover more.
            constexpr std::uint8_t kStartCovered = 1, kEndCovered = 2;
            std::vector<std::uint8_t> covered(trips.size(), 0);
            if (!places.empty()) {
                (void)PlacesArray::CoverReader(places);   // the index is built once, before the pieces
                const Pieces split = piecesOf(trips.size(), pieces);
                runPieces(split, [&](std::size_t k) {
                    const auto [begin, end] = split.ranges[k];
                    const PlacesArray::CoverReader reader(places);
                    const TripsAhead ahead {trips, reader, end - 1};
                    for (std::size_t i = begin; i < end; ++i) {
                        ahead(i);
                        const ResbokStruct& t = trips[i];
                        std::uint8_t c = 0;
                        if (startTakesPart(i)
                            && FindCoveringPlace(reader, query(t.o_start_lat, t.o_start_lon, t.o_start_date_time), scope) >= 0)
                            c |= kStartCovered;
                        if (endTakesPart(i)
                            && FindCoveringPlace(reader, query(t.o_slut_lat, t.o_slut_lon, t.o_slut_date_time), scope) >= 0)
                            c |= kEndCovered;
                        covered[i] = c;
                    }
                });
            }
            // Then the others in trip order, each against every place, those added for earlier
            // ends included.
            auto addIfUncovered = [&](float lat, float lon, double when, const auto& name, t_type type) {
                if (FindCoveringPlace(places, query(lat, lon, when), scope) >= 0)
                    return;
                if (reg.AddPlace(lat, lon, when, 100, WcharToStr(name), type, true))
                    ++added;
                else if (!places.roomFor(1))
                    ++full;
            };
            for (std::size_t i = 0; i < trips.size(); ++i) {
                const ResbokStruct& t = trips[i];
                if (startTakesPart(i) && !(covered[i] & kStartCovered))
                    addIfUncovered(t.o_start_lat, t.o_start_lon, t.o_start_date_time, t.start_name, t.start_travel_type);
                if (endTakesPart(i) && !(covered[i] & kEndCovered))
                    addIfUncovered(t.o_slut_lat, t.o_slut_lon, t.o_slut_date_time, t.slut_name, t.slut_travel_type);
            }
        }
    }
    if (status)
        status->SyncMemo(QString::number(added) + QStringLiteral(" nya adresser funna"));
    if (status && full > 0)
        status->SyncMemo(QStringLiteral("Platsregistret är fullt (högst %1 platser): %2 nya adresser lades inte till")
                             .arg(PlacesArray::kMaxPlaces)
                             .arg(full));
    return added;
}

namespace {

// The places found for a trip's ends (-1: none, or the end is not filled from the register).
struct TripPlaces {
    std::int64_t start = -1;
    std::int64_t end = -1;
};

// Looks up the places for trip i's ends that take their name from the register: not at a
// pay-station passage, not locked, and with quick only an empty name. nextIsPassage: whether the
// next trip starts at a passage. Reads the trip only, and what the passage marking of
// ApplyPlacesToTrips changes never decides it. The found records' first lines are fetched ahead,
// as the caller compares their names a trip later.
TripPlaces lookUpTripPlaces(const Finder& find, const ResbokStruct& t, bool nextIsPassage, bool quick,
                            const JournalPlaceScope& scope)
{
    const PlacesArray& places = find.places;
    bool fillStart = !quick || emptyText(t.start_name.data());
    bool fillEnd = !quick || emptyText(t.slut_name.data());
    if (nextIsPassage || t.flags.GetBit(rflag::EndNameLocked))
        fillEnd = false;
    if (t.flags.GetBit(rflag::Passage) || t.flags.GetBit(rflag::StartNameLocked))
        fillStart = false;
    TripPlaces found;
    if (fillStart) {
        found.start = find({t.o_start_lat, t.o_start_lon, false, true, true, t.o_start_date_time}, scope);
        if (found.start >= 0)
            __builtin_prefetch(&places[static_cast<std::uint32_t>(found.start)]);
    }
    if (fillEnd) {
        found.end = find({t.o_slut_lat, t.o_slut_lon, false, true, true, t.o_slut_date_time}, scope);
        if (found.end >= 0) {
            const PlacesStruct& p = places[static_cast<std::uint32_t>(found.end)];
            __builtin_prefetch(&p);
            __builtin_prefetch(&p.purpose);
        }
    }
    return found;
}

// ApplyPlacesToTrips over trips first .. last (inclusive); lastNextIsPassage: whether the trip
// after `last` starts at a passage, read before any piece started (that trip may be another
// piece's, whose flags that piece changes). Changes only trips first .. last.
void applyPlacesToPiece(const PlacesArray& places, std::vector<ResbokStruct>& trips, std::size_t first,
                        std::size_t last, bool lastNextIsPassage, bool quick, const JournalPlaceScope& scope,
                        bool& mustSave, PlaceLookupMethod method)
{
    const Finder find(places, method);
    // The passage marking of trip i changes only trip i's flags, never a Passage bit.
    auto nextIsPassage = [&](std::size_t i) {
        return i == last ? lastNextIsPassage : trips[i + 1].flags.GetBit(rflag::Passage);
    };
    // Each trip's places are looked up one trip ahead, so that the records are at hand when their
    // names are compared.
    const TripsAhead ahead {trips, find.reader, last};
    TripPlaces next = lookUpTripPlaces(find, trips[first], nextIsPassage(first), quick, scope);
    for (std::size_t i = first; i <= last; ++i) {
        if (!find.linear)
            ahead(i);
        const TripPlaces found = next;
        if (i < last)
            next = lookUpTripPlaces(find, trips[i + 1], nextIsPassage(i + 1), quick, scope);
        ResbokStruct& t = trips[i];

        // The trip ends where the next one starts at a pay-station passage.
        if (nextIsPassage(i)) {
            if (!(t.slut_travel_type == t_ignore && t.flags.GetBit(rflag::PassageEnd) && !emptyText(t.slut_name.data()))) {
                t.slut_travel_type = t_ignore;
                t.flags.SetBit(rflag::PassageEnd, true);
                setText(t.slut_name, kPassageName);
                mustSave = true;
            }
        } else if (t.flags.GetBit(rflag::PassageEnd)) {
            t.flags.SetBit(rflag::PassageEnd, false);
            mustSave = true;
        }

        if (t.flags.GetBit(rflag::Passage)) {
            if (!(t.start_travel_type == t_ignore && !emptyText(t.start_name.data()))) {
                t.start_travel_type = t_ignore;
                setText(t.start_name, kPassageName);
                mustSave = true;
            }
        }

        if (found.start >= 0) {
            const PlacesStruct& p = places[static_cast<std::uint32_t>(found.start)];
            if (!sameText(t.start_name.data(), p.place_name.data(), t.start_name.size())) {
                copyText(t.start_name, p.place_name);
                mustSave = true;
            }
            if (t.start_travel_type != p.travel_type) {
                t.start_travel_type = p.travel_type;
                mustSave = true;
            }
        }
        if (found.end >= 0) {
            const PlacesStruct& p = places[static_cast<std::uint32_t>(found.end)];
            if (!sameText(t.slut_name.data(), p.place_name.data(), t.slut_name.size())) {
                copyText(t.slut_name, p.place_name);
                mustSave = true;
            }
            if (t.slut_travel_type != p.travel_type) {
                t.slut_travel_type = p.travel_type;
                mustSave = true;
            }
            // The purpose only fills an empty one and alone does not count as a change.
            if (!emptyText(p.purpose.data()) && emptyText(t.purpose.data()))
                copyText(t.purpose, p.purpose);
        }
    }
}

} // namespace

void ApplyPlacesToTrips(const PlacesArray& places, std::vector<ResbokStruct>& trips, std::size_t start,
                        std::size_t slut, bool quick, const JournalPlaceScope& scope, bool& mustSave,
                        PlaceLookupMethod method, unsigned pieces)
{
    if (trips.empty() || start >= trips.size())
        return;
    slut = std::min(slut, trips.size() - 1);
    // Trips are independent but for the next trip's Passage flag, which the pass never changes:
    // each piece gets the one beyond its end read here, before any piece runs. Every piece sets
    // its own change flag.
    const Pieces split = piecesOf(slut - start + 1, pieces);
    const auto& ranges = split.ranges;
    std::vector<char> nextIsPassage(ranges.size()), changed(ranges.size(), 0);
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const std::size_t after = start + ranges[k].second;
        nextIsPassage[k] = after < trips.size() && trips[after].flags.GetBit(rflag::Passage);
    }
    (void)PlacesArray::CoverReader(places);   // the index is built once, before the pieces
    runPieces(split, [&](std::size_t k) {
        bool pieceChanged = false;
        applyPlacesToPiece(places, trips, start + ranges[k].first, start + ranges[k].second - 1, nextIsPassage[k] != 0,
                           quick, scope, pieceChanged, method);
        changed[k] = pieceChanged;
    });
    if (std::find(changed.begin(), changed.end(), 1) != changed.end())
        mustSave = true;
}

void AddNamesAndRulesToResbokSpan(PlacesRegister& reg, std::vector<ResbokStruct>& trips, std::size_t start,
                                  std::size_t slut, bool quick, const JournalPlaceScope& scope, bool& mustSave,
                                  StatusSink* status)
{
    if (trips.empty())
        return;
    PlacesHold hold(reg, false);
    if (!hold)
        return;
    if (status)
        status->SyncStatus(QStringLiteral("Uppdaterar namn och regler från platseditorn..."));
    ApplyPlacesToTrips(reg.Places(), trips, start, slut, quick, scope, mustSave);
}

void AddNamesAndRulesToResbok(PlacesRegister& reg, std::vector<ResbokStruct>& trips, bool quick,
                              const JournalPlaceScope& scope, bool& mustSave, StatusSink* status)
{
    if (trips.empty())
        return;
    AddNamesAndRulesToResbokSpan(reg, trips, 0, trips.size() - 1, quick, scope, mustSave, status);
    reg.ClearPlacesUpdated();
}

t_type CombineTravelTypes(t_type start, t_type end, bool resolve)
{
    auto either = [&](t_type t) { return start == t || end == t; };
    if (either(t_buisness))
        return t_buisness;
    if ((start == t_work && (end == t_work || end == t_ask)) || (end == t_work && start == t_ask))
        return t_buisness;
    if (either(t_ask))
        return t_ask;
    if (either(t_private) || (start == t_home && end == t_home))
        return t_private;
    if ((start == t_home && end == t_work) || (start == t_work && end == t_home) || (start == t_tax && end == t_tax))
        return t_tax;
    if (!resolve)
        return t_ignore;
    if (either(t_work))
        return t_buisness;
    if (either(t_home))
        return t_private;
    return t_ignore;
}

int AddNewPlacesAndNames(PlacesRegister& reg, const std::vector<ResbokStruct>& trips, const JournalPlaceScope& scope,
                         const std::function<void()>& updatePlaceEditorWithNames, StatusSink* status)
{
    const int added = AddNewPlacesToPlaceEditor(reg, trips, scope, status);
    if (added > 0 && updatePlaceEditorWithNames)
        updatePlaceEditorWithNames();
    return added;
}

bool ReapplyPlacesToJournal(PlacesRegister& reg, std::vector<ResbokStruct>& trips, const JournalPlaceScope& scope,
                            bool& mustSave, const PlacesReapplySteps& steps, StatusSink* status)
{
    AddNewPlacesAndNames(reg, trips, scope, steps.updatePlaceEditorWithNames, status);
    AddNamesAndRulesToResbok(reg, trips, false, scope, mustSave, status);
    for (const auto* step : {&steps.rulesHandler, &steps.traktamente, &steps.payCalc, &steps.updateGrid}) {
        if (*step)
            (*step)();
    }
    return reg.WaitForPlacesToBeSaved();
}

} // namespace resbok
