/*
 * Translates stored working hours to and from WorkDaysStruct; decoding picks the entry width from
 * the total size, while encoding writes the 168-byte form.
 */
#include "journal/records/work_days_struct.h"

#include "platform/little_endian.h"

namespace resbok {

std::optional<WorkDaysStruct> decodeWorkDays(QByteArrayView bytes)
{
    std::size_t stride = 0;
    if (static_cast<std::size_t>(bytes.size()) == kWorkDaysSize)
        stride = 24;
    else if (static_cast<std::size_t>(bytes.size()) == kWorkDaysOldSize)
        stride = 20;
    else
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    WorkDaysStruct w;
    for (std::size_t i = 0; i < 7; ++i) {
        // A new reader per entry starts at the stride, so bytes left over are skipped: 17 are read
        // of a 20-byte entry, leaving 3.
        le::Reader r(p + i * stride);
        w.Workday[i].start = r.f64();
        w.Workday[i].end = r.f64();
        w.Workday[i].workday = r.get<std::uint8_t>();
        // In a 20-byte entry these seven bytes would run into the next one, so unused keeps its
        // zeros there.
        if (stride == 24)
            r.bytes(w.Workday[i].unused.data(), 7);
    }
    return w;
}

QByteArray encodeWorkDays(const WorkDaysStruct& w)
{
    QByteArray out(kWorkDaysSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < 7; ++i) {
        le::Writer wr(p + i * 24);
        wr.f64(w.Workday[i].start);
        wr.f64(w.Workday[i].end);
        wr.put<std::uint8_t>(w.Workday[i].workday);
        wr.bytes(w.Workday[i].unused.data(), 7);
    }
    return out;
}

} // namespace resbok
