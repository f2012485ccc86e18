// A later start of the program hands its command line to the running window: the window takes
// the journal file in as a start with that command line would, once it is free.
#include "form_fixture.h"

#include "journal/records/date_time.h"
#include "journal/records/journal_file.h"
#include "mainwindow/main_thread.h"
#include "platform/host_info.h"
#include "platform/program_instance.h"
#include "support/instance/instance_probe.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QTableView>

#include <unistd.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace handed_files_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kStored = 0x00000000000000B2ull;
constexpr quint64 kOpen = 0x00000000000000A1ull;

// A stored journal of `trips` trips in the data folder.
bool WriteJournal(const QString& folder, quint64 id, const QString& name, int trips)
{
    fixture::HeaderSpec h;
    h.id = id;
    h.name = name;
    h.numRecords = trips;
    QByteArray bytes = fixture::headerBytes(h);
    for (int i = 0; i < trips; ++i)
        bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8) + i, 30));
    return fixture::writeFile(folder + QLatin1Char('/') + JournalFileName(id),
                              fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}}));
}

bool Shows(const TForm1& form, quint64 id, int rows)
{
    return !form.ChangeInProgress && form.Journal.ActiveUnit == id && form.StringGrid1->model()->rowCount() == rows;
}

// What the window shows, for a failed wait.
std::string Showing(const TForm1& form)
{
    return QStringLiteral("journal %1, %2 rows, busy %3, status \"%4\"")
        .arg(form.Journal.ActiveUnit)
        .arg(form.StringGrid1->model()->rowCount())
        .arg(form.ChangeInProgress.load())
        .arg(form.StatusText1->text())
        .toStdString();
}

} // namespace

// The file manager opens a stored journal while the program runs: the second start, in another
// runtime and cache folder, ends with 0 and no window of its own, and the running window shows
// that journal (the open one saved and closed first, as a switch does).
TEST_F(FormTest, ASecondStartNamingAJournalFileHasTheRunningWindowShowIt)
{
    ASSERT_TRUE(WriteJournal(data.path(), kOpen, QStringLiteral("Firmabilen"), 3));
    ASSERT_TRUE(WriteJournal(data.path(), kStored, QStringLiteral("Servicebilen"), 5));
    // The one running copy is this test process, under a name of the test's own.
    const QString tag = QStringLiteral(".handed.%1").arg(::getpid());
    platform::ProgramInstance instance(platform::InstanceName(tag));
    ASSERT_EQ(instance.claim({}).kind, platform::InstanceClaim::First);

    auto form = Started();
    int arrived = 0;  // the window thread's
    instance.setReceiver([window = QPointer<TForm1>(form.get()), &arrived](const QStringList& arguments) {
        UIQueue([window, arguments, &arrived] {
            if (window)
                window->TakeHandedFiles(arguments);
            ++arrived;
        });
    });
    // The window opens the journal of the first tick's choice: pick the one it is to leave.
    form->ComboBox1->setCurrentIndex(form->LoggList.indexOf(kOpen));
    ASSERT_TRUE(WaitFor([&] { return Shows(*form, kOpen, 3); }, 30000));
    form->Journal.MustSaveResbokData = true;  // an unsaved change, written before it is left

    QTemporaryDir env;
    QDir().mkpath(env.path() + "/run");
    QDir().mkpath(env.path() + "/cache");
    InstanceProbe second;
    ASSERT_TRUE(second.start({"--tag", tag, JournalFileName(kStored)},
                             {{"XDG_RUNTIME_DIR", QFile::encodeName(env.path() + "/run")},
                              {"XDG_CACHE_HOME", QFile::encodeName(env.path() + "/cache")}},
                             data.path()));
    EXPECT_EQ(second.waitExit(), 0);

    // The window takes it at its next tick.
    ASSERT_TRUE(WaitFor([&] { return arrived == 1 && !form->ChangeInProgress; }, 30000));
    form->Timer1Timer();
    ASSERT_TRUE(WaitFor([&] { return Shows(*form, kStored, 5); }, 30000)) << Showing(*form);
    EXPECT_EQ(form->ComboBox1->currentText(), "Servicebilen");
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(QFileInfo::exists(data.path() + "/" + LogLockName(kOpen, form->ComputerAndUser)))
        << "the journal left keeps no lock of ours";
    EXPECT_TRUE(QFileInfo::exists(data.path() + "/" + LogLockName(kStored, form->ComputerAndUser)));
    EXPECT_TRUE(form->close());
}

// The window cannot take the file now (a dialog is open): it takes it when the dialog has gone.
// What it cannot take at all is said, with the file.
TEST_F(FormTest, HandedFilesWaitForAnOpenDialogAndWhatCannotBeTakenIsSaid)
{
    ASSERT_TRUE(WriteJournal(data.path(), kStored, QStringLiteral("Servicebilen"), 4));
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.path() + "/" + JournalFileName(kStored);
    ASSERT_TRUE(QFile::copy(data.path() + "/" + JournalFileName(kStored), copy));
    auto form = Started();
    ASSERT_TRUE(WaitFor([&] { return Shows(*form, kStored, 4); }, 30000));  // the folder's only journal
    ASSERT_TRUE(form->ComboBox1->count() == 1);
    form->ComboBox1->setCurrentIndex(-1);  // closed
    ASSERT_TRUE(WaitFor([&] { return !form->ChangeInProgress && form->Journal.ActiveUnit == 0; }, 30000));

    {
        QDialog modal(form.get());
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() == &modal; }, 5000));
        form->TakeHandedFiles({copy});
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &modal; }, 5000))
            << "the dialog that waits for the user stays in front of the window brought forward";
        form->Timer1Timer();
        ASSERT_TRUE(WaitFor([&] { return !form->ChangeInProgress; }, 30000));
        EXPECT_EQ(form->Journal.ActiveUnit, 0u) << "taken while a dialog was open";
    }
    form->Timer1Timer();
    ASSERT_TRUE(WaitFor([&] { return Shows(*form, kStored, 4); }, 30000)) << Showing(*form);
    EXPECT_TRUE(dialogs->shown.empty());

    const QString junk = elsewhere.path() + "/Places.bin";
    ASSERT_TRUE(fixture::writeFile(junk, "inget"));
    form->TakeHandedFiles({junk});
    form->TakeHandedFiles({copy, junk});
    for (int i = 0; i < 2; ++i) {
        form->Timer1Timer();
        ASSERT_TRUE(WaitFor([&] { return !form->ChangeInProgress; }, 30000));
    }
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(junk + " har inte lästs in: filen är ingen körjournal"))
        << dialogs->shown[0].text.toStdString();
    EXPECT_TRUE(dialogs->shown[1].text.contains(copy) && dialogs->shown[1].text.contains(junk))
        << dialogs->shown[1].text.toStdString();
    EXPECT_EQ(form->Journal.ActiveUnit, kStored);
    EXPECT_TRUE(form->close());
}

// Our places lock's name is taken by a folder: the window does not wait for it as for another
// computer's lock; the journal opens without the places register and the user is told why.
TEST_F(FormTest, AnUnusablePlacesLockIsToldAndTheJournalOpensWithoutThePlaces)
{
    ASSERT_TRUE(WriteJournal(data.path(), kStored, QStringLiteral("Servicebilen"), 4));
    const QString lock = data.path() + "/Places." + platform::computerName() + "."
        + platform::stripDomain(platform::userName()) + ".lock";
    ASSERT_TRUE(QDir().mkdir(lock));
    auto form = Started();
    ASSERT_TRUE(WaitFor([&] { return Shows(*form, kStored, 4); }, 30000));
    EXPECT_TRUE(form->PlacesReg->PlacesIsLoaded());
    ASSERT_TRUE(WaitFor([&] { return !dialogs->shown.empty(); }, 30000));
    EXPECT_TRUE(dialogs->shown[0].text.startsWith("Platseditorns låsfil " + lock + " kan inte användas (namnet är en mapp"))
        << dialogs->shown[0].text.toStdString();
    // The new places of the journal's trips wait in the queue; once the name is free they are
    // written, and the close (which waits for them) ends.
    ASSERT_TRUE(QDir().rmdir(lock));
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(QFileInfo::exists(data.path() + "/Places.bin"));
}

} // namespace handed_files_test
