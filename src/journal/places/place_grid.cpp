#include "journal/places/place_grid.h"

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Widening of every box: relative, for rounding in the pre-test, and absolute (about 1 cm).
constexpr double kRelativeMargin = 1e-6;
constexpr double kAbsoluteMargin = 1e-7;
// Boxes must stay clear of the poles (where the longitude scale vanishes) and of absurd
// longitudes; queries outside these bounds cannot be reached by any gridded entry.
constexpr double kMaxGridLat = 89.0;
constexpr double kMaxGridLon = 400.0;

} // namespace

void PlaceGrid::clear()
{
    // The cells keep their memory for the next build, which mostly fills the same cells again
    // (a reload, an edit); cells that the last build left empty go now. An empty cell answers as
    // no cell.
    for (Level& l : levels_) {
        for (auto it = l.cells.begin(); it != l.cells.end();) {
            if (it->second.empty()) {
                it = l.cells.erase(it);
            } else {
                it->second.clear();
                ++it;
            }
        }
    }
    always_.clear();
}

std::uint64_t PlaceGrid::key(std::int64_t latCell, std::int64_t lonCell)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(latCell)) << 32)
        | static_cast<std::uint32_t>(lonCell);
}

PlaceGrid::Placement PlaceGrid::placementOf(float lat, float lon, double reach) const
{
    Placement p;
    if (reach < 0)
        return {-2};
    if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(reach))
        return p;
    const double dlat = reach / kMetresPerDegree * (1 + kRelativeMargin) + kAbsoluteMargin;
    const double alat = std::fabs(double(lat)) + dlat;
    if (alat >= kMaxGridLat)
        return p;
    // Any position that passes the latitude pre-test lies at most at latitude alat, where the
    // longitude scale is smallest.
    const double dlon = reach / (kMetresPerDegree * std::cos(alat * kPi / 180.0)) * (1 + kRelativeMargin) + kAbsoluteMargin;
    if (std::fabs(double(lon)) + dlon >= kMaxGridLon)
        return p;
    const double span = std::max(dlat, dlon);
    for (int l = 0; l < kLevels; ++l) {
        const double c = levels_[l].cell;
        if (span <= c) {
            p.level = l;
            p.lat0 = static_cast<std::int64_t>(std::floor((double(lat) - dlat) / c));
            p.lat1 = static_cast<std::int64_t>(std::floor((double(lat) + dlat) / c));
            p.lon0 = static_cast<std::int64_t>(std::floor((double(lon) - dlon) / c));
            p.lon1 = static_cast<std::int64_t>(std::floor((double(lon) + dlon) / c));
            return p;
        }
    }
    return p;
}

namespace {

bool byIndex(const PlaceGrid::Entry& e, std::uint32_t index)
{
    return e.index < index;
}

} // namespace

void PlaceGrid::insertSorted(Cell& cell, const Entry& entry)
{
    if (cell.empty() || cell.back().index < entry.index) {
        cell.push_back(entry);
        return;
    }
    const auto it = std::lower_bound(cell.begin(), cell.end(), entry.index, byIndex);
    if (it == cell.end() || it->index != entry.index)
        cell.insert(it, entry);
    else
        *it = entry;
}

void PlaceGrid::eraseSorted(Cell& cell, std::uint32_t index)
{
    const auto it = std::lower_bound(cell.begin(), cell.end(), index, byIndex);
    if (it != cell.end() && it->index == index)
        cell.erase(it);
}

void PlaceGrid::insert(std::uint32_t index, float lat, float lon, std::int32_t reach)
{
    const Placement p = placementOf(lat, lon, reach);
    if (p.level == -2)
        return;
    const Entry entry {index, lat, lon, reach};
    if (p.level < 0) {
        insertSorted(always_, entry);
        return;
    }
    auto& cells = levels_[p.level].cells;
    for (std::int64_t a = p.lat0; a <= p.lat1; ++a)
        for (std::int64_t o = p.lon0; o <= p.lon1; ++o)
            insertSorted(cells[key(a, o)], entry);
}

void PlaceGrid::remove(std::uint32_t index, float lat, float lon, std::int32_t reach)
{
    const Placement p = placementOf(lat, lon, reach);
    if (p.level == -2)
        return;
    if (p.level < 0) {
        eraseSorted(always_, index);
        return;
    }
    auto& cells = levels_[p.level].cells;
    for (std::int64_t a = p.lat0; a <= p.lat1; ++a)
        for (std::int64_t o = p.lon0; o <= p.lon1; ++o) {
            const auto it = cells.find(key(a, o));
            if (it != cells.end()) {
                eraseSorted(it->second, index);
                if (it->second.empty())
                    cells.erase(it);
            }
        }
}

const PlaceGrid::Cell* PlaceGrid::cellAt(int level, float lat, float lon) const
{
    // Also false for NaN.
    if (!(std::fabs(lat) < kMaxGridLat && std::fabs(lon) < kMaxGridLon))
        return nullptr;
    const Level& l = levels_[level];
    if (l.cells.empty())
        return nullptr;
    const auto a = static_cast<std::int64_t>(std::floor(double(lat) / l.cell));
    const auto o = static_cast<std::int64_t>(std::floor(double(lon) / l.cell));
    const auto it = l.cells.find(key(a, o));
    return it == l.cells.end() ? nullptr : &it->second;
}

} // namespace resbok
