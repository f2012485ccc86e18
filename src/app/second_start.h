#pragma once
// What a start does when another copy of the program holds the name of the running copy.

#include <QStringList>

#include <optional>

namespace resbok {

namespace platform {
class ProgramInstance;
}

// Claims the running copy's name for this process, or hands `arguments` to the copy that holds
// it. Returns the exit code when this start ends here (handed over: 0), nothing when it goes on
// as the running copy. A copy that is still ending is waited for (with a window the user can
// cancel); a name that cannot be used is told, and the user chooses whether to start anyway.
std::optional<int> SecondStart(platform::ProgramInstance& instance, const QStringList& arguments);

} // namespace resbok
