/*
 * Holds the place records in fixed blocks behind one Storage, so that readers need no lock to
 * reach a record. Growth runs under growMutex and publishes in a fixed order: block pointer,
 * capacity, record, then count. The spatial index has its own indexMutex and is rebuilt on demand
 * whenever indexBuilt is false.
 */
#include "journal/places_array.h"

#include <new>

namespace resbok {

PlacesArray::Storage::Storage() : blocks(new std::atomic<PlacesStruct*>[kMaxBlocks])
{
    // Null marks a block not yet allocated, which lets the destructor delete[] every slot.
    for (std::uint32_t i = 0; i < kMaxBlocks; ++i)
        blocks[i].store(nullptr, std::memory_order_relaxed);
}

PlacesArray::Storage::~Storage()
{
    for (std::uint32_t i = 0; i < kMaxBlocks; ++i)
        delete[] blocks[i].load(std::memory_order_relaxed);
}

PlacesArray::PlacesArray() : d_(std::make_unique<Storage>()) {}
PlacesArray::~PlacesArray() = default;

// Starts with an empty Storage and swaps, so the source stays usable: d_ must never be null, as
// size() dereferences it.
PlacesArray::PlacesArray(PlacesArray&& other) noexcept : d_(std::make_unique<Storage>())
{
    d_.swap(other.d_);
}

PlacesArray& PlacesArray::operator=(PlacesArray&& other) noexcept
{
    // The old records pass to `other` and live as long as it keeps them.
    d_.swap(other.d_);
    return *this;
}

// Write through the reference before the next look-up; a rebuild clears the stale mark, so later
// writes need a new call.
PlacesStruct& PlacesArray::edit(std::uint32_t i)
{
    markIndexStale();
    return block(i)[i % kBlock];
}

// The caller holds growMutex. Grows by whole blocks: with 512 allocated, n = 513 gives 1024.
// Blocks added before a failure stay.
bool PlacesArray::reserveLocked(std::uint32_t n)
{
    std::uint32_t allocated = d_->allocated.load(std::memory_order_relaxed);
    while (allocated < n) {
        const std::uint32_t b = allocated / kBlock;
        if (b >= kMaxBlocks)
            return false;
        // Value-initialised: every record zero, as a spare must be.
        PlacesStruct* fresh = new (std::nothrow) PlacesStruct[kBlock]();
        if (!fresh)
            return false;
        d_->blocks[b].store(fresh, std::memory_order_release);
        allocated += kBlock;
        d_->allocated.store(allocated, std::memory_order_release);
    }
    return true;
}

bool PlacesArray::reserveOne()
{
    std::lock_guard lock(d_->growMutex);
    return reserveLocked(size() + 1);
}

bool PlacesArray::reserve(std::uint32_t n)
{
    std::lock_guard lock(d_->growMutex);
    return reserveLocked(n);
}

bool PlacesArray::append(const PlacesStruct& place)
{
    std::uint32_t n;
    {
        std::lock_guard lock(d_->growMutex);
        n = size();
        // At UINT32_MAX, n + 1 would wrap to 0 and pass as already reserved.
        if (n == UINT32_MAX || !reserveLocked(n + 1))
            return false;
        block(n)[n % kBlock] = place;
        // Raised only after the copy, so a reader that sees the new count sees the whole record.
        d_->count.store(n + 1, std::memory_order_release);
    }
    // Under the index lock, so that a rebuild running now either counted the record or sees it
    // inserted here afterwards (inserting twice is harmless).
    std::unique_lock lock(d_->indexMutex);
    if (d_->indexBuilt.load(std::memory_order_relaxed))
        d_->index.insert(n, place.lat, place.lon, place.radius);
    return true;
}

// Compacts in place, so indices and references may name other records afterwards: with record 1 of
// 3 erased, record 2 moves to slot 1.
void PlacesArray::removeErased()
{
    std::lock_guard lock(d_->growMutex);
    const std::uint32_t n = size();
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const PlacesStruct& p = block(i)[i % kBlock];
        if (p.ErasedRecord)
            continue;
        if (kept != i)
            block(kept)[kept % kBlock] = p;
        ++kept;
    }
    // Slots past the new count become spares again and must be zero.
    for (std::uint32_t i = kept; i < n; ++i)
        block(i)[i % kBlock] = PlacesStruct {};
    d_->count.store(kept, std::memory_order_release);
    markIndexStale();
}

void PlacesArray::clear()
{
    PlacesArray empty;
    d_.swap(empty.d_);
}

void PlacesArray::ensureIndex() const
{
    if (d_->indexBuilt.load(std::memory_order_acquire))
        return;
    std::unique_lock lock(d_->indexMutex);
    // Another thread may have built the index during the wait for the lock.
    if (d_->indexBuilt.load(std::memory_order_relaxed))
        return;
    d_->index.clear();
    const std::uint32_t n = size();
    for (std::uint32_t i = 0; i < n; ++i) {
        const PlacesStruct& p = (*this)[i];
        d_->index.insert(i, p.lat, p.lon, p.radius);
    }
    d_->indexBuilt.store(true, std::memory_order_release);
}

} // namespace resbok
