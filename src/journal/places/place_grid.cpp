/*
 * Files circles on the map under square cells of latitude and longitude in four sizes, so that a
 * look-up at a position reads one cell per size instead of the whole set. placementOf turns a
 * centre and reach into a level and a range of cells; insert and remove both go through it, which
 * is why a removal must repeat the centre and reach of the insert. Circles that fit no level go to
 * always_. Lists stay sorted by index, which the merging query in the header relies on. A cell
 * emptied by remove keeps its slot until a rehash, so used counts slots taken, not cells with
 * entries.
 */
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
        std::size_t kept = 0;
        for (Slot& s : l.slots) {
            if (s.key != kNoKey && !s.cell.empty())
                ++kept;
        }
        // used counts slots with a key and kept those that also hold entries, so a difference
        // means there are empty cells to drop. The table keeps its size, because the next build is
        // likely to need about as many slots.
        if (kept < l.used)
            rehash(l, l.slots.size());   // drops the empty cells
        for (Slot& s : l.slots)
            s.cell.clear();
    }
    always_.clear();
}

// Packs both cell numbers into one key, latitude in the upper half. The bias makes negative
// numbers fit an unsigned half: cell 0 becomes 0x80000000 and cell -1 becomes 0x7FFFFFFF.
std::uint64_t PlaceGrid::key(std::int64_t latCell, std::int64_t lonCell)
{
    // Cell numbers lie within +-100,000 (the grid's bounds over the finest cell), so the biased
    // halves never reach kNoKey.
    constexpr std::int64_t bias = std::int64_t(1) << 31;
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(latCell + bias)) << 32)
        | static_cast<std::uint32_t>(lonCell + bias);
}

// Moves the cells that hold entries into a fresh table and recounts used. The size must be a power
// of two, since the mask is slots - 1, and must leave free slots or the probing would not end.
// References to cells taken before are invalid afterwards.
void PlaceGrid::rehash(Level& level, std::size_t slots)
{
    std::vector<Slot> old;
    old.swap(level.slots);
    level.slots.resize(slots);
    level.used = 0;
    const std::size_t mask = slots - 1;
    for (Slot& s : old) {
        if (s.key == kNoKey || s.cell.empty())
            continue;
        std::size_t i = slotOf(s.key, mask);
        while (level.slots[i].key != kNoKey)
            i = (i + 1) & mask;
        level.slots[i].key = s.key;
        level.slots[i].cell = std::move(s.cell);
        ++level.used;
    }
}

PlaceGrid::Cell& PlaceGrid::cellFor(Level& level, std::uint64_t key)
{
    // Growing before the table is more than half full keeps probes short and leaves a free slot to
    // end them. With 64 slots, 31 used still passes (2 * 32 = 64), while 32 used doubles the table
    // to 128.
    if (2 * (level.used + 1) > level.slots.size())
        rehash(level, std::max<std::size_t>(64, 2 * level.slots.size()));
    const std::size_t mask = level.slots.size() - 1;
    std::size_t i = slotOf(key, mask);
    while (level.slots[i].key != key) {
        if (level.slots[i].key == kNoKey) {
            level.slots[i].key = key;
            ++level.used;
            break;
        }
        i = (i + 1) & mask;
    }
    return level.slots[i].cell;
}

PlaceGrid::Cell* PlaceGrid::findCell(Level& level, std::uint64_t key)
{
    if (level.slots.empty())
        return nullptr;
    const std::size_t mask = level.slots.size() - 1;
    for (std::size_t i = slotOf(key, mask);; i = (i + 1) & mask) {
        if (level.slots[i].key == key)
            return &level.slots[i].cell;
        // A free slot ends the probe chain. This holds because remove leaves the key of an emptied
        // cell in place, so no gap opens in front of a later cell.
        if (level.slots[i].key == kNoKey)
            return nullptr;
    }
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
    // The larger half-width picks the finest level whose cell is at least that wide, so a box
    // covers at most three cells per axis. A reach of 100 m at latitude 60 gives about 0.0009 and
    // 0.0018 degrees and fits the 0.005 level; 1000 m there gives 0.018 and goes to 0.05.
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
    // Building in ascending index order takes this path and just appends. Otherwise the place is
    // searched for, and an entry with the same index is replaced, so an index stands once in a
    // list.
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

// To move or resize an entry, remove it with its old values first: an insert replaces the index
// only in the cells of the new box, and the old ones would keep the stale entry.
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
    Level& level = levels_[p.level];
    for (std::int64_t a = p.lat0; a <= p.lat1; ++a)
        for (std::int64_t o = p.lon0; o <= p.lon1; ++o)
            insertSorted(cellFor(level, key(a, o)), entry);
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
    Level& level = levels_[p.level];
    for (std::int64_t a = p.lat0; a <= p.lat1; ++a)
        for (std::int64_t o = p.lon0; o <= p.lon1; ++o) {
            if (Cell* c = findCell(level, key(a, o)))
                eraseSorted(*c, index);
        }
}

const PlaceGrid::Cell* PlaceGrid::cellAt(int level, float lat, float lon) const
{
    // Also false for NaN.
    if (!(std::fabs(lat) < kMaxGridLat && std::fabs(lon) < kMaxGridLon))
        return nullptr;
    const Level& l = levels_[level];
    if (l.used == 0)
        return nullptr;
    const auto a = static_cast<std::int64_t>(std::floor(double(lat) / l.cell));
    const auto o = static_cast<std::int64_t>(std::floor(double(lon) / l.cell));
    // The cast is only there to share findCell, which changes nothing in the level. The cell
    // numbers come from the same division and floor as in placementOf, so both sides agree on the
    // borders.
    const Cell* c = findCell(const_cast<Level&>(l), key(a, o));
    return c && !c->empty() ? c : nullptr;
}

void PlaceGrid::prefetchSlots(float lat, float lon) const
{
    if (!(std::fabs(lat) < kMaxGridLat && std::fabs(lon) < kMaxGridLon))
        return;
    for (const Level& l : levels_) {
        // Besides saving work, this keeps size() - 1 from wrapping around on a level that has no
        // slots yet.
        if (l.used == 0)
            continue;
        const auto a = static_cast<std::int64_t>(std::floor(double(lat) / l.cell));
        const auto o = static_cast<std::int64_t>(std::floor(double(lon) / l.cell));
        __builtin_prefetch(&l.slots[slotOf(key(a, o), l.slots.size() - 1)]);
    }
}

void PlaceGrid::prefetchLists(float lat, float lon) const
{
    for (int l = 0; l < kLevels; ++l) {
        if (const Cell* c = cellAt(l, lat, lon)) {
            __builtin_prefetch(c->data());
            // An entry is 16 bytes, so four of them fill a 64-byte cache line; a longer list gets
            // its next line fetched as well.
            if (c->size() > 4)
                __builtin_prefetch(c->data() + 4);
        }
    }
}

} // namespace resbok
