/*
 * Types into the dialogs for passwords, PINs, new journals and groups and checks when their OK
 * buttons open up and what they hand back. Prompts that a form opens itself are answered by a
 * ScriptedModalRunner, one queued step for each prompt, and the mr code a step returns decides
 * whether the form takes over what was typed. The runner also records the class names of the
 * prompts shown. The group dialog works through the GroupActions interface, which FakeGroups
 * implements here in memory so that its calls can be examined.
 */
#include "dialogs/group_dialogs.h"
#include "dialogs/journal_dialogs.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/password_dialogs.h"
#include "support/window/window_fakes.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace journal_dialogs_test {

using namespace resbok;

namespace {

// The default type serves checks that need no more than QWidget, such as isEnabled.
template <class W = QWidget>
W* child(QWidget& parent, const char* name)
{
    W* w = parent.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The accepting button has different names in different dialogs, so a caller may pass its own.
bool okEnabled(QDialog& d, const char* ok = "Button2")
{
    return child<QPushButton>(d, ok)->isEnabled();
}

// Real key events go through the field's validator, which setText would bypass. The field is
// cleared first because typed keys are added to what is there.
void type(QDialog& d, const char* edit, const QString& text)
{
    auto* e = child<QLineEdit>(d, edit);
    e->clear();
    QTest::keyClicks(e, text);
}

JournalConfig config(const QString& password)
{
    JournalConfig c;
    c.name = "Volvo";
    c.regNumber = "ABC123";
    c.idText = "0x0000000000000042";
    c.password = password;
    c.groupsExist = true;
    c.groups = QStringList {"Pool", "Säljare"};
    // The index counts from 1 over the names in groups, so 2 selects "Säljare", the second name.
    c.groupIndex = 2;
    return c;
}

} // namespace

TEST(JournalConfigDialog, SettingAPasswordNeedsFourToFifteenEqualCharacters)
{
    TForm8 form;
    form.Fill(config(""));
    // Without a password there is nothing to change or remove, so setting one is the choice
    // offered.
    EXPECT_TRUE(child<QPushButton>(form, "Button3")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "Button4")->isEnabled());
    EXPECT_EQ(child<QComboBox>(form, "ComboBox1")->currentText(), "Säljare");

    test::ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_FALSE(child(d, "Edit1")->isEnabled());
        // Two equal entries are not enough: "abc" has three characters and four are needed. The
        // next pair is long enough but differs in its last letter.
        type(d, "Edit2", "abc");
        type(d, "Edit3", "abc");
        EXPECT_FALSE(okEnabled(d));
        type(d, "Edit2", "abcd");
        type(d, "Edit3", "abce");
        EXPECT_FALSE(okEnabled(d));
        type(d, "Edit3", "abcd");
        EXPECT_TRUE(okEnabled(d));
        // Twenty typed characters are cut to 15 by the field itself, so a password that is too
        // long cannot be entered.
        type(d, "Edit2", QString(20, 'x'));
        EXPECT_EQ(child<QLineEdit>(d, "Edit2")->text().size(), 15);
        type(d, "Edit2", "hemligt");
        type(d, "Edit3", "hemligt");
        // The step returns OK without clicking the button; that return value is what makes the
        // form read the new password.
        return mr::OK;
    });
    form.Button3Click();
    EXPECT_EQ(runner.shown, QStringList {"TForm28"});
    EXPECT_EQ(form.Password, "hemligt");
    // Once a password is set the buttons swap: setting is closed and removing is open.
    EXPECT_FALSE(child<QPushButton>(form, "Button3")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(form, "Button5")->isEnabled());
}

TEST(JournalConfigDialog, ChangingNeedsTheOldPasswordAndRemovingTheCurrentOne)
{
    TForm8 form;
    form.Fill(config("gammalt"));
    test::ScriptedModalRunner runner;
    runner
        .then([](QDialog& d) {
            // The new password is valid and repeated correctly, so the wrong old one is the sole
            // reason for OK being disabled.
            type(d, "Edit1", "fel");
            type(d, "Edit2", "nyttnytt");
            type(d, "Edit3", "nyttnytt");
            EXPECT_FALSE(okEnabled(d));
            type(d, "Edit1", "gammalt");
            EXPECT_TRUE(okEnabled(d));
            return mr::OK;
        })
        .then([](QDialog& d) {
            // This step answers the removal, which asks for the current password once and leaves
            // the repeat field disabled. The change before it has already taken effect, so
            // "gammalt" is refused and "nyttnytt" accepted.
            EXPECT_FALSE(child(d, "Edit3")->isEnabled());
            type(d, "Edit2", "gammalt");
            EXPECT_FALSE(okEnabled(d));
            type(d, "Edit2", "nyttnytt");
            EXPECT_TRUE(okEnabled(d));
            return mr::OK;
        });
    form.Button4Click();
    EXPECT_EQ(form.Password, "nyttnytt");
    form.Button5Click();
    EXPECT_EQ(form.Password, "");
    EXPECT_TRUE(child<QPushButton>(form, "Button3")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "Button4")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form, "Button5")->isEnabled());
    // The configuration itself is taken over only with "Ändra"; Escape answers "Avbryt" (Abort).
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), mr::Abort);
}

TEST(PasswordEntryDialog, PinSetupTakesDigitsOnlyAndFiveDigitPinsCanStillBeChanged)
{
    TForm28 d;
    d.SetupForPin();
    d.Prepare(SecretMode::Set, {});
    EXPECT_EQ(child<QLabel>(d, "Label4")->text(), "Pinkoden består av 4 siffror");
    // The letters are dropped as they are typed, leaving "123", which is one digit short even when
    // repeated correctly.
    type(d, "Edit2", "12ab3");
    EXPECT_EQ(child<QLineEdit>(d, "Edit2")->text(), "123");
    type(d, "Edit3", "123");
    EXPECT_FALSE(okEnabled(d));
    // The fifth digit is not taken, so the field holds "1234" and matches the repeat typed next.
    type(d, "Edit2", "12345");
    EXPECT_EQ(child<QLineEdit>(d, "Edit2")->text(), "1234");
    type(d, "Edit3", "1234");
    EXPECT_TRUE(okEnabled(d));

    // A recorder set to PIN 12345 elsewhere: its old PIN can be typed whole, the new one has four.
    d.Prepare(SecretMode::Change, "12345");
    type(d, "Edit1", "12345");
    type(d, "Edit2", "0042");
    type(d, "Edit3", "0042");
    EXPECT_EQ(child<QLineEdit>(d, "Edit1")->text(), "12345");
    EXPECT_TRUE(okEnabled(d));

    // The same dialog object can switch back to passwords, and its rule text must follow.
    d.SetupForPassword();
    EXPECT_EQ(child<QLabel>(d, "Label4")->text(), "Lösenordet skall vara 4-15 tecken långt");
    d.Password = "hemligt";
    d.ShowCurrent(true);
    // isHidden is asked because the dialog itself is not shown; isVisible would be false for its
    // children whatever their own state.
    EXPECT_FALSE(child<QLabel>(d, "Label5")->isHidden());
    EXPECT_EQ(child<QLabel>(d, "Label5")->text(), "hemligt");
}

TEST(PasswordPromptDialog, PinIsExpectedWithItsLeadingZerosOrAllFiveDigits)
{
    TForm29 d;
    d.PrepareForPin("0007", false);
    EXPECT_TRUE(child<QCheckBox>(d, "CheckBox1")->isHidden());
    EXPECT_TRUE(child<QLabel>(d, "Label2")->isHidden());
    // PINs are compared as text, not as numbers, so "7" does not match "0007".
    type(d, "Edit1", "7");
    EXPECT_FALSE(okEnabled(d));
    type(d, "Edit1", "0007");
    EXPECT_TRUE(okEnabled(d));

    d.PrepareForPin("12345", true);
    // With the second argument true the expected PIN is displayed in the prompt; the first call
    // passed false and the label stayed hidden.
    EXPECT_EQ(child<QLabel>(d, "Label2")->text(), "Lösen: 12345");
    type(d, "Edit1", "1234x5");
    EXPECT_EQ(d.Typed(), "12345");
    EXPECT_TRUE(okEnabled(d));

    // The first argument is filled in as the typed text and the second is the one expected. Here
    // they differ, so OK starts out disabled although the field is not empty.
    d.PrepareForPassword("gammalt", "Hemligt", false);
    EXPECT_FALSE(child<QCheckBox>(d, "CheckBox1")->isHidden());
    EXPECT_EQ(d.Typed(), "gammalt");
    EXPECT_FALSE(okEnabled(d));
    type(d, "Edit1", "hemligt");
    EXPECT_FALSE(okEnabled(d));  // exact letter case
    type(d, "Edit1", "Hemligt");
    EXPECT_TRUE(okEnabled(d));
    child<QCheckBox>(d, "CheckBox1")->setChecked(true);
    EXPECT_TRUE(d.Remember());
}

TEST(NewJournalDialog, FirstFamilyHidesTheMobileAppFields)
{
    TForm45 d;
    // The last argument switches the mobile app field: false disables it. The blanks around the
    // name are gone when it is read back.
    d.Fill("  Ny bil ", "12345", false);
    EXPECT_FALSE(child(d, "Edit1")->isEnabled());
    EXPECT_EQ(d.JournalName(), "Ny bil");
    d.Fill("Ny bil", "0x0000000000000042", true);
    EXPECT_TRUE(child(d, "Edit1")->isEnabled());
    EXPECT_EQ(child<QLabel>(d, "Label7")->text(), "0x0000000000000042");
}

namespace {

// An in-memory journal store with one group and three journals, of which the one at index 1 is
// already in Pool. It records moves, messages and saves, and refuses deletion unless deleteAnswer
// is set.
class FakeGroups : public GroupActions {
public:
    QStringList groups {"Pool"};
    QStringList journals {"Volvo, A, [Ogrupperad]", "Saab, B, [Pool]", "Audi, C, [Ogrupperad]"};
    std::vector<std::tuple<int, int, QString>> moves;
    QStringList errors, infos;
    int saves = 0;
    bool deleteAnswer = false;

    QStringList GroupNames() override { return groups; }
    QStringList JournalLines() override { return journals; }
    bool AddCategory(const QString& name) override
    {
        groups << name.trimmed();
        return true;
    }
    bool DeleteCategory(const QString&) override { return deleteAnswer; }
    void SaveCategory() override { ++saves; }
    bool MoveLoggToCategory(int i, int row, const QString& name) override
    {
        moves.emplace_back(i, row, name);
        return true;
    }
    QString ClipboardList() override { return "Volvo\tA\tOgrupperad\t0000000000000001\r\n"; }
    void ShowErrorDialog(const QString& text) override { errors << text; }
    void ShowInfoDialog(const QString& text) override { infos << text; }
};

} // namespace

TEST(GroupDialog, ButtonsFollowTheSelectionAndMarkedJournalsMove)
{
    // The dialog is given this object by reference, so it is declared first and destroyed last.
    FakeGroups actions;
    TForm30 d(actions);
    d.Prepare();
    auto* groups = child<QListWidget>(d, "ListBox1");
    auto* journals = child<QListWidget>(d, "ListBox2");
    // Row 0 is the standard group, which pushes the first name from GroupNames down to row 1.
    EXPECT_EQ(groups->item(0)->text(), "Standard grupp, (går ej att ta bort)");
    EXPECT_FALSE(okEnabled(d, "Button2"));

    groups->setCurrentRow(0);
    EXPECT_FALSE(okEnabled(d, "Button2"));
    // Calling the handler directly gets past the disabled button. The fake refuses deletion, so an
    // attempt would have left an error text; the empty list shows that the handler stopped before
    // reporting one.
    d.Button2Click();  // does nothing for the standard group
    EXPECT_TRUE(actions.errors.isEmpty());

    groups->setCurrentRow(1);
    EXPECT_TRUE(okEnabled(d, "Button2"));
    // Moving needs a chosen group and at least one marked journal, and none is marked yet.
    EXPECT_FALSE(okEnabled(d, "Button3"));
    d.Button2Click();  // still holds journals
    EXPECT_EQ(actions.errors,
              QStringList {"Kunde ej radera vald grupp, kanske gruppen fortfarande innehåller körjournaler?"});

    for (int i = 0; i < 3; ++i)
        journals->item(i)->setSelected(true);
    EXPECT_EQ(child<QLabel>(d, "Label4")->text(), "3");
    EXPECT_TRUE(okEnabled(d, "Button3"));
    // With the middle journal unmarked, the moves carry the list positions 0 and 2, not a running
    // count, together with group row 1 and its name. Afterwards the count label is empty again.
    journals->item(1)->setSelected(false);
    d.Button3Click();
    EXPECT_EQ(actions.moves, (std::vector<std::tuple<int, int, QString>> {{0, 1, "Pool"}, {2, 1, "Pool"}}));
    EXPECT_EQ(child<QLabel>(d, "Label4")->text(), "");

    d.Button5Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), actions.ClipboardList());
    EXPECT_EQ(actions.infos.size(), 1);

    d.show();
    // Groups are changed at once through the actions, so closing with Escape has nothing to undo
    // and answers OK, unlike the configuration dialog.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), mr::OK);
}

TEST(GroupDialog, NewGroupNameMustBeStorable)
{
    FakeGroups actions;
    TForm30 d(actions);
    d.Prepare();
    test::ScriptedModalRunner runner;
    runner
        .then([](QDialog& n) {
            // Three names that must not be accepted: blanks alone, one with a line break and one
            // with a Greek capital omega. The Swedish "ä" in the second step is allowed.
            type(n, "Edit1", "   ");
            EXPECT_FALSE(okEnabled(n, "Button1"));
            child<QLineEdit>(n, "Edit1")->setText("Pool\nNord");
            EXPECT_FALSE(okEnabled(n, "Button1"));
            child<QLineEdit>(n, "Edit1")->setText("Ωmega");
            EXPECT_FALSE(okEnabled(n, "Button1"));
            return mr::Cancel;
        })
        .then([](QDialog& n) {
            // The rejected text from the first prompt must not turn up when the dialog is opened
            // again.
            EXPECT_EQ(child<QLineEdit>(n, "Edit1")->text(), "");
            child<QLineEdit>(n, "Edit1")->setText(" Säljare ");
            EXPECT_TRUE(okEnabled(n, "Button1"));
            return mr::OK;
        });
    d.Button1Click();
    // Cancelling adds no group and must not save either.
    EXPECT_EQ(actions.saves, 0);
    d.Button1Click();
    EXPECT_EQ(runner.shown, (QStringList {"TForm31", "TForm31"}));
    EXPECT_EQ(actions.saves, 1);
    // Three rows: the standard group, Pool and the new one, so the list is refreshed after the
    // group is added.
    EXPECT_EQ(child<QListWidget>(d, "ListBox1")->count(), 3);
}

}  // namespace journal_dialogs_test
