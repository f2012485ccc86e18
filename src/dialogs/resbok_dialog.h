#pragma once
// Base of the program's dialogs: Escape and the close box end the dialog with its own cancel
// code from the one table in dialog_codes.cpp, not with QDialog's Rejected.

#include <QDialog>

namespace resbok {

// The modal result Escape and the close box give the dialog with this object name ("TForm28");
// mr::Cancel unless the table says otherwise.
int DialogCancelCode(const QString& objectName);

class ResbokDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

    void reject() override;
};

} // namespace resbok
