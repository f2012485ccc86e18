// The maintenance commands in a real main window: the firmware update and the recorder settings
// through the menu, against the simulated recorder and the stand-in server.

#include "form_fixture.h"

#include "device/device_fixture.h"
#include "device/protocol/zentravox_kavlon.h"
#include "dialogs/maintenance_dialogs.h"
#include "support/window/window_fakes.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

#include "mainwindow/status_window.h"
#include "support/window/wait_for.h"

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
        form->Timer1Timer();
        waitFor([&] { return form->ConnectStatus == TForm1::Connected && !form->FOpBusy; });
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
