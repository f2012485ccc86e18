#pragma once
// Working hours as stored: seven 24-byte entries indexed by day class (0 Sunday .. 6 Saturday).
// Only the time of day of start and end is used. The older 140-byte form has 20-byte entries.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

namespace resbok {

struct WorkDayEntry {
    double start = 0;
    double end = 0;
    std::uint8_t workday = 0;  // 1 work day, 0 not
    std::array<std::uint8_t, 7> unused {};
};

struct WorkDaysStruct {
    std::array<WorkDayEntry, 7> Workday {};
};

inline constexpr std::size_t kWorkDaysSize = 168;
inline constexpr std::size_t kWorkDaysOldSize = 140;
static_assert(sizeof(WorkDayEntry) == 24);
static_assert(sizeof(WorkDaysStruct) == kWorkDaysSize);

// 168 bytes as they are, or 140 bytes widened entry by entry; none for any other size.
std::optional<WorkDaysStruct> decodeWorkDays(QByteArrayView bytes);
QByteArray encodeWorkDays(const WorkDaysStruct& w);

} // namespace resbok
