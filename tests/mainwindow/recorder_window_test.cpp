// The recorder in a real main window: the device poll against the simulated recorder in a fake
// sysfs (attach, read-out on a worker, unplug, plug in again under another name), the read-out's
// refusals, one device operation at a time, the PIN and the erase, the device-information window
// and the driver-problem window of the first tick.

#include "form_fixture.h"
#include "journal_file_fixture.h"

#include "device/device_fixture.h"
#include "journal/records/text_field.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/recorder_sim/demo_journal.h"
#include "support/recorder_sim/fake_sysfs.h"
#include "support/recorder_sim/sim_records.h"
#include "support/window/window_fakes.h"

#include <QTableView>
#include <QTableWidget>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "mainwindow/status_window.h"
#include "support/window/wait_for.h"

// Its own namespace: the sanitizer build compiles test files in batches.
namespace recorder_window_test {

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
    return test::WaitFor(done, ms);
}

// One Timer1 tick to its end: the poll's connect, identification and closing of the port run on
// a worker, and the tick ends after them (the timer runs again, or another claim held the flag).
void tick(TForm1& form)
{
    form.Timer1Timer();
    ASSERT_TRUE(waitFor([&] { return !form.ChangeInProgress || form.Timer1->isActive(); }, 30000));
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
        Shown(*form);
        tick(*form);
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
    // The first read-out shows the whole journal under "Datum nedan", its pickers open.
    EXPECT_EQ(form->ComboBox6->currentIndex(), 0);
    EXPECT_TRUE(form->DatePicker1->isEnabled() && form->DatePicker2->isEnabled());

    // Unplugged: the journal is saved and stays open for viewing; the device commands go.
    rec.recorder.unplug();
    rec.fake.removePort("ttyACM0");
    tick(*form);
    EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected);
    EXPECT_EQ(form->Journal.ResbokData.size(), 6u);
    EXPECT_FALSE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(QFile::exists(journalFile())) << journalFile().toStdString();
    EXPECT_FALSE(form->action("Hmtafrnenhet1")->isEnabled());
    EXPECT_TRUE(form->StatusText3->text().isEmpty());

    // Plugged in again as ttyACM1: the same recorder, nothing newer to read.
    ASSERT_TRUE(rec.recorder.replug());
    rec.fake.addPort("ttyACM1", rec.recorder.portPath());
    tick(*form);
    EXPECT_EQ(form->ConnectStatus, TForm1::Connected);
    EXPECT_EQ(form->Journal.ActiveUnit, kKavlonId);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->FOpBusy);
    EXPECT_EQ(form->Journal.ResbokData.size(), 6u);
    EXPECT_TRUE(form->StatusText3->text().contains("ttyACM1"));
}

// The poll's connect and identification wait on the serial line: they run on a worker, the tick
// keeps the busy flag (no switch, save or second tick meanwhile) and ends after the attach, the
// port closed again.
TEST_F(RecorderWindowTest, ThePollConnectsOnAWorkerAndTheTickEndsAfterTheAttach)
{
    rec.fake.removePort("ttyACM0");
    auto form = StartedWithRecorder();
    ASSERT_EQ(form->ConnectStatus, TForm1::Disconnected);
    ASSERT_TRUE(form->Timer1->isActive());

    rec.fake.addPort("ttyACM0", rec.recorder.portPath());
    form->Timer1Timer();
    EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected);  // the tick returned before the recorder answered
    EXPECT_TRUE(form->ChangeInProgress);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->TryBeginChange());

    ASSERT_TRUE(waitFor([&] { return !form->ChangeInProgress; }, 30000));
    EXPECT_EQ(form->ConnectStatus, TForm1::Connected);
    EXPECT_EQ(form->Journal.ActiveUnit, kKavlonId);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_FALSE(form->ab->port().PortOpen());
    EXPECT_TRUE(form->StatusText3->text().contains("ttyACM0")) << form->StatusText3->text().toStdString();
}

TEST_F(RecorderWindowTest, UnpluggingTheRecorderClosesTheSupportWindow)
{
    // A journal recorder (Connected) and one without a journal (NoResbok).
    for (const bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "journal recorder" : "recorder without a journal");
        if (journal) {
            sim::installKavlonJournal(rec.recorder, pointsOf(trips(2)), {false, 0x300000, 20000});
        } else {
            sim::KavlonIdent id;
            id.software = 0x0A;
            rec.recorder.setKavlonIdent(sim::kavlonIdentBytes(id));
            ASSERT_TRUE(rec.recorder.replug());
            rec.fake.addPort("ttyACM0", rec.recorder.portPath());
        }
        auto form = StartedWithRecorder();
        if (journal)
            waitForReadout(*form);
        ASSERT_EQ(form->ConnectStatus, journal ? TForm1::Connected : TForm1::NoResbok);

        ScriptedModalRunner runner;
        runner.then([&](QDialog& d) {
            d.setResult(0);
            auto* flashDump = d.findChild<QPushButton*>("Button1");
            EXPECT_TRUE(flashDump->isEnabled());
            // The user pulls the recorder out; the poll keeps running while the window is open.
            EXPECT_TRUE(form->Timer1->isActive());
            rec.recorder.unplug();
            rec.fake.removePort("ttyACM0");
            tick(*form);
            EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected);
            EXPECT_EQ(d.result(), mr::Close);
            return d.result();
        });
        form->Felsupport1Click();
        EXPECT_EQ(runner.shown, QStringList {QStringLiteral("TForm12")});
        EXPECT_TRUE(form->MainLayout->isEnabled());
        closer.reset();
        form.reset();
    }
}

TEST_F(RecorderWindowTest, ANewRecorderWithNothingStoredGetsANewJournalAndNoNegativeMemoryShare)
{
    // A second-family unit as the demo plugs it in with nothing stored; a first-family unit whose
    // journal function is switched off and holds nothing; a second-family unit whose flash index
    // is erased, so it cannot tell its journal memory.
    struct Case {
        const char* what;
        sim::Family family;
        std::function<void(sim::RecorderSim&)> setUp;
        const char* warning;  // shown on attaching, or empty
        bool knowsItsMemory;
    };
    const Case cases[] = {
        {"new second-family unit", sim::Family::Kavlon,
         [](sim::RecorderSim& r) { sim::installDemoRecorder(r, false, 2026, 12, 10); }, "", true},
        {"first family, journal switched off", sim::Family::Zentravox,
         [](sim::RecorderSim& r) {
             sim::installDemoRecorder(r, false, 2026, 12, 10);
             sim::ZentravoxConfig off;
             off.maxPos = 3;
             off.hiTrigger = 2;
             r.writeFlash(0, sim::zentravoxConfigBytes(off));
         },
         "Körjournalfunktionen är avstängd i din Zentravox, kontrollera inställningarna", true},
        {"second family, flash index erased", sim::Family::Kavlon,
         [](sim::RecorderSim& r) {
             sim::KavlonSettings empty;
             empty.resbokCount = 0;
             r.setKavlonEeprom(sim::kavlonEepromBytes(empty));
         },
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device::testing::SimulatedRecorder unit(c.family);
        ASSERT_TRUE(unit.recorder.ok());
        c.setUp(unit.recorder);
        dialogs->shown.clear();
        ScriptedModalRunner runner;
        QString idShown, nameShown;
        runner.then([&](QDialog& d) {
            EXPECT_EQ(d.objectName(), QStringLiteral("TForm45"));  // "Ny tom körjournal ansluten"
            idShown = d.findChild<QLabel*>("Label7")->text();
            nameShown = d.findChild<QLineEdit*>("Edit2")->text();
            return int(mr::Cancel);
        });
        MainFormOptions o = Options();
        o.serial = unit.locations();
        auto form = std::make_unique<TForm1>(std::move(o));
        QStringList statusErrors;
        QTimer reader;
        reader.setInterval(5);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            TForm4* w = form->StatusWindow;
            if (w->isVisible() && w->isModal() && w->Button1->isEnabled()) {
                statusErrors << w->Memo1->toPlainText();
                w->Button1->click();
            }
        });
        reader.start();
        form->show();
        Shown(*form);
        tick(*form);
        waitFor([&] { return !form->FOpBusy; }, 3000);

        EXPECT_EQ(form->ConnectStatus, TForm1::Connected);
        EXPECT_NE(form->Journal.ActiveUnit, 0u);
        EXPECT_TRUE(form->Journal.ResbokData.empty());
        EXPECT_EQ(runner.shown, QStringList {QStringLiteral("TForm45")});
        EXPECT_FALSE(idShown.isEmpty());
        // The suggested name gives the ID in the number form of the ID beside it.
        const QString digits = idShown.startsWith(QStringLiteral("0x")) ? idShown.mid(2) : idShown;
        EXPECT_TRUE(nameShown.endsWith(QLatin1Char(' ') + digits)) << nameShown.toStdString() << " / " << idShown.toStdString();
        EXPECT_TRUE(statusErrors.isEmpty()) << statusErrors.join('\n').toStdString();  // nothing was read out
        QStringList warnings;
        for (const ShownDialog& shown : dialogs->shown)
            if (shown.kind == DialogKind::Warning || shown.kind == DialogKind::Error)
                warnings << shown.text;
        EXPECT_EQ(warnings, QString::fromUtf8(c.warning).isEmpty() ? QStringList {} : QStringList {QString::fromUtf8(c.warning)});
        const QString bar = form->StatusText3->text();
        EXPECT_FALSE(bar.contains(QStringLiteral("-1"))) << bar.toStdString();
        EXPECT_EQ(bar.contains(QStringLiteral("Använt körjournalsminne: 0,00%")), c.knowsItsMemory) << bar.toStdString();

        // The information window gives no share it does not know.
        QString shownShare;
        runner.then([&](QDialog& d) {
            shownShare = d.findChild<QLabel*>("Label10")->text();
            return int(mr::OK);
        });
        form->action("InfoUnit")->trigger();
        ASSERT_TRUE(waitFor([&] { return !form->FOpBusy && runner.steps.empty(); }));
        EXPECT_EQ(shownShare, c.knowsItsMemory ? QStringLiteral("0,00%") : QStringLiteral("okänt"));
        reader.stop();
        form.reset();
    }
}

TEST_F(RecorderWindowTest, ANewSecondFamilyJournalShowsItsIdInHexadecimalBeforeItsFirstSave)
{
    sim::installDemoRecorder(rec.recorder, false, 2026, 12, 10);
    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TForm45"));  // "Ny tom körjournal ansluten"
        return int(mr::Cancel);
    });
    auto form = StartedWithRecorder();
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy && runner.steps.empty(); }));
    const quint64 id = form->Journal.ActiveUnit;
    ASSERT_NE(id, 0u);
    ASSERT_FALSE(QFile::exists(data.path() + QStringLiteral("/Log_%1.bin").arg(id, 16, 16, QLatin1Char('0')).toUpper()));

    QString shown;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TForm8"));
        shown = d.findChild<QLabel*>("Label5")->text();
        return int(mr::Abort);
    });
    form->action("UnitNames1")->trigger();
    EXPECT_EQ(shown, QStringLiteral("0x") + QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper());
}

// The start odometer is asked for once, when the recorder's journal is made: attached again
// with its journal stored and still without trips, the journal opens as stored and nothing is
// asked, so the odometer typed the first time stays.
TEST_F(RecorderWindowTest, TheNewJournalQuestionComesOnlyForANewJournal)
{
    sim::installDemoRecorder(rec.recorder, false, 2026, 12, 10);
    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TForm45"));  // "Ny tom körjournal ansluten"
        d.findChild<QDoubleSpinBox*>("SpinBox1")->setValue(12345);
        d.findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("ABC123"));
        return int(mr::OK);
    });
    auto form = StartedWithRecorder();
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy && runner.steps.empty(); }));
    const quint64 id = form->Journal.ActiveUnit;
    ASSERT_NE(id, 0u);
    ASSERT_EQ(runner.shown, QStringList {QStringLiteral("TForm45")});
    const QString file = data.path() + QLatin1Char('/') + JournalFileName(id);
    const auto storedOdometer = [&] {
        QString error;
        const std::optional<ResbokHeaderStructVer1> h = ReadResbokHeader(file, error);
        return h ? double(h->in_odo) : -1.0;
    };

    for (int attach = 0; attach < 2; ++attach) {
        SCOPED_TRACE(attach);
        // Unplugged: the journal is saved and, without trips, closed.
        rec.recorder.unplug();
        rec.fake.removePort("ttyACM0");
        tick(*form);
        ASSERT_EQ(form->ConnectStatus, TForm1::Disconnected);
        EXPECT_EQ(form->Journal.ActiveUnit, 0u);
        EXPECT_EQ(storedOdometer(), 12345.0);

        ASSERT_TRUE(rec.recorder.replug());
        rec.fake.addPort("ttyACM0", rec.recorder.portPath());
        tick(*form);
        ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }));
        EXPECT_EQ(form->ConnectStatus, TForm1::Connected);
        EXPECT_EQ(form->Journal.ActiveUnit, id);
        EXPECT_EQ(runner.shown, QStringList {QStringLiteral("TForm45")});
        EXPECT_EQ(form->Journal.lhs.in_odo, 12345.0f);
        EXPECT_EQ(WcharToStr(form->Journal.lhs.regplate), QStringLiteral("ABC123"));
    }
}

TEST_F(RecorderWindowTest, DeviceInformationShowsTheAttachedRecorder)
{
    sim::installDemoRecorder(rec.recorder, false, 2026, 12, 10);
    ScriptedModalRunner runner;
    runner.then([](QDialog&) { return int(mr::Cancel); });  // "Ny tom körjournal ansluten"
    auto form = StartedWithRecorder();
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy && runner.steps.empty(); }));
    const QString idText = QStringLiteral("0x") + QStringLiteral("%1").arg(form->Journal.ActiveUnit, 16, 16, QLatin1Char('0')).toUpper();
    form->UnitMemoryUsage = 12.5f;  // as read when the recorder was connected
    form->UnitDaysLeft = 300;

    QStringList shown;
    bool statusShown = true;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TForm24"));
        for (const char* name : {"Label2", "Label4", "Label6", "Label8", "Label10", "Label12"})
            shown << d.findChild<QLabel*>(name)->text();
        statusShown = form->StatusWindow->isVisible();
        d.findChild<QPushButton*>("Button1")->click();
        return d.result();
    });
    form->action("InfoUnit")->trigger();
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy && runner.steps.empty(); }));
    // The simulator's unit names its software (journal, pay stations, camera); it answers no GPS
    // identification.
    EXPECT_EQ(shown, (QStringList {"Kavlon Resbok Betalstation Cam", idText, "1.9", "32Mbit",
                                   "12,50% (ca 300 dagar kvar)", "Okänd"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), idText);
    EXPECT_FALSE(statusShown);
    EXPECT_TRUE(form->MainLayout->isEnabled());
}

TEST_F(FormTest, DriverProblemAtStartShowsWhatTheComputerSeesOfTheRecorder)
{
    // Plugged in, but no serial driver took it.
    QTemporaryDir sys;
    sim::FakeSysfs fake(sys.path().toStdString());
    fake.addUnboundDevice("1-4", "04d8", "ff16");
    MainFormOptions o = Options();
    o.serial = {QString::fromStdString(fake.sysfsRoot()), QString::fromStdString(fake.devRoot())};
    auto form = std::make_unique<TForm1>(std::move(o));

    QString diagnosis;
    bool layoutEnabled = true;
    bool hiddenAtFirst = false;
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        layoutEnabled = form->MainLayout->isEnabled();
        auto* shownText = d.findChild<QLabel*>("Diagnosis");
        hiddenAtFirst = shownText->isHidden();
        d.findChild<QPushButton*>("Button1")->click();  // "Enhetshanteraren"
        diagnosis = shownText->isHidden() ? QString() : shownText->text();
        d.findChild<QPushButton*>("Button2")->click();  // "OK"
        return d.result();
    });
    form->show();
    Shown(*form);
    FirstTick(*form);
    EXPECT_EQ(runner.shown, QStringList {"TForm15"});
    EXPECT_TRUE(runner.steps.empty());
    EXPECT_FALSE(layoutEnabled);
    EXPECT_TRUE(hiddenAtFirst);
    EXPECT_EQ(diagnosis, QStringLiteral("Enheten finns på USB-bussen.\nIngen serieport är kopplad till enheten: drivrutinen "
                                        "(cdc_acm) har inte tagit den. Koppla ur enheten och anslut den igen."));
    // Start-up goes on.
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_FALSE(form->FirstLoad);
    EXPECT_EQ(terminated, -1);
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
    // The attach writes the open journal on a worker first and goes on when the write has ended.
    tick(*form);
    EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected);
    EXPECT_EQ(form->Journal.ActiveUnit, kOther);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral("Bil 2"));
    EXPECT_FALSE(form->ab->port().PortOpen());
    // Further ticks do not try again, and so do not report the failed save again.
    const std::size_t reported = dialogs->shown.size();
    tick(*form);
    EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected);
    EXPECT_EQ(dialogs->shown.size(), reported);

    // Once the journal is saved the recorder is attached and its own journal opened.
    ASSERT_TRUE(QDir(otherFile).removeRecursively());
    ASSERT_TRUE(form->SaveResbokDataToDisc());
    tick(*form);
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
    tick(*form);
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
    EXPECT_TRUE(statusMemo(*form).contains("Oväntat fel: std::runtime_error: kaputt")) << statusMemo(*form).toStdString();
}

// The read-out converts and merges the new trips on a worker, into a copy of the journal's trips
// that the window thread then puts in place: a change made to the journal meanwhile would be lost
// (or read half-made by the merge). So the read-out holds the busy flag with the main menu off
// until it has ended, and a command that changes the journal, tried while the merge runs, is
// refused as during a tick; afterwards it runs again.
TEST_F(RecorderWindowTest, ACommandThatChangesTheJournalIsRefusedWhileTheReadoutMerges)
{
    std::vector<sim::SimTrip> list = trips(4);
    list[2].stopLat = list[2].startLat;   // 20 metres: the merge's check drops it with a memo line
    list[2].stopLon = list[2].startLon + 0.0002f;
    list[2].metres = 20;
    sim::installKavlonJournal(rec.recorder, pointsOf(list), {false, 0x300000, 20000});
    ScriptedFileChooser files;
    auto form = StartedWithRecorder();
    // The read-out is queued behind the tick and waits for the window thread at its first status
    // line, so it cannot have reached the merge yet.
    auto* memo = form->StatusWindow->findChild<QPlainTextEdit*>();
    ASSERT_NE(memo, nullptr);
    bool merging = false, busy = false, menuOn = true;
    std::size_t tripsMeanwhile = 0;
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [&] {
        if (merging || !memo->toPlainText().contains("mindre än 25 meter"))
            return;
        merging = true;   // the worker waits in the merge's check for this line to be shown
        busy = form->ChangeInProgress;
        menuOn = form->Menu.in->menuAction()->isEnabled();
        tripsMeanwhile = form->Journal.ResbokData.size();
        form->ReadArkivClick();
    });
    waitForReadout(*form);

    ASSERT_TRUE(merging) << statusMemo(*form).toStdString() << " trips " << form->Journal.ResbokData.size();
    EXPECT_TRUE(busy);
    EXPECT_FALSE(menuOn);
    EXPECT_EQ(tripsMeanwhile, 0u);            // the journal is changed only when the merge is done
    EXPECT_TRUE(files.captions.isEmpty());    // the archive command was refused before it asked
    ASSERT_EQ(form->Journal.ResbokData.size(), 3u);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_FALSE(form->ChangeInProgress);
    EXPECT_TRUE(form->Menu.in->menuAction()->isEnabled());
    form->ReadArkivClick();                   // asks for the file now (and is cancelled)
    EXPECT_EQ(files.captions.size(), 1);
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
    // The erase is device work: connect, question, erase on a worker.
    runner.then([](QDialog&) { return mr::No; });
    form->Raderakrjournaldataienhet1Click();
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }, 30000));
    EXPECT_EQ(runner.shown, QStringList {"TForm6"});
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);

    // The recorder refuses the erase.
    rec.recorder.injectFault('f', sim::Fault(sim::Fault::Silence, 0, {}, 100));
    runner.then([](QDialog&) { return mr::Yes; });
    form->Raderakrjournaldataienhet1Click();
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }, 30000));
    EXPECT_TRUE(statusMemo(*form).contains("kunde inte raderas")) << statusMemo(*form).toStdString();
    EXPECT_NE(form->StatusText1->text(), "Apparatens körjournal är nu raderad");
    EXPECT_GT(form->UnitMemoryUsage, 0);
    EXPECT_EQ(form->StatusText3->text(), bar);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
}

// Plugging in another recorder saves the open journal first: that save must not take the new
// recorder's model into the journal's header. The header's model is the owning recorder's alone.
TEST_F(RecorderWindowTest, AnotherRecordersAttachKeepsTheOpenJournalsModel)
{
    constexpr quint64 kKavlonCar = 0x00A1B2C3D4E5F607ull;
    fixture::HeaderSpec h;
    h.id = kKavlonCar;
    h.model = 1;  // second family
    h.name = QStringLiteral("Kavlonbil");
    h.numRecords = 2;
    QByteArray bytes = fixture::headerBytes(h);
    for (int i = 0; i < 2; ++i)
        bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2026, 11, 2, 8 + i), 30));
    const QString file = data.path() + QLatin1Char('/') + JournalFileName(kKavlonCar);
    ASSERT_TRUE(fixture::writeFile(file, fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
    const auto modelIn = [](const QString& path) {
        const QByteArray d = fixture::unzip(path)["ResbokData.bin"];
        return d.size() < 36 ? -1 : qFromLittleEndian<qint32>(d.constData() + 32);
    };

    device::testing::SimulatedRecorder zentravox(sim::Family::Zentravox);
    ASSERT_TRUE(zentravox.recorder.ok());
    zentravox.fake.removePort("ttyACM0");
    MainFormOptions o = Options();
    o.serial = zentravox.locations();
    auto form = std::make_unique<TForm1>(std::move(o));
    CloseStatusErrors closeErrors(*form);
    form->show();
    Shown(*form);
    tick(*form);
    ASSERT_EQ(form->Journal.ActiveUnit, kKavlonCar);
    ASSERT_EQ(form->Journal.lhs.Model, Kavlon);
    // The user edits the journal; then a first-family recorder is plugged in.
    StrToWchar(form->Journal.ResbokData[0].purpose, QStringLiteral("Kundbesök"));
    form->Journal.MustSaveResbokData = true;
    zentravox.fake.addPort("ttyACM0", zentravox.recorder.portPath());
    // The save runs on a worker and the attach goes on after it: the tick ends then.
    tick(*form);
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }, 30000));
    ASSERT_NE(form->ConnectStatus, TForm1::Disconnected);
    EXPECT_EQ(modelIn(file), 1);

    // Unplugged, the journal chosen again and saved once more: still its own model.
    zentravox.recorder.unplug();
    zentravox.fake.removePort("ttyACM0");
    tick(*form);
    ASSERT_EQ(form->ConnectStatus, TForm1::Disconnected);
    form->ComboBox1->setCurrentIndex(form->LoggList.indexOf(kKavlonCar));
    ASSERT_TRUE(waitFor([&] { return !form->FResbokSwitching && !form->ChangeInProgress; }));
    ASSERT_EQ(form->Journal.ActiveUnit, kKavlonCar);
    EXPECT_EQ(form->Journal.lhs.Model, Kavlon);
    form->Journal.MustSaveResbokData = true;
    ASSERT_TRUE(form->SaveResbokDataToDisc());
    EXPECT_EQ(modelIn(file), 1);
    EXPECT_EQ(modelIn(data.path() + QStringLiteral("/") + JournalStem(kKavlonCar) + QStringLiteral(".bak")), 1);
}

// "Återställ" of the open journal while its recorder is attached: afterwards no journal is open
// and the recorder is let go as when it is unplugged, so the window is not stuck: the next poll
// attaches the recorder again and opens the restored journal. Without a recorder the user
// chooses any journal in the combo at once.
TEST_F(RecorderWindowTest, RestoringTheRecordersJournalLeavesNoJournalOpenAndTheWindowUsable)
{
    constexpr quint64 kOther = 0x77;
    WriteTripsJournal(data.path(), kOther, QStringLiteral("Bil 2"), {fixture::days(2026, 10, 2, 8)});
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("Backup")));
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(4)), {false, 0x300000, 20000});
    auto form = StartedWithRecorder();
    waitForReadout(*form);
    ASSERT_EQ(form->Journal.ResbokData.size(), 4u);
    ASSERT_TRUE(form->SaveResbokDataToDisc());
    const QString backup = data.path() + QStringLiteral("/Backup/") + JournalStem(kKavlonId) + QStringLiteral("_261201.bin");
    QFile::remove(backup);
    ASSERT_TRUE(QFile::copy(journalFile(), backup));
    form->SelectGridRow(form->StringGrid1, 2, true);
    ASSERT_FALSE(form->StatusText2->text().isEmpty());

    ScriptedModalRunner runner;
    const auto restoreFirstRow = [](QDialog& d) {
        auto* grid = d.findChild<QTableWidget*>("Grid1");
        EXPECT_GE(grid->rowCount(), 1);
        grid->setCurrentCell(0, 0);
        d.findChild<QPushButton*>("Button2")->click();
        return d.result();
    };
    runner.then(restoreFirstRow);
    form->action("RestoreFromBackup")->trigger();
    ASSERT_EQ(runner.shown, QStringList {"TForm50"});
    const auto expectNothingOpen = [&](const char* when) {
        EXPECT_EQ(form->Journal.ActiveUnit, 0u) << when;
        EXPECT_TRUE(form->Journal.ResbokData.empty()) << when;
        EXPECT_FALSE(form->Journal.lhs_loaded) << when;
        EXPECT_EQ(form->ComboBox1->currentIndex(), -1) << when;
        EXPECT_TRUE(form->ComboBox1->currentText().isEmpty()) << when;
        EXPECT_TRUE(form->ComboBox1->isEnabled()) << when;
        EXPECT_FALSE(form->action("Hmtafrnenhet1")->isEnabled()) << when;
        EXPECT_FALSE(form->action("UnitNames1")->isEnabled()) << when;
        EXPECT_TRUE(form->StatusText3->text().isEmpty()) << when;
        EXPECT_TRUE(form->StatusText2->text().isEmpty()) << when;
        EXPECT_EQ(form->ConnectStatus, TForm1::Disconnected) << when;
    };
    expectNothingOpen("restored with the recorder attached");

    // The recorder is still there: the next poll opens its restored journal.
    tick(*form);
    waitForReadout(*form);
    EXPECT_EQ(form->ConnectStatus, TForm1::Connected);
    EXPECT_EQ(form->Journal.ActiveUnit, kKavlonId);
    EXPECT_EQ(form->Journal.ResbokData.size(), 4u);
    EXPECT_TRUE(form->action("Hmtafrnenhet1")->isEnabled());

    // Unplugged, the journal stays for viewing; restored again, any journal opens at once.
    rec.recorder.unplug();
    rec.fake.removePort("ttyACM0");
    tick(*form);
    ASSERT_EQ(form->ConnectStatus, TForm1::Disconnected);
    runner.then(restoreFirstRow);
    form->action("RestoreFromBackup")->trigger();
    expectNothingOpen("restored without a recorder");
    form->ComboBox1->setCurrentIndex(form->LoggList.indexOf(kOther));
    ASSERT_TRUE(waitFor([&] { return !form->FResbokSwitching && !form->ChangeInProgress; }));
    EXPECT_EQ(form->Journal.ActiveUnit, kOther);
    EXPECT_EQ(form->Journal.ResbokData.size(), 1u);
    form->ComboBox1->setCurrentIndex(form->LoggList.indexOf(kKavlonId));
    ASSERT_TRUE(waitFor([&] { return !form->FResbokSwitching && !form->ChangeInProgress; }));
    EXPECT_EQ(form->Journal.ActiveUnit, kKavlonId);
    EXPECT_EQ(form->Journal.ResbokData.size(), 4u);
}

// A read-out right after a trip, with the computer's clock half a minute behind the recorder's:
// the trip ends "after now" by this computer's clock, and is as valid as any other.
TEST_F(RecorderWindowTest, ReadOutOfATripEndingALittleAheadOfTheClockShowsIt)
{
    const QDateTime stopUtc = QDateTime::currentDateTimeUtc().addSecs(-60);
    const auto simTime = [](const QDateTime& t) {
        return sim::SimTime {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                             t.time().second()};
    };
    std::vector<sim::SimTrip> list = trips(2);
    sim::SimTrip& last = list.back();
    last.start = simTime(stopUtc.addSecs(-1800));
    last.stop = simTime(stopUtc);
    now = stopUtc.toLocalTime().addSecs(-30);
    sim::installKavlonJournal(rec.recorder, pointsOf(list), {false, 0x300000, 20000});
    auto form = StartedWithRecorder();
    waitForReadout(*form);

    ASSERT_EQ(form->Journal.ResbokData.size(), 2u);
    EXPECT_FALSE(statusMemo(*form).contains("Ogiltigt")) << statusMemo(*form).toStdString();
    EXPECT_EQ(form->DatePicker2->date(), stopUtc.toLocalTime().date());
    EXPECT_EQ(form->StringGrid1->model()->rowCount(), 2);
}

TEST_F(RecorderWindowTest, FirmwareAdvisoryFollowsTheServersAnswerWhenItGivesOne)
{
    sim::installKavlonJournal(rec.recorder, pointsOf(trips(1)), {false, 0x300000, 20000});
    const QString advisory = QStringLiteral("Nyare firmware finns tillgänglig till din Kavlon, vi rekommenderar att ni "
                                            "uppdaterar firmware, under menyvalet Verktyg");
    const struct {
        const char* name;
        QByteArray index;      // the index file's firmware line
        int forcedStatus;      // 0: the stand-in's own answer (this recorder's version is not current)
        QByteArray forcedBody;
        bool due;
    } cases[] = {
        {"the server says not current, the index knows no version", "", 0, "", true},
        {"the server says current, the index offers a newer one", "KAVLON_FW 65535\r\n", 200, R"({"result":[true]})", false},
        {"the server cannot be asked: the index decides", "KAVLON_FW 65535\r\n", 500, "", true},
        {"the server cannot be asked, the index knows no version", "", 500, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putFile(*server_, QStringLiteral("resbok.txt"), kCurrentIndex + c.index);
        if (c.forcedStatus != 0)
            FailNextStandInRequest(*server_, QStringLiteral("OkKavlonFirmware"), c.forcedStatus, c.forcedBody);
        dialogs->shown.clear();
        auto form = StartedWithRecorder();
        waitForReadout(*form);
        ASSERT_EQ(form->ConnectStatus, TForm1::Connected);
        // The question is asked on a worker; its advisory is queued to the window.
        form->waitForDeviceWork();
        QCoreApplication::processEvents();
        std::lock_guard hold(dialogs->lock);
        const auto advised = std::count_if(dialogs->shown.begin(), dialogs->shown.end(), [&](const ShownDialog& d) {
            return d.kind == DialogKind::Info && d.text == advisory;
        });
        EXPECT_EQ(advised, c.due ? 1 : 0);
    }
}

}  // namespace recorder_window_test
