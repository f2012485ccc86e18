#pragma once
// The recorder maintenance commands' work, without a window: the settings edit of a
// second-family recorder, the position-database update and the firmware update. Each runs on
// the caller's thread (the database and firmware work on the device-operation worker) and reaches
// the user only through MaintenanceUi, whose dialogs the window shows on its main thread.

#include "device/protocol/kavlon_structs.h"
#include "device/maintenance/position_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace resbok {

namespace device {
class TZentravoxKavlon;
}

struct OwnPositionsChoice {
    int reserved = 50;
    bool keep = false;
    bool save = false;
    bool send = false;
};

class MaintenanceUi {
public:
    virtual ~MaintenanceUi() = default;
    virtual void SetTimer1(bool enable) = 0;
    virtual void EnableStatusWindow(bool clearMemo) = 0;
    virtual void DisplayStatus(const QString& text) = 0;
    virtual void DisplayStatusError(const QString& error, bool clearMemo) = 0;
    // While a step runs that only waits for the maker's server, the status window offers
    // "Avbryt", which calls cancel; an empty cancel withdraws the offer. Returns once the window
    // shows the change, so no click after a withdrawal reaches cancel.
    virtual void OfferCancel(std::function<void()> cancel) = 0;
    // The status window stays with its lines, the last one the outcome, until the user closes it.
    virtual void KeepStatusUntilClosed() = 0;
    // The chooser: the chosen line, or none when the user cancelled.
    virtual std::optional<int> Choose(const QString& question, const QStringList& choices, bool firmwareInformation) = 0;
    // The own-positions window; none when the user cancelled.
    virtual std::optional<OwnPositionsChoice> AskOwnPositions(const std::vector<device::FileRecord>& positions, int count,
                                                              bool secondFamily, int reserved) = 0;
    // The own-positions file chooser; empty when none was chosen.
    virtual QString AskOwnPositionsFile() = 0;
    // Sends a file to the maker; false when it did not arrive.
    virtual bool Upload(const QString& fileName, const QByteArray& data) = 0;
    // After a firmware update: the status bar shows the recorder as it now is.
    virtual void ShowRecorderInStatusBar() = 0;
    // The settings dialog filled from the block; the block to write, or none when not saved.
    virtual std::optional<device::EEPROM_data> EditSettings(const device::EEPROM_data& block, int version) = 0;
    virtual void ShowErrorDialog(const QString& text) = 0;
};

// "Uppdatera Zentravox/Kavlon databas"; activeUnit names the sent own-positions file.
void UpdateDatabaseWork(device::TZentravoxKavlon& ab, MaintenanceUi& ui, quint64 activeUnit, const QDateTime& now);
// "Uppdatera Zentravox/Kavlon programvara (Firmware)".
void UpdateFirmwareWork(device::TZentravoxKavlon& ab, MaintenanceUi& ui);
// "Ändra inställningar på Zentravox/Kavlon": the settings are written only to the recorder they
// were read from. True when they were written.
bool ChangeUnitSettingsWork(device::TZentravoxKavlon& ab, MaintenanceUi& ui);

// The block `now` with the bytes the user changed between `read` and `edited` put in.
device::EEPROM_data MergeSettingsChanges(const device::EEPROM_data& read, const device::EEPROM_data& edited,
                                         const device::EEPROM_data& now);

// The name the own positions are sent under: the recorder ID in 16 hex digits, date and time.
QString OwnPositionsUploadName(quint64 activeUnit, const QDateTime& now);

} // namespace resbok
