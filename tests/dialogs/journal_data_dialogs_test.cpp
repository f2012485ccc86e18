/*
 * Runs the dialogs for erasing, archiving, replacing, loading and restoring journal data and
 * checks the code they close with and the choice they keep. A test fills a dialog through Prepare,
 * queues steps in a ScriptedModalRunner and calls ExecModal, which hands the dialog to the next
 * step and returns the step's answer. Steps must therefore be queued before ExecModal and in the
 * order the dialogs open. Controls are looked up by object name, so renaming one in a dialog
 * breaks these tests.
 */
#include "dialogs/journal_data_dialogs.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "journal/records/date_time.h"
#include "support/window/window_fakes.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace resbok;

namespace {

// A missing control, or one of another type, is reported by name, but the test goes on with the
// null pointer, since EXPECT does not stop it.
template <class W>
W* Find(QDialog& d, const char* name)
{
    W* w = d.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A step that clicks the named button and answers with the result the click gave.
test::ScriptedModalRunner::Step Click(const char* button)
{
    // The step keeps the name as a bare pointer until it runs, so pass a string literal. The
    // enabled check matters because Qt ignores click() on a disabled button, and the result would
    // then be a stale one.
    return [button](QDialog& d) {
        QPushButton* b = Find<QPushButton>(d, button);
        EXPECT_TRUE(b->isEnabled()) << button;
        b->click();
        return d.result();
    };
}

TEST(JournalDataDialogs, EraseDialogCountsTheTripsBeforeTheChosenDay)
{
    // Trips start on 4, 5, 6 and 9 March.
    const std::vector<QDate> starts = {QDate(2024, 3, 4), QDate(2024, 3, 5), QDate(2024, 3, 6), QDate(2024, 3, 9)};
    TForm7 dialog;
    // The dialog gets the number of trips, the first and last moments as day numbers with a
    // fraction for the time, and a function counting trips that start strictly before a day. It
    // has no access to the journal itself.
    dialog.Prepare(4, fromDate(starts.front()) + 0.3, fromDate(starts.back()) + 0.5, [&](const QDate& day) {
        return static_cast<std::size_t>(std::count_if(starts.begin(), starts.end(), [&](const QDate& s) { return s < day; }));
    });
    test::ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        auto* picker = Find<QDateEdit>(d, "DatePicker1");
        auto* erase = Find<QPushButton>(d, "Button1");
        auto* count = Find<QLabel>(d, "Label4");
        EXPECT_TRUE(Find<QLabel>(d, "Label3")->text().startsWith("Den valda körjournalen innehåller 4 resor mellan datumen "));
        EXPECT_EQ(picker->date(), QDate(2024, 3, 4));
        // The limit is one day past the last trip, because the chosen day itself is kept. With 10
        // March chosen, the trip of 9 March can be erased too.
        EXPECT_EQ(picker->maximumDate(), QDate(2024, 3, 10));
        EXPECT_FALSE(erase->isEnabled());

        // This date is already shown, so nothing changes. Going on to 7 March leaves 4, 5 and 6
        // March before it, which makes three trips.
        picker->setDate(QDate(2024, 3, 4));
        picker->setDate(QDate(2024, 3, 7));
        EXPECT_TRUE(erase->isEnabled());
        EXPECT_EQ(count->text(), "3 resor kommer att raderas");
        // Going back to the first day must disable the button again, since no trip starts before 4
        // March.
        picker->setDate(QDate(2024, 3, 4));
        EXPECT_FALSE(erase->isEnabled());
        EXPECT_EQ(count->text(), "Inga resor kommer att raderas med valt datum");
        picker->setDate(QDate(2024, 3, 6));
        erase->click();
        return d.result();
    });
    EXPECT_EQ(ExecModal(dialog), mr::Continue);
    EXPECT_EQ(dialog.chosenDay(), QDate(2024, 3, 6));
    // Escape would give QDialog's own rejected code by default; here it must answer Abort, as a
    // press on the cancel button would.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), mr::Abort);
}

TEST(JournalDataDialogs, ArchiveOtherIdOffersItsOwnJournalOnlyWithoutARecorder)
{
    // Both identities are shown as sixteen hexadecimal digits padded with zeros. The second button
    // is offered with no recorder connected and disabled with one.
    for (const bool connected : {false, true}) {
        TForm23 dialog;
        dialog.Prepare(0xABCull, 0x1ull, connected);
        EXPECT_EQ(Find<QLabel>(dialog, "Label4")->text(), "0000000000000ABC");
        EXPECT_EQ(Find<QLabel>(dialog, "Label5")->text(), "0000000000000001");
        EXPECT_EQ(Find<QPushButton>(dialog, "Button2")->isEnabled(), !connected);
    }
    test::ScriptedModalRunner runner;
    // Three runs of the same dialog use up these steps in order: Button2 gives Yes, Button1
    // Continue and Button3 Abort.
    runner.then(Click("Button2")).then(Click("Button1")).then(Click("Button3"));
    TForm23 dialog;
    dialog.Prepare(2, 1, false);
    EXPECT_EQ(ExecModal(dialog), mr::Yes);
    EXPECT_EQ(ExecModal(dialog), mr::Continue);
    EXPECT_EQ(ExecModal(dialog), mr::Abort);
}

TEST(JournalDataDialogs, SmallerDialogsAnswerWithTheirCodes)
{
    test::ScriptedModalRunner runner;
    runner.then(Click("Button1")).then(Click("Button3"));
    TForm11 exists;
    exists.Prepare();
    EXPECT_FALSE(Find<QPushButton>(exists, "Button2")->isEnabled());
    ExecModal(exists);
    EXPECT_TRUE(exists.Replace);
    // Prepare runs again before the dialog is reused. The second answer, Button3, must leave
    // Replace false and not the true value from the first run.
    exists.Prepare();
    ExecModal(exists);
    EXPECT_FALSE(exists.Replace);

    // The first two steps have been used by now, so this one meets the next dialog opened.
    runner.then([](QDialog& d) {
        Find<QRadioButton>(d, "RadioButton2")->setChecked(true);
        Find<QPushButton>(d, "Button1")->click();
        return d.result();
    });
    TForm18 scope;
    scope.Prepare();
    // The first option is the default after Prepare; periodOnly becomes true because the step
    // picks the second one.
    EXPECT_TRUE(Find<QRadioButton>(scope, "RadioButton1")->isChecked());
    EXPECT_EQ(ExecModal(scope), mr::OK);
    EXPECT_TRUE(scope.periodOnly());

    runner.then(Click("Button1"));
    TForm36 loadError;
    loadError.Prepare("/data/Log_1.bin", "Filen kunde inte läsas in");
    EXPECT_EQ(Find<QLabel>(loadError, "Label1")->text(), "Filnamn: /data/Log_1.bin");
    EXPECT_EQ(Find<QLabel>(loadError, "Label2")->text(), "Orsak: Filen kunde inte läsas in");
    EXPECT_FALSE(Find<QPushButton>(loadError, "Button3")->isEnabled());
    EXPECT_EQ(ExecModal(loadError), mr::Retry);
}

RestoreData ThreeBackups()
{
    RestoreData data;
    IDStruct a;
    // This entry has model Kavlon, and its identity is listed in hexadecimal, as
    // 0x0000000000000010. The other entry leaves the model at its default and is listed in
    // decimal, as 99. It also leaves Existing unset, which brings up the message that the original
    // data is missing.
    a.ID = 0x10;
    a.model = Kavlon;
    a.name = "Firmabil";
    a.Existing = true;
    a.CurrentNumLogs = 12;
    IDStruct b;
    b.ID = 99;
    b.name = "Gammal";
    data.ids = {a, b};
    // Oldest first: 5, 9 and 7 trips.
    for (const auto& [trips, name] : std::vector<std::pair<int, QString>> {{5, "a.bin"}, {9, "b.bin"}, {7, "c.bin"}}) {
        RestoreStruct r;
        r.ID = 0x10;
        r.NumLogs = trips;
        r.Filename = name;
        data.backups.push_back(r);
    }
    // A backup of the other journal, to show that the grid lists those of the chosen identity
    // alone.
    RestoreStruct other;
    other.ID = 99;
    other.NumLogs = 1;
    other.Filename = "d.bin";
    data.backups.push_back(other);
    return data;
}

TEST(JournalDataDialogs, RestoreDialogRestoresTheBackupShownInTheSelectedRow)
{
    TForm50 dialog;
    dialog.Prepare(ThreeBackups(), 0x10);
    test::ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        auto* combo = Find<QComboBox>(d, "ComboBox1");
        auto* grid = Find<QTableWidget>(d, "Grid1");
        auto* restore = Find<QPushButton>(d, "Button2");
        EXPECT_EQ(combo->currentText(), "0x0000000000000010 (Firmabil)");
        EXPECT_EQ(combo->itemText(1), "99 (Gammal)");
        EXPECT_TRUE(Find<QLabel>(d, "Label3")->text().startsWith("Antal resor: 12 Första tidpunkt "));
        EXPECT_EQ(grid->rowCount(), 3);
        EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Antal resor");
        EXPECT_FALSE(restore->isEnabled());  // no data row chosen yet

        // Sorting makes row 1 the backup with 7 trips, c.bin, while index 1 in the data is b.bin
        // with 9. Using the row number as an index into the data would restore the wrong file.
        grid->sortByColumn(2, Qt::AscendingOrder);  // 5, 7, 9
        grid->setCurrentCell(1, 0);
        EXPECT_TRUE(restore->isEnabled());
        restore->click();
        return d.result();
    });
    EXPECT_EQ(ExecModal(dialog), mr::OK);
    // An ASSERT, because the next line dereferences the choice.
    ASSERT_TRUE(dialog.selectedBackup());
    EXPECT_EQ(dialog.selectedBackup()->Filename, "c.bin");
}

TEST(JournalDataDialogs, RestoreDialogWithoutAnOpenJournalChoosesNothing)
{
    TForm50 dialog;
    // Identity 0 matches neither entry, so nothing is preselected and the grid stays empty until
    // the user picks a journal.
    dialog.Prepare(ThreeBackups(), 0);
    EXPECT_EQ(Find<QComboBox>(dialog, "ComboBox1")->currentIndex(), -1);
    EXPECT_EQ(Find<QTableWidget>(dialog, "Grid1")->rowCount(), 0);
    EXPECT_TRUE(Find<QLabel>(dialog, "Label3")->text().isEmpty());

    Find<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(1);
    EXPECT_EQ(Find<QLabel>(dialog, "Label3")->text(), "Originaldata till vald körjournal backup saknas eller är korrupt");
    EXPECT_EQ(Find<QTableWidget>(dialog, "Grid1")->rowCount(), 1);
    // Listing a backup is not choosing it: without a current row the button stays disabled and
    // there is no selected backup.
    EXPECT_FALSE(Find<QPushButton>(dialog, "Button2")->isEnabled());
    EXPECT_FALSE(dialog.selectedBackup());
}

} // namespace
