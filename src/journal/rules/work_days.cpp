/*
 * Keeps one entry of working hours per weekday and moves the set between memory, the shared file
 * and the journal. Loading picks the journal's own set or the shared file, and falls back to the
 * defaults plus an error text when the file cannot be used. Saving goes by the same header flag:
 * either the shared file is rewritten or the caller's mustSaveJournal is raised. No set is cached
 * here, so the caller holds the one in force and passes it in.
 */
#include "journal/rules/work_days.h"

#include "journal/records/date_time.h"
#include "journal/rules/holiday_calendar.h"
#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace resbok {

namespace {

constexpr int kWholeDayEndMs = 86399999;  // 23:59:59.999

// Stored times and trip moments go through the same split, so comparisons are made in whole
// milliseconds and not on raw day fractions.
int msOfDay(double dateTime)
{
    return splitDateTime(dateTime).msOfDay;
}

QString unreadableText(const QString& path)
{
    return QStringLiteral("Arbetstiderna i %1 kunde inte läsas in. Standardinställningen används "
                          "tills arbetstiderna sparas på nytt; filen lämnas orörd.")
        .arg(path);
}

WorkDaysLoad fail(const QString& error, StatusSink* status)
{
    if (status)
        status->SyncMemo(error);
    return {SetDefaultWorkDays(), error};
}

} // namespace

double WorkTime(int h, int m, int s, int ms)
{
    // 16:30:59.999 is 59459999 ms, about 0.6882 of a day.
    return ((h * 3600000.0) + (m * 60000.0) + (s * 1000.0) + ms) / kMsPerDay;
}

WorkDaysStruct SetDefaultWorkDays()
{
    WorkDaysStruct w;
    for (int d = 0; d < 7; ++d) {
        WorkDayEntry& e = w.Workday[static_cast<std::size_t>(d)];
        e.start = WorkTime(8, 0);
        e.end = WorkTime(16, 30, 59, 999);
        // Index 0 is Sunday, so 1 to 5 are Monday to Friday. The weekend gets hours too, but they
        // have no effect while workday is 0.
        e.workday = (d >= 1 && d <= 5) ? 1 : 0;
    }
    return w;
}

bool OutsideWorkHours(const WorkDaysStruct& workDays, double dateTime)
{
    const DaySplit at = splitDateTime(dateTime);
    if (!at.date.isValid())
        return true;
    const int d = GetDayOfWeekSpecial(at.date, true, true).dow;
    const WorkDayEntry& e = workDays.Workday[static_cast<std::size_t>(d)];
    if (e.workday == 0)
        return true;
    // With the default end, 16:30:59.999 is still inside and 16:31:00.000 is outside.
    return at.msOfDay < msOfDay(e.start) || at.msOfDay > msOfDay(e.end);
}

WorkDayChoice WorkDayChoiceOf(const WorkDayEntry& entry)
{
    // Tested before the times, because a day off may still hold hours, as the default Sunday does.
    if (entry.workday == 0)
        return WorkDayChoice::NotWorkDay;
    if (msOfDay(entry.start) != 0 || msOfDay(entry.end) != kWholeDayEndMs)
        return WorkDayChoice::Hours;
    return WorkDayChoice::WholeDay;
}

void SetWorkDayChoice(WorkDayEntry& entry, WorkDayChoice choice, double start, double end)
{
    switch (choice) {
    case WorkDayChoice::Hours:
        entry.start = start;
        entry.end = end;
        entry.workday = 1;
        break;
    case WorkDayChoice::WholeDay:
        entry.start = 0;
        entry.end = WorkTime(23, 59, 59, 999);
        entry.workday = 1;
        break;
    case WorkDayChoice::NotWorkDay:
        entry.start = 0;
        entry.end = 0;
        entry.workday = 0;
        break;
    }
}

int WorkDayEntryOfRow(int row)
{
    // Row 0 gives entry 1 and row 5 gives entry 6; row 6, like a row out of range, gives entry 0.
    return row >= 0 && row < 6 ? row + 1 : 0;
}

bool JournalOwnsWorkDays(const ResbokHeaderStructVer1* loadedHeader)
{
    return loadedHeader && loadedHeader->flags.GetBit(hflag::OwnWorkDays);
}

WorkDaysLoad LoadSharedWorkDays(const WorkingFolder& folder, StatusSink* status)
{
    const QString name = QString::fromLatin1(kWorkDaysFileName);
    const QString path = folder.filePath(name);
    const QFileInfo info(path);
    // A symbolic link whose target is missing does not count as existing, hence the second test:
    // such a link goes on to fail the isFile check below and is reported, not replaced by a new
    // default file.
    if (!info.exists() && !info.isSymLink()) {
        WorkDaysLoad load {SetDefaultWorkDays(), {}};
        const SaveOutcome saved = SaveSharedWorkDays(folder, load.workDays, status);
        if (saved.result == SaveResult::Failed)
            load.error = saved.error;
        return load;
    }

    BackupFile(folder, name, true);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return fail(unreadableText(path), status);
    const qint64 size = file.size();
    // The length decides the format, so any other size is refused before a byte is read.
    if (size != qint64(kWorkDaysSize) && size != qint64(kWorkDaysOldSize))
        return fail(unreadableText(path), status);
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return fail(unreadableText(path), status);
    const std::optional<WorkDaysStruct> decoded = decodeWorkDays(bytes);
    if (!decoded)
        return fail(unreadableText(path), status);

    WorkDaysLoad load {*decoded, {}};
    if (size == qint64(kWorkDaysOldSize)) {
        // Closed first because the save replaces this same path, which an open handle can block on
        // Windows.
        file.close();
        const SaveOutcome saved = SaveSharedWorkDays(folder, load.workDays, status);
        if (saved.result == SaveResult::Failed)
            load.error = saved.error;
    }
    return load;
}

WorkDaysLoad LoadWorkDays(const WorkingFolder& folder, const ResbokHeaderStructVer1* loadedHeader,
                          const std::optional<WorkDaysStruct>& journalSet, StatusSink* status)
{
    // A journal marked as having its own set but whose file carries none falls back to the shared
    // set rather than keeping whatever the previous journal had.
    if (JournalOwnsWorkDays(loadedHeader) && journalSet)
        return {*journalSet, {}};
    return LoadSharedWorkDays(folder, status);
}

SaveOutcome SaveSharedWorkDays(const WorkingFolder& folder, const WorkDaysStruct& workDays, StatusSink* status)
{
    const QString name = QString::fromLatin1(kWorkDaysFileName);
    const QString path = folder.filePath(name);
    BackupFile(folder, name, false);
    const platform::WriteResult written = platform::writeFileAtomically(
        path, encodeWorkDays(workDays), platform::withSuffixReplaced(path, QStringLiteral(".bak")));
    if (!written) {
        const QString error = QStringLiteral("Arbetstiderna kunde inte sparas i %1 (%2)").arg(path, written.error);
        if (status)
            status->SyncMemo(error);
        return {SaveResult::Failed, error};
    }
    return {SaveResult::Written, {}};
}

SaveOutcome SaveWorkDays(const WorkingFolder& folder, const ResbokHeaderStructVer1* loadedHeader,
                         const WorkDaysStruct& workDays, bool& mustSaveJournal, StatusSink* status)
{
    if (JournalOwnsWorkDays(loadedHeader)) {
        mustSaveJournal = true;
        return {SaveResult::Unchanged, {}};
    }
    return SaveSharedWorkDays(folder, workDays, status);
}

SaveOutcome ApplyWorkDaysDialog(const WorkingFolder& folder, ResbokHeaderStructVer1* loadedHeader, bool ownSet,
                                const WorkDaysStruct& edited, WorkDaysStruct& workDays, bool& mustSaveJournal,
                                StatusSink* status)
{
    // Done before anything is stored, so the edited hours stay in force even when the save fails.
    workDays = edited;
    if (loadedHeader && loadedHeader->flags.GetBit(hflag::OwnWorkDays) != ownSet) {
        // The flag must change before SaveWorkDays, which reads it to choose the target: with
        // ownSet turned off this set goes to the shared file, while the journal still needs saving
        // to record the switch.
        loadedHeader->flags.SetBit(hflag::OwnWorkDays, ownSet);
        mustSaveJournal = true;
    }
    return SaveWorkDays(folder, loadedHeader, workDays, mustSaveJournal, status);
}

} // namespace resbok
