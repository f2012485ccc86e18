/*
 * Cuts a journal's trips by date, either into a separate file or out of the journal, and puts a
 * journal file back from a backup copy. ArchiveOldTrips runs SplitForArchive, then
 * WriteArchiveFile, and touches the open JournalState only once the file is written.
 * CollectRestoreData lists the backups and matches them to the current files by journal ID; one of
 * its rows then goes to RestoreJournalFromBackup, which replaces the file on disk under a lock.
 * Times are doubles counted in days, so a date limit is a plain number comparison.
 */
#include "journal/journals/journal_archive.h"

#include "journal/records/date_time.h"
#include "journal/journals/journal_list.h"
#include "journal/records/text_field.h"
#include "platform/atomic_file.h"
#include "platform/data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace resbok {

// ArchiveOldTrips and EraseTripsBefore do not call this themselves. They only change the list and
// set the save mark, so the caller has to run the chain when the derived values should match the
// trips left.
void RunJournalDataChain(JournalState& state, const ChainContext& context)
{
    AddNamesAndRulesToResbok(state, context);
    ScalefactorHandler(state, context);
    RulesHandler(state, context);
    Traktamente(state, context);
    PayCalc(state, context);
}

double EndOfDay(const QDate& day)
{
    // One day is 1.0, so the last millisecond is a fraction: 86,399,999 / 86,400,000 is added to
    // the day's 00:00. Adding a full 1.0 would give 00:00 of the next day, and the `<=` and `>`
    // tests below would then take in a trip starting exactly at midnight.
    return fromDate(day) + (kMsPerDay - 1.0) / kMsPerDay;
}

namespace {

// Callers pass the whole journal, not the cut part: one fixed reading in any trip is enough for
// both parts to get fixed ends.
bool anyOdometerLocked(const std::vector<ResbokStruct>& records)
{
    return std::any_of(records.begin(), records.end(), [](const ResbokStruct& r) {
        return r.flags.GetBit(rflag::TripInLocked) || r.flags.GetBit(rflag::TripOutLocked);
    });
}

void lockEnds(std::vector<ResbokStruct>& part, bool first, bool last)
{
    // front() and back() are undefined on an empty vector, and a split can well leave one side
    // empty. A part with a single trip gets both bits on that trip. Bits are only set here, so
    // readings already fixed stay fixed.
    if (part.empty())
        return;
    if (first)
        part.front().flags.SetBit(rflag::TripInLocked, true);
    if (last)
        part.back().flags.SetBit(rflag::TripOutLocked, true);
}

} // namespace

ArchiveSplit SplitForArchive(const std::vector<ResbokStruct>& records, const QDate& lastDay)
{
    const double cutoff = EndOfDay(lastDay);
    ArchiveSplit split;
    // Only the start decides, and the list order is kept in both parts. With lastDay 31 March, a
    // trip from 31 March 23:30 to 1 April 00:40 is archived whole; one starting 1 April 00:00
    // stays.
    for (const ResbokStruct& r : records)
        (r.o_start_date_time > cutoff ? split.remaining : split.archived).push_back(r);
    if (anyOdometerLocked(records)) {
        // The end of the remaining part is not a new cut, so its last trip keeps the bits it had.
        // The archived part stands alone and is fixed at both ends.
        lockEnds(split.remaining, true, false);
        lockEnds(split.archived, true, true);
    }
    return split;
}

std::vector<ResbokStruct> PeriodCopy(const std::vector<ResbokStruct>& records, const QDate& from, const QDate& to)
{
    const double first = fromDate(from), last = EndOfDay(to);
    std::vector<ResbokStruct> copy;
    // Unlike SplitForArchive, this needs the whole trip inside the period: one that starts on the
    // last day but ends after midnight is left out.
    for (const ResbokStruct& r : records)
        if (r.o_start_date_time >= first && r.o_slut_date_time <= last)
            copy.push_back(r);
    if (anyOdometerLocked(records))
        lockEnds(copy, true, true);
    return copy;
}

SaveOutcome WriteArchiveFile(const QString& path, const JournalState& state, const std::vector<ResbokStruct>& records,
                             std::optional<model_type> model)
{
    // The count comes from the trips being written, not from the journal, which usually holds
    // more.
    ResbokHeaderStructVer1 header = BuildSaveHeader(state.lhs, state.ActiveUnit, records.size(), state.ResbokName, model);
    // ReadArchiveFile turns down files with a password, so an archive that kept the journal's
    // password could not be merged back.
    header.Password = {};
    // The null pointer stands for a journal without its own working hours; the pointer otherwise
    // refers to the caller's state and is only needed during the call.
    const bool own = header.flags.GetBit(hflag::OwnWorkDays);
    return WriteResbokArchiveFile(path, header, records, own ? &state.WorkDays : nullptr);
}

// The order is what protects the trips: split into copies, write the file, and only then replace
// the journal's list. With 100 trips of which 40 are old, a failed write leaves 100 in the
// journal, and a successful one leaves 60.
ArchiveOutcome ArchiveOldTrips(JournalState& state, const QString& path, const QDate& lastDay,
                               std::optional<model_type> model)
{
    ArchiveSplit split = SplitForArchive(state.ResbokData, lastDay);
    ArchiveOutcome outcome;
    // Taken before the write, so on failure it tells how many trips would have moved.
    outcome.archived = split.archived.size();
    // This case writes no file but still runs on to the assignment below. The list then holds the
    // same trips, though the first may have gained a fixed start reading, and the journal is
    // marked changed.
    if (split.archived.empty()) {
        outcome.kind = ArchiveOutcome::NothingOld;
    } else {
        const SaveOutcome written = WriteArchiveFile(path, state, split.archived, model);
        if (written.result == SaveResult::Failed) {
            // The old trips live only in the journal: it stays exactly as it was.
            outcome.kind = ArchiveOutcome::Failed;
            outcome.error = written.error;
            return outcome;
        }
        outcome.kind = ArchiveOutcome::Written;
    }
    state.ResbokData = std::move(split.remaining);
    state.MustSaveResbokData = true;
    return outcome;
}

std::size_t CountTripsBefore(const std::vector<ResbokStruct>& records, const QDate& day)
{
    const double first = fromDate(day);
    // The same strict comparison as in EraseTripsBefore, so the number shown before an erase
    // equals the number removed. Keep the two tests alike.
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                   [first](const ResbokStruct& r) { return r.o_start_date_time < first; }));
}

std::size_t EraseTripsBefore(JournalState& state, const QDate& day)
{
    const double first = fromDate(day);
    const std::size_t before = state.ResbokData.size();
    // Judged by start alone: a trip that begins the evening before `day` and ends on it is removed
    // too.
    std::erase_if(state.ResbokData, [first](const ResbokStruct& r) { return r.o_start_date_time < first; });
    state.MustSaveResbokData = true;
    return before - state.ResbokData.size();
}

// The checks run from the file as a whole to its header, and the first that fails sets the
// message; error is left as it was on success. The detailed read error is replaced by one general
// text. The trips are not loaded yet: the stream returned still has to go through
// LoadResbokStruct.
std::optional<ResbokFileStream> ReadArchiveFile(const QString& path, QString& error, const ResbokFileOptions& options)
{
    QString fileError;
    std::optional<ResbokFileStream> stream = IsOkResbokFile(path, fileError, options);
    if (!stream)
        error = QStringLiteral("Det gick inte att öppna filen eller filformatet är ej kompatibelt");
    else if (stream->header.ID_number == 0)
        error = QStringLiteral("Arkivfilen innehåller ogiltigt ID-nummer");
    else if (!WcharToStr(stream->header.Password).isEmpty())
        error = QStringLiteral("Lösenordsskyddade filer kan ej läsas in");
    else if (stream->header.NumRecords == 0)
        error = QStringLiteral("Ingen data i filen");
    else
        return stream;
    return std::nullopt;
}

// --- Restore --------------------------------------------------------------------------------

std::vector<RestoreStruct> RestoreData::backupsOf(quint64 wanted) const
{
    std::vector<RestoreStruct> out;
    std::copy_if(backups.begin(), backups.end(), std::back_inserter(out),
                 [wanted](const RestoreStruct& r) { return r.ID == wanted; });
    return out;
}

// The pointer leads into ids and becomes invalid when a row is added there, so use it before the
// list grows. An unknown ID gives null.
const IDStruct* RestoreData::id(quint64 wanted) const
{
    auto it = std::find_if(ids.begin(), ids.end(), [wanted](const IDStruct& i) { return i.ID == wanted; });
    return it == ids.end() ? nullptr : &*it;
}

namespace {

// A journal file's header and trips, quietly; none when it does not read or holds no trips.
struct ReadJournal {
    ResbokHeaderStructVer1 header;
    std::vector<ResbokStruct> records;
};

std::optional<ReadJournal> readQuietly(const QString& path)
{
    QString error;
    std::optional<ResbokFileStream> stream = IsOkResbokFile(path, error);
    if (!stream)
        return std::nullopt;
    // The header is copied out first because the stream is moved away on the next line.
    ReadJournal read {stream->header, {}};
    // An empty list counts as unreadable, which lets CollectRestoreData call front() and back() on
    // the records without a check.
    if (!LoadResbokStruct(std::move(*stream), read.records, nullptr, true) || read.records.empty())
        return std::nullopt;
    return read;
}

} // namespace

// Works in two passes: the backups create the rows in ids, then the working folder's files fill in
// the current state of those rows. A journal without a readable backup therefore never shows up.
RestoreData CollectRestoreData(const WorkingFolder& folder, StatusSink* status)
{
    RestoreData data;
    const QString backupDir = platform::resolveFileName(folder.GetWorkingPath(), QStringLiteral("Backup"));
    const QStringList files = platform::matchFilesAnyCase(backupDir, QStringLiteral("Log_*.bin"));
    int found = 0;
    for (const QString& name : files) {
        // Counts files looked at, before they are read, so it can end higher than the number of
        // backups listed.
        if (status)
            status->SyncStatus(QStringLiteral("Hittar %1 backup filer...").arg(++found));
        const QString path = QDir(backupDir).filePath(name);
        const std::optional<ReadJournal> read = readQuietly(path);
        if (!read)
            continue;
        RestoreStruct row;
        row.ID = read->header.ID_number;
        row.NumLogs = static_cast<qint64>(read->records.size());
        row.FirstDate = read->records.front().o_start_date_time;
        row.LastDate = read->records.back().o_slut_date_time;
        row.BackupDate = fromQDateTime(QFileInfo(path).lastModified());
        row.Filename = name;
        data.backups.push_back(row);
        // The first backup met for an ID supplies the model and name; later ones only add to
        // backups.
        if (!data.id(row.ID)) {
            IDStruct id;
            id.ID = row.ID;
            id.model = read->header.Model;
            id.name = WcharToStr(read->header.name);
            data.ids.push_back(id);
        }
    }
    for (const QString& name : platform::matchFilesAnyCase(folder.GetWorkingPath(), QStringLiteral("Log_*.bin"))) {
        const std::optional<ReadJournal> read = readQuietly(folder.GetWorkingPath() + name);
        if (!read)
            continue;
        for (IDStruct& id : data.ids) {
            // With two files holding the same ID, the first that reads is kept as the current one
            // and later ones are passed over.
            if (id.ID != read->header.ID_number || id.Existing)
                continue;
            id.Existing = true;
            id.CurrentNumLogs = static_cast<qint64>(read->records.size());
            id.CurrentFirstDate = read->records.front().o_start_date_time;
            id.CurrentLastDate = read->records.back().o_slut_date_time;
            id.Filename = name;
        }
    }
    if (status)
        status->SyncStatus(QStringLiteral("Sammanställer..."));
    // Stable, so backups with equal time stamps keep the order in which the files were listed.
    std::stable_sort(data.backups.begin(), data.backups.end(),
                     [](const RestoreStruct& a, const RestoreStruct& b) { return a.BackupDate < b.BackupDate; });
    return data;
}

QString RestoreComboText(const IDStruct& id)
{
    return RecorderIdText(id.ID, id.model) + QStringLiteral(" (") + id.name + QLatin1Char(')');
}

// The lock comes before any file is read or written, and the outcome starts as Failed, so an early
// return needs to set only the reason. Once the lock is held, each way out has to pass through
// DeleteLogLock; a new return added below must do the same.
RestoreOutcome RestoreJournalFromBackup(const WorkingFolder& folder, const RestoreStruct& backup,
                                        const QString& currentFilename, const QString& computerAndUser)
{
    RestoreOutcome outcome;
    const LockCheck lock = AcquireJournalLock(folder, backup.ID, computerAndUser);
    if (lock.kind == LockCheck::Foreign) {
        outcome.kind = RestoreOutcome::Locked;
        outcome.foreignLock = lock.foreignName;
        return outcome;
    }
    if (lock.kind == LockCheck::Failed) {
        outcome.error = QStringLiteral("Låsfilen för körjournalen kunde inte skapas");
        if (!lock.reason.isEmpty())
            outcome.error += QStringLiteral("\r\n") + lock.reason;
        return outcome;
    }
    // A lock of ours that was there before stays; the one taken here is given up at the end.
    const QString lockName = lock.kind == LockCheck::Created ? LogLockName(backup.ID, computerAndUser) : QString();

    const QString backupDir = platform::resolveFileName(folder.GetWorkingPath(), QStringLiteral("Backup"));
    QFile source(QDir(backupDir).filePath(backup.Filename));
    QByteArray bytes;
    if (source.open(QIODevice::ReadOnly))
        bytes = source.readAll();
    // Empty covers a file that did not open as well as one without content; the size comparison
    // catches a read that stopped short. Either would otherwise overwrite the current journal with
    // damaged data.
    if (bytes.isEmpty() || bytes.size() != source.size()) {
        DeleteLogLock(folder, lockName);
        outcome.error = QStringLiteral("Backupfilen kunde inte läsas: ") + backup.Filename;
        return outcome;
    }
    const QString targetName = currentFilename.isEmpty() ? JournalFileName(backup.ID) : currentFilename;
    const QString target = folder.filePath(targetName);
    // The chosen backup is already in memory here, so whatever this writes cannot change the bytes
    // being restored.
    BackupFile(folder, QFileInfo(target).fileName(), false);
    const platform::WriteResult written =
        platform::writeFileAtomically(target, bytes, platform::withSuffixReplaced(target, QStringLiteral(".bak")));
    // Released before the result is looked at, so success and failure share this one call.
    DeleteLogLock(folder, lockName);
    if (!written) {
        outcome.error = written.error;
        return outcome;
    }
    outcome.kind = RestoreOutcome::Restored;
    return outcome;
}

} // namespace resbok
