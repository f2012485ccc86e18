// The chooser and the second-family settings dialog, offscreen, with their PIN prompts scripted.

#include "dialogs/maintenance_dialogs.h"
#include "dialogs/modal_result.h"
#include "dialogs/password_dialogs.h"
#include "support/window/window_fakes.h"

#include <QLabel>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace resbok;

namespace {

// A block with several values that the dialog's controls cannot show, so a result read straight
// from the controls would differ from it. In flags8, 0x20 is bit 5, which goes with the ticked PIN
// box. Bit 7 of flags7 is clear, which shows as a ticked CheckBox4.
device::EEPROM_data storedBlock()
{
    device::EEPROM_data b;
    b.AddTunnel = 150;     // beyond the control's 99
    b.AddStart = 30;
    b.LogStopTime = 0;     // below the control's 1
    b.AutoLogSetting = 7;  // no radio button
    b.MinLogMoving = 100;
    b.TriggerVolt = 0;     // 0 V, below the control's 4.0 V
    b.SecondsTriggerResbok = 200;
    b.flags5.Data = 0x24;
    b.flags7.Data = 0x00;
    b.flags8.Data = 0x20;
    b.pin = 12345;
    return b;
}

// The block as the recorder stores it, for comparing every byte.
std::vector<std::uint8_t> bytesOf(const device::EEPROM_data& b)
{
    std::vector<std::uint8_t> out(device::EEPROM_data::Size);
    b.encode(out.data());
    return out;
}

// Returns void because ASSERT needs that. A missing field ends this helper, not the test that
// called it.
void typeInto(QDialog& d, const char* edit, const QString& text)
{
    auto* e = d.findChild<QLineEdit*>(edit);
    ASSERT_NE(e, nullptr) << edit;
    e->clear();
    QTest::keyClicks(e, text);
}

} // namespace

TEST(ChooserDialog, OkOnlyOnceAChoiceIsMade)
{
    TForm22 d;
    d.Prepare(QStringLiteral("Välj en av nedanstående firmwares."), {QStringLiteral("2.1"), QStringLiteral("2.2")}, true);
    EXPECT_FALSE(d.Button1->isEnabled());
    // No row is current after Prepare, which gives -1 and keeps OK disabled.
    EXPECT_EQ(d.Selected(), -1);
    EXPECT_FALSE(d.Button3->isHidden());
    d.ListBox1->setCurrentRow(1);
    EXPECT_TRUE(d.Button1->isEnabled());
    EXPECT_EQ(d.Selected(), 1);

    // Preparing again must drop the earlier choice; otherwise OK would be enabled for a row of the
    // old list.
    d.Prepare(QStringLiteral("Välj en av nedanstående databaser."), {QStringLiteral("Sverige")}, false);
    EXPECT_FALSE(d.Button1->isEnabled());
    EXPECT_TRUE(d.Button3->isHidden());
}

TEST(KavlonSettingsDialog, UntouchedSettingsGoBackAsStoredEvenOutsideTheirControlsRange)
{
    TForm25 d;
    const device::EEPROM_data stored = storedBlock();
    d.Fill(stored, 0x0100); // 1.0: every control but the dot shown
    EXPECT_EQ(d.Password, QStringLiteral("12345"));
    EXPECT_EQ(d.SpinEdit5->maximum(), 255);
    EXPECT_TRUE(d.CheckBox5->isHidden());
    // AddTunnel is 150 but its control stops at 99, so taking the control's value would silently
    // store 99. Settings that the user has not touched have to come from the stored block.
    EXPECT_EQ(bytesOf(d.Result()), bytesOf(stored));

    // One edit changes only its own setting.
    d.SpinEdit4->setValue(250);
    d.CheckBox4->setChecked(false);
    device::EEPROM_data expected = stored;
    expected.MinLogMoving = 250;
    // The box and the bit are opposites: unticking CheckBox4 sets bit 7.
    expected.flags7.setBit(7, true);
    EXPECT_EQ(bytesOf(d.Result()), bytesOf(expected));

    // Hidden controls of an older firmware are not written either.
    TForm25 old;
    old.Fill(stored, 6);
    EXPECT_TRUE(old.SpinEdit1->isHidden());
    EXPECT_TRUE(old.GroupBox2->isHidden());
    EXPECT_EQ(bytesOf(old.Result()), bytesOf(stored));
}

TEST(KavlonSettingsDialog, StandardValuesAreWrittenWithoutAPinQuestion)
{
    test::ScriptedModalRunner runner; // no prompt may be shown
    TForm25 d;
    d.Fill(storedBlock(), 0x0105);
    // The standard values replace even those outside a control's range, such as 150 for AddTunnel,
    // which becomes 10. The PIN box is unticked by this handler, and that must not open the prompt
    // that a user's click would.
    d.Button3Click();
    EXPECT_FALSE(d.CheckBox6->isChecked());
    const device::EEPROM_data r = d.Result();
    EXPECT_EQ(r.AddTunnel, 10);
    EXPECT_EQ(r.LogStopTime, 10);
    EXPECT_EQ(r.AutoLogSetting, 0);
    // The voltage is stored in steps of 0.2 V, so 20 stands for 4.0 V, the lowest value the
    // control takes.
    EXPECT_EQ(r.TriggerVolt, 20);
    EXPECT_EQ(r.SecondsTriggerResbok, 20);
    EXPECT_FALSE(r.flags7.getBit(7));
    EXPECT_FALSE(r.flags8.getBit(5));
    EXPECT_EQ(r.pin, 12345); // the PIN is no standard value
    EXPECT_TRUE(runner.shown.isEmpty());
}

TEST(KavlonSettingsDialog, UntickingThePinBoxAsksForTheCurrentPin)
{
    const struct {
        const char* typed;
        int result;
        bool staysUnticked;
    } cases[] = {{"12345", mr::OK, true}, {"", mr::Cancel, false}};
    for (const auto& c : cases) {
        test::ScriptedModalRunner runner;
        // The step is queued before the box is unticked because the prompt runs inside setChecked.
        // It refers to the current case, which is still alive then.
        runner.then([&](QDialog& prompt) {
            typeInto(prompt, "Edit1", QString::fromLatin1(c.typed));
            return c.result;
        });
        TForm25 d;
        d.Fill(storedBlock(), 0x0105);
        d.CheckBox6->setChecked(false);
        EXPECT_EQ(runner.shown, QStringList{QStringLiteral("TForm29")});
        // The right PIN with OK leaves the box unticked and clears bit 5. Cancel ticks it again,
        // and the bit stays set.
        EXPECT_EQ(!d.CheckBox6->isChecked(), c.staysUnticked) << c.typed;
        EXPECT_EQ(d.Result().flags8.getBit(5), !c.staysUnticked);
    }
}

TEST(KavlonSettingsDialog, InServiceModeThePinPromptShowsThePin)
{
    test::ScriptedModalRunner runner;
    QString hint;
    runner.then([&](QDialog& prompt) {
        // The text is copied out while the prompt is open, for checking after it has closed.
        hint = prompt.findChild<QLabel*>(QStringLiteral("Label2"))->text();
        return int(mr::Cancel);
    });
    TForm25 d;
    // Set before the box is touched, since the prompt opened by unticking it has to know the mode.
    d.ServiceMode = true;
    d.Fill(storedBlock(), 0x0105);
    d.CheckBox6->setChecked(false);
    EXPECT_EQ(hint, QStringLiteral("Pin: 12345"));
    // Showing the PIN does not replace entering it: after Cancel the box is ticked again.
    EXPECT_TRUE(d.CheckBox6->isChecked());
}

TEST(KavlonSettingsDialog, ANewPinIsFourDigitsTypedAfterTheFiveDigitOne)
{
    test::ScriptedModalRunner runner;
    runner.then([](QDialog& entry) {
        // The old PIN is typed with all five digits, while the new one and its repeat have four.
        typeInto(entry, "Edit1", QStringLiteral("12345"));
        typeInto(entry, "Edit2", QStringLiteral("0042"));
        typeInto(entry, "Edit3", QStringLiteral("0042"));
        EXPECT_TRUE(entry.findChild<QPushButton*>("Button2")->isEnabled());
        return int(mr::OK);
    });
    TForm25 d;
    d.Fill(storedBlock(), 0x0105);
    d.Button4Click();
    EXPECT_EQ(d.Password, QStringLiteral("0042"));
    // The block holds the PIN as a number, so "0042" becomes 42 there; the leading zeros live on
    // in the Password text alone.
    EXPECT_EQ(d.Result().pin, 42);
}
