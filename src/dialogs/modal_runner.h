#pragma once
// Every modal dialog of the program is shown through one runner, so a test can script a dialog
// (set its widgets, look at what is enabled, return a modal result) instead of running a nested
// event loop.

#include <functional>

class QDialog;

namespace resbok {

using ModalRunner = std::function<int(QDialog&)>;

// Shows the dialog modally and returns its modal result (dialogs/modal_result.h).
int ExecModal(QDialog& dialog);

// Replaces the runner and returns the one it replaces; an empty function restores the default,
// dialog.exec().
ModalRunner SetModalRunner(ModalRunner runner);

} // namespace resbok
