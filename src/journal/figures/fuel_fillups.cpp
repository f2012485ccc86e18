/*
 * Stores and removes fill-ups on the trip records and derives consumption, fuel usage and CO2 from
 * them. The storing and removing functions change only the fill-up's own fields and the purpose
 * text that describes it; the derived figures follow when FuelHandler next goes over the whole
 * journal. A fill-up belongs to the start of its trip, so its text is kept on the trip before. A
 * fixed prefix is how the code tells its own purpose texts from others.
 */
#include "journal/figures/fuel_fillups.h"

#include "journal/records/date_time.h"
#include "journal/records/fuel_text.h"
#include "journal/records/geo.h"
#include "journal/records/number_text.h"
#include "journal/records/text_field.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace resbok {

namespace {

// Grams of CO2 per unit, by fuel code.
constexpr std::array<double, kFuelTypeCount> kCo2 {
    2360, 2360, 2360, 2360, 2540, 470, 2360, 0, 2240, 1120, 0, 0,
    2540, 2420, 1720, 1800, 2300, 2240, 0, 0,
};

constexpr double kNearPreviousEnd = 300;  // metres between the previous end and the fill-up's start

QString dateTimeText(double dt)
{
    return QLocale().toString(toQDateTime(dt), QLocale::ShortFormat);
}

// -1 means unset. 0 could not serve for the price, since a fill-up that cost nothing is valid.
void clearFuelFields(ResbokStruct& r)
{
    r.flags.SetBit(rflag::FillUp, false);
    r.fuel = gasoline91;
    r.fuel_amount = -1;
    r.fuel_cost = -1;
    r.fuel_consumption = -1;
    r.fuel_usage = -1;
    r.co2 = -1;
}

} // namespace

// An unknown code gives 0 instead of reading outside the table.
double FuelCo2Factor(std::uint32_t code)
{
    return ValidFuelCode(code) ? kCo2[code] : 0;
}

bool IsFillUp(const ResbokStruct& r)
{
    return r.flags.GetBit(rflag::FillUp) && ValidFuelCode(static_cast<std::uint32_t>(r.fuel));
}

bool ValidFillUpValues(double amount, double price)
{
    // Infinities and NaN are refused along with the ranges. The amount must be above 0, while a
    // price of 0 is accepted.
    return std::isfinite(amount) && std::isfinite(price) && amount > 0 && price >= 0;
}

QString FillUpPurposeText(const ResbokStruct& r)
{
    QString unit;
    const QString name = FuelToStr(r.fuel, unit);
    const double amount = r.fuel_amount;
    const double price = r.fuel_cost;
    // The closing sum is amount times unit price: 30 litres at 20 give 600.
    return kFillUpPurposePrefix + QLatin1Char(' ') + amountText(amount) + unit + QLatin1Char(' ') + name
        + QStringLiteral(" a ") + amountText(price) + QStringLiteral(" Summa: ") + amountText(amount * price);
}

// The prefix alone decides, so a text edited after the prefix still counts as a fill-up text and
// can be replaced or cleared.
bool PurposeIsFillUpText(const ResbokStruct& r)
{
    return WcharToStr(r.purpose).startsWith(kFillUpPurposePrefix);
}

FuelPassResult FuelHandler(std::vector<ResbokStruct>& data, StatusSink& status)
{
    FuelPassResult result;
    if (data.empty())
        return result;

    // Pass 1: count the fill-ups, write their texts, clear what is no fill-up. The derived figures
    // of the fill-ups themselves are cleared too: pass 2 gives them anew, and a fill-up that is no
    // longer inside a span must not keep the consumption of an earlier one.
    std::vector<std::size_t> fillUps;
    for (std::size_t j = 0; j < data.size(); ++j) {
        ResbokStruct& r = data[j];
        if (!IsFillUp(r)) {
            clearFuelFields(r);
            continue;
        }
        r.fuel_consumption = -1;
        r.fuel_usage = -1;
        r.co2 = -1;
        fillUps.push_back(j);
        // A fill-up text on this trip is dropped because it describes a fill-up at the next one.
        // If the next trip still has its fill-up, the following turn of the loop writes the text
        // again, which is why the trips are taken in rising order.
        if (PurposeIsFillUpText(r))
            r.purpose.fill(0);
        // The first trip has no trip before it to carry the text, but its fill-up is already
        // counted and can open a span.
        if (j == 0)
            continue;
        ResbokStruct& prev = data[j - 1];
        const QString head = QStringLiteral("Ärendet kan inte justeras vid bränslepåfyllning med tidpunkt: ")
            + dateTimeText(r.o_slut_date_time);
        if (CalcDistance(r.o_start_lat, r.o_start_lon, prev.o_slut_lat, prev.o_slut_lon) < kNearPreviousEnd) {
            // Only an empty purpose or an earlier fill-up text is overwritten. Any other text
            // stays, and the user is told through the status lines and PurposeError.
            if (WcharToStr(prev.purpose).isEmpty() || PurposeIsFillUpText(prev)) {
                prev.purpose.fill(0);
                StrToWchar(prev.purpose, FillUpPurposeText(r));
            } else {
                status.SyncMemo(head + QStringLiteral(" eftersom det redan finns någon annan text i ärende kolumnen."));
                result.PurposeError = true;
            }
        } else {
            status.SyncMemo(head + QStringLiteral(" eftersom föregående slutpunkt är mer än 300 meter bort."));
            result.PurposeError = true;
        }
    }
    result.NumFuelings = static_cast<int>(fillUps.size());

    // Pass 2: each span from one fill-up to the next gets the consumption of the tank filled at
    // its end. A span without distance, or ending at a fill-up without an amount, gives none.
    for (std::size_t n = 0; n + 1 < fillUps.size(); ++n) {
        // The span is trips c to f - 1; trip f starts with the new tank and belongs to the next
        // span. Trips before the first fill-up and from the last one on lie in no span, so their
        // derived figures stay at the -1 set in pass 1.
        const std::size_t c = fillUps[n];
        const std::size_t f = fillUps[n + 1];
        double s = 0;
        for (std::size_t k = c; k < f; ++k)
            s += data[k].distance;
        const double amount = data[f].fuel_amount;
        // Written as !(x > 0) so that NaN is refused as well.
        if (!(s > 0) || !(amount > 0) || !std::isfinite(s) || !std::isfinite(amount))
            continue;
        // Distances are in metres and 10000 metres make one mil: 48 litres over 600000 metres is
        // 48 / 60 = 0.8 litres per mil. A trip of 25000 metres then gets 2.5 * 0.8 = 2 litres, and
        // with a factor of 2360 grams 4.72 kg of CO2.
        const double consumption = amount / (s / 10000);
        const double factor = FuelCo2Factor(static_cast<std::uint32_t>(data[f].fuel));
        for (std::size_t k = c; k < f; ++k) {
            const double usage = data[k].distance / 10000.0 * consumption;
            data[k].fuel_consumption = static_cast<float>(consumption);
            data[k].fuel_usage = static_cast<float>(usage);
            data[k].co2 = static_cast<float>(usage * factor / 1000);
        }
    }
    return result;
}

bool StoreFueling(std::vector<ResbokStruct>& data, std::size_t index, std::uint32_t fuel, double price,
                  double amount, StatusSink& status)
{
    if (index >= data.size() || !ValidFuelCode(fuel) || !ValidFillUpValues(amount, price))
        return false;
    ResbokStruct& r = data[index];
    // An existing fill-up is never overwritten. A leftover amount or price blocks the storing too,
    // even when the flag is off.
    if (r.fuel_amount > 0 || r.fuel_cost > 0 || r.flags.GetBit(rflag::FillUp))
        return false;
    SetFillUp(r, fuel, amount, price);
    QString unit;
    const QString name = FuelToStr(r.fuel, unit);
    status.SyncMemo(QStringLiteral("Tankning ") + name + QStringLiteral(" volym: ") + fixedText(amount, 2) + unit
                    + QStringLiteral(". Pris per ") + unit + QLatin1Char(' ') + fixedText(price, 2));
    return true;
}

bool DeleteFueling(std::vector<ResbokStruct>& data, std::size_t index, std::uint32_t fuel, double price,
                   double amount)
{
    if (index >= data.size() || !(price > 0) || !(amount > 0))
        return false;
    ResbokStruct& r = data[index];
    // The record holds floats, so the given doubles are narrowed the same way before comparing;
    // 18.9 as a double would not equal the stored 18.9.
    if (!r.flags.GetBit(rflag::FillUp) || static_cast<std::uint32_t>(r.fuel) != fuel
        || r.fuel_amount != static_cast<float>(amount) || r.fuel_cost != static_cast<float>(price))
        return false;
    // Only the flag is cleared here. Fuel code, amount and price stay until FuelHandler's first
    // pass resets them.
    r.flags.SetBit(rflag::FillUp, false);
    if (index > 0 && PurposeIsFillUpText(data[index - 1]))
        data[index - 1].purpose.fill(0);
    return true;
}

// Nothing is checked here; StoreFueling checks the index, code and values before it calls.
void SetFillUp(ResbokStruct& r, std::uint32_t fuel, double amount, double price)
{
    r.fuel = static_cast<fuel_type>(fuel);
    r.fuel_amount = static_cast<float>(amount);
    r.fuel_cost = static_cast<float>(price);
    r.flags.SetBit(rflag::FillUp, true);
}

// Removes by index alone, without comparing values as DeleteFueling does. Amount and price go back
// to -1 at once, so StoreFueling accepts a new fill-up on the trip straight away.
void RemoveFillUp(std::vector<ResbokStruct>& data, std::size_t index)
{
    if (index >= data.size())
        return;
    ResbokStruct& r = data[index];
    r.flags.SetBit(rflag::FillUp, false);
    r.flags.SetBit(rflag::ServerStart, false);
    r.fuel_amount = -1;
    r.fuel_cost = -1;
    if (index > 0 && PurposeIsFillUpText(data[index - 1]))
        data[index - 1].purpose.fill(0);
}

} // namespace resbok
