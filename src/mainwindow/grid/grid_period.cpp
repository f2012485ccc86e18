#include "mainwindow/grid/grid_period.h"

namespace resbok {

QStringList PeriodItemTexts() { return {}; }
PeriodSpan PeriodItemSpan(PeriodItem, double) { return {}; }
void UpdateDateRange(std::span<const ResbokStruct>, PeriodItem, DatePickerState&, DatePickerState&, bool, double,
                     QStringList*)
{
}
bool SetFullFilterDate(std::span<const ResbokStruct>, DatePickerState&, DatePickerState&, bool, double, QStringList*)
{
    return false;
}
double StartOfPickedDay(double picked) { return picked; }
double EndOfPickedDay(double picked) { return picked; }

} // namespace resbok
