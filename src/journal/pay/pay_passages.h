#pragma once
// Priced passages of a journal: the passage records (flag bit 7) are matched to the nearest pay
// station, priced, and put through the exemption, combination, 60-minute and daily-maximum rules.
// The station names and prices are written into the trips' names. Also the stations a trip may
// have passed without logging it, and the insertion of such a passage by hand.

#include "journal/pay/pay_tables.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <vector>

namespace resbok {

// A passage must lie this close to a station's matched point.
inline constexpr float kPassageMatchMetres = 250.0f;
// Only stations this close compete for the nearest.
inline constexpr float kPassageSearchMetres = 5000.0f;

struct PayCalcOptions {
    bool ShowSignPrice = false;  // write the sign's price into the names, not the tax decision's
};

// Prices the passages of `ld` into `payData` (journal order; only passages with a station within
// 250 m). Loads the tables from dataFolder while they are not loaded; when they cannot be loaded
// the status bar says so and payData stays empty. Returns true when the trips' names were written
// (the journal is then to be marked changed). Must run after the classification, whose travel
// types it copies.
bool PayCalc(std::vector<ResbokStruct>& ld, PayTables& tables, const QString& dataFolder,
             std::vector<PayIndexStruct>& payData, const PayCalcOptions& options = {},
             StatusSink* status = nullptr);

// The passage steps on their own, for tests and the compilation over journals: tables loaded.
std::vector<PayIndexStruct> MatchPassages(const std::vector<ResbokStruct>& ld, const PayTables& tables);
void ApplyPassageRules(std::vector<PayIndexStruct>& payData, const PayTables& tables);
void WritePassageNames(std::vector<ResbokStruct>& ld, const std::vector<PayIndexStruct>& payData,
                       const PayCalcOptions& options);

// The price a passage shows: the sign's or the tax decision's.
inline float ShownPrice(const PayIndexStruct& p, const PayCalcOptions& options)
{
    return options.ShowSignPrice ? p.price_sign : p.price_ts;
}

// The daily cap in kronor of a day's passages; `sixtyMinuteList` for schedules with the 60-minute
// rule.
double DailyCap(bool sixtyMinuteList, const QDate& day);

// A station that a trip may have passed.
struct InBetweenBetalStopStruct {
    QString Name;
    std::uint32_t Index = 0;     // index in the station table
    double Tid = 0;              // estimated passage time
    float DistanceBefore = 0;    // metres from the trip's start to the station
    float DistanceAfter = 0;     // metres from the station to the trip's end
};

// Stations whose matched point lies within the trip's logged distance of its two ends.
std::vector<InBetweenBetalStopStruct> FindPassedPayStations(const std::vector<ResbokStruct>& ld, std::size_t trip,
                                                            const PayTables& tables);

// Splits trip `trip` at the chosen station: the trip ends there and a copy starts there as a
// passage made by the user. The logged distance is shared in proportion to the two straight-line
// parts, so the journal's total stays the same. False (nothing changed) for a bad trip or station
// index. The caller then runs scaling, classification, per diem and PayCalc.
bool InsertPayStationPassage(std::vector<ResbokStruct>& ld, std::size_t trip, const InBetweenBetalStopStruct& stop,
                             const PayTables& tables);

} // namespace resbok
