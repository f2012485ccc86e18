/*
 * Shows dialogs through one replaceable function held for the whole process, after fitting each
 * dialog to its texts.
 */
#include "dialogs/modal_runner.h"

#include "dialogs/fit_to_texts.h"

#include <QDialog>

#include <utility>

namespace resbok {

namespace {

ModalRunner& current()
{
    // Starts empty, which makes ExecModal fall through to the dialog's own event loop.
    static ModalRunner runner;
    return runner;
}

} // namespace

int ExecModal(QDialog& dialog)
{
    FitToTexts(dialog);
    if (const ModalRunner& runner = current())
        return runner(dialog);
    return dialog.exec();
}

ModalRunner SetModalRunner(ModalRunner runner)
{
    return std::exchange(current(), std::move(runner));
}

} // namespace resbok
