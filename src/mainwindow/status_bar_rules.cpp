/*
 * Shares the bar's width in order of priority and gives any rest to the note.
 */
#include "mainwindow/status_bar_rules.h"

#include <algorithm>

namespace resbok {

StatusBarWidths ShareStatusBar(int bar, const StatusBarNeeds& needs)
{
    int left = std::max(0, bar);
    const auto take = [&left](int want) {
        const int got = std::clamp(want, 0, left);
        left -= got;
        return got;
    };
    StatusBarWidths w;
    w.note = take(needs.note);
    w.recorder = take(std::min(needs.recorderEssential, needs.recorder));
    w.summary = take(needs.summary);
    // With bar 100, note 30, recorder 50 (essential 20) and summary 40, 10 remain here and the
    // recorder ends at 30.
    w.recorder += take(needs.recorder - w.recorder);
    w.note += left;
    return w;
}

} // namespace resbok
