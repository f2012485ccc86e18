// The recorder in a real main window: the device poll against the simulated recorder in a fake
// sysfs (attach, read-out on a worker, unplug, plug in again under another name), the read-out's
// refusals, one device operation at a time, the PIN and the erase.

#include "form_fixture.h"

#include "device/device_fixture.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/recorder_sim/sim_records.h"
#include "support/window/window_fakes.h"

#include <QTableView>
#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "mainwindow/status_window.h"

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kKavlonId = 0x0123456789ABCDEFull;

std::vector<sim::SimTrip> trips(int count, int firstDay = 1)
{
    std::vector<sim::SimTrip> out;
    for (int i = 0; i < count; ++i) {
        sim::SimTrip t;
        t.startLat = 57.70f + 0.01f * static_cast<float>(i);
        t.startLon = 11.97f;
        t.start = {2026, 11, firstDay + i, 7, 10, 0};
        t.stopLat = t.startLat + 0.005f;
        t.stopLon = 12.02f;
        t.stop = {2026, 11, firstDay + i, 7, 40, 0};
        t.metres = 4500.0f;
        out.push_back(t);
    }
    return out;
}

std::vector<sim::SimPoint> pointsOf(const std::vector<sim::SimTrip>& list)
{
    std::vector<sim::SimPoint> points;
    float meter = 100;
    for (const sim::SimTrip& t : list) {
        for (const sim::SimPoint& p : sim::tripPoints(t, meter))
            points.push_back(p);
        meter += t.metres + 50;
    }
    return points;
}

bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class RecorderWindowTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        now = QDateTime(QDate(2026, 12, 10), QTime(12, 0));
        ASSERT_TRUE(rec.recorder.ok());
    }

    std::unique_ptr<TForm1> StartedWithRecorder()
    {
        MainFormOptions o = Options();
        o.serial = rec.locations();
        auto form = std::make_unique<TForm1>(std::move(o));
        closer = std::make_unique<CloseStatusErrors>(*form);
        form->show();
        form->Timer1Timer();
        return form;
    }

    // The poll's read-out runs as a device operation queued after the tick. New places are named
    // through the geocoder at one request a second, so a read-out with new places takes seconds.
    void waitForReadout(TForm1& form)
    {
        ASSERT_TRUE(waitFor([&] { return form.FOpBusy.load(); }, 3000) || !form.Journal.ResbokData.empty());
        ASSERT_TRUE(waitFor([&] { return !form.FOpBusy; }, 60000));
    }

    QString statusMemo(TForm1& form);

    QString journalFile() const
    {
        return data.path() + QStringLiteral("/Log_%1.bin").arg(QStringLiteral("%1").arg(kKavlonId, 16, 16, QLatin1Char('0')).toUpper());
    }

    device::testing::SimulatedRecorder rec {sim::Family::Kavlon};
    std::unique_ptr<CloseStatusErrors> closer;
};

} // namespace


QString RecorderWindowTest::statusMemo(TForm1& form)
{
    QString all;
    for (QPlainTextEdit* memo : form.StatusWindow->findChildren<QPlainTextEdit*>())
        all += memo->toPlainText();
    return all;
}

TEST_F(RecorderWindowTest, AttachReadsOutUnplugKeepsTheJournalReplugUnderAnotherNameIsRecognised)
{
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(6)), {false, 0x300000, 20000});
    auto form = StartedWithRecorder();
    waitForReadout(*form);

    EXPECT_EQ(form->ConnectStatus, TForm1::Connected);
    EXPECT_EQ(form->Journal.ActiveUnit, kKavlonId);
    ASSERT_EQ(form->Journal.ResbokData.size(), 6u);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(form->StatusText3->text().contains("Använt körjournalsminne")) << form->StatusText3->text().toStdString();
    EXPECT_TRUE(form->action("Hmtafrnenhet1")->isEnabled());
    EXPECT_FALSE(form->ComboBox1->isEnabled());
    EXPECT_GT(form->Journal.lhs.LastReadout, 0);
    // The places the read-out added are in the place grid, the journal's name in the combo.
    ASSERT_NE(form->PlacesReg, nullptr);
    EXPECT_GT(form->StringGrid2->model()->rowCount(), 0);
    EXPECT_EQ(form->StringGrid2->model()->rowCount(), static_cast<int>(form->PlacesReg->Places().size()));
    EXPECT_EQ(form->ComboBox1->currentText(), form->Journal.ResbokName);
    EXPECT_FALSE(form->Journal.ResbokName.isEmpty());

    // Unplugged: the journal is saved and stays open for viewing; the device commands go.
    rec.recorder.unplug();
    rec.fake.removePort("ttyACM0");
    form->Timer1Timer();
    EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected);
    EXPECT_EQ(form->Journal.ResbokData.size(), 6u);
    EXPECT_FALSE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(QFile::exists(journalFile())) << journalFile().toStdString();
    EXPECT_FALSE(form->action("Hmtafrnenhet1")->isEnabled());
    EXPECT_TRUE(form->StatusText3->text().isEmpty());

    // Plugged in again as ttyACM1: the same recorder, nothing newer to read.
    ASSERT_TRUE(rec.recorder.replug());
    rec.fake.addPort("ttyACM1", rec.recorder.portPath());
    form->Timer1Timer();
    EXPECT_EQ(form->ConnectStatus, TForm1::Connected);
    EXPECT_EQ(form->Journal.ActiveUnit, kKavlonId);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->FOpBusy);
    EXPECT_EQ(form->Journal.ResbokData.size(), 6u);
    EXPECT_TRUE(form->StatusText3->text().contains("ttyACM1"));
}

TEST_F(RecorderWindowTest, ARecorderWaitsWhileTheOpenJournalCannotBeSaved)
{
    // Another car's journal is open with changes when the recorder is plugged in, and its file
    // cannot be written (a folder stands in its place).
    constexpr quint64 kOther = 0x77;
    fixture::HeaderSpec h;
    h.id = kOther;
    h.name = QStringLiteral("Bil 2");
    h.numRecords = 2;
    QByteArray bytes = fixture::headerBytes(h);
    for (int i = 0; i < 2; ++i)
        bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2026, 11, 2, 8 + i), 30));
    const QString otherFile = data.path() + QLatin1Char('/') + JournalFileName(kOther);
    ASSERT_TRUE(fixture::writeFile(otherFile, fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(2)), {false, 0x300000, 20000});
    rec.fake.removePort("ttyACM0");
    auto form = StartedWithRecorder();
    ASSERT_EQ(form->Journal.ActiveUnit, kOther);
    form->Journal.MustSaveResbokData = true;
    ASSERT_TRUE(QFile::remove(otherFile));
    ASSERT_TRUE(QDir().mkpath(otherFile));

    rec.fake.addPort("ttyACM0", rec.recorder.portPath());
    form->Timer1Timer();
    // The attach writes the open journal on a worker first and goes on when the write has ended.
    EXPECT_TRUE(form->SaveInFlight());
    form->waitForSave();
    EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected);
    EXPECT_EQ(form->Journal.ActiveUnit, kOther);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("Bil 2"));
    EXPECT_FALSE(form->ab->port().PortOpen());
    // Further ticks do not try again, and so do not report the failed save again.
    const std::size_t reported = dialogs->shown.size();
    form->Timer1Timer();
    EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected);
    EXPECT_EQ(dialogs->shown.size(), reported);

    // Once the journal is saved the recorder is attached and its own journal opened.
    ASSERT_TRUE(QDir(otherFile).removeRecursively());
    ASSERT_TRUE(form->SaveResbokDataToDisc());
    form->Timer1Timer();
    EXPECT_EQ(form->ConnectStatus, TForm1::Connected);
    EXPECT_EQ(form->Journal.ActiveUnit, kKavlonId);
    waitForReadout(*form);
    EXPECT_EQ(fixture::unzip(otherFile)["ResbokData.bin"].size(), 380 + 2 * 3176);
}

TEST_F(RecorderWindowTest, UnplugDuringTheDownloadLeavesTheJournalUnchangedAndSaysWhy)
{
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(3)), {false, 0x300000, 20000});
    auto form = StartedWithRecorder();
    waitForReadout(*form);
    ASSERT_EQ(form->Journal.ResbokData.size(), 3u);

    // Newer trips wait in the recorder; it goes away while they are read.
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(8)), {false, 0x300000, 20000});
    rec.recorder.injectFault('e', sim::Fault(sim::Fault::Silence, 0, {}, 1000, 0x300000));
    rec.recorder.clearLog();
    const std::vector<ResbokStruct> before = form->Journal.ResbokData;
    form->Hmtafrnenhet1Click();
    ASSERT_TRUE(form->FOpBusy);
    const auto readingJournal = [&] {
        for (const auto& a : rec.recorder.flashAccesses())
            if (a.address == 0x300000)
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(readingJournal));
    // Port and device go together, as when the cable is pulled.
    rec.fake.removePort("ttyACM0");
    rec.recorder.unplug();
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }, 30000));
    EXPECT_EQ(form->Journal.ResbokData.size(), before.size());
    EXPECT_TRUE(statusMemo(*form).contains("kopplades från under utläsningen")) << statusMemo(*form).toStdString();
    form->Timer1Timer();
    EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected);
}

TEST_F(RecorderWindowTest, SecondOperationWhileOneRunsIsIgnored)
{
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(3)), {false, 0x300000, 20000});
    auto form = StartedWithRecorder();
    waitForReadout(*form);
    std::atomic<int> runs {0};
    std::atomic<bool> release {false};
    form->RunDeviceOp([&] {
        ++runs;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    form->RunDeviceOp([&] { ++runs; });
    form->Hmtafrnenhet1Click();
    EXPECT_TRUE(form->DeviceOpBusy());
    release = true;
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }));
    EXPECT_EQ(runs, 1);
    // An exception in a task is reported and still frees the next one.
    form->RunDeviceOp([] { throw std::runtime_error("kaputt"); });
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }));
    EXPECT_TRUE(statusMemo(*form).contains("Oväntat fel: ")) << statusMemo(*form).toStdString();
    EXPECT_TRUE(statusMemo(*form).contains("kaputt"));
}

TEST_F(RecorderWindowTest, PinProtectedRecorderReadsOnlyWithTheRightPin)
{
    sim::KavlonSettings settings;
    settings.flags8 = 1 << 5;
    settings.pin = 1234;
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(4)), {false, 0x300000, 20000}, settings);
    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        d.findChild<QLineEdit*>("Edit1")->setText("9999");
        return mr::OK;
    });
    auto form = StartedWithRecorder();
    waitForReadout(*form);
    EXPECT_EQ(runner.shown, QStringList {"TForm29"});
    EXPECT_TRUE(form->Journal.ResbokData.empty());
    EXPECT_TRUE(statusMemo(*form).contains("Fel pinkod angiven, utläsning av körjournalen är blockerad"));

    runner.then([](QDialog& d) {
        d.findChild<QLineEdit*>("Edit1")->setText("1234");
        return mr::OK;
    });
    form->Hmtafrnenhet1Click();
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }));
    EXPECT_EQ(form->Journal.ResbokData.size(), 4u);
}

TEST_F(RecorderWindowTest, LockedJournalGetsNoReadout)
{
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(4)), {false, 0x300000, 20000});
    // Another computer holds the recorder's journal.
    const QString stem = QStringLiteral("Log_%1").arg(QStringLiteral("%1").arg(kKavlonId, 16, 16, QLatin1Char('0')).toUpper());
    QDir(data.path()).mkpath(".");
    QFile lock(data.path() + "/" + stem + ".annan.dator.lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    auto form = StartedWithRecorder();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->FOpBusy);
    EXPECT_EQ(form->ConnectStatus, TForm1::Connected);
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_TRUE(form->Journal.ResbokData.empty());
    EXPECT_FALSE(QFile::exists(journalFile()));

    // Asked for anyway, the read-out refuses.
    form->ReadResbok();
    EXPECT_TRUE(form->Journal.ResbokData.empty());
    EXPECT_TRUE(statusMemo(*form).contains("Ingen körjournal är öppen"));
}

TEST_F(RecorderWindowTest, EraseAsksAndAFailedEraseIsReportedAsFailed)
{
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(2)), {false, 0x300000, 20000});
    auto form = StartedWithRecorder();
    waitForReadout(*form);
    const QString bar = form->StatusText3->text();

    ScriptedModalRunner runner;
    runner.then([](QDialog&) { return mr::No; });
    form->Raderakrjournaldataienhet1Click();
    EXPECT_EQ(runner.shown, QStringList {"TForm6"});
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);

    // The recorder refuses the erase.
    rec.recorder.injectFault('f', sim::Fault(sim::Fault::Silence, 0, {}, 100));
    runner.then([](QDialog&) { return mr::Yes; });
    form->Raderakrjournaldataienhet1Click();
    EXPECT_TRUE(statusMemo(*form).contains("kunde inte raderas")) << statusMemo(*form).toStdString();
    EXPECT_NE(form->StatusText1->text(), "Apparatens körjournal är nu raderad");
    EXPECT_GT(form->UnitMemoryUsage, 0);
    EXPECT_EQ(form->StatusText3->text(), bar);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
}
