#pragma once
// Fill-ups on trips and the fuel pass. A fill-up sits on the trip that starts where the tank was
// filled (flag bit 11 with the fuel, amount and price per unit); the fuel pass writes a fill-up
// text into the purpose of the trip that ended at the station and works out consumption, fuel
// used and CO2 for every trip between two fill-ups (full-tank method).

#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace resbok {

inline constexpr std::uint32_t kFuelTypeCount = 20;  // codes 0..19 name a fuel

// The code names a fuel of the table (unsigned: 0..19).
inline bool ValidFuelCode(std::uint32_t code) { return code < kFuelTypeCount; }
// Grams of CO2 per unit of the fuel; 0 for codes outside the table.
double FuelCo2Factor(std::uint32_t code);

// The record carries a fill-up the fuel pass counts: bit 11 and a valid fuel code.
bool IsFillUp(const ResbokStruct& r);

// Amount above 0 and price 0 or more, both finite: what a fill-up may hold.
bool ValidFillUpValues(double amount, double price);

// "Bränslepåfyllning 50,00liter Diesel a 18,50 Summa: 925,00"
QString FillUpPurposeText(const ResbokStruct& fillUp);
inline const QString kFillUpPurposePrefix = QStringLiteral("Bränslepåfyllning");
bool PurposeIsFillUpText(const ResbokStruct& r);

struct FuelPassResult {
    int NumFuelings = 0;
    bool PurposeError = false;  // a fill-up text could not be written (reported)
};

// The fuel pass over the journal. Non-fill-ups lose their fuel fields; consumption, usage and CO2
// are worked out anew between fill-ups and stay -1 where no full span gives them.
FuelPassResult FuelHandler(std::vector<ResbokStruct>& data, StatusSink& status);

// Puts a fill-up on the record unless it already has one, or the values are no fill-up; a status
// line tells what was stored. True when stored.
bool StoreFueling(std::vector<ResbokStruct>& data, std::size_t index, std::uint32_t fuel, double price,
                  double amount, StatusSink& status);

// Takes the fill-up off the record when it holds exactly this one (the record keeps 32-bit
// values, so the given values are compared as such) and empties the fill-up text of the trip
// before. True when taken off; the fuel pass then clears the fields.
bool DeleteFueling(std::vector<ResbokStruct>& data, std::size_t index, std::uint32_t fuel, double price,
                   double amount);

// The user's fill-up on a record (the fill-up dialogs' OK).
void SetFillUp(ResbokStruct& r, std::uint32_t fuel, double amount, double price);
// The fill-up dialog's "Ta bort": bits 11 and 12 cleared, amount and price -1, the fill-up text of
// the trip before emptied.
void RemoveFillUp(std::vector<ResbokStruct>& data, std::size_t index);

} // namespace resbok
