#pragma once
// Builds pay-station table bytes (PayStation.dat, PaySchedule.dat, PayDef.dat) for tests from the
// documented offsets, independently of the program's own codecs.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace fixture {

struct StationSpec {
    QString name;
    float lat2 = 0, lon2 = 0;   // the matched point
    float lat1 = 0, lon1 = 0;
    std::uint8_t schedule = 0;
};
QByteArray stationBytes(const StationSpec& s);  // 276 bytes

struct ScheduleSpec {
    QString name;
    std::uint32_t flags = 0;
    std::vector<std::int16_t> defs;  // the rest of the 64 entries are -1
};
QByteArray scheduleBytes(const ScheduleSpec& s);  // 388 bytes

struct DefSpec {
    QString name;
    std::uint8_t dayCode = 0;
    double fromDate = 0, toDate = 0;        // days since 1899-12-30
    double startDate = 0, endDate = 0;      // yearly period
    double startTime = 0, endTime = 0;      // fractions of a day
    float price = 0;                        // written into entry 3; the others hold junk
};
QByteArray defBytes(const DefSpec& d);  // 376 bytes

// Minutes of the day as a day fraction (hh:mm).
double hm(int h, int m);

} // namespace fixture
