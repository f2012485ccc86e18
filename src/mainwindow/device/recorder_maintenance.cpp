/*
 * Takes a recorder through three jobs: a new position database, new firmware and an edit of its
 * settings block. The two updates follow one path: connect, stop the device poll, fetch a list,
 * settle on an entry, install it, then disconnect and start the poll again. Their error exits
 * share one helper that does this closing, so an early return needs no cleanup of its own. The
 * settings edit instead uses two short connections with the dialog between them, and checks before
 * writing that the same recorder is still there.
 */
#include "mainwindow/device/recorder_maintenance.h"

#include "device/protocol/zentravox_kavlon.h"
#include "platform/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <cmath>

namespace resbok {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TForm1", text); }

// Ends the work with an error in the status window and the device poll running again. The bar
// goes back to empty: what it reached (a whole download) is not what the update came to.
void fail(device::TZentravoxKavlon& ab, MaintenanceUi& ui, const QString& text)
{
    ab.SetProgress(0, 0);
    ab.Disconnect();
    ui.DisplayStatusError(text, false);
    ui.SetTimer1(true);
}

// Runs a step that only talks to the maker's server with "Avbryt" offered. The offer is
// withdrawn before this returns, so a late click stops nothing that follows (the writes to the
// recorder). False when the user cancelled (whatever the step came to); the mark is then cleared
// for the steps that close the work.
template <typename Step>
bool offeringCancel(device::TZentravoxKavlon& ab, MaintenanceUi& ui, bool& result, Step&& step)
{
    // A click only sets a flag; the step itself has to notice it and stop. The callback holds a
    // reference to ab, which is why the offer must be gone on every way out of this function.
    ui.OfferCancel([&ab] { ab.Cancelled = true; });
    try {
        result = step();
    } catch (...) {
        // An exception must not leave a live button behind whose callback points at a recorder
        // object the caller may be about to destroy.
        ui.OfferCancel({});
        throw;
    }
    ui.OfferCancel({});
    // Reads and clears the flag in one operation. A click just before the withdrawal can leave
    // result true although this returns false, so callers test the return value first and look at
    // result only afterwards.
    return !ab.Cancelled.exchange(false);
}

} // namespace

// Compares the encoded blocks byte by byte. A byte read as 5, left at 5 and now 9 in the recorder
// stays 9; one read as 5, edited to 7 and now 6 becomes 7, so the user's change wins where both
// sides changed.
device::EEPROM_data MergeSettingsChanges(const device::EEPROM_data& read, const device::EEPROM_data& edited,
                                         const device::EEPROM_data& now)
{
    std::uint8_t a[device::EEPROM_data::Size], b[device::EEPROM_data::Size], c[device::EEPROM_data::Size];
    read.encode(a);
    edited.encode(b);
    now.encode(c);
    for (std::size_t i = 0; i < device::EEPROM_data::Size; ++i)
        if (a[i] != b[i])
            c[i] = b[i];
    return device::EEPROM_data::decode(c);
}

QString OwnPositionsUploadName(quint64 activeUnit, const QDateTime& now)
{
    // The date is written in the user's locale, and its separators may be characters a file name
    // can't hold. Everything but digits becomes a hyphen: 5/3/2024 gives 5-3-2024.
    const QLocale locale;
    QString date = locale.toString(now.date(), QLocale::ShortFormat);
    for (QChar& c : date)
        if (!c.isDigit())
            c = QLatin1Char('-');
    // The long format can end in a time zone after a space. From "14:05:09 CET" the section keeps
    // "14:05:09", and the colons then become spaces: "14 05 09".
    QString time = locale.toString(now.time(), QLocale::LongFormat).section(QLatin1Char(' '), 0, 0);
    time.replace(QLatin1Char(':'), QLatin1Char(' '));
    // toUpper binds to the padded number alone, so the rest of the name keeps its case. Unit
    // 0x1a2b gives 0000000000001A2B.
    return QStringLiteral("%1").arg(activeUnit, 16, 16, QLatin1Char('0')).toUpper() + QLatin1Char(' ') + date
           + QLatin1Char(' ') + time + QStringLiteral(" Resbok.Zentravox");
}

// The own positions are read, and saved or sent if the user asks, before anything is written to
// the recorder. A failed save or upload therefore ends the work with the old database still in
// place.
void UpdateDatabaseWork(device::TZentravoxKavlon& ab, MaintenanceUi& ui, quint64 activeUnit, const QDateTime& now)
{
    if (!ab.Connect())
        return;
    // The poll is stopped only once the connection stands, so the silent return above has nothing
    // to restore. From here on each way out must start it again.
    ui.SetTimer1(false);
    ui.EnableStatusWindow(true);
    ui.DisplayStatus(tr("Söker efter lämplig databas på servern..."));
    bool listed = false;
    if (!offeringCancel(ab, ui, listed, [&ab] { return ab.DownloadDatabaseList(false); }))
        return fail(ab, ui, tr("Operationen avbruten av användaren"));
    if (!listed) {
        QString text = tr("Fel vid hämtning av databas");
        if (!ab.ErrorString.isEmpty())
            text += QStringLiteral(". ") + ab.ErrorString;
        return fail(ab, ui, text);
    }
    // Past this test there is at least one entry, which makes index 0 valid further down when no
    // question is asked.
    if (ab.NumDB == 0)
        return fail(ab, ui, tr("Ingen passande databas funnen för din apparat"));
    ui.DisplayStatus(tr("Antal passande databaser hämtade: ") + QString::number(ab.NumDB));
    QStringList names;
    // The names are gathered in the order of DatabaseList, so the line chosen later serves
    // directly as the index for the download and the installation.
    for (int i = 0; i < ab.NumDB; ++i) {
        names << ab.DatabaseList[std::size_t(i)].Description;
        ui.DisplayStatus(names.back());
    }
    if (!ab.GetPersonalCams(0))
        return fail(ab, ui, tr("Fel vid utläsning av egna kamerapositioner"));
    ui.DisplayStatus(tr("Antal egna kamerapositioner: ") + QString::number(ab.NumPC));

    OwnPositionsChoice choice;
    if (ab.NumPC > 0) {
        const std::optional<OwnPositionsChoice> asked =
            ui.AskOwnPositions(ab.PersonalCamList, ab.NumPC, ab.IsKavlon, choice.reserved);
        if (!asked)
            return fail(ab, ui, tr("Operationen avbruten av användaren"));
        choice = *asked;
        // A reserved count is passed on only for a recorder with IsKavlon set; for others the
        // value from the window is dropped.
        if (!ab.IsKavlon)
            choice.reserved = 0;
        // One stream serves both the file and the upload, so the two hold the same bytes. It stays
        // empty when neither was asked for.
        QByteArray stream;
        if ((choice.save || choice.send) && !ab.PersonalCamToStream(stream))
            return fail(ab, ui, tr("Fel vid utläsning av egna kamerapositioner"));
        if (choice.save) {
            // Closing the file chooser without a name skips the saving and lets the update go on;
            // only a write that fails stops it.
            const QString file = ui.AskOwnPositionsFile();
            if (!file.isEmpty() && !platform::writeFileAtomically(file, stream))
                return fail(ab, ui, tr("Kunde inte spara de egna positionerna i filen ") + QDir::toNativeSeparators(file));
        }
        if (choice.send) {
            const QString name = OwnPositionsUploadName(activeUnit, now);
            ui.DisplayStatus(tr("Ansluter till Brastavik AB..."));
            ui.DisplayStatus(tr("Laddar upp: ") + name);
            if (!ui.Upload(name, stream))
                return fail(ab, ui, tr("Misslyckades att ladda upp filen till Brastavik"));
            ui.DisplayStatus(tr("Uppladdning slutförd."));
        }
    }

    int index = 0;
    if (ab.NumDB > 1) {
        const std::optional<int> chosen = ui.Choose(
            tr("Välj en av nedanstående databaser. OBS! Endast 1 databas ryms i apparatens minne"), names, false);
        if (!chosen || *chosen < 0)
            return fail(ab, ui, tr("Operationen avbruten av användaren"));
        index = *chosen;
    }
    bool downloaded = false;
    if (!offeringCancel(ab, ui, downloaded, [&ab, index] { return ab.DownloadDatabase(index); }))
        return fail(ab, ui, tr("Operationen avbruten av användaren"));
    if (!downloaded) {
        QString text = tr("Fel vid nedladdning av databasen");
        if (!ab.ErrorString.isEmpty())
            text += QStringLiteral(". ") + ab.ErrorString;
        return fail(ab, ui, text);
    }
    ui.DisplayStatus(tr("Programmerar in ny databas..."));
    // The clamp comes before the narrowing: a reserved count of -1 would otherwise turn into
    // 65535.
    if (ab.InstallDatabase(index, choice.keep, std::uint16_t(std::max(0, choice.reserved)))) {
        ui.DisplayStatus(tr("Klart!"));
        ab.Disconnect();
        // Success does its own closing instead of using fail, with the disconnection again ahead
        // of the restarted poll, so that the poll does not meet a connection still in use.
        ui.KeepStatusUntilClosed();
        ui.SetTimer1(true);
        return;
    }
    // Text and code are taken here, before fail disconnects the recorder they describe.
    const QString text = ab.ErrorString.isEmpty() ? tr("okänt fel") : ab.ErrorString;
    const int code = ab.Error;
    fail(ab, ui, tr("Fel vid programmering av databasen: ") + text + tr(" (kod ") + QString::number(code) + QLatin1Char(')'));
}

// Unlike the database job this one never offers to cancel while it downloads or installs; the user
// can back out only in the chooser, which appears when there is more than one firmware.
void UpdateFirmwareWork(device::TZentravoxKavlon& ab, MaintenanceUi& ui)
{
    if (!ab.Connect())
        return;
    ui.SetTimer1(false);
    ui.EnableStatusWindow(true);
    ui.DisplayStatus(tr("Hämtar möjliga firmware uppdateringar..."));
    if (!ab.DownloadFirmwareList())
        return fail(ab, ui, tr("Fel vid hämtning av firmwareuppdateringar"));
    if (ab.NumFW == 0)
        return fail(ab, ui, tr("Ingen passande firmware funnen för din apparat"));
    ui.DisplayStatus(tr("Antal passande firmware versioner att välja bland: ") + QString::number(ab.NumFW));
    QStringList names;
    for (int i = 0; i < ab.NumFW; ++i) {
        names << ab.FirmwareList[std::size_t(i)].Description;
        ui.DisplayStatus(names.back());
    }
    int index = 0;
    if (ab.NumFW > 1) {
        const std::optional<int> chosen = ui.Choose(tr("Välj en av nedanstående firmwares."), names, true);
        if (!chosen || *chosen < 0)
            return fail(ab, ui, tr("Operationen avbruten av användaren"));
        index = *chosen;
    }
    ui.DisplayStatus(tr("Programmerar in ny firmware, vänta..."));
    if (ab.InstallFirmware(index)) {
        // Name and version are copied while still connected, so the closing line does not depend
        // on what ab holds after Disconnect.
        const QString installed = ab.UnitNameString + QLatin1Char(' ') + ab.UnitVersionString;
        ab.Disconnect();
        ui.ShowRecorderInStatusBar();
        ui.DisplayStatus(tr("Klart! Enheten har nu firmware ") + installed);
        ui.KeepStatusUntilClosed();
        ui.SetTimer1(true);
        return;
    }
    QString text = tr("Fel vid programmering av firmware");
    if (!ab.ErrorString.isEmpty())
        text += QStringLiteral(": ") + ab.ErrorString;
    // The advice about the saved flash memory is added only when a backup file exists; a failure
    // before that point gives the short error alone.
    if (!ab.FirmwareBackupFile.isEmpty())
        text += tr(". Enhetens flashminne från före uppdateringen är sparat i filen ")
                + QDir::toNativeSeparators(ab.FirmwareBackupFile)
                + tr(". Radera inte filen. Låt enheten vara ansluten tills den svarar igen och uppdatera då "
                     "enhetens databas (Verktyg, Uppdatera Zentravox/Kavlon databas); kontakta Brastavik AB:s "
                     "support med filen om enheten inte svarar eller om de egna positionerna saknas.");
    fail(ab, ui, text);
}

// The failures before the dialog return without a message, as the user has entered nothing yet.
// Those after it are reported, because the edits are then lost.
bool ChangeUnitSettingsWork(device::TZentravoxKavlon& ab, MaintenanceUi& ui)
{
    if (!ab.Connect())
        return false;
    const std::optional<std::uint64_t> serial = ab.GetSerial();
    // A missing serial number has to end the work here. Two empty optionals compare equal, so the
    // check after the dialog would otherwise accept a recorder whose number could not be read
    // either time.
    if (!serial || !ab.LoadKavlonEE(true)) {
        ab.Disconnect();
        return false;
    }
    // This copy is the baseline for the merge. It must be taken now, because the second load
    // overwrites ab.KavlonEE.
    const device::EEPROM_data read = ab.KavlonEE;
    // Packs both version parts into one number that can be compared: 2 and 10 give 522.
    const int version = ab.VerHi * 256 + ab.VerLo;
    // The connection is not held while the dialog is open, which may be for as long as the user
    // likes.
    ab.Disconnect();

    const std::optional<device::EEPROM_data> edited = ui.EditSettings(read, version);
    if (!edited)
        return false;
    if (!ab.Connect()) {
        ui.ShowErrorDialog(tr("Kunde inte ansluta till enheten. Inställningarna sparades inte."));
        return false;
    }
    // The recorder on the port now may not be the one the window was filled from.
    if (!ab.IsKavlon || ab.GetSerial() != serial) {
        ab.Disconnect();
        ui.ShowErrorDialog(tr("En annan enhet är ansluten än den vars inställningar visades. Inställningarna sparades inte."));
        return false;
    }
    // The recorder may have logged while the window was open: the user's changes go onto the
    // block as it is now, so its journal counters are not set back.
    if (!ab.LoadKavlonEE(true)) {
        const QString error = ab.ErrorString;
        ab.Disconnect();
        ui.ShowErrorDialog(tr("Enhetens inställningar kunde inte läsas. Inställningarna sparades inte. ") + error);
        return false;
    }
    // The last argument is the block just loaded again, and the result goes back into the same
    // member, which SaveKavlonEE then takes as its source.
    ab.KavlonEE = MergeSettingsChanges(read, *edited, ab.KavlonEE);
    const bool saved = ab.SaveKavlonEE();
    const QString error = ab.ErrorString;
    ab.Disconnect();
    if (!saved) {
        ui.ShowErrorDialog(tr("Inställningarna kunde inte sparas i enheten. ") + error);
        return false;
    }
    return true;
}

} // namespace resbok
