/*
 * Drives the main window's commands that archive, copy, erase, merge and restore trip journals,
 * and checks the files they leave behind together with the journal in memory. A test writes its
 * journals into the data folder, queues dialog steps and file names, and then runs the command.
 * The steps and names must be queued first, because the command uses them while it runs. Failures
 * show up in two places: StatusErrors collects those shown in the status window, and the fixture's
 * dialogs list holds the separate messages. Lock files named after another computer and user stand
 * in for a journal that is in use elsewhere.
 */
#include "form_fixture.h"
#include "journal/records/date_time.h"
#include "journal/journals/journal_archive.h"
#include "journal/records/text_field.h"
#include "mainwindow/status_window.h"
#include "support/files/full_disk.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/trip_record.h"
#include "support/window/window_fakes.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAction>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace journal_data_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kOpen = 0x00000000000000A1ull;
constexpr quint64 kOther = 0x00000000000000B2ull;

// A half-hour trip in March 2024: Trip(5, 8) runs from 08:00 to 08:30 on 5 March. Equal arguments
// give equal times, so a test can call it again to get the start it expects.
ResbokStruct Trip(int day, int hour)
{
    return fixture::tripRecord(encodeDateTime(2024, 3, day, hour), encodeDateTime(2024, 3, day, hour, 30));
}

// Closes every status-window error ("Stäng") as soon as it is shown and keeps its text.
class StatusErrors {
public:
    explicit StatusErrors(TForm1& form) : form_(form)
    {
        timer_.setInterval(5);
        // The command under test does not return while the modal window is open, so the answer has
        // to come from a timer running in that window's event loop. All three conditions are
        // needed: a status window that is not modal, or whose button is still disabled, is left
        // for a later tick.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            TForm4* w = form_.StatusWindow;
            if (w->isVisible() && w->isModal() && w->Button1->isEnabled()) {
                // The text is read before the click, since the click ends the window.
                shown << w->Memo1->toPlainText();
                w->Button1->click();
            }
        });
        timer_.start();
    }
    // Grows for as long as the object lives and is never cleared, so a later check that the size
    // is still 1 means that no further error was shown.
    QStringList shown;

private:
    // Only a reference, and the timer reads through it on each tick: declare the StatusErrors
    // after the form, so that it is destroyed first.
    TForm1& form_;
    QTimer timer_;
};

// Journals are written and read back through the program's own save and load, so the tests can
// count trips without knowing the byte layout.
class JournalDataTest : public FormTest {
protected:
    QString Path(const QString& name) const { return QDir(data.path()).filePath(name); }

    void WriteJournal(TForm1& form, quint64 id, std::vector<ResbokStruct> trips, const QString& name = "Firmabil")
    {
        // The header takes its trip count from the vector, so the two agree. ASSERT_NE leaves only
        // this helper when it fails; the calling test runs on.
        ASSERT_NE(SaveResbokData(form.Folder, BuildSaveHeader({}, id, trips.size(), name, Kavlon), trips, nullptr).result,
                  SaveResult::Failed);
    }
    // A window with the journal kOpen open: trips on 4, 5 and 6 March.
    std::unique_ptr<TForm1> WithOpenJournal()
    {
        auto form = Started();
        WriteJournal(*form, kOpen, {Trip(4, 8), Trip(5, 8), Trip(6, 8)});
        // The load is given no journal id, so ActiveUnit must name the journal before the call.
        form->Journal.ActiveUnit = kOpen;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        form->UnitSelected();
        EXPECT_EQ(form->Journal.ResbokData.size(), 3u);
        return form;
    }
    static std::vector<ResbokStruct> ReadTrips(const QString& path)
    {
        QString error;
        std::optional<ResbokFileStream> stream = IsOkResbokFile(path, error);
        std::vector<ResbokStruct> trips;
        // A file that does not open as a journal gives an empty vector and the error text is
        // dropped. Callers therefore compare with a count above zero, which such a file cannot
        // meet.
        if (stream)
            LoadResbokStruct(std::move(*stream), trips, nullptr, true);
        return trips;
    }
    // The journal kOther, not open, with two trips in its backup and one in its file; its file's bytes.
    QByteArray OtherJournalWithABackup(TForm1& form)
    {
        // The order makes the two differ: two trips are saved and copied to the backup, then the
        // same journal is saved again with one. A restore that went through would change the
        // returned bytes, so comparing with them shows whether the file was touched.
        WriteJournal(form, kOther, {Trip(1, 8), Trip(2, 8)});
        QDir(data.path()).mkdir("Backup");
        EXPECT_TRUE(QFile::copy(Path(JournalFileName(kOther)), Path("Backup/" + JournalStem(kOther) + "_240301.bin")));
        WriteJournal(form, kOther, {Trip(1, 8)});
        return fixture::readFile(Path(JournalFileName(kOther)));
    }
    static ScriptedModalRunner::Step RestoreTheFirstBackup()
    {
        return [](QDialog& d) {
            // The row is chosen before the click, as the button acts on the selected backup. The
            // step returns the result that the dialog's own click handler set, so that handler is
            // tested too.
            d.findChild<QTableWidget*>("Grid1")->setCurrentCell(0, 0);
            d.findChild<QPushButton*>("Button2")->click();
            return d.result();
        };
    }
    static ScriptedModalRunner::Step ArchiveUpTo(QDate day)
    {
        // The day is captured by value because the step runs after this function has returned.
        return [day](QDialog& d) {
            d.findChild<QDateEdit*>("DatePicker1")->setDate(day);
            d.findChild<QPushButton*>("Button1")->click();
            return d.result();
        };
    }
};

TEST_F(JournalDataTest, ArchiveMovesTheOldTripsToTheFile)
{
    auto form = WithOpenJournal();
    ScriptedModalRunner runner;
    ScriptedFileChooser files;
    // The chosen day is included: with 5 March the trips of 4 and 5 March go to the archive and
    // the one of 6 March stays.
    runner.then(ArchiveUpTo(QDate(2024, 3, 5)));
    files.answers = {Path("mars")};  // the extension is added
    form->ArchiveResbokDataToFileClick();

    EXPECT_EQ(ReadTrips(Path("mars.ResbokArchive")).size(), 2u);
    ASSERT_EQ(form->Journal.ResbokData.size(), 1u);
    EXPECT_EQ(form->Journal.ResbokData[0].o_start_date_time, Trip(6, 8).o_start_date_time);
    // Archiving shortens the journal in memory and marks it as unsaved.
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(form->MainLayout->isEnabled());
}

TEST_F(JournalDataTest, ArchiveThatCannotBeWrittenOrIsNotReplacedLeavesTheJournal)
{
    auto form = WithOpenJournal();
    StatusErrors errors(*form);
    ScriptedModalRunner runner;
    ScriptedFileChooser files;

    // A folder that does not exist.
    runner.then(ArchiveUpTo(QDate(2024, 3, 5)));
    files.answers = {Path("saknas/mars.ResbokArchive")};
    form->ArchiveResbokDataToFileClick();
    ASSERT_EQ(errors.shown.size(), 1);
    EXPECT_TRUE(errors.shown[0].startsWith("Arkivfilen kunde inte skapas: ")) << errors.shown[0].toStdString();
    EXPECT_TRUE(errors.shown[0].contains("Filen eller mappen finns inte")) << errors.shown[0].toStdString();

    // An existing archive the user does not replace.
    ASSERT_TRUE(fixture::writeFile(Path("mars.ResbokArchive"), "tidigare arkiv"));
    // Two dialogs this time: the archive dialog, then the question about the existing file, where
    // Button3 declines.
    runner.then(ArchiveUpTo(QDate(2024, 3, 5))).then([](QDialog& d) {
        d.findChild<QPushButton*>("Button3")->click();
        return d.result();
    });
    files.answers = {Path("mars.ResbokArchive")};
    form->ArchiveResbokDataToFileClick();
    // The first attempt accounts for one TForm10 and no question, since there was no file to
    // replace. The second adds TForm10 and TForm11.
    EXPECT_EQ(runner.shown, QStringList({"TForm10", "TForm10", "TForm11"}));
    EXPECT_EQ(fixture::readFile(Path("mars.ResbokArchive")), "tidigare arkiv");

    // Holds after both attempts: trips may leave the journal only once they are in an archive.
    EXPECT_EQ(form->Journal.ResbokData.size(), 3u);
    EXPECT_FALSE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(form->MainLayout->isEnabled());
}

TEST_F(JournalDataTest, CopiesOfAllAndOfThePeriodFromTheMenu)
{
    auto form = WithOpenJournal();
    ScriptedModalRunner runner;
    ScriptedFileChooser files;
    // Builds a step that picks one radio button and confirms. The captured pointer is to a string
    // literal, so it stays valid until the step runs.
    const auto scope = [](const char* radio) {
        return [radio](QDialog& d) {
            d.findChild<QRadioButton*>(radio)->setChecked(true);
            d.findChild<QPushButton*>("Button1")->click();
            return d.result();
        };
    };
    // One step and one file name for each of the two triggers below, used in this order.
    runner.then(scope("RadioButton1")).then(scope("RadioButton2"));
    files.answers = {Path("allt.ResbokArchive"), Path("period.ResbokArchive")};
    form->findChild<QAction*>("ExportResbokDataToFile")->trigger();
    EXPECT_EQ(ReadTrips(Path("allt.ResbokArchive")).size(), 3u);

    // The period of the pickers: 5 March only.
    form->DatePicker1->setDate(QDate(2024, 3, 5));
    // Both ends of the period are included, so the same day in both pickers selects the trip of
    // that day.
    form->DatePicker2->setDate(QDate(2024, 3, 5));
    form->findChild<QAction*>("ExportResbokDataToFile")->trigger();
    const std::vector<ResbokStruct> period = ReadTrips(Path("period.ResbokArchive"));
    ASSERT_EQ(period.size(), 1u);
    EXPECT_EQ(period[0].o_start_date_time, Trip(5, 8).o_start_date_time);
    EXPECT_EQ(form->Journal.ResbokData.size(), 3u);

    // A copy that cannot be written says why.
    StatusErrors errors(*form);
    runner.then(scope("RadioButton1"));
    files.answers = {Path("saknas/kopia.ResbokArchive")};
    form->findChild<QAction*>("ExportResbokDataToFile")->trigger();
    ASSERT_EQ(errors.shown.size(), 1);
    EXPECT_TRUE(errors.shown[0].startsWith("Filen kunde inte sparas: ")) << errors.shown[0].toStdString();
    EXPECT_TRUE(errors.shown[0].contains("Filen eller mappen finns inte")) << errors.shown[0].toStdString();
}

TEST_F(JournalDataTest, EraseRemovesTheTripsBeforeTheChosenDay)
{
    auto form = WithOpenJournal();
    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        // Unlike in the archive dialog, the chosen day is not included: 6 March removes the trips
        // of 4 and 5 March and keeps that of 6 March.
        d.findChild<QDateEdit*>("DatePicker1")->setDate(QDate(2024, 3, 6));
        d.findChild<QPushButton*>("Button1")->click();
        return d.result();
    });
    form->EraseFromProgram1Click();
    ASSERT_EQ(form->Journal.ResbokData.size(), 1u);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
}

TEST_F(JournalDataTest, ArchiveOfAnotherRecorderMergedOrOpenedAsItsOwnJournal)
{
    auto form = WithOpenJournal();
    StatusErrors errors(*form);
    ScriptedModalRunner runner;
    ScriptedFileChooser files;
    const QString archive = Path("annan.ResbokArchive");
    WriteJournal(*form, kOther, {Trip(7, 8), Trip(8, 8)}, "Annan bil");
    // Renamed, not copied, so the data folder holds no stored journal for kOther and the archive
    // is the only source of its trips.
    ASSERT_TRUE(QFile::rename(Path(JournalFileName(kOther)), archive));
    const auto answer = [](const char* button) {
        return [button](QDialog& d) {
            d.findChild<QPushButton*>(button)->click();
            return d.result();
        };
    };

    // Merged into the open journal.
    runner.then(answer("Button1"));
    files.answers = {archive};
    form->ReadArkivClick();
    EXPECT_EQ(form->Journal.ActiveUnit, kOpen);
    // The 3 open trips plus the 2 from the archive; the open journal keeps its own id.
    EXPECT_EQ(form->Journal.ResbokData.size(), 5u);
    EXPECT_TRUE(errors.shown.isEmpty());

    // As its own journal, which another computer holds: nothing is opened or merged.
    const QString foreign = JournalStem(kOther) + ".bil.erik.lock";
    ASSERT_TRUE(fixture::writeFile(Path(foreign), {}));
    runner.then(answer("Button2"));
    files.answers = {archive};
    form->ReadArkivClick();
    ASSERT_EQ(errors.shown.size(), 1);
    EXPECT_TRUE(errors.shown[0].contains("Den valda körjournalen används från en annan dator")) << errors.shown[0].toStdString();
    // The open journal is closed before the other one is tried, so a refusal leaves no journal
    // open.
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_TRUE(form->Journal.ResbokData.empty());
    EXPECT_FALSE(QFile::exists(Path(LogLockName(kOther, form->ComputerAndUser))));
    // The open journal was saved before it was closed.
    EXPECT_EQ(ReadTrips(Path(JournalFileName(kOpen))).size(), 5u);

    // With no journal open and the lock gone it becomes a journal of its own, under its lock.
    ASSERT_TRUE(QFile::remove(Path(foreign)));
    // No dialog step is queued here: with no journal open there is nothing to merge into, and the
    // choice is not asked for.
    files.answers = {archive};
    form->ReadArkivClick();
    EXPECT_EQ(form->Journal.ActiveUnit, kOther);
    EXPECT_EQ(form->Journal.ResbokName, "Annan bil");
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
    EXPECT_TRUE(QFile::exists(Path(LogLockName(kOther, form->ComputerAndUser))));
    EXPECT_EQ(errors.shown.size(), 1);
}

TEST_F(JournalDataTest, ArchiveForAStoredJournalThatCannotBeOpenedMergesNothing)
{
    auto form = WithOpenJournal();
    StatusErrors errors(*form);
    ScriptedModalRunner runner;
    ScriptedFileChooser files;
    // The other recorder's stored journal exists but another computer holds it.
    WriteJournal(*form, kOther, {Trip(1, 8)});
    const QString archive = Path("annan.ResbokArchive");
    // Copied, not renamed, so the stored journal stays in place beside the archive and could be
    // merged into.
    ASSERT_TRUE(QFile::copy(Path(JournalFileName(kOther)), archive));
    const QByteArray stored = fixture::readFile(Path(JournalFileName(kOther)));
    ASSERT_TRUE(fixture::writeFile(Path(JournalStem(kOther) + ".bil.erik.lock"), {}));

    runner.then([](QDialog& d) {
        d.findChild<QPushButton*>("Button2")->click();
        return d.result();
    });
    files.answers = {archive};
    form->ReadArkivClick();
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_TRUE(form->Journal.ResbokData.empty());
    EXPECT_FALSE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(fixture::readFile(Path(JournalFileName(kOther))), stored);
    EXPECT_EQ(errors.shown.size(), 1);
    ASSERT_EQ(dialogs->shown.size(), 1u);  // the load's own message about the lock
    // The lock file is empty, so the computer and user in the message come from its name.
    EXPECT_TRUE(dialogs->shown[0].text.contains("Dator bil Användare erik"));
}

TEST_F(JournalDataTest, RestoringTheOpenJournalClosesItAndReplacesItsFile)
{
    auto form = WithOpenJournal();
    // Makes memory differ from the file, so that the trip counts at the end tell which version
    // ended up where.
    form->Journal.ResbokData.pop_back();
    form->Journal.MustSaveResbokData = true;
    QDir(data.path()).mkdir("Backup");
    const QString backupName = JournalStem(kOpen) + "_240301.bin";
    // Copied while the file still has all 3 trips, before the restore saves the shortened journal
    // over it.
    ASSERT_TRUE(QFile::copy(Path(JournalFileName(kOpen)), Path("Backup/" + backupName)));
    // The backup has 3 trips; the open journal was cut to 2 and is saved before it closes.

    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        auto* grid = d.findChild<QTableWidget*>("Grid1");
        EXPECT_EQ(grid->rowCount(), 1);
        grid->setCurrentCell(0, 0);
        d.findChild<QPushButton*>("Button2")->click();
        return d.result();
    });
    form->RestoreFromBackupClick();
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_FALSE(form->Journal.lhs_loaded);
    EXPECT_EQ(ReadTrips(Path(JournalFileName(kOpen))).size(), 3u);
    // The 2 trips saved at closing are kept in the .bak file when the backup takes the journal's
    // place, so the restore does not lose the latest state.
    EXPECT_EQ(ReadTrips(Path(JournalStem(kOpen) + ".bak")).size(), 2u);
    EXPECT_TRUE(QDir(data.path()).entryList({"*.lock"}).isEmpty());
}

TEST_F(JournalDataTest, RestoreIsRefusedWhileAnotherComputerHoldsTheJournal)
{
    auto form = Started();
    const QByteArray current = OtherJournalWithABackup(*form);
    ASSERT_TRUE(fixture::writeFile(Path(JournalStem(kOther) + ".bil.erik.lock"), {}));

    ScriptedModalRunner runner;
    runner.then(RestoreTheFirstBackup());
    form->RestoreFromBackupClick();
    // The one-trip file is unchanged byte for byte, although a backup with two trips was chosen.
    EXPECT_EQ(fixture::readFile(Path(JournalFileName(kOther))), current);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.contains("Dator bil Användare erik"));
}

TEST_F(JournalDataTest, RestoreThatCannotBeWrittenSaysWhy)
{
    auto form = Started();
    const QByteArray current = OtherJournalWithABackup(*form);

    ScriptedModalRunner runner;
    runner.then(RestoreTheFirstBackup());
    {
        // Created after the journals are written and gone before the file is read, so only the
        // restore meets the full disk.
        FullDisk full(data.path(), 0);
        form->RestoreFromBackupClick();
    }
    EXPECT_EQ(fixture::readFile(Path(JournalFileName(kOther))), current);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    const QString shown = dialogs->shown[0].text;
    EXPECT_TRUE(shown.startsWith("Körjournalen kunde inte återställas från backup: ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Inget ledigt utrymme på enheten")) << shown.toStdString();
}

} // namespace

}  // namespace journal_data_test
