#pragma once
// The password and PIN dialogs: TForm28 sets, changes or removes a journal password or a
// recorder PIN; TForm29 asks for the password of a journal or the PIN of a recorder.

#include "dialogs/resbok_dialog.h"
#include "journal/journals/journal_password.h"

#include <memory>

namespace Ui {
class TForm28;
class TForm29;
}

namespace resbok {

class TForm28 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm28(QWidget* parent = nullptr);
    ~TForm28() override;

    int MaxLength = 15;
    int MinLength = 4;
    bool DigitsOnly = false;
    SecretMode Mode = SecretMode::Set;
    QString Password;  // the current value that Change and Remove check against

    void SetupForPassword();
    void SetupForPin();
    void SetMaxLength(int n);
    // Sets the mode and the current value, enables the rows the mode uses, clears the three
    // edits, disables OK and puts the focus into the first enabled edit. Entries of the current
    // value accept as many characters as it has (a PIN of five digits can be typed).
    void Prepare(SecretMode mode, const QString& current);
    // Service mode (a site archive is open): the current value is shown.
    void ShowCurrent(bool serviceMode);
    void ValidateEntries();
    QString NewValue() const;

    Ui::TForm28* ui() const { return ui_.get(); }

private:
    void applyFilter();
    std::unique_ptr<Ui::TForm28> ui_;
};

class TForm29 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm29(QWidget* parent = nullptr);
    ~TForm29() override;

    QString CorrectPassword;

    // A journal password: the entry preset (the remembered password), any character, the
    // "Kom ihåg lösenord" box shown and cleared.
    void PrepareForPassword(const QString& preset, const QString& expected, bool serviceMode);
    // A recorder PIN as its digits ("0007", "12345"): the entry empty, digits only, as many as
    // the PIN has; no remember box.
    // hint: the words before the PIN on the service-mode hint line ("Lösen: " for the read-out's
    // prompt, "Pin: " for the settings dialog's).
    void PrepareForPin(const QString& pin, bool serviceMode, const QString& hint = QStringLiteral("Lösen: "));
    QString Typed() const;
    bool Remember() const;
    void Edit1Change();

    Ui::TForm29* ui() const { return ui_.get(); }

private:
    void prepare(const QString& expected, bool serviceMode);
    std::unique_ptr<Ui::TForm29> ui_;
};

} // namespace resbok
