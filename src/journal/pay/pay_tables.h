#pragma once
// The three pay-station tables in memory and their loading from the data folder. The tables are
// loaded as one set: either all three files are readable and whole, and they replace the tables
// held, or nothing changes.

#include "journal/pay/pay_struct.h"

#include <QString>

#include <vector>

namespace resbok {

inline constexpr const char kPayStationFile[] = "PayStation.dat";
inline constexpr const char kPayScheduleFile[] = "PaySchedule.dat";
inline constexpr const char kPayDefFile[] = "PayDef.dat";

// A table file larger than this is refused before anything is read (the real files are a few
// hundred kilobytes at most).
inline constexpr qint64 kPayTableMaxBytes = 16 * 1024 * 1024;

struct PayTables {
    std::vector<paystruct> paystation;
    std::vector<payschedulestruct> payschedule;
    std::vector<paydefstruct> paydef;
    bool PayDefLoaded = false;  // all three tables hold at least one record

    // Null for an index outside the table.
    const payschedulestruct* schedule(int index) const;
    const paydefstruct* definition(int index) const;
    // The flags of a station's schedule; none (0) for an index outside the table.
    payflagsstruct flagsOf(int scheduleIndex) const;
};

// Why a load failed, for the caller's log; the user sees "Fel vid inläsning av betalstation data.".
struct PayTablesLoad {
    bool ok = false;
    QString error;
};

// Reads PayStation.dat, PaySchedule.dat and PayDef.dat from dataFolder (file names in any letter
// case). Each must exist and hold a non-zero whole number of records. On success they replace the
// tables and PayDefLoaded is set; on failure the tables stay as they were.
PayTablesLoad LoadPayTables(const QString& dataFolder, PayTables& tables);

// Loads when PayDefLoaded is false; true when the tables are usable afterwards.
bool EnsurePayTablesLoaded(const QString& dataFolder, PayTables& tables);

// Checks three table images as a set; fills `out` only when all three decode.
PayTablesLoad DecodePayTables(QByteArrayView stations, QByteArrayView schedules, QByteArrayView defs,
                              PayTables& out);

} // namespace resbok
