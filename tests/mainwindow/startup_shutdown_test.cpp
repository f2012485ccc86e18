// Start-up phases, the Timer1 tick, the automatic save and the ordered shutdown of the main
// window, against the stand-in server.
#include "form_fixture.h"

#include "journal/records/date_time.h"
#include "journal/records/journal_file.h"
#include "mainwindow/index_fetch.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/status_window.h"
#include "support/files/full_disk.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/window/window_fakes.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QTableView>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <future>
#include <thread>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace startup_shutdown_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0x00000000000000A1ull;

struct Phase {
    const char* name;
    bool firstShow, firstLoad, changeInProgress, mainLayout;
    bool timer1, timer3;
};

void ExpectPhase(const TForm1& f, const Phase& p)
{
    SCOPED_TRACE(p.name);
    EXPECT_EQ(f.FirstShow, p.firstShow);
    EXPECT_EQ(f.FirstLoad, p.firstLoad);
    EXPECT_EQ(f.ChangeInProgress.load(), p.changeInProgress);
    EXPECT_EQ(f.MainLayout->isEnabled(), p.mainLayout);
    EXPECT_EQ(f.Timer1->isActive(), p.timer1);
    EXPECT_EQ(f.Timer3->isActive(), p.timer3);
    EXPECT_FALSE(f.Timer2->isActive());
    EXPECT_FALSE(f.Timer5->isActive());
}

// An open journal of two trips, unchanged.
void OpenJournal(TForm1& f)
{
    f.Journal.ActiveUnit = kId;
    f.Journal.ResbokName = QStringLiteral("Firmabilen");
    f.Journal.ResbokData.resize(2);
    f.Journal.ResbokData[0].o_start_date_time = encodeDateTime(2024, 5, 1, 8);
    f.Journal.ResbokData[1].o_start_date_time = encodeDateTime(2024, 5, 1, 9);
    f.Journal.LogLock = LogLockName(kId, f.ComputerAndUser);
}

} // namespace

TEST_F(FormTest, StartUpPhasesSetFlagsAndTimersInTurn)
{
    auto form = std::make_unique<TForm1>(Options());
    auto* splash = new QWidget;
    form->SetSplash(splash);
    ExpectPhase(*form, {"constructed", true, false, true, false, false, false});
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->windowTitle(), "Resbok");

    form->show();
    Shown(*form);
    ExpectPhase(*form, {"shown", false, true, false, false, true, true});
    EXPECT_EQ(form->windowTitle(), "Resbok, Version 7.0.24 261111 BETA");
    EXPECT_EQ(form->ShortVersion, "7024_261111_BETA");
    EXPECT_TRUE(form->Server->ResbokIni_Loaded());
    EXPECT_TRUE(form->SplashExists());
    EXPECT_EQ(form->Timer1->interval(), 500);
    EXPECT_TRUE(form->ComputerAndUser.contains(QLatin1Char('.')));

    FirstTick(*form);
    ExpectPhase(*form, {"running", false, false, false, true, true, true});
    EXPECT_TRUE(form->LatestVersion);
    EXPECT_FALSE(form->SplashExists());
    EXPECT_TRUE(QFileInfo::exists(data.path() + "/Workdays.bin"));  // shared working hours made
    // The recorder's output now lands in the status window.
    form->ab->output().ShowMemo(QStringLiteral("Ansluten"));
    EXPECT_TRUE(form->StatusWindow->Memo1->toPlainText().contains("Ansluten"));

    EXPECT_TRUE(form->close());
    ExpectPhase(*form, {"closed", false, false, true, false, false, false});
    EXPECT_EQ(form->ab, nullptr);
    EXPECT_EQ(terminated, -1);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(FormTest, TickDoesNothingWhileAChangeIsInProgress)
{
    auto form = Started(false);
    ASSERT_TRUE(form->TryBeginChange());
    form->Timer1Timer();
    EXPECT_TRUE(form->FirstLoad);
    EXPECT_FALSE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->Timer1->isActive());
    form->ChangeInProgress = false;
    FirstTick(*form);
    EXPECT_FALSE(form->FirstLoad);
}

TEST_F(FormTest, ChangedJournalIsSavedAtTheFirstTickMoreThanSixtyWholeSecondsLater)
{
    auto form = Started();
    OpenJournal(*form);
    const QString file = form->Folder.GetWorkingPath() + JournalFileName(kId);

    form->Timer1Timer();  // unchanged: the change time follows the clock
    form->Journal.MustSaveResbokData = true;
    const QDateTime changed = now;

    now = changed.addMSecs(60900);
    form->Timer1Timer();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(form->Journal.MustSaveResbokData);

    now = changed.addSecs(61);
    form->Timer1Timer();
    form->waitForSave();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(form->Journal.MustSaveResbokData);

    // An unchanged journal is never written, however long it stays open.
    QFile::remove(file);
    now = now.addSecs(3600);
    form->Timer1Timer();
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(FormTest, ChangedJournalIsStillSavedWhenTheClockGoesBack)
{
    struct Case {
        const char* name;
        QDateTime changed;
        QDateTime later;  // about a minute and a half of real time later
    };
    const Case cases[] = {
        // 02:59:30 summer time, then 02:01:00 winter time.
        {"summer time ends", QDateTime(QDate(2024, 10, 27), QTime(0, 59, 30), Qt::UTC),
         QDateTime(QDate(2024, 10, 27), QTime(1, 1, 0), Qt::UTC)},
        {"clock set back ten minutes", QDateTime(QDate(2024, 5, 2), QTime(12, 0, 0)),
         QDateTime(QDate(2024, 5, 2), QTime(11, 51, 30))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's journal and lock go, or the first tick would open that journal itself.
        for (const QString& left : QDir(data.path()).entryList({QStringLiteral("Log_*")}, QDir::Files))
            QFile::remove(data.path() + "/" + left);
        auto form = Started();
        OpenJournal(*form);
        const QString file = form->Folder.GetWorkingPath() + JournalFileName(kId);
        QFile::remove(file);
        now = c.changed;
        form->Timer1Timer();
        form->Journal.MustSaveResbokData = true;
        now = c.later;
        form->Timer1Timer();
        form->waitForSave();
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_FALSE(form->Journal.MustSaveResbokData);
    }
}

// The trips in the journal file as it stands.
std::size_t TripsInFile(const QString& file)
{
    QString error;
    auto stream = IsOkResbokFile(file, error);
    std::vector<ResbokStruct> records;
    if (!stream || !LoadResbokStruct(std::move(*stream), records))
        return 0;
    return records.size();
}

TEST_F(FormTest, AutomaticSaveWritesTheJournalAsItStoodAndHoldsTheBusyFlagUntilTheWriteHasEnded)
{
    // A small journal, and one whose copy is large enough to get its room made on a worker at
    // the first save (kept for the saves after it).
    for (const std::size_t trips : {std::size_t(2), std::size_t(3000)}) {
        SCOPED_TRACE(trips);
        auto form = Started();
        OpenJournal(*form);
        form->Journal.ResbokData.resize(trips, form->Journal.ResbokData.back());
        for (std::size_t i = 2; i < trips; ++i)
            form->Journal.ResbokData[i].o_start_date_time = encodeDateTime(2024, 5, 1, 9) + double(i) / 1440;
        const QString file = form->Folder.GetWorkingPath() + JournalFileName(kId);
        const auto changedAMinuteAgo = [&] {
            form->Timer1Timer();  // unchanged: the change time follows the clock
            form->Journal.MustSaveResbokData = true;
            now = now.addSecs(61);
        };

        changedAMinuteAgo();
        form->Timer1Timer();
        ASSERT_TRUE(form->SaveInFlight());
        // Nothing else may start meanwhile: no switch, attach, second save or close claims the flag.
        EXPECT_FALSE(form->TryBeginChange());
        EXPECT_FALSE(form->Timer1->isActive());
        form->waitForSave();
        EXPECT_EQ(TripsInFile(file), trips);
        EXPECT_FALSE(form->Journal.MustSaveResbokData);
        EXPECT_FALSE(form->ChangeInProgress);
        EXPECT_TRUE(form->Timer1->isActive());

        // A trip added while the write runs is not in the file, and keeps the change mark.
        changedAMinuteAgo();
        form->Timer1Timer();
        ASSERT_TRUE(form->SaveInFlight());
        form->Journal.ResbokData.push_back(form->Journal.ResbokData.back());
        form->Journal.ResbokData.back().o_start_date_time += 1.0 / 1440;
        form->Journal.MustSaveResbokData = true;
        form->waitForSave();
        EXPECT_EQ(TripsInFile(file), trips);
        EXPECT_TRUE(form->Journal.MustSaveResbokData);
        EXPECT_FALSE(form->ChangeInProgress);
        EXPECT_TRUE(form->Timer1->isActive());

        // The next tick writes it; a close asked for while that write runs waits for it.
        form->Timer1Timer();
        ASSERT_TRUE(form->SaveInFlight());
        EXPECT_TRUE(form->FormClose());
        EXPECT_FALSE(form->SaveInFlight());
        EXPECT_EQ(TripsInFile(file), trips + 1);
        EXPECT_TRUE(dialogs->shown.empty());
        form.reset();
        QFile::remove(file);  // the next start finds no journal again
    }
}

TEST_F(FormTest, FailedAutomaticSaveIsReportedOnceAMinuteAndKeepsTheMark)
{
    auto form = Started();
    OpenJournal(*form);
    // A folder in the journal file's place: no write can replace it.
    ASSERT_TRUE(QDir().mkpath(form->Folder.GetWorkingPath() + JournalFileName(kId)));
    form->Timer1Timer();
    form->Journal.MustSaveResbokData = true;

    now = now.addSecs(61);
    form->Timer1Timer();
    form->waitForSave();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(form->Timer1->isActive());

    now = now.addSecs(30);
    form->Timer1Timer();
    EXPECT_EQ(dialogs->shown.size(), 1u);
}

// The disk fills up during the automatic save: the message names the cause, in Swedish.
TEST_F(FormTest, AutomaticSaveOnAFullDiskNamesTheCause)
{
    auto form = Started();
    OpenJournal(*form);
    form->Timer1Timer();
    form->Journal.MustSaveResbokData = true;

    now = now.addSecs(61);
    {
        // Room for the start of the file only: the disk takes part of a write and refuses the rest.
        resbok::test::FullDisk full(form->Folder.GetWorkingPath(), 64);
        form->Timer1Timer();
        form->waitForSave();
    }
    ASSERT_EQ(dialogs->shown.size(), 1u);
    const QString text = dialogs->shown[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Körjournalen kunde inte sparas."))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(": Inget ledigt utrymme på enheten"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kan inte skriva ") + form->Folder.GetWorkingPath())) << text.toStdString();
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
}

TEST_F(FormTest, CloseIsRefusedWhileSplashContentDisabledOrDeviceOperation)
{
    struct Case {
        const char* name;
        std::function<void(TForm1&)> arrange;
        bool firstTick;
    };
    const Case cases[] = {
        {"splash", [](TForm1& f) { f.SetSplash(new QWidget(&f, Qt::Window)); }, true},  // the form owns it: no tick closes it here
        {"first load", [](TForm1&) {}, false},
        {"status window", [](TForm1& f) { f.EnableStatusWindow(true); }, true},
        {"device operation", [](TForm1& f) { f.FOpBusy = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = Started(c.firstTick);
        OpenJournal(*form);
        form->Journal.MustSaveResbokData = true;
        c.arrange(*form);
        EXPECT_FALSE(form->close());
        // The user is told why nothing happened.
        EXPECT_EQ(form->StatusText1->text(),
                  QStringLiteral("Programmet kan inte avslutas medan en åtgärd pågår. Försök igen när den är klar."));
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(form->ab, nullptr);
        EXPECT_TRUE(form->Journal.MustSaveResbokData);
        EXPECT_FALSE(form->ChangeInProgress);
    }
}

TEST_F(FormTest, TheFirstLoadRunsOffTheWindowThreadWhichStaysFreeAndRefusesTheCloseUntilItEnds)
{
    // The only journal of the folder opens at the first tick; its chain waits for the places
    // register, which another computer's lock keeps from loading. That wait happens on the
    // load's worker: the tick returns at once, the window runs on, shows no half-loaded
    // journal, refuses the close, and takes the journal in whole once the lock has gone.
    constexpr int kTrips = 40;
    fixture::HeaderSpec h;
    h.id = kId;
    h.name = QStringLiteral("Firmabilen");
    h.numRecords = kTrips;
    QByteArray bytes = fixture::headerBytes(h);
    for (int i = 0; i < kTrips; ++i)
        bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8) + i, 30));
    const QString file = data.path() + QLatin1Char('/') + JournalFileName(kId);
    ASSERT_TRUE(fixture::writeFile(file, fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
    const QByteArray stored = fixture::readFile(file);
    const QString placesLock = data.path() + QStringLiteral("/Places.kontor.bertil.lock");
    ASSERT_TRUE(fixture::writeFile(placesLock, {}));

    auto form = Started(false);
    // The tick's pay-table refresh runs on a worker first; its continuation (shared working
    // hours written, the poll) starts the load in one step of the window thread. Were that step
    // to wait for the places itself, its nested event loop would run this timer, which lets the
    // register load: the tick would end with the lock gone.
    QTimer nested;
    QObject::connect(&nested, &QTimer::timeout, [&] {
        if (QFileInfo::exists(data.path() + "/Workdays.bin") && form->ChangeInProgress && !form->LoadInFlight())
            QFile::remove(placesLock);
    });
    nested.start(20);
    form->Timer1Timer();
    ASSERT_TRUE(WaitFor([&] { return form->LoadInFlight() || !form->ChangeInProgress; }, 30000));
    nested.stop();
    EXPECT_TRUE(QFileInfo::exists(placesLock)) << "the tick waited for the places on the window thread";
    EXPECT_TRUE(form->LoadInFlight());
    EXPECT_TRUE(form->ChangeInProgress);
    EXPECT_TRUE(form->FirstLoad);
    EXPECT_FALSE(form->MainLayout->isEnabled());

    // The window thread turns meanwhile; nothing of the journal is in the window yet.
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(10);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 20; }, 10000));
    EXPECT_TRUE(form->LoadInFlight());
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_TRUE(form->Journal.ResbokData.empty());
    EXPECT_EQ(form->StringGrid1->model()->rowCount(), 0);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());

    ASSERT_TRUE(QFile::remove(placesLock));
    ASSERT_TRUE(WaitFor([&] { return !form->ChangeInProgress && !form->FirstLoad; }, 30000));
    EXPECT_FALSE(form->LoadInFlight());
    EXPECT_EQ(form->Journal.ActiveUnit, kId);
    EXPECT_EQ(form->Journal.ResbokData.size(), std::size_t(kTrips));
    EXPECT_EQ(form->StringGrid1->model()->rowCount(), kTrips);
    EXPECT_EQ(form->ComboBox1->currentText(), "Firmabilen");
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->menuBar()->actions().front()->isEnabled());
    EXPECT_EQ(fixture::readFile(file), stored);

    // Now it closes, and the journal file holds every trip.
    EXPECT_TRUE(form->close());
    QString error;
    auto stream = IsOkResbokFile(file, error);
    ASSERT_TRUE(stream.has_value()) << error.toStdString();
    EXPECT_EQ(stream->header.NumRecords, std::uint32_t(kTrips));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(FormTest, TheStartsServerCallsRunOffTheWindowThreadWhichWaitsForTheirAnswers)
{
    // A newer version is offered (continue allowed) and the tables are missing: the first show
    // fetches the index file and the first tick the pay-station package. The stand-in holds each
    // answer until the test lets it go.
    putFile(*server_, QStringLiteral("resbok.txt"),
            "CURR_WIN64_VER 225\r\nCURR_WIN64_BETA 224\r\nMIN_WIN64_VER 200\r\nPAY_VER 12\r\n"
            "LATEST_WIN64_VERSION https://www.brastavik.test/setup.exe\r\n");
    MainFormOptions o = Options();
    QStringList seen;  // what the window had when the update window was shown
    o.updateWindow = [&](const VersionVerdict& v, const QString& path) {
        seen << QStringLiteral("newer %1").arg(v.newer ? 1 : 0) << path;
        return mr::Continue;
    };
    auto form = std::make_unique<TForm1>(std::move(o));
    // Whatever happens, the held answers go before the window waits for its workers.
    struct Release {
        ~Release() { control(*FormTest::server_, QJsonObject {{QStringLiteral("reset"), true}}); }
    } releaseAll;
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(10);

    const int indexBefore = StandInRequestCount(*server_, QStringLiteral("/resbok.txt"));
    holdNext(*server_, QStringLiteral("resbok.txt"));
    form->show();
    ASSERT_TRUE(WaitFor([&] { return StandInRequestCount(*server_, QStringLiteral("/resbok.txt")) > indexBefore; }));
    // The window thread turns while the server has not answered; nothing that needs the index
    // file has run, the menus are off and the close is refused.
    ticks = 0;
    ASSERT_TRUE(WaitFor([&] { return ticks >= 10; }));
    EXPECT_TRUE(form->FirstShow);
    EXPECT_FALSE(form->Server->ResbokIni_Loaded());
    EXPECT_EQ(form->windowTitle(), "Resbok");
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->Timer3->isActive());
    EXPECT_EQ(form->PlacesReg, nullptr);
    EXPECT_FALSE(form->menuBar()->actions().front()->isEnabled());
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());

    const int packageBefore = StandInRequestCount(*server_, QStringLiteral("/PayDef.zip"));
    holdNext(*server_, QStringLiteral("PayDef.zip"));
    release(*server_, QStringLiteral("resbok.txt"));
    Shown(*form);
    ExpectPhase(*form, {"shown", false, true, false, false, true, true});
    EXPECT_TRUE(form->Server->ResbokIni_Loaded());
    EXPECT_EQ(form->windowTitle(), "Resbok, Version 7.0.24 261111 BETA");
    EXPECT_TRUE(form->menuBar()->actions().front()->isEnabled());

    // The first tick: the version check as before, then the tick returns while the package is
    // on its way; the tables are not there yet and the tick holds the busy flag.
    form->Timer1Timer();
    EXPECT_EQ(seen, (QStringList {"newer 1", "https://www.brastavik.test/setup.exe"}));
    EXPECT_FALSE(form->LatestVersion);
    ASSERT_TRUE(WaitFor([&] { return StandInRequestCount(*server_, QStringLiteral("/PayDef.zip")) > packageBefore; }));
    ticks = 0;
    ASSERT_TRUE(WaitFor([&] { return ticks >= 10; }));
    EXPECT_TRUE(form->ChangeInProgress);
    EXPECT_TRUE(form->FirstLoad);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->Journal.payTables.PayDefLoaded);
    EXPECT_FALSE(QFileInfo::exists(data.path() + "/PayDef.dat"));
    EXPECT_FALSE(form->close());

    release(*server_, QStringLiteral("PayDef.zip"));
    ASSERT_TRUE(WaitFor([&] { return !form->ChangeInProgress; }, 30000));
    ExpectPhase(*form, {"running", false, false, false, true, true, true});
    EXPECT_TRUE(form->Journal.payTables.PayDefLoaded);
    EXPECT_TRUE(QFileInfo::exists(data.path() + "/PayDef.dat"));
    EXPECT_TRUE(QFileInfo::exists(data.path() + "/Workdays.bin"));
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(terminated, -1);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(form->close());
}

TEST_F(FormTest, CloseSavesTheJournalAndRemovesItsLock)
{
    auto form = Started();
    OpenJournal(*form);
    const QString lock = form->Folder.GetWorkingPath() + form->Journal.LogLock;
    { QFile f(lock); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    form->Journal.MustSaveResbokData = true;
    EXPECT_TRUE(form->close());
    const QString file = form->Folder.GetWorkingPath() + JournalFileName(kId);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(form->Journal.MustSaveResbokData);

    // The trips are gone from memory: a save asked for after the shutdown writes nothing over
    // the journal.
    EXPECT_TRUE(form->SaveResbokDataToDisc());
    QString error;
    auto stream = IsOkResbokFile(file, error);
    ASSERT_TRUE(stream.has_value()) << error.toStdString();
    EXPECT_EQ(stream->header.NumRecords, 2u);
}

// The close writes the changed journal on a worker; the window goes on handling its events until
// the write has ended (it paints, shows that it saves, and takes nothing that would change the
// journal), and is gone only then.
TEST_F(FormTest, CloseWritesTheChangesOnAWorkerWhileTheWindowTurns)
{
    std::promise<void> release;
    MainFormOptions o = Options();
    o.beforeBackgroundSave = [released = release.get_future().share()] { released.wait(); };
    auto form = Started(true, std::move(o));
    form->Timer3->stop();
    OpenJournal(*form);
    form->Journal.MustSaveResbokData = true;
    const QString file = form->Folder.GetWorkingPath() + JournalFileName(kId);

    bool looked = false;
    QTimer::singleShot(0, form.get(), [&] {
        looked = true;
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->SaveInFlight());
        EXPECT_FALSE(form->MainLayout->isEnabled());
        EXPECT_FALSE(form->menuBar()->actions().front()->isEnabled());
        EXPECT_FALSE(form->TryBeginChange());
        EXPECT_FALSE(QFileInfo::exists(file));
        release.set_value();
    });
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(looked) << "the window handled no event while the journal was written";
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(TripsInFile(file), 2u);
    EXPECT_FALSE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(FormTest, FailedSaveAtCloseAsksAndStaysOpenUnlessTheUserLeavesAnyway)
{
    auto form = Started();
    OpenJournal(*form);
    ASSERT_TRUE(QDir().mkpath(form->Folder.GetWorkingPath() + JournalFileName(kId)));
    form->Journal.MustSaveResbokData = true;

    dialogs->answers = {mr::No};
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, DialogKind::WarningYesNo);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_FALSE(form->ChangeInProgress);
    EXPECT_NE(form->ab, nullptr);

    dialogs->answers = {mr::Yes};
    EXPECT_TRUE(form->close());
}

TEST_F(FormTest, FailureWhileClosingLeavesTheWindowRunningWithItsJournal)
{
    auto form = Started();
    OpenJournal(*form);
    ASSERT_TRUE(QDir().mkpath(form->Folder.GetWorkingPath() + JournalFileName(kId)));
    form->Journal.MustSaveResbokData = true;

    dialogs->answers = {ScriptedDialogs::kThrow};  // the question after the failed save
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].kind, DialogKind::Error);
    EXPECT_TRUE(dialogs->shown[1].text.contains("the dialog could not be shown"));
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_FALSE(form->ChangeInProgress);

    // The journal is saved once it can be, and the window then closes.
    ASSERT_TRUE(QDir().rmdir(form->Folder.GetWorkingPath() + JournalFileName(kId)));
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(QFileInfo(form->Folder.GetWorkingPath() + JournalFileName(kId)).isFile());
}

TEST_F(FormTest, CloseWaitsForAJournalSwitchOnAnotherThread)
{
    auto form = Started();
    ASSERT_TRUE(form->TryBeginChange());  // as a journal switch does
    bool switchDone = false;
    std::thread worker([&] {
        QThread::msleep(100);
        UI([&] { switchDone = true; });  // the switch still reaches the window meanwhile
        form->ChangeInProgress = false;
    });
    EXPECT_TRUE(form->close());
    worker.join();
    EXPECT_TRUE(switchDone);
    EXPECT_EQ(form->ab, nullptr);
}

TEST_F(FormTest, IndexFileFailureEndsTheProgramWithItsMessage)
{
    struct Case {
        const char* name;
        QString host;
        bool removeIndex;
        QString expected;
        std::function<void()> beforeFetch = {};
    };
    const Case cases[] = {
        {"no index file", "www.brastavik.test", true, "Programmet kunde inte nå Brastaviks server."},
        {"refused certificate", "expired.brastavik.test", false, "certifikat"},
        // Any failure of the fetch's worker, not only the server's, ends the first show's wait.
        {"unexpected failure on the fetch's worker", "www.brastavik.test", false,
         "resbok.txt gick inte att hämta: oväntat fel (ingen plats kvar)",
         [] { throw std::runtime_error("ingen plats kvar"); }},
        {"out of memory on the fetch's worker", "www.brastavik.test", false,
         "resbok.txt gick inte att hämta: minnet räcker inte", [] { throw std::bad_alloc(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        terminated = -1;
        putFile(*server_, QStringLiteral("resbok.txt"), c.removeIndex ? QByteArray() : kCurrentIndex);
        server::TCertGuard ownGuard {server::deployedPins()};
        MainFormOptions o = Options(c.host);
        o.certGuard = &ownGuard;
        SetBeforeIndexFetch(c.beforeFetch);
        struct NoHook {
            ~NoHook() { SetBeforeIndexFetch({}); }
        } noHook;
        auto form = std::make_unique<TForm1>(std::move(o));
        form->SetSplash(new QWidget);
        form->show();
        Shown(*form);
        EXPECT_EQ(terminated, 1);
        EXPECT_FALSE(form->SplashExists());
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
        EXPECT_TRUE(dialogs->shown[0].text.contains(c.expected, Qt::CaseInsensitive))
            << dialogs->shown[0].text.toStdString();
        EXPECT_TRUE(dialogs->shown[0].text.contains("Teknisk information: "));
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_TRUE(form->close());  // the shutdown sequence does not run
        EXPECT_NE(form->ab, nullptr);
    }
}

TEST_F(FormTest, StartUpThatThrowsEndsTheProgramAfterShowingTheError)
{
    MainFormOptions o = Options();
    o.clock = []() -> QDateTime { throw std::runtime_error("klockan gick inte att läsa"); };
    auto form = std::make_unique<TForm1>(std::move(o));
    form->show();
    Shown(*form);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
    EXPECT_TRUE(dialogs->shown[0].text.contains("klockan gick inte att läsa"));
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->Timer3->isActive());
}

TEST_F(FormTest, LeavingFromTheUpdateWindowRunsTheShutdown)
{
    putFile(*server_, QStringLiteral("resbok.txt"),
                   "CURR_WIN64_VER 225\r\nCURR_WIN64_BETA 224\r\nMIN_WIN64_VER 225\r\nPAY_VER 1\r\n"
                   "LATEST_WIN64_VERSION https://www.brastavik.test/setup.exe\r\n");
    MainFormOptions o = Options();
    VersionVerdict seen;
    QString path;
    o.updateWindow = [&](const VersionVerdict& v, const QString& p) {
        seen = v;
        path = p;
        return mr::Close;
    };
    auto form = Started(true, std::move(o));
    EXPECT_TRUE(seen.newer);
    EXPECT_FALSE(seen.continueAllowed);
    EXPECT_EQ(path, "https://www.brastavik.test/setup.exe");
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(form->ab, nullptr);  // shut down in order
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(form->FirstLoad);
}

// "Installera" opens the download page; a build below the server's minimum version then ends
// through the shutdown, one at or above it goes on starting.
TEST_F(FormTest, InstallInTheUpdateWindowOpensTheDownloadPageAndEndsOnlyBelowTheMinimum)
{
    struct Case {
        const char* current;
        int minimum;
        bool ends;
    };
    // A current version that does not read cannot let a build below the minimum run on.
    for (const Case c : {Case {"230", 230, true}, Case {"230", 224, false}, Case {"230", 200, false},
                         Case {"sju", 230, true}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.current).arg(c.minimum).toStdString());
        terminated = -1;
        putFile(*server_, QStringLiteral("resbok.txt"),
                QStringLiteral("CURR_WIN64_VER %1\r\nCURR_WIN64_BETA 224\r\nMIN_WIN64_VER %2\r\nPAY_VER 1\r\n"
                               "LATEST_WIN64_VERSION https://www.brastavik.test/setup.exe\r\n")
                    .arg(QString::fromLatin1(c.current))
                    .arg(c.minimum)
                    .toUtf8());
        RecordingDesktopOpener desktop;
        ScriptedModalRunner runner;
        runner.then([&](QDialog& d) {
            EXPECT_EQ(d.objectName(), "TForm3");
            auto* install = d.findChild<QPushButton*>("Button1");
            EXPECT_TRUE(install->isEnabled());
            // A required update offers only "Installera" and "Avsluta".
            EXPECT_EQ(d.findChild<QPushButton*>("Button2")->isEnabled(), !c.ends);
            install->click();
            EXPECT_TRUE(WaitFor([&] { return d.result() != 0; }));
            return d.result();
        });
        auto form = Started();
        EXPECT_TRUE(runner.steps.empty());
        ASSERT_EQ(desktop.opened.size(), 1u);
        EXPECT_EQ(desktop.opened[0], QUrl("https://www.brastavik.test/nedladdning.htm"));
        EXPECT_TRUE(dialogs->shown.empty());
        if (c.ends) {
            EXPECT_EQ(terminated, 1);
            EXPECT_EQ(form->ab, nullptr);  // shut down in order
            EXPECT_FALSE(form->Timer1->isActive());
        } else {
            EXPECT_EQ(terminated, -1);
            EXPECT_NE(form->ab, nullptr);
            EXPECT_FALSE(form->LatestVersion);
            EXPECT_FALSE(form->FirstLoad);
            EXPECT_TRUE(form->MainLayout->isEnabled());
        }
    }
}

TEST_F(FormTest, ExceptionInATickIsShownAndTheTimerRunsOn)
{
    putFile(*server_, QStringLiteral("resbok.txt"),
                   "CURR_WIN64_VER 230\r\nMIN_WIN64_VER 1\r\nPAY_VER 1\r\n");
    MainFormOptions o = Options();
    int calls = 0;
    o.updateWindow = [&](const VersionVerdict&, const QString&) -> int {
        ++calls;
        throw std::runtime_error("update window broke");
    };
    auto form = Started(false, std::move(o));
    // Through the real timer, so the tick's guard is what catches it.
    QTRY_VERIFY_WITH_TIMEOUT(!dialogs->shown.empty(), 5000);
    EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith("Ett oväntat fel har uppstått."));
    EXPECT_TRUE(dialogs->shown[0].text.contains("update window broke"));
    EXPECT_FALSE(form->ChangeInProgress);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_GE(calls, 1);
}

TEST_F(FormTest, CommandLineJournalIsTakenOnlyWhenItIsTheOnlyArgumentAndValid)
{
    auto write = [&](const QString& name) {
        ResbokHeaderStructVer1 h {};
        std::vector<ResbokStruct> trips(1);
        trips[0].o_start_date_time = encodeDateTime(2024, 1, 1, 8);
        const QString path = data.path() + "/" + name;
        EXPECT_NE(WriteResbokArchiveFile(path, BuildSaveHeader(h, kId, 1, "Kopia", std::nullopt), trips, nullptr)
                      .result,
                  SaveResult::Failed);
        return path;
    };
    const QString good = write("kopia.ResbokArchive");
    QFile junk(data.path() + "/skrap.bin");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("inget");
    junk.close();

    struct Case {
        QStringList args;
        bool taken;
    };
    const Case cases[] = {{{}, false}, {{good}, true}, {{good, good}, false}, {{junk.fileName()}, false}};
    for (const Case& c : cases) {
        MainFormOptions o = Options();
        o.arguments = c.args;
        auto form = Started(true, std::move(o));
        // Without a recorder the first tick opens a taken journal as the journal of its ID.
        EXPECT_EQ(form->Journal.ActiveUnit == kId, c.taken) << c.args.join(' ').toStdString();
        if (c.taken) {
            EXPECT_EQ(form->ComboBox1->currentText(), "Kopia");
        }
        EXPECT_TRUE(dialogs->shown.empty());
    }
}

// The stored journal that a command-line journal goes into is loaded as the first load is: on a
// worker, whose chain waits for the places register (here another computer's lock keeps it from
// loading) while the window thread turns; the command line's trips go in once it is the window's.
TEST_F(FormTest, TheCommandLinesJournalLoadsOffTheWindowThreadWhichRefusesTheCloseUntilItEnds)
{
    constexpr int kTrips = 30;
    fixture::HeaderSpec h;
    h.id = kId;
    h.name = QStringLiteral("Lagrad");
    h.numRecords = kTrips;
    QByteArray bytes = fixture::headerBytes(h);
    for (int i = 0; i < kTrips; ++i)
        bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8) + i, 30));
    ASSERT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + JournalFileName(kId),
                                   fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
    std::vector<ResbokStruct> trips(2);
    for (int i = 0; i < 2; ++i) {
        trips[i].o_start_date_time = encodeDateTime(2024, 5, 2 + i, 8);
        trips[i].o_slut_date_time = encodeDateTime(2024, 5, 2 + i, 9);
        trips[i].o_start_lat = 57.70f;  // where the stored trips go: no new places
        trips[i].o_start_lon = 11.97f;
        trips[i].o_slut_lat = 57.71f;
        trips[i].o_slut_lon = 12.00f;
        trips[i].o_distance = trips[i].distance = 4000;
        trips[i].scalefactor = 1;
    }
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.path() + "/kopia.ResbokArchive";
    ASSERT_NE(WriteResbokArchiveFile(copy, BuildSaveHeader({}, kId, 2, "Kopia", std::nullopt), trips, nullptr).result,
              SaveResult::Failed);
    const QString placesLock = data.path() + QStringLiteral("/Places.kontor.bertil.lock");
    ASSERT_TRUE(fixture::writeFile(placesLock, {}));

    MainFormOptions o = Options();
    o.arguments = QStringList {copy};
    auto form = Started(false, std::move(o));
    // As above: were the load to wait for the places on the window thread, the nested event
    // loop would run this timer, which lets the register load.
    QTimer nested;
    QObject::connect(&nested, &QTimer::timeout, [&] {
        if (QFileInfo::exists(data.path() + "/Workdays.bin") && form->ChangeInProgress && !form->LoadInFlight())
            QFile::remove(placesLock);
    });
    nested.start(20);
    form->Timer1Timer();
    ASSERT_TRUE(WaitFor([&] { return form->LoadInFlight() || !form->ChangeInProgress; }, 30000));
    nested.stop();
    EXPECT_TRUE(QFileInfo::exists(placesLock)) << "the load waited for the places on the window thread";
    ASSERT_TRUE(form->LoadInFlight());

    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(10);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 20; }, 10000));
    EXPECT_TRUE(form->LoadInFlight());
    EXPECT_TRUE(form->ChangeInProgress);
    EXPECT_TRUE(form->FirstLoad);
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_EQ(form->StringGrid1->model()->rowCount(), 0);
    EXPECT_FALSE(form->menuBar()->actions().front()->isEnabled());
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());

    ASSERT_TRUE(QFile::remove(placesLock));
    ASSERT_TRUE(WaitFor([&] { return !form->ChangeInProgress && !form->FirstLoad; }, 30000));
    EXPECT_FALSE(form->LoadInFlight());
    EXPECT_EQ(form->Journal.ActiveUnit, kId);
    EXPECT_EQ(form->Journal.ResbokData.size(), std::size_t(kTrips + 2));
    EXPECT_EQ(form->StringGrid1->model()->rowCount(), kTrips + 2);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->menuBar()->actions().front()->isEnabled());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(form->close());
}

// Start-up with a journal on the command line and no recorder, while the stored journal of the
// same ID cannot be opened: nothing is shown as editable (its changes could never be saved),
// the stored file stays as it was, and the user is told why.
TEST_F(FormTest, CommandLineJournalWhoseStoredJournalCannotBeOpenedIsNotTaken)
{
    std::vector<ResbokStruct> trips(2);
    for (int i = 0; i < 2; ++i) {
        trips[i].o_start_date_time = encodeDateTime(2024, 1, 2 + i, 8);
        trips[i].o_slut_date_time = encodeDateTime(2024, 1, 2 + i, 9);
        trips[i].o_start_lat = trips[i].o_slut_lat = 57.7f;
        trips[i].o_start_lon = 11.97f;
        trips[i].o_slut_lon = 12.02f;
        trips[i].o_distance = trips[i].distance = 4000;
        trips[i].scalefactor = 1;
    }
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.path() + "/kopia.ResbokArchive";
    ASSERT_NE(WriteResbokArchiveFile(copy, BuildSaveHeader({}, kId, 2, "Kopia", std::nullopt), trips, nullptr).result,
              SaveResult::Failed);
    const QString stored = data.path() + "/" + JournalFileName(kId);
    const QString foreignLock = data.path() + "/" + JournalStem(kId) + ".bil.erik.lock";

    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const auto storedJournal = [&] {
        fixture::HeaderSpec h;
        h.id = kId;
        h.name = QStringLiteral("Lagrad");
        h.numRecords = 1;
        return fixture::writeFile(stored, fixture::zipOf({{QStringLiteral("ResbokData.bin"),
                                                          fixture::headerBytes(h) + fixture::tripBytes(fixture::tripAt(fixture::days(2024, 1, 5, 8), 30))}}));
    };
    const Case cases[] = {
        {"locked by another computer",
         [&] {
             ASSERT_TRUE(storedJournal());
             ASSERT_TRUE(fixture::writeFile(foreignLock, {}));
         }},
        {"unreadable", [&] { ASSERT_TRUE(fixture::writeFile(stored, "ingen körjournal")); }},
        {"unreadable records",
         [&] {
             ASSERT_TRUE(storedJournal());
             // The header reads (the journal is listed), the records do not.
             QByteArray bytes = fixture::unzip(stored)["ResbokData.bin"];
             bytes.truncate(380 + 100);
             ASSERT_TRUE(fixture::writeFile(stored, fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(data.path()).removeRecursively();
        QDir().mkpath(data.path());
        c.prepare();
        const QByteArray before = fixture::readFile(stored);
        dialogs->shown.clear();
        // An unreadable journal is offered again or given up ("Avbryt").
        ScriptedModalRunner runner;
        runner.then([](QDialog&) { return int(mr::Abort); });
        MainFormOptions o = Options();
        o.arguments = QStringList {copy};
        auto form = Started(true, std::move(o));

        EXPECT_EQ(form->Journal.ActiveUnit, 0u);
        EXPECT_TRUE(form->Journal.ResbokData.empty());
        EXPECT_FALSE(form->action("UnitNames1")->isEnabled());
        EXPECT_EQ(fixture::readFile(stored), before);
        // No lock of ours on the journal (the places process's own lock comes and goes meanwhile).
        EXPECT_TRUE(QDir(data.path()).entryList({JournalStem(kId) + "*.lock"}).filter(form->ComputerAndUser).isEmpty());
        QStringList texts;
        for (const ShownDialog& d : dialogs->shown)
            texts << d.text;
        EXPECT_TRUE(texts.join('\n').contains(copy)) << texts.join('\n').toStdString();
        // Closing neither saves nor asks.
        dialogs->shown.clear();
        form->close();
        EXPECT_TRUE(dialogs->shown.empty());
        EXPECT_EQ(fixture::readFile(stored), before);
        QFile::remove(foreignLock);
    }
}

}  // namespace startup_shutdown_test
