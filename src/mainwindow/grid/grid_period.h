#pragma once
// The period of the filter: the twelve items of the period combo, the two date pickers they set,
// and the whole span of a journal. Pure functions over plain picker state, with "now" passed in,
// so the main window, the statistics and the compilation dialog share them and tests fix today.

#include "journal/records/resbok_struct.h"

#include <QString>
#include <QStringList>

#include <span>

namespace resbok {

// The period combo's items in the main window's order; the compilation dialog shows the same
// without the two week items and maps its own index onto these.
enum class PeriodItem : int {
    None = -1,          // no item chosen
    DatesBelow = 0,     // "Datum nedan"
    All = 1,            // "Allt tillgängligt"
    ThisWeek = 2,       // "Denna veckan"
    ThisMonth = 3,      // "Denna månaden"
    ThisQuarter = 4,    // "Detta kvartalet"
    ThisHalfYear = 5,   // "Detta halvåret"
    ThisYear = 6,       // "Detta året"
    LastWeek = 7,       // "Förra veckan"
    LastMonth = 8,      // "Förra månaden"
    LastQuarter = 9,    // "Förra kvartalet"
    LastHalfYear = 10,  // "Förra halvåret"
    LastYear = 11,      // "Förra året"
};

// The combo's texts, index = PeriodItem value.
QStringList PeriodItemTexts();

// One date picker as the filter uses it. Date-times as the records hold them.
struct DatePickerState {
    double date = 0;
    double minDate = 0;
    double maxDate = 0;
    bool enabled = true;
};

// First and last moment of a period item that names a fixed span (not DatesBelow, not All).
struct PeriodSpan {
    double first = 0;
    double last = 0;
};
PeriodSpan PeriodItemSpan(PeriodItem item, double now);

// Sets the two pickers from the chosen item. errors: what SetFullFilterDate reports for "Allt
// tillgängligt" (shown in the status window).
void UpdateDateRange(std::span<const ResbokStruct> data, PeriodItem item, DatePickerState& start,
                     DatePickerState& slut, bool extend, double now, QStringList* errors = nullptr);

// Sets the pickers to the whole span of the journal: the start picker to its first day at
// 00:00, the end picker to its last day at 23:59:59.999 (with extend: only when that widens the
// present choice). A date outside 2007-01-01..now leaves its picker as it was and adds
// "Ogiltigt start datum i körjournal: " or "Ogiltigt slut datum i körjournal: " with the date
// to errors. True when either date was invalid.
bool SetFullFilterDate(std::span<const ResbokStruct> data, DatePickerState& start, DatePickerState& slut,
                       bool extend, double now, QStringList* errors = nullptr);

// The date picked by the user, as each picker keeps it: the start at 00:00:00.000, the end at
// 23:59:59.999 of the picked day.
double StartOfPickedDay(double picked);
double EndOfPickedDay(double picked);

} // namespace resbok
