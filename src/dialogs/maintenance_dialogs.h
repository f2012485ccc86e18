#pragma once
// The recorder dialogs of the maintenance commands: TForm22 chooses one of several position
// databases or firmware images; TForm25 edits a second-family recorder's settings block.

#include "device/protocol/kavlon_structs.h"
#include "dialogs/resbok_dialog.h"

#include <QString>
#include <QStringList>

#include <bitset>
#include <functional>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace Ui {
class TForm22;
class TForm25;
}

namespace resbok {

// --- TForm22 "Välj" ---------------------------------------------------------------------------

class TForm22 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm22(QWidget* parent = nullptr);
    ~TForm22() override;

    // The question, the choices (none selected, OK disabled until one is), and whether the
    // button to the firmware information page is shown; the focus goes to the list.
    void Prepare(const QString& question, const QStringList& choices, bool showInformation);
    int Selected() const;
    // The firmware information page "Information om olika versioner" opens.
    QString InformationUrl;
    // Told when the desktop could not open the information page, whenever it answers: it may be
    // called after this window has closed.
    std::function<void(const QString&)> OpenFailed;

    QLabel* Label1;
    QListWidget* ListBox1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;

private:
    void ListBox1Change();
    std::unique_ptr<Ui::TForm22> ui_;
};

// --- TForm25 "Inställningar Kavlon" -----------------------------------------------------------

// The settings the dialog shows, one per control.
enum class KavlonSetting {
    AddTunnel, AddStart, LogStopTime, NoStartBeep, AutoLog, Reminder, ProgramChooses, MinLogMoving,
    TriggerVolt, SecondsTrigger, GpsPowerSave, LoggingDot, PinProtection, Pin, Count
};

class TForm25 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm25(QWidget* parent = nullptr);
    ~TForm25() override;

    // Fills every control from the block and shows or hides them by the firmware version
    // (major × 256 + minor); CheckPin is set only after filling. The focus goes to "Avbryt".
    void Fill(const device::EEPROM_data& block, int version);
    // The block as read with the settings the user changed put in; every setting the user did
    // not touch keeps its stored value, also one outside its control's range.
    device::EEPROM_data Result() const;
    bool Edited(KavlonSetting s) const { return edited_[std::size_t(s)]; }

    void Button3Click(); // "Standardinställningar"
    void Button4Click(); // "Ändra pinkod"
    void CheckBox6Change();
    // The PIN dialogs show the current PIN while the service menus are visible.
    bool ServiceMode = false;

    bool CheckPin = false;
    bool Edit1Good = false;
    QString Password;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QSpinBox *SpinEdit1, *SpinEdit2, *SpinEdit3, *SpinEdit4, *SpinEdit5;
    QDoubleSpinBox* SpinBox1;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6;
    QGroupBox *GroupBox1, *GroupBox2;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    QPushButton *Button1, *Button2, *Button3, *Button4;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void mark(KavlonSetting s);
    std::unique_ptr<Ui::TForm25> ui_;
    device::EEPROM_data read_;
    std::bitset<std::size_t(KavlonSetting::Count)> edited_;
};

} // namespace resbok
