/*
 * Runs two dialogs: one returns a single choice from a list, the other edits a recorder's settings
 * block. For the settings, Fill keeps a copy of the block and loads the controls while CheckPin is
 * off, so that mark ignores those changes. Later edits each set a bit in edited_, and Result lays
 * only the marked settings over the copy. Fill therefore has to come before Result. The PIN lives
 * in Password instead of a control and is changed or asked for through nested modal dialogs.
 */
#include "dialogs/maintenance_dialogs.h"

#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/password_dialogs.h"
#include "platform/desktop_opener.h"
#include "ui_chooser_dialog.h"
#include "ui_kavlon_settings_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

#include <cmath>

namespace resbok {

// --- TForm22 ----------------------------------------------------------------------------------

TForm22::TForm22(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm22>())
{
    ui_->setupUi(this);
    Label1 = ui_->Label1;
    ListBox1 = ui_->ListBox1;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    // In a Qt list the current row and the selection can change separately, so either one rechecks
    // the OK button.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm22::ListBox1Change);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TForm22::ListBox1Change);
    connect(Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
    connect(Button3, &QPushButton::clicked, this, [this] {
        if (InformationUrl.isEmpty())
            return;
        // The application is the context rather than this window, because the answer can arrive
        // after the window is gone.
        platform::OpenOrTell(QUrl(InformationUrl), QCoreApplication::instance(), OpenFailed);
    });
}

TForm22::~TForm22() = default;

void TForm22::Prepare(const QString& question, const QStringList& choices, bool showInformation)
{
    Label1->setText(question);
    ListBox1->clear();
    ListBox1->addItems(choices);
    ListBox1->setCurrentRow(-1);
    ListBox1->clearSelection();
    Button3->setVisible(showInformation);
    // Called directly, since a list that already had no selection sends no signal and the button
    // would keep its former state.
    ListBox1Change();
    ListBox1->setFocus();
}

int TForm22::Selected() const
{
    const QList<QListWidgetItem*> items = ListBox1->selectedItems();
    return items.isEmpty() ? -1 : ListBox1->row(items.first());
}

void TForm22::ListBox1Change()
{
    Button1->setEnabled(Selected() >= 0);
}

// --- TForm25 ----------------------------------------------------------------------------------

TForm25::TForm25(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm25>())
{
    ui_->setupUi(this);
    Label1 = ui_->Label1, Label2 = ui_->Label2, Label3 = ui_->Label3, Label4 = ui_->Label4;
    Label5 = ui_->Label5, Label6 = ui_->Label6, Label7 = ui_->Label7;
    SpinEdit1 = ui_->SpinEdit1, SpinEdit2 = ui_->SpinEdit2, SpinEdit3 = ui_->SpinEdit3;
    SpinEdit4 = ui_->SpinEdit4, SpinEdit5 = ui_->SpinEdit5; // seconds in one byte: 0-255
    SpinBox1 = ui_->SpinBox1;
    CheckBox1 = ui_->CheckBox1, CheckBox2 = ui_->CheckBox2, CheckBox3 = ui_->CheckBox3;
    CheckBox4 = ui_->CheckBox4, CheckBox5 = ui_->CheckBox5, CheckBox6 = ui_->CheckBox6;
    GroupBox1 = ui_->GroupBox1, GroupBox2 = ui_->GroupBox2;
    RadioButton1 = ui_->RadioButton1, RadioButton2 = ui_->RadioButton2;
    RadioButton3 = ui_->RadioButton3, RadioButton4 = ui_->RadioButton4;
    // The settings scroll only up and down: the texts wrap at the window's width, and the window
    // is at least as wide as the widest check box or choice needs.
    ui_->ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_->ScrollBox1->setMinimumWidth(ui_->ScrollContent->minimumSizeHint().width() + 2 * ui_->ScrollBox1->frameWidth()
                                     + ui_->ScrollBox1->verticalScrollBar()->sizeHint().width());
    Button1 = ui_->Button1, Button2 = ui_->Button2, Button3 = ui_->Button3, Button4 = ui_->Button4;

    using S = KavlonSetting;
    const std::pair<QSpinBox*, S> spins[] = {{SpinEdit1, S::AddTunnel}, {SpinEdit2, S::AddStart}, {SpinEdit3, S::LogStopTime},
                                             {SpinEdit4, S::MinLogMoving}, {SpinEdit5, S::SecondsTrigger}};
    for (auto [box, s] : spins)
        connect(box, &QSpinBox::valueChanged, this, [this, s = s] { mark(s); });
    connect(SpinBox1, &QDoubleSpinBox::valueChanged, this, [this] { mark(S::TriggerVolt); });
    const std::pair<QCheckBox*, S> checks[] = {{CheckBox1, S::NoStartBeep}, {CheckBox2, S::Reminder}, {CheckBox3, S::ProgramChooses},
                                               {CheckBox4, S::GpsPowerSave}, {CheckBox5, S::LoggingDot}, {CheckBox6, S::PinProtection}};
    for (auto [box, s] : checks)
        connect(box, &QCheckBox::toggled, this, [this, s = s] { mark(s); });
    // The four buttons stand for one setting. Switching fires toggled for both the old and the new
    // button, and marking twice does no harm.
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        connect(r, &QRadioButton::toggled, this, [this] { mark(S::AutoLog); });
    // Qt runs slots in the order they were connected, so PinProtection is already marked when the
    // PIN is asked for. After a refusal the box is ticked again and Result writes it as on.
    connect(CheckBox6, &QCheckBox::toggled, this, &TForm25::CheckBox6Change);
    connect(Button4, &QPushButton::clicked, this, &TForm25::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &TForm25::Button3Click);
    connect(Button2, &QPushButton::clicked, this, [this] { done(mr::Yes); });
    connect(Button1, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm25::~TForm25() = default;

void TForm25::mark(KavlonSetting s)
{
    // Changes made while filling are not the user's.
    if (CheckPin)
        edited_.set(std::size_t(s));
}

void TForm25::Fill(const device::EEPROM_data& block, int version)
{
    CheckPin = false;
    read_ = block;
    edited_.reset();
    SpinEdit1->setValue(block.AddTunnel);
    SpinEdit2->setValue(block.AddStart);
    SpinEdit3->setValue(block.LogStopTime);
    CheckBox1->setChecked(block.flags5.getBit(2));
    QRadioButton* radios[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    // A checked button in an exclusive group cannot be unchecked directly, so exclusivity is
    // lifted for a moment. Otherwise the choice from an earlier Fill could remain.
    for (QRadioButton* r : radios)
        r->setAutoExclusive(false), r->setChecked(false), r->setAutoExclusive(true);
    // A stored value of 4 or more has no button: none is checked, and Result keeps the value
    // unless a button is picked later.
    if (block.AutoLogSetting < 4)
        radios[block.AutoLogSetting]->setChecked(true);
    CheckBox2->setChecked(block.flags5.getBit(5));
    CheckBox3->setChecked(block.flags5.getBit(7));
    SpinEdit4->setValue(block.MinLogMoving);
    SpinBox1->setValue(block.TriggerVolt * 0.2);
    SpinEdit5->setValue(block.SecondsTriggerResbok);
    // The bit has the reverse sense: a ticked box means bit 7 is clear. Result turns it back the
    // same way.
    CheckBox4->setChecked(!block.flags7.getBit(7));
    CheckBox5->setChecked(block.flags8.getBit(2));
    CheckBox6->setChecked(block.flags8.getBit(5));
    // Padded to four digits, so 42 becomes 0042; the PIN prompt's answer is compared as text, and
    // the leading zeros count.
    Password = QStringLiteral("%1").arg(block.pin, 4, 10, QLatin1Char('0'));

    for (QWidget* w : std::initializer_list<QWidget*>{SpinEdit1, SpinEdit2, SpinEdit3, Label1, Label2, Label3})
        w->setVisible(version >= 7);
    CheckBox1->setVisible(version >= 8);
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBox2, CheckBox2, CheckBox3, SpinEdit4, SpinEdit5, SpinBox1, Label5,
                                                       Label6, Label7})
        w->setVisible(version >= 9);
    // 257 is 1 × 256 + 1, version 1.1, and 261 is version 1.5; the limits of 7 to 9 above have
    // major number 0.
    CheckBox4->setVisible(version >= 257);
    CheckBox5->setVisible(version >= 261);
    Button1->setFocus();
    CheckPin = true;
}

device::EEPROM_data TForm25::Result() const
{
    using S = KavlonSetting;
    device::EEPROM_data b = read_;
    auto on = [this](S s) { return Edited(s); };
    if (on(S::AddTunnel))
        b.AddTunnel = std::uint8_t(SpinEdit1->value());
    if (on(S::AddStart))
        b.AddStart = std::uint8_t(SpinEdit2->value());
    if (on(S::LogStopTime))
        b.LogStopTime = std::uint8_t(SpinEdit3->value());
    if (on(S::NoStartBeep))
        b.flags5.setBit(2, CheckBox1->isChecked());
    if (on(S::AutoLog)) {
        const QRadioButton* radios[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
        for (int i = 0; i < 4; ++i)
            if (radios[i]->isChecked())
                b.AutoLogSetting = std::uint8_t(i);
    }
    if (on(S::Reminder))
        b.flags5.setBit(5, CheckBox2->isChecked());
    if (on(S::ProgramChooses))
        b.flags5.setBit(7, CheckBox3->isChecked());
    if (on(S::MinLogMoving))
        b.MinLogMoving = std::uint16_t(SpinEdit4->value());
    // One stored step is 0.2, so 4.0 goes back as 20. Rounding instead of cutting keeps the right
    // step when the floating-point division lands just below a whole number.
    if (on(S::TriggerVolt))
        b.TriggerVolt = std::uint8_t(std::lround(SpinBox1->value() / 0.2));
    if (on(S::SecondsTrigger))
        b.SecondsTriggerResbok = std::uint8_t(SpinEdit5->value());
    if (on(S::GpsPowerSave))
        b.flags7.setBit(7, !CheckBox4->isChecked());
    if (on(S::LoggingDot))
        b.flags8.setBit(2, CheckBox5->isChecked());
    if (on(S::PinProtection))
        b.flags8.setBit(5, CheckBox6->isChecked());
    if (on(S::Pin))
        b.pin = std::uint16_t(Password.toUInt()); // a new PIN is four digits
    return b;
}

// Loads fixed values with CheckPin off, then marks settings 0 to 12 in one loop. The loop stops at
// Pin, so the PIN number itself is kept, and a new control's setting must stand before Pin in the
// enum to be included.
void TForm25::Button3Click()
{
    const bool was = CheckPin;
    CheckPin = false;
    SpinEdit1->setValue(10);
    SpinEdit2->setValue(30);
    SpinEdit3->setValue(10);
    CheckBox1->setChecked(false);
    RadioButton1->setChecked(true);
    CheckBox2->setChecked(false);
    CheckBox3->setChecked(false);
    SpinEdit4->setValue(100);
    SpinBox1->setValue(4.0);
    SpinEdit5->setValue(20);
    CheckBox4->setChecked(true);
    CheckBox5->setChecked(false);
    CheckBox6->setChecked(false);
    // Put back rather than set to true, so a call made before any Fill leaves it off.
    CheckPin = was;
    // The standard values are the user's choice: every control's setting is written.
    for (std::size_t i = 0; i < std::size_t(KavlonSetting::Pin); ++i)
        edited_.set(i);
}

void TForm25::Button4Click()
{
    TForm28 entry(this);
    entry.SetupForPin();
    entry.Prepare(SecretMode::Change, Password);
    entry.ShowCurrent(ServiceMode);
    if (ExecModal(entry) != mr::OK)
        return;
    Password = entry.NewValue();
    // Set directly, as no control's signal reports a new PIN. A cancelled entry returns above with
    // Password and the mark unchanged.
    edited_.set(std::size_t(KavlonSetting::Pin));
}

// Unticking by the user leads to a question; ticking, or a change made while CheckPin is off, does
// not. The text asked for is the present Password, so after Button4Click the new PIN applies.
void TForm25::CheckBox6Change()
{
    if (!CheckPin || CheckBox6->isChecked())
        return;
    TForm29 prompt(this);
    prompt.CorrectPassword = Password;
    prompt.PrepareForPin(Password, ServiceMode, QStringLiteral("Pin: "));
    if (ExecModal(prompt) == mr::OK && prompt.Typed() == Password)
        return;
    // Ticking the box again is not a user's edit, so mark is kept out while it happens.
    CheckPin = false;
    CheckBox6->setChecked(true);
    CheckPin = true;
}

void TForm25::showEvent(QShowEvent* event)
{
    ResbokDialog::showEvent(event);
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // Size comes before position, because the limits below use the final width and height.
    resize(std::min(width(), area.width()), std::min(height(), area.height()));
    QPoint at = pos();
    // In an area from 0 to 1919, a window 800 wide at 1500 moves to 1119. The outer max makes the
    // left edge win if both cannot fit.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() - width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - height())));
    move(at);
}

} // namespace resbok
