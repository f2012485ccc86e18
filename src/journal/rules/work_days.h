#pragma once
// Working hours in force: the shared set in Workdays.bin, or a journal's own set carried in its
// journal file (header flag bit 12). Deciding whether a moment lies outside them, the defaults,
// and the three choices the working-hours dialog offers for a day.

#include "journal/records/journal_file.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"
#include "journal/records/work_days_struct.h"

#include <QString>

#include <optional>

namespace resbok {

inline constexpr char kWorkDaysFileName[] = "Workdays.bin";

// A time of day as the stored date-time (day 0 plus the fraction).
double WorkTime(int h, int m, int s = 0, int ms = 0);

// Every day 08:00:00.000 to 16:30:59.999; Monday to Friday are work days.
WorkDaysStruct SetDefaultWorkDays();

// True when dateTime lies outside the working hours of its day class (holidays count as Sunday,
// eves as Saturday, half days as ordinary days). Start and end themselves are inside.
bool OutsideWorkHours(const WorkDaysStruct& workDays, double dateTime);

// The dialog's three states of a day.
enum class WorkDayChoice {
    Hours = 0,       // "Arbetsdag enligt Start/Slut-tid"
    WholeDay = 1,    // "Arbetsdag, hela dagen (24 timmar)": 00:00:00.000 to 23:59:59.999
    NotWorkDay = 2,  // "Icke arbetsdag": start 0, end 0
};
WorkDayChoice WorkDayChoiceOf(const WorkDayEntry& entry);
// Hours take start and end as given; the other two choices set their fixed values.
void SetWorkDayChoice(WorkDayEntry& entry, WorkDayChoice choice, double start = 0, double end = 0);
// The dialog lists Monday to Saturday, then Sunday: the entry shown in row 0..6.
int WorkDayEntryOfRow(int row);

// The open journal keeps its own set: a header is loaded and its flag bit 12 is set.
bool JournalOwnsWorkDays(const ResbokHeaderStructVer1* loadedHeader);

struct WorkDaysLoad {
    WorkDaysStruct workDays;
    QString error;  // empty, or what the user was told
};

// The shared set from Workdays.bin. A missing file is created with the defaults; a 140-byte file
// is widened and saved in the 168-byte form. A file that exists but cannot be opened, read or
// understood is left as it is: the defaults are used in memory and the user is told.
WorkDaysLoad LoadSharedWorkDays(const WorkingFolder& folder, StatusSink* status = nullptr);

// The working hours for a loaded journal (or none: loadedHeader null): its own set when the
// header says it has one and the journal file carried it, otherwise the shared set.
WorkDaysLoad LoadWorkDays(const WorkingFolder& folder, const ResbokHeaderStructVer1* loadedHeader,
                          const std::optional<WorkDaysStruct>& journalSet, StatusSink* status = nullptr);

// Workdays.bin anew with a daily backup copy first; a failure is reported and leaves the previous
// file.
SaveOutcome SaveSharedWorkDays(const WorkingFolder& folder, const WorkDaysStruct& workDays,
                               StatusSink* status = nullptr);

// Stores the working hours where they belong: a journal's own set is saved with the journal
// (mustSaveJournal is set, nothing is written here); otherwise Workdays.bin.
SaveOutcome SaveWorkDays(const WorkingFolder& folder, const ResbokHeaderStructVer1* loadedHeader,
                         const WorkDaysStruct& workDays, bool& mustSaveJournal, StatusSink* status = nullptr);

// The working-hours dialog accepted: the edited set becomes the one in force; with a loaded header
// its flag bit 12 takes ownSet (a change marks the journal to be saved, so the journal file follows
// the switch), then the set is stored where it now belongs. The caller re-runs the names, rules,
// per diem and pay-station passes afterwards.
SaveOutcome ApplyWorkDaysDialog(const WorkingFolder& folder, ResbokHeaderStructVer1* loadedHeader, bool ownSet,
                                const WorkDaysStruct& edited, WorkDaysStruct& workDays, bool& mustSaveJournal,
                                StatusSink* status = nullptr);

} // namespace resbok
