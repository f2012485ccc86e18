/*
 * Looks up a fuel's Swedish name and its unit in one constant table indexed by the fuel code, so
 * the order of the rows must follow the codes.
 */
#include "journal/records/fuel_text.h"

#include <array>

namespace resbok {

namespace {

struct FuelName {
    const char16_t* name;
    const char16_t* unit;
};

// By fuel_type code; the codes 12..16 have no name.
constexpr std::array<FuelName, 20> kFuelNames {{
    {u"Bensin 91 oktan", u"liter"},
    {u"Bensin 95 oktan", u"liter"},
    {u"Bensin 98 oktan", u"liter"},
    {u"Bensin 100 oktan", u"liter"},
    {u"Diesel", u"liter"},
    {u"E85", u"liter"},
    {u"E10", u"liter"},
    {u"RME", u"liter"},
    {u"Natusgas", u"kg"},
    {u"Biogas 50", u"kg"},
    {u"Biogas 100", u"kg"},
    {u"Gasol", u"kg"},
    {u"", u""},
    {u"", u""},
    {u"", u""},
    {u"", u""},
    {u"", u""},
    {u"E5", u"liter"},
    {u"El", u"kWh"},
    {u"HVO100", u"liter"},
}};

} // namespace

QString FuelToStr(fuel_type fuel, QString& unit)
{
    // As unsigned, a negative code becomes a large one, so a single bound check covers both ends.
    // Code 18 gives "El" and "kWh".
    const auto code = static_cast<std::uint32_t>(fuel);
    if (code >= kFuelNames.size()) {
        // Cleared so that the caller's earlier unit does not remain beside an empty name.
        unit.clear();
        return {};
    }
    unit = QString::fromUtf16(kFuelNames[code].unit);
    return QString::fromUtf16(kFuelNames[code].name);
}

} // namespace resbok
