#pragma once
// The run of a CSV place import once the user has said what each column holds: every row
// becomes a place, a row without a usable position is looked up by its address (at the
// geocoding service's pace, one request a second), and the places go into the register at the
// end, in row order, under one hold. Made to run on a worker: the window hears which address is
// being looked up and may stop the look-ups; the rows found by then are kept.

#include "journal/places/place_import.h"
#include "journal/places/place_naming.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace resbok {

class PlacesRegister;

struct CsvImportJob {
    std::vector<QStringList> rows;   // the data rows, the title line left out
    std::vector<int> fieldTypes;     // per column, a CsvField
    CsvDefaults defaults;
    double now = 0;                  // first visit and creation of every place
};

// The address service's answer: no results with `answered` set is "not found", unanswered is
// "could not be asked".
struct CsvAddressAnswer {
    std::vector<GeocodeResult> results;
    bool answered = false;
};

// One look-up about to be made: the place row (from 1) of the rows, the look-up (from 1) of
// the look-ups the rows need, and the address text asked for.
struct CsvLookUpStep {
    int row = 0, rows = 0;
    int lookUp = 0, lookUps = 0;
    QString address;
};

struct CsvImportHooks {
    std::function<CsvAddressAnswer(const QString& address, double lat, double lon)> lookUp;
    std::function<void(const CsvLookUpStep&)> lookingUp;   // may be empty
    std::function<bool()> stopped;                         // may be empty: never stopped
};

struct CsvImportOutcome {
    int added = 0;
    std::vector<CsvLeftOut> leftOut;   // rows that did not become places, in row order
    std::vector<CsvLeftOut> found;     // rows placed by their address (reason unused)
    bool full = false;                 // the register cannot take the rows: nothing added
    bool stopped = false;              // the look-ups were stopped before the last
    bool holdGivenUp = false;          // the user gave up waiting for the register: nothing added
};

// Takes a shared hold first to see that the register can take every row (else `full`, before
// any look-up), looks the rows up without a hold, then appends and queues the places under one
// hold. Once `stopped` says so no further address is asked for: those rows are left out
// (`CsvLeftOut::Stopped`); the rows with a position of their own and those found are added.
CsvImportOutcome ImportCsvPlaces(PlacesRegister& reg, const CsvImportJob& job, GeocodePacer& pacer,
                                 const CsvImportHooks& hooks);

// The message after a stopped import: how many places were added, the rows found by their
// address (at most 30 named), then the rows left out (`CsvLeftOutText`).
QString CsvStoppedText(const CsvImportOutcome& outcome);

} // namespace resbok
