#pragma once
// Work on whole runs of a journal's trips and on journal files: moving old trips to an archive
// file, saving an extra copy, reading an archive back, erasing old trips, and restoring a journal
// file from the daily backups. Archive and copy files have the journal-file format with the
// extension .ResbokArchive. No widgets: the main window asks the questions and shows the results.

#include "journal/chain/calculation_chain.h"
#include "journal/records/journal_file.h"
#include "journal/chain/journal_state.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace resbok {

inline constexpr char kArchiveSuffix[] = "ResbokArchive";

// The recalculation after trips were added or removed: names and rules, odometer scaling,
// classification, per diem, pay stations (no new places, no fuel pass).
void RunJournalDataChain(JournalState& state, const ChainContext& context);

// The last moment of a day (23:59:59.999) and the first (00:00).
double EndOfDay(const QDate& day);

// Trips starting on or before lastDay go to the archive, the later ones stay. When the journal
// has any fixed odometer reading, the first trip left and the first archived trip get a fixed
// start reading and the last archived trip a fixed end reading, so both parts keep their ends.
struct ArchiveSplit {
    std::vector<ResbokStruct> archived, remaining;
};
ArchiveSplit SplitForArchive(const std::vector<ResbokStruct>& records, const QDate& lastDay);

// The trips that start at or after `from` 00:00 and end at or before `to` 23:59:59.999; with a
// fixed odometer reading anywhere in the journal, the first copied trip gets a fixed start and
// the last a fixed end reading.
std::vector<ResbokStruct> PeriodCopy(const std::vector<ResbokStruct>& records, const QDate& from, const QDate& to);

// Writes trips of the open journal as an archive or copy file: the header a save would write,
// without the password; the journal's own working hours go with it. An existing file is replaced
// only once the new one is complete. The journal is not changed.
SaveOutcome WriteArchiveFile(const QString& path, const JournalState& state, const std::vector<ResbokStruct>& records,
                             std::optional<model_type> model);

struct ArchiveOutcome {
    enum Kind {
        Written,    // the archive holds the old trips; the journal keeps the rest
        NothingOld, // no trip on or before the day: no file, the journal keeps its trips
        Failed,     // the file could not be written: the journal is untouched
    } kind = Failed;
    std::size_t archived = 0;
    QString error;
};

// Moves the trips that start on or before lastDay to the archive file. Unless the write fails,
// the journal becomes the trips left (with the odometer bits above) and is marked changed.
ArchiveOutcome ArchiveOldTrips(JournalState& state, const QString& path, const QDate& lastDay,
                               std::optional<model_type> model);

// Trips whose start lies before `day` 00:00, and removing them (the day itself is kept). The
// journal is marked changed by the erase.
std::size_t CountTripsBefore(const std::vector<ResbokStruct>& records, const QDate& day);
std::size_t EraseTripsBefore(JournalState& state, const QDate& day);

// Reads an archive file for merging: its header and stream, or the Swedish reason it cannot be
// used (unreadable, ID 0, password-protected, no trips).
std::optional<ResbokFileStream> ReadArchiveFile(const QString& path, QString& error,
                                                const ResbokFileOptions& options = {});

// --- Restoring from the daily backups (Backup/ in the working folder)

// One backup file of a journal.
struct RestoreStruct {
    quint64 ID = 0;
    qint64 NumLogs = 0;
    double FirstDate = 0;    // first trip's start
    double LastDate = 0;     // last trip's end
    double BackupDate = 0;   // the file's time stamp
    QString Filename;        // name in Backup/
};

// One journal among the backups, with its current file in the working folder when that reads.
struct IDStruct {
    quint64 ID = 0;
    model_type model = Zentravox;
    QString name;
    bool Existing = false;
    qint64 CurrentNumLogs = 0;
    double CurrentFirstDate = 0;
    double CurrentLastDate = 0;
    QString Filename;        // the current journal file's name; empty when none reads
};

struct RestoreData {
    std::vector<IDStruct> ids;            // in the order first seen
    std::vector<RestoreStruct> backups;   // oldest backup first
    // The backups of one journal, in list order.
    std::vector<RestoreStruct> backupsOf(quint64 id) const;
    const IDStruct* id(quint64 id) const;
};

// Every readable backup with trips; files that do not read are skipped.
RestoreData CollectRestoreData(const WorkingFolder& folder, StatusSink* status = nullptr);

// "0x0123456789ABCDEF (Namn)" for a second-family journal, "1234 (Namn)" for a first-family one.
QString RestoreComboText(const IDStruct& id);

struct RestoreOutcome {
    enum Kind { Restored, Locked, Failed } kind = Failed;
    QString foreignLock;   // the blocking lock file when Locked
    QString error;
};

// Copies the backup over the journal's file (its current name, or Log_<ID>.bin): under the
// journal's lock (another computer's or user's lock refuses), after the daily backup of the file
// it replaces, written atomically with the previous file kept as .bak. The caller has closed the
// journal when it was the open one. The lock taken here is given up again.
RestoreOutcome RestoreJournalFromBackup(const WorkingFolder& folder, const RestoreStruct& backup,
                                        const QString& currentFilename, const QString& computerAndUser);

} // namespace resbok
