#include "journal/figures/per_diem.h"

#include "journal/records/date_time.h"
#include "journal/records/geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_map>

namespace resbok {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr int kNoon = 12 * 3600 * 1000;
constexpr int kSevenPm = 19 * 3600 * 1000;

bool isHomeWork(t_type t) { return t == t_home || t == t_work; }

template <std::size_t N>
std::u16string_view textOf(const std::array<char16_t, N>& field)
{
    const auto end = std::find(field.begin(), field.end(), u'\0');
    return std::u16string_view(field.data(), static_cast<std::size_t>(end - field.begin()));
}

// What the calculation needs of a home or work place; the name points into the register, which
// the caller holds.
struct HomeWorkPlace {
    float lat, lon;
    std::int32_t radius;
    t_type type;
    std::u16string_view name;
};

template <typename Places>
std::vector<HomeWorkPlace> collectHomeWork(const Places& places, std::size_t count)
{
    std::vector<HomeWorkPlace> out;
    for (std::size_t k = 0; k < count; ++k) {
        const PlacesStruct& p = places[static_cast<std::uint32_t>(k)];
        if (isHomeWork(p.travel_type))
            out.push_back({p.lat, p.lon, p.radius, p.travel_type, textOf(p.place_name)});
    }
    return out;
}

// Step 1: the home and work ends of trips whose type does not come from the places take the
// place's type when the trip's end lies within the place and carries its name.
void markHomeWorkEnds(std::vector<ResbokStruct>& records, const std::vector<HomeWorkPlace>& places)
{
    // Places by name, in register order: the last matching place decides, as when every place
    // is tried in turn.
    std::unordered_map<std::u16string_view, std::vector<const HomeWorkPlace*>> byName;
    for (const HomeWorkPlace& p : places)
        byName[p.name].push_back(&p);
    auto match = [&](const std::array<char16_t, 256>& name, float lat, float lon, t_type& type) {
        const auto found = byName.find(textOf(name));
        if (found == byName.end())
            return;
        for (const HomeWorkPlace* p : found->second) {
            if (CalcDistance(lat, lon, p->lat, p->lon) <= static_cast<float>(p->radius))
                type = p->type;
        }
    };
    for (ResbokStruct& r : records) {
        if (r.travel_type_source == t_places)
            continue;
        match(r.start_name, r.o_start_lat, r.o_start_lon, r.start_travel_type);
        match(r.slut_name, r.o_slut_lat, r.o_slut_lon, r.slut_travel_type);
    }
}

// Step 2: a round trip from home or work of at least two trips, shorter than a day, with stops
// shorter than twice the driving time and a business share of at least half but not all, is
// wholly business.
void businessRoundTrips(std::vector<ResbokStruct>& records)
{
    const std::size_t n = records.size();
    bool open = false;
    std::size_t first = 0;
    int trips = 0;
    double distance = 0, business = 0, driving = 0, stops = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const ResbokStruct& r = records[k];
        if (isHomeWork(r.start_travel_type)) {
            open = true;
            first = k;
            trips = 0;
            distance = business = driving = stops = 0;
        }
        if (!open)
            continue;
        ++trips;
        distance += r.distance;
        if (r.travel_type == t_buisness)
            business += r.distance;
        driving += (r.o_slut_date_time - r.o_start_date_time) * kSecondsPerDay;
        if (k > first)
            stops += (r.o_start_date_time - records[k - 1].o_slut_date_time) * kSecondsPerDay;
        if (!isHomeWork(r.slut_travel_type) && k + 1 < n)
            continue;
        open = false;
        if (trips < 2 || !(driving < kSecondsPerDay) || !(stops < 2 * driving) || !(distance > 0))
            continue;
        const double share = business / distance * 100.0;
        if (share >= 50.0 && share < 100.0) {
            for (std::size_t j = first; j <= k; ++j) {
                if (records[j].travel_type_source == t_places)
                    records[j].travel_type = t_buisness;
            }
        }
    }
}

// The search for journeys over the trips' calendar days and their distances to home and work.
class JourneySearch {
public:
    JourneySearch(std::vector<ResbokStruct>& records, const HomeWorkAnchors& anchors)
        : records_(records), anchors_(anchors), nearStart_(records.size(), -1), nearEnd_(records.size(), -1)
    {
        startDay_.reserve(records.size());
        endDay_.reserve(records.size());
        for (const ResbokStruct& r : records) {
            startDay_.push_back(dayOf(r.o_start_date_time));
            endDay_.push_back(dayOf(r.o_slut_date_time));
        }
    }

    std::vector<TraktStruct> run();

private:
    static qint64 dayOf(double dt) { return splitDateTime(dt).date.toJulianDay(); }

    bool nearStart(std::size_t k)
    {
        if (nearStart_[k] < 0)
            nearStart_[k] = anchors_.near(records_[k].o_start_lat, records_[k].o_start_lon) ? 1 : 0;
        return nearStart_[k] == 1;
    }
    bool nearEnd(std::size_t k)
    {
        if (nearEnd_[k] < 0)
            nearEnd_[k] = anchors_.near(records_[k].o_slut_lat, records_[k].o_slut_lon) ? 1 : 0;
        return nearEnd_[k] == 1;
    }
    bool startsHomeWork(std::size_t k) const { return isHomeWork(records_[k].start_travel_type); }
    bool endsHomeWork(std::size_t k) const { return isHomeWork(records_[k].slut_travel_type); }

    TraktStruct journey(std::size_t first, std::size_t last) const;

    std::vector<ResbokStruct>& records_;
    const HomeWorkAnchors& anchors_;
    std::vector<qint64> startDay_, endDay_;
    std::vector<signed char> nearStart_, nearEnd_;  // -1 not measured yet
};

std::vector<TraktStruct> JourneySearch::run()
{
    std::vector<TraktStruct> result;
    const std::size_t n = records_.size();
    qint64 eDay = endDay_[0];
    std::size_t i = 1;
    std::size_t next = 1;  // the search never looks at a day it has passed again
    while (i < n) {
        // The first trip that starts on a later day than the last one looked at ended.
        while (i < n && startDay_[i] <= eDay)
            ++i;
        i = std::max(i, next);
        if (i >= n)
            break;
        next = i + 1;
        std::size_t c = i - 1;
        // A night near home or work is no night away.
        if (!nearEnd(c)) {
            // Back to the journey's first trip of that day: the trip that left home or work, or
            // else the first one of the day that ended far away.
            while (c > 1 && !nearEnd(c - 1) && startDay_[c - 1] == eDay)
                --c;
            std::size_t s = c;
            while (s > 0 && !startsHomeWork(s) && startDay_[s] == eDay)
                --s;
            const std::size_t first = (s != c && startDay_[s] == eDay && startsHomeWork(s)) ? s : c;

            // On to the last trip: over every trip that starts far away, then to the trip of
            // that last day that ends at home or work.
            while (c + 1 < n && !nearStart(c + 1))
                ++c;
            const qint64 lastDay = endDay_[c];
            std::size_t t = c;
            while (t < n && !endsHomeWork(t) && startDay_[t] == lastDay)
                ++t;
            const std::size_t last = (t < n && t != c && startDay_[t] == lastDay && endsHomeWork(t)) ? t : c;

            const TraktStruct entry = journey(first, last);
            if (entry.andel >= 75.0f && startDay_[first] != endDay_[last]) {
                i = last;
                records_[first].flags.SetBit(rflag::PerDiemStart, true);
                result.push_back(entry);
            }
        }
        eDay = endDay_[i];
    }
    return result;
}

TraktStruct JourneySearch::journey(std::size_t first, std::size_t last) const
{
    TraktStruct t;
    t.ResbokIndex = static_cast<std::uint32_t>(first);
    t.start_tid = records_[first].o_start_date_time;
    t.slut_tid = records_[last].o_slut_date_time;
    double whole = 0, business = 0, privat = 0;
    for (std::size_t k = first; k <= last; ++k) {
        const ResbokStruct& r = records_[k];
        whole += r.distance;
        if (r.travel_type == t_buisness)
            business += r.distance;
        else if (r.travel_type == t_private)
            privat += r.distance;
    }
    t.distance_t = static_cast<float>(business);
    t.distance_p = static_cast<float>(privat);
    t.andel = whole > 0 ? static_cast<float>(business / whole * 100.0) : 0.0f;

    const DaySplit departure = splitDateTime(t.start_tid);
    const DaySplit arrival = splitDateTime(t.slut_tid);
    const int returnYear = arrival.date.year();
    double cost = 0;
    int full = 0, half = 0;
    if (departure.msOfDay < kNoon) {
        ++full;
        cost += TraktamenteFullDay(returnYear);
    } else {
        ++half;
        cost += TraktamenteHalfDay(returnYear);
    }
    // The days in between at the amounts of their own years.
    for (QDate d = departure.date.addDays(1); d.isValid() && d < arrival.date; d = d.addDays(1)) {
        ++full;
        cost += TraktamenteFullDay(d.year());
    }
    if (arrival.msOfDay < kSevenPm) {
        ++half;
        cost += TraktamenteHalfDay(returnYear);
    } else {
        ++full;
        cost += TraktamenteFullDay(returnYear);
    }
    t.fullday = static_cast<std::uint16_t>(std::min(full, 0xFFFF));
    t.halfday = static_cast<std::uint16_t>(std::min(half, 0xFFFF));
    t.cost = static_cast<float>(cost);
    return t;
}

} // namespace

HomeWorkAnchors::HomeWorkAnchors(std::vector<Centre> centres)
{
    for (const Centre& c : centres) {
        // A centre that is not a number is never within reach (CalcDistance's sentinel).
        if (!std::isfinite(c.lat) || !std::isfinite(c.lon))
            continue;
        // Haversine repeats itself beyond the poles: such centres are measured one by one.
        (std::fabs(c.lat) <= 90.0f ? anchors_ : outOfRange_).push_back(c);
    }
    std::sort(anchors_.begin(), anchors_.end(), [](const Centre& a, const Centre& b) { return a.lat < b.lat; });
    // A great-circle distance is never shorter than the latitude difference along a meridian; a
    // little slack covers single-precision rounding.
    window_ = static_cast<float>(kHomeWorkReach * 1.001 / kEarthRadius / kRadiansPerDegree);
}

static std::vector<HomeWorkAnchors::Centre> centresOf(std::span<const PlacesStruct> places,
                                                      std::span<const std::uint32_t> index)
{
    std::vector<HomeWorkAnchors::Centre> centres;
    for (std::uint32_t k : index) {
        if (k < places.size())
            centres.push_back({places[k].lat, places[k].lon});
    }
    return centres;
}

HomeWorkAnchors::HomeWorkAnchors(std::span<const PlacesStruct> places, std::span<const std::uint32_t> index)
    : HomeWorkAnchors(centresOf(places, index))
{
}

bool HomeWorkAnchors::near(float lat, float lon) const
{
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return false;  // CalcDistance gives its sentinel for these: never within reach
    const auto within = [&](const Centre& a) { return CalcDistance(lat, lon, a.lat, a.lon) < kHomeWorkReach; };
    if (std::any_of(outOfRange_.begin(), outOfRange_.end(), within))
        return true;
    if (std::fabs(lat) > 90.0f)
        return std::any_of(anchors_.begin(), anchors_.end(), within);
    auto it = std::lower_bound(anchors_.begin(), anchors_.end(), lat - window_,
                               [](const Centre& a, float v) { return a.lat < v; });
    for (; it != anchors_.end() && it->lat <= lat + window_; ++it) {
        if (within(*it))
            return true;
    }
    return false;
}

float TraktamenteFullDay(int year)
{
    if (year >= 2026)
        return 300;
    if (year >= 2024)
        return 290;
    if (year == 2023)
        return 260;
    if (year >= 2020)
        return 240;
    if (year >= 2018)
        return 230;
    if (year >= 2012)
        return 220;
    if (year >= 2008)
        return 210;
    return 200;
}

float TraktamenteHalfDay(int year)
{
    return TraktamenteFullDay(year) / 2;
}

template <typename Places>
static std::vector<std::uint32_t> homeWorkIndex(const Places& places, std::size_t count)
{
    std::vector<std::uint32_t> index;
    for (std::size_t k = 0; k < count; ++k) {
        if (isHomeWork(places[static_cast<std::uint32_t>(k)].travel_type))
            index.push_back(static_cast<std::uint32_t>(k));
    }
    return index;
}

std::vector<std::uint32_t> homeWorkPlaces(std::span<const PlacesStruct> places)
{
    return homeWorkIndex(places, places.size());
}

std::vector<std::uint32_t> homeWorkPlaces(const PlacesArray& places)
{
    return homeWorkIndex(places, places.size());
}

template <typename Places>
static bool nearListed(const Places& places, std::size_t count, std::span<const std::uint32_t> index, float lat,
                       float lon)
{
    for (std::uint32_t k : index) {
        if (k < count && CalcDistance(lat, lon, places[k].lat, places[k].lon) < kHomeWorkReach)
            return true;
    }
    return false;
}

bool NearHomeWork(std::span<const PlacesStruct> places, std::span<const std::uint32_t> index, float lat, float lon)
{
    return nearListed(places, places.size(), index, lat, lon);
}

bool NearHomeWork(const PlacesArray& places, std::span<const std::uint32_t> index, float lat, float lon)
{
    return nearListed(places, places.size(), index, lat, lon);
}

static std::vector<TraktStruct> perDiem(std::vector<ResbokStruct>& records, const std::vector<HomeWorkPlace>& homeWork,
                                        StatusSink& sink)
{
    if (homeWork.empty())
        return {};
    sink.SyncStatus(QStringLiteral("Beräknar trakamente..."));

    markHomeWorkEnds(records, homeWork);
    businessRoundTrips(records);

    std::vector<HomeWorkAnchors::Centre> centres;
    centres.reserve(homeWork.size());
    for (const HomeWorkPlace& p : homeWork)
        centres.push_back({p.lat, p.lon});
    const HomeWorkAnchors anchors(std::move(centres));
    return JourneySearch(records, anchors).run();
}

// Old marks go first, whatever follows: a journal without home or work places has no journeys,
// and stale marks would show ones that are gone.
static void clearPerDiemMarks(std::vector<ResbokStruct>& records)
{
    for (ResbokStruct& r : records)
        r.flags.SetBit(rflag::PerDiemStart, false);
}

template <typename Places>
static std::vector<TraktStruct> runPerDiem(std::vector<ResbokStruct>& records, const Places& places,
                                           std::size_t count, StatusSink& sink)
{
    clearPerDiemMarks(records);
    if (records.empty() || count == 0)
        return {};
    return perDiem(records, collectHomeWork(places, count), sink);
}

std::vector<TraktStruct> Traktamente(std::vector<ResbokStruct>& records, std::span<const PlacesStruct> places,
                                     StatusSink& sink)
{
    return runPerDiem(records, places, places.size(), sink);
}

std::vector<TraktStruct> Traktamente(std::vector<ResbokStruct>& records, const PlacesArray& places, StatusSink& sink)
{
    return runPerDiem(records, places, places.size(), sink);
}

} // namespace resbok
