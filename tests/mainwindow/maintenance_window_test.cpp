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

    device::testing::SimulatedRecorder rec {sim::Family::Kavlon};
};

} // namespace

TEST_F(MaintenanceWindowTest, FirmwareUpdateFromTheMenuShowsTheNewVersion)
{
    auto form = started();
    ASSERT_EQ(form->ConnectStatus, TForm1::Connected);
    run(*form, "UpdateFirmware");
    EXPECT_EQ(form->ab->VerHi, 2);
    EXPECT_EQ(form->ab->VerLo, 0);
    EXPECT_TRUE(form->StatusText3->text().contains(QStringLiteral(" 2.0"))) << form->StatusText3->text().toStdString();
    EXPECT_FALSE(form->StatusWindow->isVisible());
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
    sim::installDemoRecorder(rec.recorder, false, 2026, 12, 10);
    const auto journalEntry = [&] {
        const sim::Bytes index = rec.recorder.readFlash(0, 162);
        return sim::Bytes(index.begin() + 12, index.begin() + 22);
    };
    const sim::Bytes journalBefore = journalEntry();
    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TForm45"));  // the new journal's dialog
        return int(mr::Cancel);
    });
    auto form = started();
    ASSERT_EQ(form->ConnectStatus, TForm1::Connected);

    QStringList errors;
    QTimer reader;
    reader.setInterval(5);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        TForm4* w = form->StatusWindow;
        if (w->isVisible() && w->isModal() && w->Button1->isEnabled()) {
            errors << w->Memo1->toPlainText();
            w->Button1->click();
        }
    });
    reader.start();
    run(*form, "UpdateDatabase");
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->StatusWindow->Memo1->toPlainText().endsWith(QStringLiteral("Klart!")))
        << form->StatusWindow->Memo1->toPlainText().toStdString();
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

}  // namespace maintenance_window_test
