/*
 * Converts the packed journal records to structs and back, and lifts older points to the newer
 * form. One list of byte offsets and fields per record drives both decode and encode, so the two
 * directions can't drift apart. The pointer passed in must cover Size bytes, because neither
 * direction checks a length.
 */
#include "device/flash/journal_points.h"

#include "device/protocol/record_codec.h"

namespace resbok::device {

using codec::load;
using codec::store;

#define RESBOK_LOGBOOK_FIELDS(X)                                                                \
    X(0, Pos.lat) X(4, Pos.lon) X(8, Time.Year) X(9, Time.Month) X(10, Time.Day)               \
    X(11, Time.Hour) X(12, Time.Minute) X(13, Time.Second) X(14, Distance) X(18, Rec)          \
    X(19, Reason) X(20, Driver) X(21, TravelType)

#define RESBOK_RESBOKDATA_FIELDS(X)                                                             \
    X(0, lat) X(4, lon) X(8, trip) X(12, year) X(13, month) X(14, day) X(15, hour) X(16, minute) \
    X(17, second) X(18, point_logg_type)

#define RESBOK_LOGPOS_FIELDS(X)                                                                 \
    X(0, StartLat) X(4, StartLon) X(8, StartYear) X(9, StartMonth) X(10, StartDay)             \
    X(11, StartHour) X(12, StartMinute) X(13, StopLat) X(17, StopLon) X(21, StopYear)          \
    X(22, StopMonth) X(23, StopDay) X(24, StopHour) X(25, StopMinute) X(26, Distance)

// Both macros use the names p and r of the function they expand in; the store side reaches the
// fields through the member function's own object.
#define RESBOK_LOAD(off, f) load(p + (off), r.f);
#define RESBOK_STORE(off, f) store(p + (off), f);

LogBook LogBook::decode(const std::uint8_t* p)
{
    LogBook r;
    RESBOK_LOGBOOK_FIELDS(RESBOK_LOAD)
    return r;
}
void LogBook::encode(std::uint8_t* p) const { RESBOK_LOGBOOK_FIELDS(RESBOK_STORE) }

ResbokData ResbokData::decode(const std::uint8_t* p)
{
    ResbokData r;
    RESBOK_RESBOKDATA_FIELDS(RESBOK_LOAD)
    return r;
}
void ResbokData::encode(std::uint8_t* p) const { RESBOK_RESBOKDATA_FIELDS(RESBOK_STORE) }

LOGPOS LOGPOS::decode(const std::uint8_t* p)
{
    LOGPOS r;
    RESBOK_LOGPOS_FIELDS(RESBOK_LOAD)
    return r;
}
void LOGPOS::encode(std::uint8_t* p) const { RESBOK_LOGPOS_FIELDS(RESBOK_STORE) }

// The last offset plus that field's width must equal the stored size. A gap or overlap in the
// middle of a list is not caught here.
static_assert(21 + 1 == LogBook::Size);
static_assert(18 + 1 == ResbokData::Size);
static_assert(26 + sizeof(float) == LOGPOS::Size);

LogBook toLogBook(const ResbokData& d)
{
    // Kind and reason of each older point type (low nibble).
    struct KindReason {
        std::uint8_t rec, reason;
    };
    // The low nibble is the index, so 16 rows cover each value. Example: 0x28 picks row 8, kind 1
    // (end) with reason 5 (backup end), and the high nibble gives travel type 2.
    static constexpr KindReason table[16] = {
        {0, 0}, {0, 4}, {0, 12}, {0, 11}, {0, 9}, {0, 0}, {1, 0}, {1, 3},
        {1, 5}, {1, 10}, {1, 1}, {1, 0}, {3, 8}, {2, 7}, {0, 0}, {0, 0},
    };
    LogBook b;
    b.Pos = {d.lat, d.lon};
    b.Time = {d.year, d.month, d.day, d.hour, d.minute, d.second};
    b.Distance = d.trip;
    const KindReason kr = table[d.point_logg_type & 0x0F];
    b.Rec = kr.rec;
    b.Reason = kr.reason;
    // The older record stores no driver.
    b.Driver = 0;
    b.TravelType = static_cast<std::uint8_t>(d.point_logg_type >> 4);
    return b;
}

} // namespace resbok::device
