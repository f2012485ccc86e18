#pragma once
// The open journal as the main window holds it: header, trips, working hours and the marks
// around them. A plain aggregate: the calculations are free functions over it, so they run and
// are tested without a window. Derived data (places register, pay tables and priced passages,
// per-diem rows) joins here as those calculations land.

#include "journal/records/journal_file.h"
#include "journal/figures/odometer.h"
#include "journal/figures/per_diem.h"
#include "journal/pay/pay_tables.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"
#include "journal/records/work_days_struct.h"

#include <QString>

#include <optional>
#include <vector>

namespace resbok {

struct JournalState {
    // Recorder ID of the open journal; 0 when no journal is open. Nothing is ever saved while
    // it is 0, so a failed load can never overwrite a file with an empty journal.
    quint64 ActiveUnit = 0;
    QString ResbokName;                       // the journal's name as shown in the journal combo
    ResbokHeaderStructVer1 lhs {};            // header of the open journal
    bool lhs_loaded = false;                  // a header has been read (or a new journal made)
    std::vector<ResbokStruct> ResbokData;     // the trips, in time order; ResbokPoster is its size

    // Working hours in force for the open journal. OwnWorkDays: they came from the journal file
    // itself (header flag bit 12); otherwise they are the shared working hours of the data folder.
    WorkDaysStruct WorkDays {};
    bool OwnWorkDays = false;

    bool MustSaveResbokData = false;          // changed since the last save
    double ResbokSaveDateTime = 0;            // when it became changed (follows the clock while unchanged)

    QString LogLock;                          // this computer's lock file name of the open journal
    QString FileError;                        // reason of the last failed read, in Swedish
    double CurrentLineDateTime = 0;           // start of the trip the grid points at
    double LastDate = 0;

    OdometerScaling Scaling;                  // last odometer scaling: ScaleFactorError, locks, stretches
    std::vector<TraktStruct> Trakt;           // per-diem journeys of the trips
    // Pay stations: the tables (shared by every journal, loaded on first use) and the open
    // journal's priced passages in journal order. ShowSignPrice: trip names show the sign's price
    // rather than the tax decision's (setting "ShowSignPrice").
    PayTables payTables;
    std::vector<PayIndexStruct> PayData;
    bool ShowSignPrice = false;
    int NumFuelings = 0;                      // fill-ups counted by the last fuel pass
};

// Forgets what the calculations derived from the trips: priced passages, per-diem journeys and
// the scaling verdict (the pay-station tables stay: they serve every journal). Rows left from
// another journal would be shown and summed as this one's, and point at trips it does not have.
void ClearDerivedData(JournalState& state);

// Forgets the open journal: no records, nothing derived from them, no recorder ID, no header,
// nothing to save. Working hours that were the journal's own give way to the shared ones of the
// folder (read from it only then), so nothing of the closed journal's header or hours is taken
// for a journal that is no longer open. The lock file is the caller's business.
void ClearJournal(JournalState& state, const WorkingFolder& folder, StatusSink* status = nullptr);

// Writes the open journal as Log_<ID>.bin (nothing while ActiveUnit is 0). The change mark is
// cleared only when the file holds the journal afterwards (written, or found unchanged); a
// failed write keeps it, so a later save tries again. model: the identified recorder's model,
// when there is one.
SaveOutcome SaveResbokDataToDisc(JournalState& state, const WorkingFolder& folder,
                                 std::optional<model_type> model = std::nullopt, StatusSink* status = nullptr);

} // namespace resbok
