#pragma once
// A spatial index over circles on the map. Each entry is an index into some array of places and
// a reach in metres around its centre; a query returns every entry that may reach the queried
// position, in ascending index order, so that a caller that tests each candidate exactly gets the
// same answer as a scan of the whole array in array order.
//
// The box an entry can reach follows the places' own pre-test (111139 m per degree of latitude,
// longitude scaled by the cosine of the latitude), widened a little so that rounding can never
// lose a candidate. Entries whose box cannot be bounded (non-finite centre, near the poles, huge
// reach) are kept in a list that every query visits. Entries of negative reach reach nothing.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace resbok {

class PlaceGrid {
public:
    // Metres per degree of the places' box pre-test; the boxes here must bound that test, so
    // both use this one value.
    static constexpr double kMetresPerDegree = 111139.0;

    // An entry keeps its centre and reach beside the index, so that a caller can run its cheap
    // box test without touching the (large) record.
    struct Entry {
        std::uint32_t index;
        float lat;
        float lon;
        std::int32_t reach;
    };

    void clear();
    void insert(std::uint32_t index, float lat, float lon, std::int32_t reach);
    // Must be given the same centre and reach as the insert.
    void remove(std::uint32_t index, float lat, float lon, std::int32_t reach);

    // Calls f(entry) for every entry that may reach (lat, lon), in ascending index order, until
    // f returns true. An index appears once.
    template <typename F>
    void forEachCandidate(float lat, float lon, F&& f) const;

    // Calls f(list) with each list of entries that may reach (lat, lon): a std::span<const Entry>
    // in ascending index order. Together the lists hold exactly the entries forEachCandidate
    // visits, each index in one list only; the lists themselves come in no particular order.
    template <typename F>
    void forEachCandidateList(float lat, float lon, F&& f) const;

    // Fetching ahead for a look-up at (lat, lon) a little later: the cells' slots; then, once
    // those are at hand, the cells' lists. Neither changes anything.
    void prefetchSlots(float lat, float lon) const;
    void prefetchLists(float lat, float lon) const;

private:
    using Cell = std::vector<Entry>;
    // One level's cells in an open-addressing table (linear probing, at most half full) whose
    // slots hold the cells' lists themselves: a look-up reads the slot and then the list. A cell
    // once made keeps its slot until the next clear(); an empty cell answers as no cell.
    struct Slot {
        std::uint64_t key = kNoKey;
        Cell cell;
    };
    struct Level {
        double cell = 0;   // degrees
        std::vector<Slot> slots;   // size 0 or a power of two
        std::size_t used = 0;
    };
    static constexpr int kLevels = 4;
    // No cell has this key: the cell numbers are biased by 2^31 and stay far below it.
    static constexpr std::uint64_t kNoKey = ~std::uint64_t(0);

    struct Placement {
        int level = -1;          // -1: the always-visited list; -2: nowhere
        std::int64_t lat0 = 0, lat1 = 0, lon0 = 0, lon1 = 0;
    };
    Placement placementOf(float lat, float lon, double reach) const;
    static std::uint64_t key(std::int64_t latCell, std::int64_t lonCell);
    static std::size_t slotOf(std::uint64_t key, std::size_t mask)
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    static Cell& cellFor(Level& level, std::uint64_t key);
    static Cell* findCell(Level& level, std::uint64_t key);
    static void rehash(Level& level, std::size_t slots);
    static void insertSorted(Cell& cell, const Entry& entry);
    static void eraseSorted(Cell& cell, std::uint32_t index);
    const Cell* cellAt(int level, float lat, float lon) const;

    std::array<Level, kLevels> levels_ {Level {0.005, {}, 0}, Level {0.05, {}, 0}, Level {0.5, {}, 0}, Level {5.0, {}, 0}};
    Cell always_;
};

template <typename F>
void PlaceGrid::forEachCandidate(float lat, float lon, F&& f) const
{
    // Merge the sorted lists of the query's cell on every level and the always-visited list.
    std::array<const Cell*, kLevels + 1> lists {};
    std::array<std::size_t, kLevels + 1> pos {};
    int n = 0;
    for (int l = 0; l < kLevels; ++l) {
        if (const Cell* c = cellAt(l, lat, lon))
            lists[n++] = c;
    }
    if (!always_.empty())
        lists[n++] = &always_;
    for (;;) {
        int best = -1;
        std::uint32_t bestIndex = 0;
        for (int i = 0; i < n; ++i) {
            if (pos[i] < lists[i]->size()) {
                const std::uint32_t v = (*lists[i])[pos[i]].index;
                if (best < 0 || v < bestIndex) {
                    best = i;
                    bestIndex = v;
                }
            }
        }
        if (best < 0)
            return;
        const Entry& e = (*lists[best])[pos[best]++];
        if (f(e))
            return;
    }
}

template <typename F>
void PlaceGrid::forEachCandidateList(float lat, float lon, F&& f) const
{
    for (int l = 0; l < kLevels; ++l) {
        if (const Cell* c = cellAt(l, lat, lon))
            f(std::span<const Entry>(*c));
    }
    if (!always_.empty())
        f(std::span<const Entry>(always_));
}

} // namespace resbok
