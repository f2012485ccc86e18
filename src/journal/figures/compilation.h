#pragma once
// The compilation over several journals: trips, fill-ups and pay-station figures of all
// journals, one journal or one group, summed over one period. Each journal is read from its file
// and let go before the next is read, so only one journal's records are ever held. Nothing is
// written back.

#include "journal/records/journal_file.h"
#include "journal/pay/pay_tables.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace resbok {

// One journal of the journal list, as the compilation needs it.
struct CompilationJournal {
    QString Name;
    QString Filename;
    quint64 ID = 0;
    quint8 Category = 0;
};

enum class CompilationSelection { All, One, Group };

struct CompilationChoice {
    CompilationSelection selection = CompilationSelection::All;
    std::optional<quint64> journalId;  // One: the chosen journal; none chosen matches nothing
    std::optional<quint8> group;       // Group: the chosen group; an unknown name matches nothing
    bool business = true, privateTrips = true, commute = true;
    QDate from, to;                    // the period's first and last day
    // "Allt tillgängligt": the period starts as from..to and widens, journal by journal, to take in
    // each compiled journal's first and last trip (dates outside 2007-01-01..now are not taken);
    // a journal is compiled over the span widened so far, as the dialog's pickers show it.
    bool wholeJournal = false;
    double now = 0;                    // the journal-date limit; 0 the clock's now
};

// One journal's row. Distances are summed in metres in double and turned into km at the end.
struct stat_struct {
    double total_distance = 0;  // km
    double dist_b = 0, dist_p = 0, dist_t = 0;  // km
    double dist_u = 0;          // metres of the other travel types; not shown
    std::uint32_t fuelings = 0;
    double co2 = 0;             // kg
    double TidIBil = 0;         // seconds
    double cost = 0;            // kr
    double volume = 0;          // litres
    double usage = 0;           // litres
    std::int32_t Num_Travel = 0;
    bool Included = false;
    std::optional<double> avg_consump;  // litres per mil; none without distance
    std::optional<double> avg_speed;    // km/h; none without distance or driving time
    QString regplate, name;
    quint64 ID_Number = 0;
    std::int32_t antal_buisness = 0, antal_tax = 0, antal_private = 0;
    double b_cost = 0, t_cost = 0, p_cost = 0;
    double prop = 0, benefit = 0, work = 0;
};

struct CompilationResult {
    std::vector<stat_struct> stats;  // one per journal of the list, same order
    stat_struct totals;              // sums over the compiled journals (averages of the sums)
    int compiled = 0;
    bool warnings = false;
    QDate from, to;                  // the period's days after the last journal (widened for "Allt tillgängligt")
};

// Runs the compilation; each status line ("Error: ...", "Varning: ...") goes to status as it
// happens. tables: the pay-station tables, loaded (passages are not priced otherwise).
CompilationResult Compilation(const std::vector<CompilationJournal>& journals, const CompilationChoice& choice,
                              const PayTables& tables, const std::function<void(const QString&)>& status = {},
                              const ResbokFileOptions& options = {});

// The summary's 22 row titles and values.
QStringList CompilationSummaryTitles();
QStringList CompilationSummaryValues(const CompilationResult& result);

// The per-journal table: the title row, then one row per compiled journal.
std::vector<QStringList> CompilationJournalTable(const CompilationResult& result);

// 12345 -> "12345"; above 4294967295 sixteen upper-case hexadecimal digits.
QString CompilationIdText(quint64 id);

} // namespace resbok
