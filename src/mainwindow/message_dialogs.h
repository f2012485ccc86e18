#pragma once
// The modal message dialogs: error, warning and information with OK, yes/no questions with No
// as the default (Escape and the close box also answer No), and the retry-or-abort question of
// an unreadable journal file. The window reaches them through this interface so tests can answer
// without a blocking dialog.

#include <QString>

class QWidget;

namespace resbok {

enum class DialogKind {
    Error,              // OK
    Warning,            // OK
    Info,               // OK
    WarningYesNo,       // Yes / No, No the default
    ConfirmationYesNo,  // Yes / No, No the default
    RetryAbort,         // "Nytt försök" (Retry) / "Avbryt" (Abort), focus on "Avbryt"
};

class MessageDialogs {
public:
    virtual ~MessageDialogs() = default;
    // Shows the dialog and returns its modal result (mr::OK, Yes, No, Retry, Abort, or another
    // code when it was closed in some other way).
    virtual int Show(DialogKind kind, const QString& caption, const QString& text) = 0;
};

// The platform's message boxes, centred on parent.
class QtMessageDialogs final : public MessageDialogs {
public:
    explicit QtMessageDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    int Show(DialogKind kind, const QString& caption, const QString& text) override;

private:
    QWidget* parent_;
};

} // namespace resbok
