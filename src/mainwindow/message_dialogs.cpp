/*
 * Turns a dialog kind into an icon, a set of buttons and a modal result, and blocks in exec()
 * until the user has answered. The question kinds return from their own branches; the kinds left
 * over share the single OK button at the end.
 */
#include "mainwindow/message_dialogs.h"

#include "dialogs/modal_result.h"

#include <QMessageBox>
#include <QPushButton>

namespace resbok {

int QtMessageDialogs::Show(DialogKind kind, const QString& caption, const QString& text)
{
    QMessageBox box(parent_);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (kind) {
    case DialogKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case DialogKind::Warning:
    case DialogKind::WarningYesNo:
        box.setIcon(QMessageBox::Warning);
        break;
    case DialogKind::Info:
        box.setIcon(QMessageBox::Information);
        break;
    case DialogKind::ConfirmationYesNo:
        box.setIcon(QMessageBox::Question);
        break;
    case DialogKind::RetryAbort:
        box.setIcon(QMessageBox::Critical);
        break;
    }

    if (kind == DialogKind::WarningYesNo || kind == DialogKind::ConfirmationYesNo) {
        // A button added by text and role has no standard code, so the answer is read from
        // clickedButton() and not from the value of exec().
        QPushButton* yes = box.addButton(QObject::tr("Ja"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QObject::tr("Nej"), QMessageBox::NoRole);
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? mr::Yes : mr::No;
    }
    if (kind == DialogKind::RetryAbort) {
        QPushButton* retry = box.addButton(QObject::tr("Nytt försök"), QMessageBox::AcceptRole);
        QPushButton* abort = box.addButton(QObject::tr("Avbryt"), QMessageBox::RejectRole);
        box.setDefaultButton(abort);
        box.setEscapeButton(abort);
        box.exec();
        if (box.clickedButton() == retry)
            return mr::Retry;
        if (box.clickedButton() == abort)
            return mr::Abort;
        // Reached only when neither button counts as clicked, so callers can tell this from a
        // chosen abort.
        return mr::None;
    }
    // The result is mr::OK however the box is closed.
    box.addButton(QMessageBox::Ok);
    box.exec();
    return mr::OK;
}

} // namespace resbok
