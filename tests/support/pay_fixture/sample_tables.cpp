/*
 * Assembles a linked set of pay tables: stations name a schedule by its position, and schedules
 * name definitions by theirs. sampleTables() therefore collects the definitions first, noting each
 * one's index in the list of its schedule, then lists the schedules and last turns all three
 * tables into bytes. writeSampleTables() puts the result on disk under the three file names.
 */
#include "support/pay_fixture/sample_tables.h"

#include "support/journal_fixture/journal_bytes.h"
#include "support/pay_fixture/pay_bytes.h"

#include <QDir>

#include <vector>

namespace fixture {
namespace {

// The order must follow SampleStationIndex, since sampleStation() looks rows up by it.
// kMissingSchedule (200) lies beyond the seven schedules written below.
const SampleStation kStations[kStationCount] = {
    {"Essingeleden", 59.3300f, 18.0000f, kStockholm},
    {"Tingstadstunneln", 57.7200f, 11.9700f, kGothenburg},
    {"Backa", 57.7600f, 11.9900f, kGothenburg},
    {"  Bron ", 58.5000f, 13.0000f, kBridge},   // blanks are trimmed from trip names
    {"Frizon", 60.0000f, 15.0000f, kFree},
    {"Kombi", 60.0000f, 15.0100f, kCombination},  // about 560 m from Frizon
    {"Gamla", 61.0000f, 16.0000f, kOldExempt},
    {"Trasig", 62.0000f, 17.0000f, kMissingSchedule},
    {"Hoppa", 62.5000f, 17.0000f, kSkipping},
};

// The end is the window's last minute: one window stops at 6:59 and the next starts at 7:00. An
// end before the start, as in 18:30 to 6:29, runs over midnight.
struct Window { int h1, m1, h2, m2; float price; };

void add(std::vector<QByteArray>& defs, std::vector<std::int16_t>& sched, const QString& name, int dayCode,
         double from, double to, double pStart, double pEnd, const Window& w)
{
    // The index is taken before the push, so it is the place the new definition will get. Adding a
    // definition earlier shifts the later indexes, and the lists follow by themselves.
    sched.push_back(static_cast<std::int16_t>(defs.size()));
    defs.push_back(defBytes({name, static_cast<std::uint8_t>(dayCode), from, to, pStart, pEnd, hm(w.h1, w.m1),
                             hm(w.h2, w.m2), w.price}));
}

} // namespace

const SampleStation& sampleStation(int index)
{
    // The index is not checked and must be from 0 to kStationCount - 1.
    return kStations[index];
}

SampleTables sampleTables()
{
    std::vector<QByteArray> defs;
    std::vector<std::int16_t> sthlm, gbg, bridge, flat;
    // These two bound the years in which a definition holds, while the dates below bound its
    // yearly period. aug1 is later than jun30 in the same year, so that period runs across New
    // Year.
    const double y2000 = days(2000, 1, 1), y2099 = days(2099, 12, 31);
    const double jan1 = days(2000, 1, 1), dec31 = days(2000, 12, 31);
    const double aug1 = days(2000, 8, 1), jun30 = days(2000, 6, 30);

    // Stockholm type: from 2020 high season (day code 4) and low season (3); before that
    // weekdays outside July.
    for (const Window& w : {Window {6, 30, 6, 59, 25}, Window {7, 0, 8, 29, 35}, Window {8, 30, 8, 59, 25},
                            Window {9, 0, 15, 29, 15}})
        add(defs, sthlm, "Högsäsong", 4, days(2020, 1, 1), y2099, 0, 0, w);
    for (const Window& w : {Window {6, 30, 6, 59, 20}, Window {7, 0, 8, 29, 30}, Window {8, 30, 15, 29, 11}})
        add(defs, sthlm, "Lågsäsong", 3, days(2020, 1, 1), y2099, 0, 0, w);
    for (const Window& w : {Window {6, 30, 6, 59, 15}, Window {7, 0, 8, 29, 20}, Window {8, 30, 15, 29, 11}})
        add(defs, sthlm, "Vardag 2016", 1, days(2016, 1, 1), days(2019, 12, 31), aug1, jun30, w);

    // Gothenburg type: weekdays, free in July (the yearly period 1 August to 30 June).
    for (const Window& w : {Window {6, 0, 6, 29, 9}, Window {6, 30, 6, 59, 16}, Window {7, 0, 7, 59, 22},
                            Window {8, 0, 8, 29, 16}, Window {8, 30, 14, 59, 9}, Window {15, 0, 15, 29, 16},
                            Window {15, 30, 16, 59, 22}, Window {17, 0, 17, 59, 16}, Window {18, 0, 18, 29, 9}})
        add(defs, gbg, "Vardag", 1, days(2013, 1, 1), y2099, aug1, jun30, w);

    // A bridge: one minute at noon, day and night (over midnight), every day.
    for (const Window& w : {Window {12, 0, 12, 0, 23.5f}, Window {6, 30, 18, 29, 22.5f}, Window {18, 30, 6, 29, 11}})
        add(defs, bridge, "Bro", 0, y2000, y2099, jan1, dec31, w);

    // This is definition 22, after 10 for Stockholm, 9 for Gothenburg and 3 for the bridge. Four
    // schedules share it, so changing its price or hours changes them all.
    add(defs, flat, "Dygnet runt", 0, y2000, y2099, jan1, dec31, Window {0, 0, 23, 59, 10});
    const std::int16_t flatIndex = flat.front();

    // The order must match SampleSchedule, because the stations store these positions. In the last
    // schedule -5 and 999 fall outside the 23 definitions and only the third index is valid.
    const std::vector<ScheduleSpec> schedules = {
        {"Stockholm", 1u << 2, sthlm},
        {"Göteborg", (1u << 1) | (1u << 2), gbg},
        {"Bro", 0, bridge},
        {"Fri", 1u << 4, {flatIndex}},
        {"Kombination", 1u << 5, {flatIndex}},
        {"Gammal", (1u << 0) | (1u << 2), {flatIndex}},
        {"Hoppa", 0, {-5, 999, flatIndex}},
    };

    SampleTables t;
    // StationSpec takes the matched point first, although the record stores it second. The other
    // point is set 0.001 degrees further south, about 111 metres away.
    for (const SampleStation& s : kStations)
        t.stations += stationBytes({s.name, s.lat, s.lon, s.lat - 0.001f, s.lon, static_cast<std::uint8_t>(s.schedule)});
    for (const ScheduleSpec& s : schedules)
        t.schedules += scheduleBytes(s);
    for (const QByteArray& d : defs)
        t.defs += d;
    return t;
}

bool writeSampleTables(const QString& dir, const SampleTables& t)
{
    // The result of mkpath is not looked at; if the folder is missing, the first write fails and
    // the function returns false.
    QDir().mkpath(dir);
    return writeFile(dir + "/PayStation.dat", t.stations) && writeFile(dir + "/PaySchedule.dat", t.schedules)
        && writeFile(dir + "/PayDef.dat", t.defs);
}

} // namespace fixture
