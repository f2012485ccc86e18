#pragma once
// A small but realistic set of pay-station tables built from the documented byte layout:
// a Stockholm-type schedule (seasons, daily maximum), a Gothenburg-type schedule (60-minute rule,
// daily maximum, free in July), a bridge priced day and night, and schedules for the free,
// combination and older multi-passage rules.

#include <QByteArray>
#include <QString>

namespace fixture {

// Schedule indexes.
enum SampleSchedule {
    kStockholm = 0,
    kGothenburg = 1,
    kBridge = 2,
    kFree = 3,
    kCombination = 4,
    kOldExempt = 5,
    kSkipping = 6,      // its first two definition indexes point outside the table
    kScheduleCount = 7,
    kMissingSchedule = 200,
};

struct SampleStation {
    const char* name;
    float lat, lon;     // the matched point
    int schedule;
};

// Station indexes into sampleStations().
enum SampleStationIndex {
    kEssingeleden, kTingstad, kBacka, kBron, kFrizon, kKombi, kGamla, kTrasig, kHoppa, kStationCount
};
const SampleStation& sampleStation(int index);

struct SampleTables {
    QByteArray stations, schedules, defs;
};
SampleTables sampleTables();

// Writes the three files into dir; false on any write error.
bool writeSampleTables(const QString& dir, const SampleTables& t = sampleTables());

} // namespace fixture
