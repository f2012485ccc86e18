#pragma once
// The pay-station tables as stored (PayStation.dat, PaySchedule.dat, PayDef.dat: flat arrays of
// fixed-size little-endian records, no header) and the priced passage of a journal.

#include "journal/records/resbok_struct.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace resbok {

// Rule flags of a price schedule; bit n is (Data >> (n mod 32)) & 1.
struct payflagsstruct {
    std::uint32_t Data = 0;
    bool GetBit(int n) const { return ((Data >> (static_cast<unsigned>(n) & 31u)) & 1u) != 0; }
    bool operator==(const payflagsstruct&) const = default;
};

// Bits of payflagsstruct.
namespace payflag {
inline constexpr int OldMultiPassage = 0;  // exempt with a nearby passage elsewhere (before 2015-09-07)
inline constexpr int SixtyMinutes = 1;     // only the highest price within 60 minutes; daily cap 60
inline constexpr int DailyMax = 2;         // a daily maximum applies
inline constexpr int Free = 4;             // every price is 0; makes bit-5 passages chargeable
inline constexpr int Combination = 5;      // charged only within 30 minutes of a bit-4 passage
} // namespace payflag

// One pay station (PayStation.dat).
struct paystruct {
    float lat1 = 0;
    float lon1 = 0;
    float lat2 = 0;   // the point passages are matched against
    float lon2 = 0;
    std::array<char16_t, 128> name {};
    std::uint8_t pay_schedule = 0;  // index into PaySchedule.dat
    std::array<std::uint8_t, 3> dummy {};
};

// One price schedule (PaySchedule.dat).
struct payschedulestruct {
    std::array<char16_t, 128> name {};
    payflagsstruct flags;
    std::array<std::int16_t, 64> paydef {};  // indexes into PayDef.dat, tried in order
};

// One price definition (PayDef.dat).
struct paydefstruct {
    std::array<char16_t, 128> name {};
    std::uint8_t currency = 0;
    std::uint8_t day_code = 0;
    std::array<std::uint8_t, 6> dummy {};
    double fromdate = 0;   // first day of validity
    double todate = 0;     // last day of validity (inclusive)
    double startdate = 0;  // yearly period start; the year is ignored
    double enddate = 0;
    double starttid = 0;   // time window start; hours and minutes count
    double endtid = 0;     // time window end (inclusive)
    std::array<float, 16> price {};  // kronor; the pricing uses entry 3
};

inline constexpr std::size_t kPayStationSize = 276;
inline constexpr std::size_t kPayScheduleSize = 388;
inline constexpr std::size_t kPayDefSize = 376;
static_assert(sizeof(payflagsstruct) == 4);
static_assert(sizeof(paystruct) == kPayStationSize);
static_assert(offsetof(paystruct, name) == 16);
static_assert(offsetof(paystruct, pay_schedule) == 272);
static_assert(sizeof(payschedulestruct) == kPayScheduleSize);
static_assert(offsetof(payschedulestruct, flags) == 256);
static_assert(offsetof(payschedulestruct, paydef) == 260);
static_assert(sizeof(paydefstruct) == kPayDefSize);
static_assert(offsetof(paydefstruct, day_code) == 257);
static_assert(offsetof(paydefstruct, fromdate) == 264);
static_assert(offsetof(paydefstruct, enddate) == 288);
static_assert(offsetof(paydefstruct, endtid) == 304);
static_assert(offsetof(paydefstruct, price) == 312);

// Codecs; `in`/`out` hold exactly one record's bytes.
paystruct decodePayStation(const unsigned char* in);
void encodePayStation(const paystruct& s, unsigned char* out);
payschedulestruct decodePaySchedule(const unsigned char* in);
void encodePaySchedule(const payschedulestruct& s, unsigned char* out);
paydefstruct decodePayDef(const unsigned char* in);
void encodePayDef(const paydefstruct& d, unsigned char* out);

// A whole table file: none unless the size is a non-zero whole number of records.
std::optional<std::vector<paystruct>> decodePayStations(QByteArrayView bytes);
std::optional<std::vector<payschedulestruct>> decodePaySchedules(QByteArrayView bytes);
std::optional<std::vector<paydefstruct>> decodePayDefs(QByteArrayView bytes);
QByteArray encodePayStations(const std::vector<paystruct>& v);
QByteArray encodePaySchedules(const std::vector<payschedulestruct>& v);
QByteArray encodePayDefs(const std::vector<paydefstruct>& v);

// One priced passage of a journal; in memory only.
struct PayIndexStruct {
    std::uint32_t ResbokIndex = 0;      // the passage record's index in the journal
    float lat = 0;                      // the passage point (the record's start position)
    float lon = 0;
    std::array<char16_t, 256> name {};  // the station's name
    double timestamp = 0;               // the passage time (the record's start time)
    std::uint8_t pay_schedule = 0;      // the station's schedule
    float price_sign = 0;               // the price on the station's sign, kronor
    float price_ts = 0;                 // the price by the tax decision after every rule, kronor
    bool Valid = false;                 // a station was found
    t_type travel_type = t_buisness;    // the record's decided travel type
};

} // namespace resbok
