// The three pay-station tables as a set, then prices from them. The input starts with the byte
// lengths of the station and schedule tables (16 bits each) and a passage time (days since
// 1899-12-30); the definitions table is the rest.
#include "fuzz_support.h"

#include "journal/pay/pay_price.h"
#include "journal/pay/pay_tables.h"

using namespace resbok;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint16_t stationBytes = in.take<std::uint16_t>();
    const std::uint16_t scheduleBytes = in.take<std::uint16_t>();
    const double when = in.take<double>();
    const QByteArray stations = in.takeBytes(stationBytes);
    const QByteArray schedules = in.takeBytes(scheduleBytes);
    const QByteArray defs = in.rest();

    PayTables tables;
    if (!DecodePayTables(stations, schedules, defs, tables).ok)
        return 0;
    // Every schedule of the table and one past either end, at the given time and at a few
    // ordinary ones (a weekday morning, a Saturday night, midsummer).
    const int count = static_cast<int>(tables.payschedule.size());
    for (int s = -1; s <= count; ++s) {
        tables.flagsOf(s);
        for (double t : {when, 46001.3125, 46005.95, 45831.5})
            CalcPrice(tables, s, t);
    }
    for (const paystruct& station : tables.paystation)
        tables.flagsOf(station.pay_schedule);
    return 0;
}
