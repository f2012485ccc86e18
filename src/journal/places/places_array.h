#pragma once
// The in-memory places array: records 0 .. size() - 1 in use, the rest of the capacity zero-filled
// spares. The records lie in one address range reserved up front and committed 512 records at a
// time, so the array is contiguous and never moves: a reader that holds the array keeps valid
// references while another holder appends.
//
// The array also keeps the spatial index of its places' circles (centre and radius) for the
// covering-place look-up. It is built on the first look-up, kept up to date by appends and
// rebuilt after any other change (edit() and markIndexStale()).

#include "journal/places/place_grid.h"
#include "journal/places/places_struct.h"
#include "platform/zip_archive.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <utility>
#include <vector>

namespace resbok {

// What the covering-place test reads of a place (the same names as in PlacesStruct), kept beside
// the spatial index so that a look-up touches the large record only for the place it returns.
struct PlaceCoverFields {
    float lat = 0;
    float lon = 0;
    std::int32_t radius = 0;
    std::uint8_t ValidFor = 0;
    std::uint8_t Category = 0;
    std::uint64_t ID_Number = 0;
    double ValidFrom = 0;
    double ValidTo = 0;

    static PlaceCoverFields of(const PlacesStruct& p)
    {
        return {p.lat, p.lon, p.radius, p.ValidFor, p.Category, p.ID_Number, p.ValidFrom, p.ValidTo};
    }
};

class PlacesArray {
public:
    static constexpr std::uint32_t kBlock = 512;   // growth step, zero-filled records
    // The most records an array holds: as many as fit, after the 24-byte header, in the largest
    // "Places.bin" entry the reader unpacks. Whatever the register takes in, it can write, and
    // whatever it writes, it can read back. Appends, reads and merges all stop here.
    static constexpr std::uint32_t kMaxPlaces =
        static_cast<std::uint32_t>((platform::kDefaultUnpackCap - 24) / kPlacesStructSize);

    PlacesArray();
    ~PlacesArray();
    PlacesArray(PlacesArray&& other) noexcept;
    PlacesArray& operator=(PlacesArray&& other) noexcept;
    PlacesArray(const PlacesArray&) = delete;
    PlacesArray& operator=(const PlacesArray&) = delete;

    std::uint32_t size() const { return d_->count.load(std::memory_order_acquire); }
    std::uint32_t capacity() const { return d_->allocated.load(std::memory_order_acquire); }
    bool empty() const { return size() == 0; }

    const PlacesStruct& operator[](std::uint32_t i) const { return d_->base[i]; }
    // The records in use, for calculations that walk the whole register.
    std::span<const PlacesStruct> records() const { return {d_->base, size()}; }
    // A record to change in place; the look-up index is rebuilt before the next look-up.
    PlacesStruct& edit(std::uint32_t i);
    // All records in use for reordering (the editor's sort), under an exclusive hold.
    std::span<PlacesStruct> editAll();
    // Removes record i, keeping the order of the rest, under an exclusive hold.
    void remove(std::uint32_t i);

    // Room for one more record: true at once while the capacity allows, otherwise one more block
    // of zero-filled records; false when memory runs out (nothing changes then).
    bool reserveOne();
    // Room for n records in all; false beyond kMaxPlaces.
    bool reserve(std::uint32_t n);
    // Whether n more records would still fit within kMaxPlaces.
    bool roomFor(std::uint64_t n) const { return size() + n <= kMaxPlaces; }
    // Appends a copy; false when no room can be made.
    bool append(const PlacesStruct& place);
    // Drops every record marked erased, keeping the order of the rest.
    void removeErased();
    void clear();

    void markIndexStale() { d_->indexBuilt.store(false, std::memory_order_release); }

    // Calls f(entry) for every place whose circle may cover (lat, lon), in array order, until f
    // returns true; the entry holds the index and a copy of the place's centre and radius. Safe
    // to call from several holders at once.
    template <typename F>
    void forEachCoverCandidate(float lat, float lon, F&& f) const;

    // Calls f(list, cover) for each list of places whose circle may cover (lat, lon): list is a
    // std::span<const PlaceGrid::Entry> in ascending index order, cover the places' cover fields
    // by index (valid during the call). The lists together hold every candidate once, in no
    // particular order of lists. Safe to call from several holders at once.
    template <typename F>
    void forEachCoverCandidateList(float lat, float lon, F&& f) const;

    // Covering-place look-ups under one hold of the index's read lock, for a run of many of them
    // (forEachCoverCandidateList takes the lock for each). Builds the index first if due. While
    // it lives, this thread appends nothing to the array; other threads' appends wait for it.
    class CoverReader {
    public:
        explicit CoverReader(const PlacesArray& array);
        // As PlacesArray::forEachCoverCandidateList.
        template <typename F>
        void forEachCoverCandidateList(float lat, float lon, F&& f) const;

        // Fetching ahead for a look-up at (lat, lon) a little later, in three stages that each
        // want the one before done some time earlier: the grid's slots, the candidate lists, the
        // cover fields of the candidates near enough in latitude. Changes nothing.
        enum class Ahead { Slots, Lists, Cover };
        void prefetch(float lat, float lon, Ahead stage) const;

    private:
        const PlacesArray& array_;
        std::shared_lock<std::shared_mutex> lock_;
    };

private:
    struct Storage {
        PlacesStruct* base = nullptr;   // reserved address range, committed up to `allocated`
        std::uint32_t reserved = 0;     // records the range can hold
        std::atomic<std::uint32_t> count {0};
        std::atomic<std::uint32_t> allocated {0};
        std::mutex growMutex;
        mutable std::shared_mutex indexMutex;
        mutable std::atomic<bool> indexBuilt {false};
        mutable PlaceGrid index;
        mutable std::vector<PlaceCoverFields> cover;   // by index, kept with the index
        Storage();
        ~Storage();
    };

    bool reserveLocked(std::uint32_t n);
    void ensureIndex() const;

    std::unique_ptr<Storage> d_;
};

template <typename F>
void PlacesArray::forEachCoverCandidate(float lat, float lon, F&& f) const
{
    ensureIndex();
    std::shared_lock lock(d_->indexMutex);
    const std::uint32_t n = size();
    d_->index.forEachCandidate(lat, lon, [&](const PlaceGrid::Entry& e) { return e.index < n && f(e); });
}

template <typename F>
void PlacesArray::forEachCoverCandidateList(float lat, float lon, F&& f) const
{
    CoverReader(*this).forEachCoverCandidateList(lat, lon, std::forward<F>(f));
}

inline PlacesArray::CoverReader::CoverReader(const PlacesArray& array)
    : array_(array)
{
    array.ensureIndex();
    lock_ = std::shared_lock(array.d_->indexMutex);
}

inline void PlacesArray::CoverReader::prefetch(float lat, float lon, Ahead stage) const
{
    const PlaceGrid& index = array_.d_->index;
    if (stage == Ahead::Slots) {
        index.prefetchSlots(lat, lon);
    } else if (stage == Ahead::Lists) {
        index.prefetchLists(lat, lon);
    } else {
        forEachCoverCandidateList(lat, lon, [&](std::span<const PlaceGrid::Entry> list, const PlaceCoverFields* cover) {
            int fetched = 0;
            for (const PlaceGrid::Entry& e : list) {
                if (std::fabs(double(e.lat) - double(lat)) * PlaceGrid::kMetresPerDegree <= e.reach) {
                    __builtin_prefetch(&cover[e.index]);
                    if (++fetched == 8)
                        return;
                }
            }
        });
    }
}

template <typename F>
void PlacesArray::CoverReader::forEachCoverCandidateList(float lat, float lon, F&& f) const
{
    const Storage& d = *array_.d_;
    const std::uint32_t n = array_.size();
    const PlaceCoverFields* cover = d.cover.data();
    d.index.forEachCandidateList(lat, lon, [&](std::span<const PlaceGrid::Entry> list) {
        // Only places below the count read here; the list is sorted by index.
        if (!list.empty() && list.back().index >= n) {
            std::size_t keep = 0;
            while (keep < list.size() && list[keep].index < n)
                ++keep;
            list = list.first(keep);
        }
        if (!list.empty())
            f(list, cover);
    });
}

} // namespace resbok
