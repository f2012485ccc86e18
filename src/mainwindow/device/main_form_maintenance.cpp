// The recorder maintenance commands of the "Verktyg" menu: the settings of a second-family
// recorder, the position-database update and the firmware update. Each is a device operation on
// the worker; their dialogs are shown on the main thread. The work itself is in
// recorder_maintenance.cpp.

#include "device/protocol/zentravox_kavlon.h"
#include "dialogs/maintenance_dialogs.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "mainwindow/device/device_op_guards.h"
#include "mainwindow/device/device_server_access.h"
#include "mainwindow/device/own_positions_window.h"
#include "mainwindow/device/recorder_maintenance.h"
#include "mainwindow/main_form.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/status_window.h"
#include "platform/file_chooser.h"
#include "server/server_exceptions.h"
#include "server/server_files.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLabel>

namespace resbok {

namespace {

// Gives the worker-side maintenance code its view of the form. Methods that return a dialog's
// answer let the lambda write to a local captured by reference and read it straight after UI, so
// they rely on UI having run the lambda before it returns.
class WindowMaintenanceUi final : public MaintenanceUi {
public:
    explicit WindowMaintenanceUi(TForm1& form) : f_(form) {}

    void SetTimer1(bool enable) override { f_.SetTimer1(enable); }
    void EnableStatusWindow(bool clearMemo) override { f_.EnableStatusWindow(clearMemo); }
    void DisplayStatus(const QString& text) override { f_.DisplayStatus(text); }
    void DisplayStatusError(const QString& error, bool clearMemo) override { f_.DisplayStatusError(error, clearMemo); }
    void OfferCancel(std::function<void()> cancel) override
    {
        // The callback is moved out of the parameter, so the lambda may run only once.
        UI([&] { f_.StatusWindow->SetCancellable(std::move(cancel)); });
    }
    // Shown as a failure is, with "Stäng", and with nothing added to its lines.
    void KeepStatusUntilClosed() override { f_.DisplayStatusError(QString(), false); }
    // Returns the index of the chosen line, where 0 is a real choice. The result is empty when the
    // dialog ends other than with OK, or with OK while nothing is selected (Selected below 0).
    std::optional<int> Choose(const QString& question, const QStringList& choices, bool firmwareInformation) override
    {
        std::optional<int> chosen;
        UI([&] {
            TForm22 d(&f_);
            // Without a server the address is left as the dialog set it. The page name is appended
            // with nothing in between, so WebServer() has to end with its own separator.
            if (f_.Server)
                d.InformationUrl = f_.Server->WebServer() + QStringLiteral("kavlon_firmware.htm");
            d.OpenFailed = f_.LateErrorDialog();
            d.Prepare(question, choices, firmwareInformation);
            if (ExecModal(d) == mr::OK && d.Selected() >= 0)
                chosen = d.Selected();
        });
        return chosen;
    }
    // An empty result means that the dialog was not closed with OK, which differs from a choice to
    // keep everything.
    std::optional<OwnPositionsChoice> AskOwnPositions(const std::vector<device::FileRecord>& positions, int count,
                                                      bool secondFamily, int reserved) override
    {
        std::optional<OwnPositionsChoice> choice;
        UI([&] {
            TForm39 d(&f_);
            d.Prepare(positions, count, secondFamily, reserved);
            if (ExecModal(d) == mr::OK)
                choice = OwnPositionsChoice {d.Reserved(), d.Keep(), d.SaveToFile(), d.SendToMaker()};
        });
        return choice;
    }
    QString AskOwnPositionsFile() override
    {
        QString file;
        UI([&] {
            file = platform::Files().SaveFile(&f_, QString(), QString(), TForm1::tr("Zentravox databas fil (*.Zentravox)"));
            // A name without a suffix gets one: "backup" becomes "backup.Zentravox", while
            // "backup.txt" stays as typed. The empty test keeps a cancelled chooser empty, which
            // would otherwise turn into the bare suffix.
            if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
                file += QStringLiteral(".Zentravox");
        });
        return file;
    }
    // Runs on the calling thread, not through UI. A missing server, a buffer that does not open
    // and a ServerException all come back as false; other exception types pass on to the caller.
    bool Upload(const QString& fileName, const QByteArray& data) override
    {
        if (!f_.Server)
            return false;
        QBuffer buffer;
        buffer.setData(data);
        if (!buffer.open(QIODevice::ReadOnly))
            return false;
        try {
            return f_.Server->Upload(fileName, &buffer);
        } catch (const server::ServerException&) {
            return false;
        }
    }
    void ShowRecorderInStatusBar() override
    {
        // Builds "(port) name version", and adds the memory text only when IsResbok is set.
        UI([&] {
            QString text = QStringLiteral("(") + f_.ab->LastPortname + QStringLiteral(") ") + f_.ab->UnitNameString
                           + QLatin1Char(' ') + f_.ab->UnitVersionString;
            if (f_.ab->IsResbok)
                text += f_.UnitMemoryStatusText();
            f_.StatusText3->setText(text);
            f_.AdjustStatusBar();
        });
    }
    std::optional<device::EEPROM_data> EditSettings(const device::EEPROM_data& block, int version) override
    {
        std::optional<device::EEPROM_data> result;
        UI([&] {
            TForm25 d(&f_);
            d.ServiceMode = f_.Folder.zipSite(); // the service menus are visible
            d.Fill(block, version);
            // This dialog confirms with Yes, not OK as the others do; every other way of closing
            // it returns no block, so the caller can tell that nothing is to be written.
            if (ExecModal(d) == mr::Yes)
                result = d.Result();
        });
        return result;
    }
    void ShowErrorDialog(const QString& text) override
    {
        UI([&] { f_.ShowErrorDialog(text); });
    }

private:
    TForm1& f_;
};

} // namespace

// Called by each command before RunDeviceOp, so that ab has its server access and backup folder
// when the operation starts.
void TForm1::prepareMaintenance()
{
    // Made at the first command that finds a Server and reused afterwards. If there has never been
    // one, ab->Server becomes null below.
    if (!deviceServer_ && Server)
        deviceServer_ = std::make_unique<DeviceServerAccess>(*Server, DSRestConnection1.get());
    ab->Server = deviceServer_.get();
    ab->FirmwareBackupFolder = Folder.GetWorkingPath();
}

void TForm1::ChangeUnitSettingsClick()
{
    // Stricter than the two update commands: NoResbok is not enough here, and the recorder must be
    // both IsKavlon and IsResbok. Otherwise the click does nothing.
    if (ConnectStatus != Connected || !ab->IsKavlon || !ab->IsResbok)
        return;
    prepareMaintenance();
    RunDeviceOp([this] {
        WindowMaintenanceUi ui(*this);
        // Finally, on every way out: the recorder let go, the content enabled, the poll running.
        const Timer1Paused paused(*this);
        const MainLayoutRestored layout(*this);
        // Locals are destroyed in reverse order, so the recorder is released first, then the
        // layout is restored, and the timer resumes last. Moving this above the timer guard would
        // let the poll start while the recorder is still held.
        const RecorderReleased recorder(*ab);
        // Comes after the layout guard is in place, so an exception from here on still leads to
        // the content being enabled again.
        UI([this] { MainLayout->setEnabled(false); });
        ChangeUnitSettingsWork(*ab, ui);
    });
}

void TForm1::UpdateDatabaseClick()
{
    if (ConnectStatus != Connected && ConnectStatus != NoResbok)
        return;
    prepareMaintenance();
    // Read at the click and captured by value, so the operation keeps this unit even if the active
    // one changes while it runs.
    const quint64 unit = Journal.ActiveUnit;
    RunDeviceOp([this, unit] {
        WindowMaintenanceUi ui(*this);
        const Timer1Paused paused(*this);
        const MainLayoutRestored layout(*this);
        const RecorderReleased recorder(*ab);
        // The time is taken when the operation reaches this line, not at the click.
        UpdateDatabaseWork(*ab, ui, unit, QDateTime::currentDateTime());
    });
}

void TForm1::UpdateFirmwareClick()
{
    // The same two states as for the database update are accepted, with no test of the recorder
    // family here.
    if (ConnectStatus != Connected && ConnectStatus != NoResbok)
        return;
    prepareMaintenance();
    RunDeviceOp([this] {
        WindowMaintenanceUi ui(*this);
        const Timer1Paused paused(*this);
        const MainLayoutRestored layout(*this);
        const RecorderReleased recorder(*ab);
        UpdateFirmwareWork(*ab, ui);
    });
}

} // namespace resbok
