#pragma once
// The in-memory places array: records 0 .. size() - 1 in use, the rest of the capacity zero-filled
// spares. Storage comes in blocks of 512 records that never move once allocated, so a reader that
// holds the array keeps valid references while another holder appends.
//
// The array also keeps the spatial index of its places' circles (centre and radius) for the
// covering-place look-up. It is built on the first look-up, kept up to date by appends and
// rebuilt after any other change (edit() and markIndexStale()).

#include "journal/place_grid.h"
#include "journal/places_struct.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace resbok {

class PlacesArray {
public:
    static constexpr std::uint32_t kBlock = 512;        // growth step, zero-filled records
    static constexpr std::uint32_t kMaxBlocks = 16384;  // about 8.4 million places

    PlacesArray();
    ~PlacesArray();
    PlacesArray(PlacesArray&& other) noexcept;
    PlacesArray& operator=(PlacesArray&& other) noexcept;
    PlacesArray(const PlacesArray&) = delete;
    PlacesArray& operator=(const PlacesArray&) = delete;

    std::uint32_t size() const { return d_->count.load(std::memory_order_acquire); }
    std::uint32_t capacity() const { return d_->allocated.load(std::memory_order_acquire); }
    bool empty() const { return size() == 0; }

    const PlacesStruct& operator[](std::uint32_t i) const { return block(i)[i % kBlock]; }
    // A record to change in place; the look-up index is rebuilt before the next look-up.
    PlacesStruct& edit(std::uint32_t i);

    // Room for one more record: true at once while the capacity allows, otherwise one more block
    // of zero-filled records; false when memory runs out (nothing changes then).
    bool reserveOne();
    // Room for n records in all.
    bool reserve(std::uint32_t n);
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

private:
    struct Storage {
        std::unique_ptr<std::atomic<PlacesStruct*>[]> blocks;
        std::atomic<std::uint32_t> count {0};
        std::atomic<std::uint32_t> allocated {0};
        std::mutex growMutex;
        mutable std::shared_mutex indexMutex;
        mutable std::atomic<bool> indexBuilt {false};
        mutable PlaceGrid index;
        Storage();
        ~Storage();
    };

    PlacesStruct* block(std::uint32_t i) const
    {
        return d_->blocks[i / kBlock].load(std::memory_order_acquire);
    }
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

} // namespace resbok
