#pragma once
// One running copy of the program per user and computer. A second copy beside the first would
// keep its own journal and places register in memory and write over the first one's changes, so
// it tells the user and ends. The mark is a lock file held until the program ends, in the user's
// private temporary folder and named after the computer (a home folder on a network share is
// shared by the user's computers).

#include "platform/held_lock_file.h"

#include <QString>

namespace resbok::platform {

// Takes the mark into `hold`; false when another copy of the program holds it. folder empty:
// privateTempFolder(). A mark that cannot be made at all does not stop the program (the journal
// and places locks still keep two copies apart).
bool ClaimProgramInstance(HeldLockFile& hold, const QString& folder = {});

// What the second copy tells the user before it ends.
QString ProgramRunsAlreadyText();

} // namespace resbok::platform
