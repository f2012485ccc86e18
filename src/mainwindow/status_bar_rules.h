#pragma once
// How the status bar's three fields share its width, without widgets: the passing note
// (StatusText1), the selection summary (StatusText2) and the recorder's state (StatusText3).

namespace resbok {

// What each field needs to show its text whole (0 for an empty text); the recorder's state also
// what it needs for its name and memory alone (its port's path left out).
struct StatusBarNeeds {
    int note = 0;
    int summary = 0;
    int recorder = 0;
    int recorderEssential = 0;
};

struct StatusBarWidths {
    int note = 0;
    int summary = 0;
    int recorder = 0;
};

// Shares `bar` pixels. When all fit, each field gets what it needs and the note's field the rest.
// Otherwise, in this order: the note whole (it says what runs now and goes a second after it),
// the recorder's name and memory, the summary, then the rest of the recorder's state (its port);
// what is left over goes to the note's field, which fills the bar's left part.
StatusBarWidths ShareStatusBar(int bar, const StatusBarNeeds& needs);

} // namespace resbok
