/*
 * Swaps in a modal runner for one object's lifetime that answers each dialog from a queue of
 * steps.
 */
#include "support/window/window_fakes.h"

#include <gtest/gtest.h>

namespace resbok::test {

ScriptedModalRunner::ScriptedModalRunner()
{
    previous_ = SetModalRunner([this](QDialog& dialog) {
        shown << dialog.objectName();
        if (steps.empty()) {
            ADD_FAILURE() << "unexpected modal dialog " << dialog.objectName().toStdString();
            return 2;
        }
        // Taken off the queue before it runs, so a dialog opened within the step gets the
        // following one.
        Step step = std::move(steps.front());
        steps.pop_front();
        return step(dialog);
    });
}

ScriptedModalRunner::~ScriptedModalRunner()
{
    SetModalRunner(std::move(previous_));
}

} // namespace resbok::test
