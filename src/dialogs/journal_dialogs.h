#pragma once
// Dialogs about a journal's identity: TForm8 configures the open journal (name, registration
// number, password, group); TForm45 names a new, empty journal of an attached recorder.

#include "dialogs/resbok_dialog.h"
#include "journal/journals/journal_password.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace Ui {
class TForm8;
class TForm45;
}

namespace resbok {

class TForm28;

struct JournalConfig {
    QString name;
    QString regNumber;
    QString idText;          // the recorder ID as shown ("0x…" or decimal)
    QString password;        // the header's password; empty when none
    // The groups in use, in table order; empty list with groupsExist false: no group table.
    bool groupsExist = false;
    QStringList groups;
    int groupIndex = 0;      // 0: "Standard grupp", else 1 + the position in groups
    bool serviceMode = false;  // a site archive is open: TForm28 shows the current password
};

class TForm8 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm8(QWidget* parent = nullptr);
    ~TForm8() override;

    QString Password;  // the password being edited; empty: none

    void Fill(const JournalConfig& config);
    // What the dialog holds when it closes with "Ändra" (6).
    JournalConfig Result() const;

    void Button3Click();  // "Aktivera"
    void Button4Click();  // "Ändra Lösenord"
    void Button5Click();  // "Inaktivera"

    Ui::TForm8* ui() const { return ui_.get(); }

private:
    void updatePasswordButtons();
    TForm28& passwordDialog();
    // TForm28 in this mode; the value it accepted (empty for a removal), none when cancelled.
    std::optional<QString> askPassword(SecretMode mode, const QString& current);
    std::unique_ptr<Ui::TForm8> ui_;
    TForm28* passwordDialog_ = nullptr;
    bool serviceMode_ = false;
};

class TForm45 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm45(QWidget* parent = nullptr);
    ~TForm45() override;

    // secondFamily: the registration number and the ID for the mobile app are offered.
    void Fill(const QString& name, const QString& idText, bool secondFamily);
    double StartOdometerKm() const;
    QString RegNumber() const;
    QString JournalName() const;  // trimmed

    Ui::TForm45* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm45> ui_;
};

} // namespace resbok
