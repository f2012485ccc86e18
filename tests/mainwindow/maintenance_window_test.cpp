// The maintenance commands in a real main window: the firmware update and the recorder settings
// through the menu, against the simulated recorder and the stand-in server.

#include "form_fixture.h"

#include "device/device_fixture.h"
#include "device/protocol/zentravox_kavlon.h"
#include "dialogs/maintenance_dialogs.h"
#include "dialogs/support_window.h"
#include "support/position_fixture/position_images.h"
#include "support/recorder_sim/demo_journal.h"
#include "support/window/window_fakes.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QProgressBar>

#include <algorithm>
#include <stdexcept>

#include "mainwindow/status_window.h"
#include "support/window/wait_for.h"

// Its own namespace: the sanitizer build compiles test files in batches.
namespace maintenance_window_test {

using namespace resbok;
using namespace resbok::test;

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    return test::WaitFor(done, ms);
}

class MaintenanceWindowTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        ASSERT_TRUE(rec.recorder.ok());
        rec.replugOnRestart();
    }

    std::unique_ptr<TForm1> started()
    {
        MainFormOptions o = Options();
        o.serial = rec.locations();
        auto form = std::make_unique<TForm1>(std::move(o));
        form->show();
        Shown(*form);
        form->Timer1Timer();
        waitFor([&] {
            return form->ConnectStatus != TForm1::Disconnected && !form->FOpBusy && !form->ChangeInProgress;
        });
        return form;
    }

    void run(TForm1& form, const char* command)
    {
        QAction* a = form.findChild<QAction*>(QString::fromLatin1(command));
        ASSERT_NE(a, nullptr) << command;
        ASSERT_TRUE(a->isEnabled()) << command;
        a->trigger();
        waitFor([&] { return form.FOpBusy.load(); }, 3000); // the operation may already be over
        ASSERT_TRUE(waitFor([&] { return !form.FOpBusy; }));
    }

    // The recorder of the demo's run command, new (nothing stored), attached to a started window;
    // the new journal's dialog is cancelled.
    std::unique_ptr<TForm1> demoStarted(ScriptedModalRunner& runner)
    {
        sim::installDemoRecorder(rec.recorder, false, 2026, 12, 10);
        runner.then([](QDialog& d) {
            EXPECT_EQ(d.objectName(), QStringLiteral("TForm45"));  // the new journal's dialog
            return int(mr::Cancel);
        });
        return started();
    }

    // A file of the shared stand-in changed for this test, put back as the stand-in serves it.
    void serve(const QString& relative, const QByteArray& content, const QByteArray& original)
    {
        putFile(*server_, relative, content);
        restore_.emplace_back(relative, original);
    }
    void TearDown() override
    {
        for (const auto& [relative, content] : restore_)
            putFile(*server_, relative, content);
    }

    device::testing::SimulatedRecorder rec {sim::Family::Kavlon};
    std::vector<std::pair<QString, QByteArray>> restore_;
};

inline const QByteArray kServedKavlonList = "; position databases\r\nMIN_VER 1.0\r\nCURRENT_VER 1.9\r\n"
                                            "DB 060200000E0109 Demo.bin 0001 01\r\nNAME_DB 01 Fartkameror Sverige\r\n";
inline const QByteArray kServedFirmwareList = "Kavlon_2_0.bin\n";

// The status window as the user meets it: each time it waits for "Stäng", what it shows (its
// lines and its bar) is kept and the window closed. The bar's values are kept as they come.
class StatusWindowReader {
public:
    explicit StatusWindowReader(TForm4* w)
    {
        QObject::connect(w->ProgressBar1, &QProgressBar::valueChanged, &timer_, [this](int v) { values << v; });
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, w] {
            if (w->isVisible() && w->isModal() && w->Button1->isEnabled()) {
                shown << w->Memo1->toPlainText();
                percentShown << w->Percent();
                w->Button1->click();
            }
        });
        timer_.start();
    }
    QStringList shown;
    QList<double> percentShown;
    QList<int> values;

private:
    QTimer timer_;
};

} // namespace

TEST_F(MaintenanceWindowTest, FirmwareUpdateFromTheMenuShowsTheNewVersion)
{
    auto form = started();
    ASSERT_EQ(form->ConnectStatus, TForm1::Connected);
    StatusWindowReader reader(form->StatusWindow);
    run(*form, "UpdateFirmware");
    EXPECT_EQ(form->ab->VerHi, 2);
    EXPECT_EQ(form->ab->VerLo, 0);
    EXPECT_TRUE(form->StatusText3->text().contains(QStringLiteral(" 2.0"))) << form->StatusText3->text().toStdString();
    // The outcome stays on screen until the user closes it, with the bar full.
    ASSERT_EQ(reader.shown.size(), 1);
    // The last line names the recorder and its version text as it reports them after the restart.
    EXPECT_EQ(reader.shown[0].section(QLatin1Char('\n'), -1),
              QStringLiteral("Klart! Enheten har nu firmware Kavlon Resbok Betalstation Cam 2.0 alpha 0"))
        << reader.shown[0].toStdString();
    EXPECT_EQ(reader.percentShown[0], 100.0);
    // The bar went from 0 to 100 % once over the whole update.
    QStringList seen;
    for (int v : reader.values)
        seen << QString::number(v);
    ASSERT_FALSE(reader.values.isEmpty());
    EXPECT_TRUE(std::is_sorted(reader.values.begin(), reader.values.end())) << seen.join(' ').toStdString();
    EXPECT_EQ(reader.values.back(), 1000);
    EXPECT_FALSE(form->StatusWindow->isVisible());
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_TRUE(form->MainLayout->isEnabled());
}

TEST_F(MaintenanceWindowTest, FirmwareUpdateWhoseSettingsAfterTheRestartFailStaysOnScreenAsAFailure)
{
    // A recorder without a journal whose new firmware keeps one: its journal counters must be
    // cleared after the restart, and the recorder refuses that write.
    sim::KavlonIdent id;
    id.software = 0x0A;
    rec.recorder.setKavlonIdent(sim::kavlonIdentBytes(id));
    rec.recorder.setJournalAfterRestart(true);
    sim::Fault refused(sim::Fault::Nak, 2);
    refused.skip = 1; // the version mark written before the restart goes in
    rec.recorder.injectFault('f', refused);
    putFile(*server_, QStringLiteral("kavlon/fwlist_00000A.txt"), "Kavlon_2_0.bin\n");
    auto form = started();
    ASSERT_EQ(form->ConnectStatus, TForm1::NoResbok);

    // The user reads the error and closes it with "Stäng".
    QStringList shown;
    QTimer reader;
    reader.setInterval(5);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        TForm4* w = form->StatusWindow;
        if (w->isVisible() && w->isModal() && w->Button1->isEnabled()) {
            shown << w->Memo1->toPlainText();
            w->Button1->click();
        }
    });
    reader.start();
    run(*form, "UpdateFirmware");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Fel vid programmering av firmware: Inställningarna kunde inte sparas "
                                                 "efter omstarten")))
        << shown[0].toStdString();
    EXPECT_FALSE(form->StatusWindow->isVisible());
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(MaintenanceWindowTest, DemoRecorderTakesTheServedDatabaseAndPassesTheFlashCheck)
{
    // The recorder of the demo's run command, new (nothing stored), and the stand-in's database.
    ScriptedModalRunner runner;
    auto form = demoStarted(runner);
    ASSERT_EQ(form->ConnectStatus, TForm1::Connected);
    const auto journalEntry = [&] {
        const sim::Bytes index = rec.recorder.readFlash(0, 162);
        return sim::Bytes(index.begin() + 12, index.begin() + 22);
    };
    const sim::Bytes journalBefore = journalEntry();

    StatusWindowReader reader(form->StatusWindow);
    run(*form, "UpdateDatabase");
    // The outcome stays on screen until the user closes it.
    ASSERT_EQ(reader.shown.size(), 1);
    EXPECT_TRUE(reader.shown[0].endsWith(QStringLiteral("\nKlart!"))) << reader.shown[0].toStdString();
    EXPECT_TRUE(form->Timer1->isActive());
    // The served cameras with room for 50 of the user's own, and the unit's journal area as it was.
    const sim::Bytes index = rec.recorder.readFlash(0, 162);
    EXPECT_EQ(index[2], 0);
    EXPECT_EQ(sim::get24(index, 2 + 4) - sim::get24(index, 2 + 1) + 1, 10u * (100 + 50));
    EXPECT_EQ(sim::get24(index, 2 + 7), 3u);
    EXPECT_EQ(journalEntry(), journalBefore);

    runner.then([&](QDialog& d) {
        auto& w = dynamic_cast<TForm12&>(d);
        EXPECT_TRUE(w.Button8->isEnabled());  // "Flashminnes datastruktur"
        w.Button8->click();
        const QString memo = w.Memo1->toPlainText();
        EXPECT_TRUE(memo.endsWith(QStringLiteral("Inga fel funna."))) << memo.toStdString();
        return int(mr::Close);
    });
    form->action("Felsupport1")->trigger();
    EXPECT_TRUE(runner.steps.empty());
}

// While the database waits for the server, the bar shows the download (not the own positions read
// before it, which filled it) and "Avbryt" may be used: it stops the wait at once, the update ends
// with its reason, nothing is written to the recorder and the poll runs again.
TEST_F(MaintenanceWindowTest, ADatabaseDownloadThatWaitsShowsItsOwnProgressAndCanBeCancelled)
{
    ScriptedModalRunner runner;
    auto form = demoStarted(runner);
    ASSERT_EQ(form->ConnectStatus, TForm1::Connected);
    const sim::Bytes flashBefore = rec.recorder.readFlash(0, 0x10000);
    const sim::Bytes settingsBefore = rec.recorder.kavlonEeprom();
    rec.recorder.clearLog();
    holdNext(*server_, QStringLiteral("Demo.zip"));
    struct Released {
        StandInServer& server;
        ~Released() { release(server, QStringLiteral("Demo.zip")); }
    } released {*server_};

    TForm4* w = form->StatusWindow;
    StatusWindowReader reader(w);
    QAction* update = form->findChild<QAction*>(QStringLiteral("UpdateDatabase"));
    ASSERT_TRUE(update && update->isEnabled());
    update->trigger();
    ASSERT_TRUE(waitFor([&] {
        return w->Memo1->toPlainText().contains(QStringLiteral("Laddar hem databas...")) && w->Button1->isEnabled()
               && w->Percent() == 0.0;
    })) << w->Memo1->toPlainText().toStdString() << " | " << w->Percent() << " % | Avbryt "
        << (w->Button1->isEnabled() ? "enabled" : "disabled");
    EXPECT_TRUE(reader.values.contains(1000));  // the own positions' read before the download
    EXPECT_EQ(w->Button1->text(), QStringLiteral("Avbryt"));
    EXPECT_FALSE(w->isModal());
    w->Button1->click();
    EXPECT_FALSE(w->Button1->isEnabled());

    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy && reader.shown.size() == 1; }));
    EXPECT_TRUE(reader.shown[0].endsWith(QStringLiteral("\nOperationen avbruten av användaren"))) << reader.shown[0].toStdString();
    EXPECT_EQ(rec.recorder.count("*d"), 0);
    EXPECT_EQ(rec.recorder.readFlash(0, flashBefore.size()), flashBefore);
    EXPECT_EQ(rec.recorder.kavlonEeprom(), settingsBefore);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_FALSE(form->ab->port().PortOpen());
}

TEST_F(MaintenanceWindowTest, SettingsEditedInTheWindowAreWrittenToTheRecorder)
{
    auto form = started();
    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TForm25"));
        d.findChild<QSpinBox*>(QStringLiteral("SpinEdit4"))->setValue(321);
        return int(mr::Yes);
    });
    run(*form, "ChangeUnitSettings");
    EXPECT_EQ(runner.shown, QStringList {QStringLiteral("TForm25")});
    const sim::Bytes ee = rec.recorder.kavlonEeprom();
    std::uint8_t block[device::EEPROM_data::Size] = {};
    std::copy(ee.begin(), ee.begin() + std::min<std::size_t>(ee.size(), sizeof block), block);
    EXPECT_EQ(device::EEPROM_data::decode(block).MinLogMoving, 321);
}

// A server image whose flash index names an area far past its own bytes: nothing of it may be
// copied from there, and nothing reaches the recorder.
TEST_F(MaintenanceWindowTest, DatabaseWhoseIndexNamesAnAreaPastTheImageIsRefusedBeforeTheRecorderIsWritten)
{
    ScriptedModalRunner runner;
    auto form = demoStarted(runner);
    ASSERT_EQ(form->ConnectStatus, TForm1::Connected);
    const sim::Bytes broken = sim::kavlonImage(4096, {{{0, 0x200, 0x2FF, 3}, sim::cameraRun(3, 58.0f)},
                                                      {{11, 0x100000, 0x10FFFF, 0}, {}},
                                                      {{1, 0x300000, 0x41FFFF, 0}, {}}});
    serve(QStringLiteral("kavlon.txt"), "MIN_VER 1.0\r\nCURRENT_VER 1.9\r\nDB 060200000E0109 Broken.bin 00010B\r\n",
          kServedKavlonList);
    putFile(*server_, QStringLiteral("kavlon/Broken.zip"),
            sim::storedZip({{"Broken.bin", QByteArray(reinterpret_cast<const char*>(broken.data()), qsizetype(broken.size()))}}));
    const sim::Bytes flashBefore = rec.recorder.readFlash(0, 0x110000);
    const sim::Bytes settingsBefore = rec.recorder.kavlonEeprom();
    rec.recorder.clearLog();

    StatusWindowReader reader(form->StatusWindow);
    run(*form, "UpdateDatabase");
    ASSERT_EQ(reader.shown.size(), 1);
    EXPECT_TRUE(reader.shown[0].endsWith(QStringLiteral(
        "Fel vid nedladdning av databasen. Databasen från servern är skadad: dataområde typ 11 (adress "
        "0x100000-0x10FFFF) ligger utanför databasfilens 4096 byte")))
        << reader.shown[0].toStdString();
    // A refused update shows no full bar.
    EXPECT_EQ(reader.percentShown[0], 0.0);
    EXPECT_EQ(rec.recorder.count("*d"), 0);
    EXPECT_EQ(rec.recorder.readFlash(0, flashBefore.size()), flashBefore);
    EXPECT_EQ(rec.recorder.kavlonEeprom(), settingsBefore);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_FALSE(form->ab->port().PortOpen());
}

// Whatever throws inside the settings, database or firmware command (here the dialog each one
// opens), the poll and the automatic save run again afterwards and the window is usable.
TEST_F(MaintenanceWindowTest, ACommandThatThrowsLeavesThePollRunning)
{
    ScriptedModalRunner runner;
    auto form = demoStarted(runner);
    ASSERT_EQ(form->ConnectStatus, TForm1::Connected);
    // Two of each on offer, so both updates open the chooser.
    serve(QStringLiteral("kavlon.txt"),
          "MIN_VER 1.0\r\nCURRENT_VER 1.9\r\nDB 060200000E0109 Demo.bin 0001\r\nDB 060200000E0109 Demo.bin 0001\r\n",
          kServedKavlonList);
    serve(QStringLiteral("kavlon/fwlist_00000E.txt"), "Kavlon_2_0.bin\nKavlon_2_0.bin\n", kServedFirmwareList);

    const struct {
        const char* command;
        const char* dialog;
    } cases[] = {
        {"ChangeUnitSettings", "TForm25"},
        {"UpdateDatabase", "TForm22"},
        {"UpdateFirmware", "TForm22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        runner.then([&](QDialog& d) -> int {
            EXPECT_EQ(d.objectName(), QString::fromLatin1(c.dialog));
            throw std::runtime_error("the dialog could not be shown");
        });
        StatusWindowReader reader(form->StatusWindow);
        run(*form, c.command);
        EXPECT_TRUE(runner.steps.empty());
        ASSERT_EQ(reader.shown.size(), 1);  // the unexpected error, until the user closes it
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_TRUE(form->MainLayout->isEnabled());
        EXPECT_FALSE(form->ab->port().PortOpen());
    }
}

}  // namespace maintenance_window_test
