#include "journal/places/places_array.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include <sys/mman.h>

namespace resbok {

static_assert(std::is_trivially_copyable_v<PlacesStruct>);

PlacesArray::Storage::Storage()
{
    // Address space only: nothing is committed until reserveLocked asks for it. Where the
    // process's address space is limited, a smaller range is taken.
    constexpr std::uint32_t range = (kMaxPlaces + kBlock - 1) / kBlock * kBlock;
    for (std::uint32_t n = range; n >= kBlock; n /= 2) {
        void* p = ::mmap(nullptr, std::size_t(n) * sizeof(PlacesStruct), PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            base = static_cast<PlacesStruct*>(p);
            reserved = n;
            return;
        }
    }
}

PlacesArray::Storage::~Storage()
{
    if (base)
        ::munmap(base, std::size_t(reserved) * sizeof(PlacesStruct));
}

PlacesArray::PlacesArray() : d_(std::make_unique<Storage>()) {}
PlacesArray::~PlacesArray() = default;

PlacesArray::PlacesArray(PlacesArray&& other) noexcept : d_(std::make_unique<Storage>())
{
    d_.swap(other.d_);
}

PlacesArray& PlacesArray::operator=(PlacesArray&& other) noexcept
{
    d_.swap(other.d_);
    return *this;
}

PlacesStruct& PlacesArray::edit(std::uint32_t i)
{
    markIndexStale();
    return d_->base[i];
}

std::span<PlacesStruct> PlacesArray::editAll()
{
    markIndexStale();
    return {d_->base, size()};
}

void PlacesArray::remove(std::uint32_t i)
{
    std::lock_guard lock(d_->growMutex);
    const std::uint32_t n = size();
    if (i >= n)
        return;
    std::copy(d_->base + i + 1, d_->base + n, d_->base + i);
    d_->base[n - 1] = PlacesStruct {};
    d_->count.store(n - 1, std::memory_order_release);
    markIndexStale();
}

bool PlacesArray::reserveLocked(std::uint32_t n)
{
    if (n > kMaxPlaces)
        return false;
    std::uint32_t allocated = d_->allocated.load(std::memory_order_relaxed);
    if (n <= allocated)
        return true;
    const std::uint64_t wanted = (std::uint64_t(n) + kBlock - 1) / kBlock * kBlock;
    if (wanted > d_->reserved)
        return false;
    // Committed pages of an anonymous mapping read as zero: every spare is a zero record.
    auto* from = reinterpret_cast<char*>(d_->base + allocated);
    const std::size_t bytes = std::size_t(wanted - allocated) * sizeof(PlacesStruct);
    if (::mprotect(from, bytes, PROT_READ | PROT_WRITE) != 0)
        return false;
#ifdef MADV_POPULATE_WRITE
    // One call maps the whole block instead of one page fault per page; where the kernel does not
    // know it, the pages are mapped on first touch as usual.
    ::madvise(from, bytes, MADV_POPULATE_WRITE);
#endif
    d_->allocated.store(std::uint32_t(wanted), std::memory_order_release);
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
        if (n == UINT32_MAX || !reserveLocked(n + 1))
            return false;
        d_->base[n] = place;
        d_->count.store(n + 1, std::memory_order_release);
    }
    // Under the index lock, so that a rebuild running now either counted the record or sees it
    // inserted here afterwards (inserting twice is harmless).
    std::unique_lock lock(d_->indexMutex);
    if (d_->indexBuilt.load(std::memory_order_relaxed)) {
        d_->index.insert(n, place.lat, place.lon, place.radius);
        // Appends of other threads may take this lock in another order than their places'.
        if (d_->cover.size() <= n)
            d_->cover.resize(std::size_t(n) + 1);
        d_->cover[n] = PlaceCoverFields::of(place);
    }
    return true;
}

void PlacesArray::removeErased()
{
    std::lock_guard lock(d_->growMutex);
    const std::uint32_t n = size();
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const PlacesStruct& p = d_->base[i];
        if (p.ErasedRecord)
            continue;
        if (kept != i)
            d_->base[kept] = p;
        ++kept;
    }
    for (std::uint32_t i = kept; i < n; ++i)
        d_->base[i] = PlacesStruct {};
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
    if (d_->indexBuilt.load(std::memory_order_relaxed))
        return;
    d_->index.clear();
    const std::uint32_t n = size();
    d_->cover.resize(n);
    // The fields read here lie in two cache lines of each 5 KB record: fetched a few records ahead.
    constexpr std::uint32_t ahead = 8;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (i + ahead < n) {
            const PlacesStruct& next = (*this)[i + ahead];
            __builtin_prefetch(&next.lat);
            __builtin_prefetch(&next.ValidFor);
        }
        const PlacesStruct& p = (*this)[i];
        d_->index.insert(i, p.lat, p.lon, p.radius);
        d_->cover[i] = PlaceCoverFields::of(p);
    }
    d_->indexBuilt.store(true, std::memory_order_release);
}

} // namespace resbok
