// How the status bar's three fields share its width when their texts do not all fit.
#include "mainwindow/status_bar_rules.h"

#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace status_bar_rules_test {

using namespace resbok;

TEST(StatusBarRules, TheNoteComesFirstThenTheRecordersNameAndMemoryThenTheSummary)
{
    struct Case {
        const char* what;
        int bar;
        StatusBarNeeds needs;
        StatusBarWidths widths;
    };
    const Case cases[] = {
        // Everything fits: each its own, the note's field fills the rest.
        {"room for all", 1400, {300, 500, 400, 300}, {500, 500, 400}},
        {"no note, room for all", 1400, {0, 500, 400, 300}, {500, 500, 400}},
        // A long selection and a recorder on a long path: the recorder keeps its name and memory,
        // the summary gets what is left before the recorder's port.
        {"no note, long summary", 1000, {0, 700, 600, 450}, {0, 550, 450}},
        {"no note, summary fits beside the memory", 1000, {0, 500, 600, 450}, {0, 500, 500}},
        // A note is read whole; the summary gives way to it.
        {"note, long summary", 1400, {520, 900, 600, 470}, {520, 410, 470}},
        {"note, no summary", 1000, {520, 0, 600, 470}, {520, 0, 480}},
        // Narrower than the note itself: the note takes the bar.
        {"note wider than the bar", 400, {520, 900, 600, 470}, {400, 0, 0}},
        {"no room", 0, {520, 900, 600, 470}, {0, 0, 0}},
        // A recorder text without a port is all essential.
        {"state without a port", 900, {300, 700, 400, 400}, {300, 200, 400}},
    };
    for (const Case& c : cases) {
        const StatusBarWidths w = ShareStatusBar(c.bar, c.needs);
        EXPECT_EQ(w.note, c.widths.note) << c.what;
        EXPECT_EQ(w.summary, c.widths.summary) << c.what;
        EXPECT_EQ(w.recorder, c.widths.recorder) << c.what;
        EXPECT_LE(w.note + w.summary + w.recorder, std::max(0, c.bar)) << c.what;
    }
}

} // namespace status_bar_rules_test
