// The places register driven by the main window: Timer3 runs the places process against real
// files in the data folder, another program instance shares the folder, the shutdown waits for
// the write, the wait windows and Circle1 show a foreign lock, and journals opened through the
// window take names from the register, again after place edits (Timer5).
#include "form_fixture.h"

#include "journal/places/places_file.h"
#include "journal/records/text_field.h"
#include "mainwindow/places_widgets.h"
#include "mainwindow/status_window.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/places_bytes.h"
#include "support/files/full_disk.h"
#include "support/files/special_files.h"
#include "support/files/stalled_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace places_process_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0xA7;
const QString kOther = QStringLiteral("verkstad.bertil");

QStringList Names(const PlacesArray& places)
{
    QStringList out;
    for (std::uint32_t i = 0; i < places.size(); ++i)
        out << WcharToStr(places[i].place_name);
    return out;
}

// Acts on a wait window whenever the event loop finds it shown, without guessing when that is.
struct WhenShown {
    QTimer poll;
    int seen = 0;
    WhenShown(PlacesWaitWindow* window, std::function<void()> act)
    {
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [this, window, act] {
            if (window->isVisible()) {
                ++seen;
                act();
            }
        });
        poll.start();
    }
};

class PlacesProcessTest : public FormTest {
protected:
    MainFormOptions FastOptions()
    {
        MainFormOptions o = Options();
        o.placesTimings.step = std::chrono::milliseconds(2);
        o.placesTimings.holdWindowAfter = std::chrono::milliseconds(20);
        o.placesTimings.saveWindowAfter = std::chrono::milliseconds(20);
        o.placesTimings.endWait = std::chrono::milliseconds(200);
        return o;
    }
    std::unique_ptr<TForm1> Window() { return Started(true, FastOptions()); }

    QString Path(const QString& name) const { return data.path() + QLatin1Char('/') + name; }

    // The places of "Places.bin", erased ones included.
    QStringList FileNames() const
    {
        PlacesArray places;
        PlacesReadOptions options;
        options.includeErased = true;
        EXPECT_TRUE(ReadPlacesFile(Path(kPlacesFileName), places, options).ok());
        return Names(places);
    }

    void WriteOfficePlace()
    {
        fixture::PlaceSpec office;
        office.lat = 57.71f;
        office.lon = 12.00f;
        office.radius = 200;
        office.name = QStringLiteral("Kontoret");
        office.travelType = t_work;
        const QByteArray entry = fixture::placesEntry(5248, 1, {fixture::placeBytes(office)});
        ASSERT_TRUE(fixture::writeFile(Path(kPlacesFileName), fixture::zipOf({{QStringLiteral("Places.bin"), entry}})));
    }

    // Two trips from 57.70/11.97, which no place covers, to the office at 57.71/12.00.
    void WriteJournal()
    {
        fixture::HeaderSpec h;
        h.id = kId;
        h.name = QStringLiteral("Firmabilen");
        h.numRecords = 2;
        QByteArray bytes = fixture::headerBytes(h);
        for (int i = 0; i < 2; ++i)
            bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8) + i, 30));
        ASSERT_TRUE(fixture::writeFile(Path(JournalFileName(kId)), fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
    }

    // A window with the register loaded and the journal opened through it.
    std::unique_ptr<TForm1> WindowWithJournal()
    {
        WriteOfficePlace();
        auto form = Window();
        // Written after the first tick, which opens the only journal of the folder by itself.
        WriteJournal();
        EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
        form->Journal.ActiveUnit = kId;
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        return form;
    }

    static QStringList EndNames(const TForm1& form)
    {
        QStringList out;
        for (const ResbokStruct& t : form.Journal.ResbokData)
            out << WcharToStr(t.slut_name);
        return out;
    }

    void WriteLock(const QString& name, qint64 ageSeconds = 0)
    {
        ASSERT_TRUE(fixture::writeFile(Path(name), {}));
        if (ageSeconds > 0) {
            QFile f(Path(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        }
    }
};

} // namespace

TEST_F(PlacesProcessTest, PlaceChangesTravelThroughTheFileBetweenInstances)
{
    auto form = Window();
    PlacesRegister& reg = *form->PlacesReg;
    EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    EXPECT_TRUE(form->Timer3->isActive());
    EXPECT_FALSE(form->Circle1->isVisible());

    ASSERT_TRUE(reg.AddPlace(57.71f, 12.00f, 0, 200, QStringLiteral("Kontoret"), t_work, false));
    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
    EXPECT_EQ(FileNames(), QStringList {"Kontoret"});

    // Another computer on the same data folder reads it, renames it, adds a place and writes.
    WorkingFolder folder(data.path());
    PlacesRegister other(folder, kOther);
    EXPECT_EQ(other.PlacesProcess(), PlacesStep::Loaded);
    ASSERT_EQ(Names(other.Places()), QStringList {"Kontoret"});
    {
        PlacesHold hold(other, true);
        PlacesStruct& office = other.Places().edit(0);
        StrToWchar(office.place_name, QStringLiteral("Huvudkontoret"));
        ASSERT_TRUE(other.AddPlaceToChangeStream(office, false));
    }
    ASSERT_TRUE(other.AddPlace(57.60f, 11.90f, 0, 100, QStringLiteral("Hemma"), t_home, false));
    EXPECT_EQ(other.PlacesProcess(), PlacesStep::Written);

    // The window's next Timer3 tick starts the reload on a worker, and the run its end asks for
    // takes the new register in; the next Timer1 tick takes the reload for the place grid.
    EXPECT_EQ(form->Timer3Timer(), PlacesStep::Reading);
    ASSERT_TRUE(WaitFor([&] { return !reg.FileWorkInFlight(); }, 30000));
    EXPECT_EQ(Names(reg.Places()), QStringList({"Huvudkontoret", "Hemma"}));
    EXPECT_TRUE(reg.PlacesUpdated());
    form->Timer1Timer();
    EXPECT_FALSE(reg.TakeReloadPlaces());
    EXPECT_EQ(form->Timer3Timer(), PlacesStep::Idle);
}

// The write reads, packs and writes the whole file (seconds for a large register): the window's
// places run only starts it on a worker. Holds can be taken meanwhile; a change queued during the
// write goes with it or with the next one, never lost; the file this instance wrote is not read
// back.
TEST_F(PlacesProcessTest, TheWindowWritesQueuedPlacesOnAWorkerAndKeepsWhatIsQueuedMeanwhile)
{
    auto form = Window();
    PlacesRegister& reg = *form->PlacesReg;
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    ticks.Hold(form->Timer3);  // only the runs below, and the one the write's end asks for

    ASSERT_TRUE(reg.AddPlace(57.71f, 12.00f, 0, 200, QStringLiteral("Kontoret"), t_work, false));
    EXPECT_EQ(form->Timer3Timer(), PlacesStep::Writing);
    EXPECT_EQ(reg.QueuedChanges(), 1u);  // until the window has taken the write in
    ASSERT_TRUE(reg.AddPlace(57.60f, 11.90f, 0, 100, QStringLiteral("Hemma"), t_home, false));
    ASSERT_TRUE(WaitFor([&] { return !reg.WriteInFlight(); }, 30000));
    // The change came before the write read the queue, or stays queued for the next write.
    if (reg.QueuedChanges() == 1u) {
        EXPECT_EQ(FileNames(), QStringList {"Kontoret"});
        EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
    }
    EXPECT_EQ(reg.QueuedChanges(), 0u);
    EXPECT_EQ(FileNames(), QStringList({"Kontoret", "Hemma"}));
    EXPECT_EQ(form->Timer3Timer(), PlacesStep::Idle);
    EXPECT_EQ(Names(reg.Places()), QStringList({"Kontoret", "Hemma"}));
    EXPECT_TRUE(QDir(data.path()).entryList({"Places.*.lock"}).isEmpty());
}

TEST_F(PlacesProcessTest, AForeignLockHoldsTheProcessWhileCircle1AndTheWaitWindowShowIt)
{
    // The lock is there before the window: the places process's own ticks, which run from its
    // start, find it as the test's own do.
    const QString lock = PlacesLockName(kOther);
    WriteLock(lock);
    auto form = Window();

    EXPECT_EQ(form->Timer3Timer(), PlacesStep::Locked);
    EXPECT_EQ(form->Timer3Timer(), PlacesStep::Locked);
    EXPECT_FALSE(form->PlacesReg->PlacesIsLoaded());
    EXPECT_TRUE(form->Timer3->isActive());
    EXPECT_TRUE(form->Circle1->isVisible());
    EXPECT_EQ(form->Circle1->Color(), QColor::fromRgba(0xFFFFFF00));
    EXPECT_TRUE(dialogs->shown.empty());  // a lock this young is not offered for removal

    // A hold waits meanwhile; its window shows and lets the user give up.
    WhenShown giveUp(form->PlacesHoldWait, [&] { form->PlacesHoldWait->Button1->click(); });
    EXPECT_FALSE(form->PlacesReg->WaitForPlaceProcess(false));
    EXPECT_EQ(giveUp.seen, 1);
    EXPECT_EQ(form->PlacesHoldWait->Label1->text(), "Platseditordatabasen är låst från en annan dator, vänta...");
    EXPECT_FALSE(form->PlacesHoldWait->isVisible());
    EXPECT_EQ(form->StatusText1->text(), "Platseditorn Uppdateras, vänta...");

    ASSERT_TRUE(QFile::remove(Path(lock)));
    EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    EXPECT_FALSE(form->Circle1->isVisible());
    EXPECT_TRUE(PlacesHold(*form->PlacesReg, false));
}

TEST_F(PlacesProcessTest, AStaleForeignLockGoesOnlyWhenTheUserSaysSo)
{
    // Lock and answer are there before the window: the places process's own first tick may ask.
    const QString kept = PlacesLockName(kOther);
    WriteLock(kept, 600);
    dialogs->answers = {mr::No};
    auto form = Window();

    EXPECT_EQ(form->Timer3Timer(), PlacesStep::Locked);
    EXPECT_EQ(form->Timer3Timer(), PlacesStep::Locked);  // the answer is remembered for that lock
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, DialogKind::WarningYesNo);
    EXPECT_TRUE(dialogs->shown[0].text.contains(kOther)) << dialogs->shown[0].text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path(kept)));

    ASSERT_TRUE(QFile::remove(Path(kept)));
    const QString removed = PlacesLockName(QStringLiteral("lager.cecilia"));
    WriteLock(removed, 600);
    dialogs->answers = {mr::Yes};
    EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    EXPECT_EQ(dialogs->shown.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(Path(removed)));
    EXPECT_TRUE(QDir(data.path()).entryList({"Places.*.lock"}).isEmpty());
}

TEST_F(PlacesProcessTest, ShutdownWaitsUntilQueuedPlacesAreWritten)
{
    auto form = Window();
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    ASSERT_TRUE(form->PlacesReg->AddPlace(57.71f, 12.00f, 0, 200, QStringLiteral("Kontoret"), t_work, false));

    // Another instance holds the places lock as the window closes, and lets it go a little later.
    const QString lock = PlacesLockName(kOther);
    WriteLock(lock);
    form->Timer3->setInterval(10);
    ticks.Let(form->Timer3);
    WhenShown release(form->PlacesSaveWait, [&] { QFile::remove(Path(lock)); });
    EXPECT_TRUE(form->close());

    EXPECT_GT(release.seen, 0);
    EXPECT_FALSE(form->PlacesSaveWait->isVisible());
    EXPECT_FALSE(form->Timer3->isActive());
    EXPECT_FALSE(form->PlacesReg->MustSavePlaces());
    EXPECT_EQ(FileNames(), QStringList {"Kontoret"});
    EXPECT_TRUE(QDir(data.path()).entryList({"Places.*.lock"}).isEmpty());
}

TEST_F(PlacesProcessTest, GivingUpTheShutdownWaitTakesTheUsersWord)
{
    auto form = Window();
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    ASSERT_TRUE(form->PlacesReg->AddPlace(57.71f, 12.00f, 0, 200, QStringLiteral("Kontoret"), t_work, false));
    WriteLock(PlacesLockName(kOther));  // kept for good
    form->Timer3->setInterval(10);
    ticks.Let(form->Timer3);

    // The first give-up is answered No and the wait goes on; the second is answered Yes.
    dialogs->answers = {mr::No, mr::Yes};
    WhenShown giveUp(form->PlacesSaveWait, [&] { form->PlacesSaveWait->Button1->click(); });
    EXPECT_TRUE(form->close());

    EXPECT_EQ(giveUp.seen, 2);
    ASSERT_EQ(dialogs->shown.size(), 2u);
    for (const ShownDialog& d : dialogs->shown) {
        EXPECT_EQ(d.kind, DialogKind::WarningYesNo);
        EXPECT_TRUE(d.text.contains("Ändringarna går då förlorade")) << d.text.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path(kPlacesFileName)));
    EXPECT_FALSE(form->Timer3->isActive());
}

TEST_F(PlacesProcessTest, OpeningAJournalNamesItsTripsFromTheRegister)
{
    auto form = WindowWithJournal();
    EXPECT_EQ(EndNames(*form), QStringList({"Kontoret", "Kontoret"}));
    for (const ResbokStruct& t : form->Journal.ResbokData)
        EXPECT_EQ(t.slut_travel_type, t_work);

    // The trips' start, which no place covered, became one new place, queued when added and again
    // when the naming step (which found no address for it) gave it the automatic type; both are
    // written at the next tick.
    EXPECT_EQ(form->PlacesReg->QueuedChanges(), 2u);
    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
    EXPECT_EQ(FileNames().size(), 2);
    EXPECT_TRUE(FileNames().contains("Kontoret"));
}

TEST_F(PlacesProcessTest, LeavingThePlaceTabAfterEditsReappliesTheRegister)
{
    auto form = WindowWithJournal();
    ASSERT_EQ(WritePlaces(*form), PlacesStep::Written);
    PlacesRegister& reg = *form->PlacesReg;
    reg.ClearPlacesUpdated();
    QTabWidget* tabs = form->PageControl1;

    // Unchanged register: leaving the place tab arms nothing.
    tabs->setCurrentWidget(form->PlacesSheet);
    tabs->setCurrentWidget(form->ResbokSheet);
    EXPECT_FALSE(form->Timer5->isActive());

    tabs->setCurrentWidget(form->PlacesSheet);
    {
        PlacesHold hold(reg, true);
        const int office = Names(reg.Places()).indexOf("Kontoret");
        ASSERT_GE(office, 0);
        PlacesStruct& p = reg.Places().edit(office);
        StrToWchar(p.place_name, QStringLiteral("Huvudkontoret"));
        ASSERT_TRUE(reg.AddPlaceToChangeStream(p, false));
    }
    tabs->setCurrentWidget(form->ResbokSheet);
    EXPECT_TRUE(form->Timer5->isActive());

    // Back on the place tab before it fires: nothing happens.
    tabs->setCurrentWidget(form->PlacesSheet);
    form->Timer5Timer();
    EXPECT_FALSE(form->Timer5->isActive());
    EXPECT_EQ(EndNames(*form), QStringList({"Kontoret", "Kontoret"}));

    // Left again, while a journal switch or tick is under way: it tries again later.
    tabs->setCurrentWidget(form->ResbokSheet);
    ASSERT_TRUE(form->TryBeginChange());
    form->Timer5Timer();
    EXPECT_TRUE(form->Timer5->isActive());
    EXPECT_EQ(EndNames(*form), QStringList({"Kontoret", "Kontoret"}));
    form->ChangeInProgress = false;

    form->Timer3->setInterval(10);
    ticks.Let(form->Timer3);
    form->Timer5Timer();
    EXPECT_EQ(EndNames(*form), QStringList({"Huvudkontoret", "Huvudkontoret"}));
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_FALSE(reg.MustSavePlaces());  // it waited for the write
    EXPECT_TRUE(FileNames().contains("Huvudkontoret"));
    EXPECT_FALSE(form->StatusWindow->isVisible());
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_FALSE(form->ChangeInProgress);
    EXPECT_FALSE(reg.PlacesUpdated());

    // With no trips to re-apply to, a tick leaves another operation's status window alone.
    form->EnableStatusWindow(true);
    form->Journal.ResbokData.clear();
    form->Timer5Timer();
    EXPECT_TRUE(form->StatusWindow->isVisible());
    EXPECT_FALSE(form->ChangeInProgress);
    form->CloseStatus(true);
}


// A write of the queued places that fails (a full disk) is told once, in an error dialog with the
// reason, and stays shown in the status bar while the places are unwritten; it is not tried again
// at every tick; the close's wait tries it at once, and the status bar says when it succeeded.
TEST_F(PlacesProcessTest, AFailedWriteIsToldOnceAndStaysShownUntilAWriteSucceeds)
{
    auto form = Window();
    PlacesRegister& reg = *form->PlacesReg;
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    ticks.Hold(form->Timer3);
    for (int i = 0; i < 400; ++i)  // a file of some size, so the write is cut part-way
        ASSERT_TRUE(reg.AddPlace(57.0f + 0.01f * float(i), 12.0f, 0, 100, QStringLiteral("Plats %1").arg(i), t_work, false));
    const auto failures = [&] { return form->StatusWindow->Memo1->toPlainText().count("kunde inte sparas"); };
    {
        FullDisk full(data.path(), 4096);
        EXPECT_EQ(WritePlaces(*form), PlacesStep::Failed);
        for (int tick = 0; tick < 3; ++tick)
            WritePlaces(*form);
        ASSERT_TRUE(WaitFor([&] { return !reg.WriteInFlight() && !dialogs->shown.empty(); }, 5000));
    }
    EXPECT_EQ(failures(), 1) << form->StatusWindow->Memo1->toPlainText().toStdString();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
    EXPECT_TRUE(dialogs->shown[0].text.contains("Inget ledigt utrymme")) << dialogs->shown[0].text.toStdString();
    auto* notSaved = form->findChild<QLabel*>(QStringLiteral("PlacesNotSaved"));
    ASSERT_TRUE(notSaved);
    EXPECT_TRUE(notSaved->isVisible());
    EXPECT_TRUE(notSaved->toolTip().contains("Inget ledigt utrymme")) << notSaved->toolTip().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(kPlacesFileName)));

    ticks.Let(form->Timer3);
    form->Timer3->setInterval(10);
    EXPECT_TRUE(form->WaitForPlacesToBeSaved());
    EXPECT_EQ(FileNames().size(), 400);
    EXPECT_FALSE(notSaved->isVisible());
    EXPECT_TRUE(form->StatusText1->text().contains("har nu sparats")) << form->StatusText1->text().toStdString();
    EXPECT_EQ(dialogs->shown.size(), 1u);
}

// A FIFO in the place of "Places.bin" (opening it would wait for a writer that never comes): the
// register loads without it and says why; no false "locked by another computer" wait, and the
// journal opens.
TEST_F(PlacesProcessTest, APlacesFileThatIsNoRegularFileIsToldAndTheJournalStillOpens)
{
    ASSERT_TRUE(MakeSpecialFile(SpecialFile::Fifo, Path(kPlacesFileName)));
    auto form = Window();
    // Should the open wait after all, a writer lets it go on, so the test ends.
    struct Unblock {
        QString path;
        ~Unblock()
        {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    } unblock {Path(kPlacesFileName)};
    WriteJournal();
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    form->Journal.ActiveUnit = kId;
    EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
    ASSERT_TRUE(WaitFor([&] { return !dialogs->shown.empty(); }, 5000));
    EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
    EXPECT_TRUE(dialogs->shown[0].text.contains("ingen vanlig fil")) << dialogs->shown[0].text.toStdString();
    EXPECT_FALSE(form->PlacesHoldWait->isVisible());
}

// The data folder stops answering while the register's first read runs: the read never returns.
// The window still closes and goes, saying so in the status memo; nothing waits for the read.
TEST_F(PlacesProcessTest, TheProgramEndsAlthoughAReadOfThePlacesFileNeverReturns)
{
    WriteOfficePlace();
    StalledFile stalled(Path(kPlacesFileName));
    // Lets the read go on after a while if the window waits for it after all, so the test ends;
    // noted, as the window must not need it.
    struct Watchdog {
        StalledFile& stalled;
        std::mutex m;
        std::condition_variable cv;
        bool over = false;
        std::atomic<bool> neededRelease {false};
        std::thread thread {[this] {
            std::unique_lock lock(m);
            if (!cv.wait_for(lock, std::chrono::seconds(30), [this] { return over; })) {
                neededRelease = true;
                stalled.Release();
            }
        }};
        ~Watchdog()
        {
            {
                std::lock_guard lock(m);
                over = true;
            }
            cv.notify_all();
            thread.join();
        }
    } watchdog {stalled};
    auto form = Window();
    ASSERT_TRUE(WaitFor([&] { return stalled.Waiting() == 1; }, 30000)) << "the first read reached the file";
    EXPECT_FALSE(form->PlacesReg->PlacesIsLoaded());
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(form->StatusWindow->Memo1->toPlainText().contains("svarar inte"))
        << form->StatusWindow->Memo1->toPlainText().toStdString();
    form.reset();
    EXPECT_FALSE(watchdog.neededRelease) << "the window waited for the read";
    stalled.Release();
    // The read goes on once the folder answers, and gives its lock back.
    EXPECT_TRUE(WaitFor([&] { return QDir(data.path()).entryList({"Places.*.lock"}).isEmpty(); }, 30000));
}

}  // namespace places_process_test
