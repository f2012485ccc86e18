#pragma once
// The one build pass behind the main window's five grids: the trip grid with its merged rows and
// row index, the work journal, the pay-station passages, the per-diem journeys and the fill-ups,
// filtered by the filter group box and summed per travel type. Plain data in, plain data out:
// no widgets, so it runs and is tested without a window. The grid models keep the result and
// format their cells lazily through grid_cells.h.

#include "journal/chain/journal_state.h"
#include "journal/records/resbok_struct.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace resbok {

// The time-format menu "Tid/Datumformat"; the values are the stored setting.
enum class StampFormat : int {
    DateTimeWeekday = 0,        // "Datum/Tid/Veckodag" (the default)
    DateTime = 1,               // "Datum/Tid"
    Date = 2,                   // "Datum"
    DateTimeWeekdaySimple = 3,  // "Datum/Tid/Veckodag (förenklad)"
};

// What the filter group box asks for.
struct TripFilter {
    bool showBusiness = true;  // CheckBox1 "Visa Tjänstresor"
    bool showPrivate = true;   // CheckBox2 "Visa Privatresor"
    bool showCommute = true;   // CheckBox3 "Visa Arbetsresor"
    QString nameText;          // Edit2: empty or "*" shows every trip
    bool matchEnd = true;      // CheckBox6 "till": the text occurs in the end name
    bool matchStart = false;   // CheckBox7 "från": the text occurs in the start name
    double from = 0;           // DatePicker1's date-time (only its calendar day counts)
    double to = 0;             // DatePicker2's date-time (only its calendar day counts)
};

// Settings of the window that shape the grids.
struct GridOptions {
    StampFormat stampFormat = StampFormat::DateTimeWeekday;
    // "Visa belopp enligt skylten vid betalstationen" (the window passes JournalState::ShowSignPrice).
    bool showSignPrice = false;
    bool ignoreFreePassage = false;  // "Visa ej gratis betalstationspasseringar"
    bool gotoLastLine = false;       // select the last row rather than the row of currentLineDateTime
    double currentLineDateTime = 0;  // start of the trip row selected last
};

// One trip-grid row: entry r - 1 describes grid row r.
struct ResbokIndexStruct {
    std::uint32_t start_index = 0;  // the row's first journal record
    std::uint32_t slut_index = 0;   // the row's last journal record
    t_source travel_type_source = t_unit;
    bool start_name_locked = false;
    bool slut_name_locked = false;
    bool in_locked = false;
    bool out_locked = false;
    bool merged = false;            // the row ends at a merge end
    bool start_pay = false;         // it starts at a passage point
    bool slut_pay = false;          // it ends at a passage point
    std::int32_t start_dow = 0;     // day class of the start: 0 Sunday or holiday, 1..5, 6 Saturday or eve
    std::int32_t slut_dow = 0;
    float avg_speed = 0;            // km/h
    bool ScaleFactorUsed = false;
    float ScaleFactor = 0;          // deviation of the mean scale factor, percent
    bool FuelConsumptionUsed = false;
    float FuelConsumption = 0;      // mean, litres per mil
    bool FuelUsageUsed = false;
    float FuelUsage = 0;            // sum, litres
    bool CO2Used = false;
    float CO2 = 0;                  // sum, kg
    double DateTime = 0;            // start of the first record
    // Row number (1 = first data row, 0 none yet) of the last row of each derived grid written
    // at or before this trip row: how a tab switch finds the same trip.
    std::uint32_t Arb_index = 0;
    std::uint32_t Betal_index = 0;
    std::uint32_t Trakt_index = 0;
    std::uint32_t Fuel_index = 0;
    float distance = 0;             // sum of the records' distance, metres
};

// One visit at a business place (work journal). Times are day fractions (negative when the
// next trip starts before the arrival).
struct WorkRow {
    std::uint32_t arrival = 0;      // the trip that ends at the place
    std::uint32_t departure = 0;    // first trip of the way there
    double distance = 0;            // metres over the counted trips
    double travelTime = 0;
    double workTime = 0;
    double totalTime = 0;
    bool hasFuelCost = false;
    double fuelCost = 0;            // kronor
    double payStations = 0;         // kronor
    bool co2Complete = false;       // every counted trip has a CO2 figure
    double co2 = 0;                 // kg, meaningful only when complete
};

// One passage (pay-station grid).
struct PayRow {
    std::uint32_t record = 0;
    float price = 0;                // kronor, sign's or tax decision's price as chosen
};

// One per-diem journey (per-diem grid). A journey start without a matching journey leaves the
// row empty.
struct TraktRow {
    std::uint32_t record = 0;
    bool hasJourney = false;
    TraktStruct journey {};
};

// One fill-up (fill-up grid).
struct FuelRow {
    std::uint32_t record = 0;
};

struct GridBuild {
    std::vector<ResbokIndexStruct> ResbokIndex;  // one per trip-grid row
    std::vector<WorkRow> workRows;
    std::vector<PayRow> payRows;
    std::vector<TraktRow> traktRows;
    std::vector<FuelRow> fuelRows;

    // Period totals of the shown trip rows, metres: business, private, commute, the rest.
    float distance_t = 0;
    float distance_p = 0;
    float distance_w = 0;
    float distance_f = 0;
    float fuelCost = 0;             // kronor bought in the shown fill-ups

    // Tabs shown after the pass.
    bool workVisible = false;
    bool payVisible = false;
    bool traktVisible = false;
    bool fuelVisible = false;
    // The work grid keeps its last three columns (fuel cost, pay stations, CO2) only when some
    // row has one of them.
    bool workExtraColumns = false;

    int selectedRow = 0;            // trip-grid row to select (1..rows), 0 none
    bool scrollToEnd = false;       // the last row is to be scrolled into view at the bottom

    StampFormat stampFormat = StampFormat::DateTimeWeekday;  // the format the cells are shown in

    // What the statistics tab gets as fuel cost: the total, or -1 when it is 0.
    float statisticsFuelCost() const { return fuelCost != 0 ? fuelCost : -1.0f; }
};

// The whole pass over the open journal.
GridBuild BuildGrids(const JournalState& journal, const TripFilter& filter, const GridOptions& options);

// The row filter: travel type, period (calendar days, a row passes when it overlaps them) and
// name text (case-blind, in the end name with "till", else in the start name with "från").
bool TripPassesFilter(const TripFilter& filter, double startTime, double endTime, t_type travelType,
                      const QString& startName, const QString& endName);

} // namespace resbok
