#pragma once
// The figures of the statistics tab for the period of the trip-grid filter: what the pay-station
// passages cost per travel type and the taxable benefit of charges paid for private and commute
// trips, the fuel benefit when the employer pays the fuel, and the mileage allowance when the
// driver does. Everything comes out as the tab's Swedish memo lines; the functions are pure, so
// the window only feeds in its inputs and shows what comes back.

#include "journal/pay/pay_struct.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <span>

namespace resbok {

// One period's summary of priced passages. Counts and kronor; the fields from b_cost on are
// copied one to one by the compilation over several journals.
struct PassageStatistics {
    std::int32_t antal_charged = 0;       // passages with a price by the tax decision
    std::int32_t antal_total = 0;         // every passage in the period
    std::int32_t antal_taxable_time = 0;  // passages with a sign price above 0
    float b_cost = 0;                     // tax-decision prices of charged business passages
    float t_cost = 0;                     // ... of commute passages
    float p_cost = 0;                     // ... of private passages
    std::int32_t antal_buisness = 0;
    std::int32_t antal_tax = 0;
    std::int32_t antal_private = 0;
    float prop = 0;                       // benefit by the simplified proportion rule
    float benefit = 0;                    // benefit by the day-by-day calculation
    float work = 0;                       // deduction basis for commute charges

    bool operator==(const PassageStatistics&) const = default;
};

// Sums the passages whose calendar day lies from `from` to `to` (both included). With `lines`,
// the passage lines of the memo are appended to it; nothing at all without passages.
PassageStatistics CalcPassageStatistics(std::span<const PayIndexStruct> passages, QDate from, QDate to,
                                        QStringList* lines = nullptr);

// Who pays the fuel, as the tab's radio buttons choose it.
enum class FuelChoice {
    Employer,        // "Drivmedel från arbetsgivaren"
    DriverDiesel,    // "Diesel"
    DriverPetrol,    // "Bensin"
    DriverElectric,  // "El"
};

// Mileage allowance in kronor per mil (10 km), by the end date of the period.
float mileageRate(bool companyCar, FuelChoice fuel, QDate periodEnd);

struct StatisticsInput {
    std::size_t records = 0;         // trips in the open journal
    bool allTravelTypesShown = true; // the filter shows business, private and commute trips
    QDate from, to;                  // the filter's period
    // Metres of the shown trips in the period: business, private, commute and the rest, as the
    // trip-grid build sums them.
    float distance_t = 0, distance_p = 0, distance_w = 0, distance_f = 0;
    std::span<const PayIndexStruct> passages;  // the open journal's priced passages
    bool companyCar = true;
    FuelChoice fuel = FuelChoice::Employer;
    // Fuel bought in the period, kronor: above 0 replaces the market value, below 0 makes it
    // unknown ("okänd"), 0 leaves it as typed.
    float fuelCost = 0;
    QString marketValue;             // the market-value field's text before the run
};

struct StatisticsResult {
    QStringList lines;               // the memo, from empty
    bool shown = false;              // there was a journal to compute: the tab is to be shown
    bool marketValueEnabled = false; // the market-value field and its label
    QString marketValue;             // the market-value field's text afterwards
    QString status;                  // status bar text; empty when none
};

StatisticsResult CalcStatistics(const StatisticsInput& in);

} // namespace resbok
