/*
 * Recognises recorder images by file size, builds them from a connected recorder and decodes them
 * back through the same device object. Viewing lends that object the image's identity for the
 * length of the call, then goes through settings, flash check, PIN, own positions and trips in
 * that order. Decoded values and error texts are left in the device object, from where they are
 * passed to the window through callbacks.
 */
#include "device/flash/flash_image.h"

#include "journal/records/number_text.h"

#include <algorithm>
#include <cstring>

namespace resbok::device {

std::optional<FlashImageKind> ClassifyFlashImage(qint64 size)
{
    struct Row {
        qint64 size;
        const char* line;
        std::uint32_t flash, eeprom;
        bool zentravox;
    };
    // The size is the key, so it must be unique. Each one is the flash plus 128 or 256 bytes:
    // 4325376 + 256 = 4325632. flash + eeprom must never exceed it, because ViewFlashImage lays
    // its spans over the file from these numbers with no other check. The longer 32 and 64 Mbit
    // files have 128 bytes at the end that are not read.
    static constexpr Row kRows[] = {
        {540800, "Zentravox", 540672, 128, true},
        {4325504, "Kavlon 32Mbit", 4325376, 128, false},
        {4325632, "Kavlon 32Mbit", 4325376, 128, false},
        {8650880, "Kavlon 64Mbit", 8650752, 128, false},
        {8651008, "Kavlon 64Mbit", 8650752, 128, false},
        {16777344, "Kavlon 128Mbit", 16777216, 128, false},
        {16777472, "Kavlon 128Mbit", 16777216, 256, false},
    };
    for (const Row& r : kRows)
        if (r.size == size)
            return FlashImageKind {QString::fromLatin1(r.line), r.flash, r.eeprom, r.zentravox};
    return std::nullopt;
}

// The old values are saved in the initialiser list, before the body overwrites them. The device is
// held by reference and must outlive this object.
ImageIdentity::ImageIdentity(TZentravoxKavlon& device, const FlashImageKind& kind)
    : d_(device), isZentravox_(device.IsZentravox), isKavlon_(device.IsKavlon), isResbok_(device.IsResbok),
      verHi_(device.VerHi), verLo_(device.VerLo), flashsize_(device.flashsize), eepromsize_(device.eepromsize)
{
    d_.IsZentravox = kind.zentravox;
    d_.IsKavlon = !kind.zentravox;
    d_.IsResbok = true;
    // The version is fixed for each family, 3.5 or 1.4, and not read from the image.
    d_.VerHi = kind.zentravox ? 3 : 1;
    d_.VerLo = kind.zentravox ? 5 : 4;
    d_.flashsize = kind.flash;
    d_.eepromsize = static_cast<std::uint16_t>(kind.eepromRead);
}

ImageIdentity::~ImageIdentity()
{
    // Only the identification goes back; settings, journal and error text decoded meanwhile stay
    // in the device.
    d_.IsZentravox = isZentravox_;
    d_.IsKavlon = isKavlon_;
    d_.IsResbok = isResbok_;
    d_.VerHi = verHi_;
    d_.VerLo = verLo_;
    d_.flashsize = flashsize_;
    d_.eepromsize = eepromsize_;
}

QString FlashDumpName(const TZentravoxKavlon& device, std::uint64_t serial, int r)
{
    // Only the low 32 bits of the serial are used, padded to eight digits: 0x1A2B becomes
    // 00001A2B. toUpper works on the digits alone, not on the unit name.
    if (device.IsZentravox)
        return device.UnitNameString + QLatin1Char('_')
               + QStringLiteral("%1").arg(serial & 0xFFFFFFFFu, 8, 16, QLatin1Char('0')).toUpper()
               + device.UnitVersionString + QLatin1Char('_') + QString::number(r) + QStringLiteral(".bin");
    return device.UnitNameString + QLatin1Char('_')
           + QStringLiteral("%1").arg(serial, 16, 16, QLatin1Char('0')).toUpper() + QLatin1Char('_')
           + device.UnitVersionString + QLatin1Char('_') + QString::number(r) + QStringLiteral(".kavloneeflash");
}

FlashDump ReadFlashDump(TZentravoxKavlon& d, std::uint64_t serial, int r)
{
    FlashDump dump;
    const std::uint32_t f = d.flashsize;
    // Zeroed at full size first, so a part that cannot be read does not change the length, which
    // is what ClassifyFlashImage goes by. flashsize must already be that of the connected
    // recorder.
    dump.image = QByteArray(qsizetype(f) + kImageSettingsBytes, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(dump.image.data());
    d.ShowMemo(QStringLiteral("Läser enhetens Flashminne..."));
    d.ShowMemo(QStringLiteral("Storlek på flashminne: ") + QString::number(f));
    if (!d.ReadFlash(0, f, bytes)) {
        dump.flashRead = false;
        d.ShowMemo(QStringLiteral("Fel vid läsning av flashminnet: ") + d.ErrorString);
        d.ShowMemo(QStringLiteral("Filen skickas in ändå."));
    }
    d.ShowMemo(QStringLiteral("Läser enhetens eeprom..."));
    if (d.IsZentravox) {
        dump.settingsRead = d.LoadZentravoxEE();
        if (dump.settingsRead)
            d.ZentravoxEE.encode(bytes + f);
    } else {
        // Encoded into a block of its own, because the image has room for only the first 128 bytes
        // and a longer encoding would run past its end.
        std::uint8_t block[EEPROM_data::Size] = {};
        dump.settingsRead = d.LoadKavlonEE(false);
        if (dump.settingsRead) {
            d.KavlonEE.encode(block);
            std::memcpy(bytes + f, block, kImageSettingsBytes);
        }
    }
    if (!dump.settingsRead) {
        d.ShowMemo(QStringLiteral("Inställningarna kunde inte läsas: ") + d.ErrorString);
        d.ShowMemo(QStringLiteral("Filen skickas in med nollor i stället för inställningarna."));
    }
    dump.name = FlashDumpName(d, serial, r);
    return dump;
}

QStringList KavlonSettingsLines(const EEPROM_data& ee)
{
    static const char* const kSaveTypes[] = {"Undefined", "Stopp", "Fixförlust", "Ny hastighet",
                                             "backup", "reset crc fel", "nollställstrip", "Ny logg"};
    static const char* const kAutoLog[] = {"Automatiskt (standard)", "Föreslå tjänst", "Föreslå privat",
                                           "Föreslå Auto (programmet väljer)"};
    const auto bit = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    // Checked at both ends before it indexes the eight names; any other value is listed as
    // "Ogiltig".
    const int save = ee.flags0.SaveType();
    QStringList lines;
    lines << QStringLiteral("LogTrip: ") + fixedText(ee.LogTrip / 1000.0, 2)
          << QStringLiteral("ResbokCount: ") + QString::number(ee.ResbokCount)
          << QStringLiteral("SaveType: ") + QString::fromUtf8(save >= 0 && save < 8 ? kSaveTypes[save] : "Ogiltig")
          << QStringLiteral("UploadedLogs: ") + QString::number(ee.UploadedLogs)
          << QStringLiteral("AddTunnel: ") + QString::number(ee.AddTunnel) + QLatin1Char('%')
          << QStringLiteral("AddStart: ") + QString::number(ee.AddStart) + QLatin1Char('%')
          << QStringLiteral("LogStopTime: ") + QString::number(ee.LogStopTime) + QStringLiteral("min")
          << QStringLiteral("NoLogBeep: ") + bit(ee.flags5.getBit(2))
          << QStringLiteral("LogSelectTimeout: ") + bit(ee.flags5.getBit(7))
          << QStringLiteral("AutoLogSetting: ")
                 + QString::fromUtf8(ee.AutoLogSetting < 4 ? kAutoLog[ee.AutoLogSetting] : "Ogiltig")
          << QStringLiteral("MinLogMoving: ") + QString::number(ee.MinLogMoving)
          << QStringLiteral("TriggerVolt: ") + fixedText(ee.triggerVolts(), 1) + QLatin1Char('V')
          << QStringLiteral("SecondsTriggerResbok: ") + QString::number(ee.SecondsTriggerResbok) + QLatin1Char('s')
          << QStringLiteral("LogDot: ") + bit(ee.flags8.getBit(2));
    return lines;
}

FlashViewEnd ViewFlashImage(TZentravoxKavlon& d, const QByteArray& file, const FlashViewUi& ui)
{
    // ui.line is called without a test and must be set; pinOk, includeAll and show may be empty.
    ui.line(QStringLiteral("Filstorlek: ") + QString::number(file.size()));
    const std::optional<FlashImageKind> kind = ClassifyFlashImage(file.size());
    if (!kind)
        return {QStringLiteral("Stödjer inte denna filstorlek"), true};
    // Needs its name: an unnamed temporary would restore the old identity at the end of this
    // statement, before anything is decoded. It lasts until each return, so ui.show also runs
    // under the image's identity.
    const ImageIdentity as(d, *kind);
    ui.line(kind->statusLine);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.constData());
    // The spans point into the file's own bytes without a copy, so file must stay unchanged while
    // they are in use.
    const std::span<const std::uint8_t> flash(bytes, kind->flash);
    const std::span<const std::uint8_t> eeprom(bytes + kind->flash, kind->eepromRead);
    ui.line(QStringLiteral("Filen inläst, behandlar datan..."));

    if (!kind->zentravox) {
        // What an earlier operation left is not this image's fault.
        d.Error = ErrNone;
        d.ErrorString.clear();
        if (!d.LoadKavlonEE(true, true, eeprom.data(), eeprom.size())) {
            // The load gives no code or text for checksums that do not match, the one way an
            // image of a known size fails it.
            const QString reason = d.ErrorString.isEmpty()
                                       ? QStringLiteral("Kontrollsumman för inställningarna stämmer inte")
                                       : QString::number(d.Error) + QLatin1Char(' ') + d.ErrorString;
            return {QStringLiteral("Kavlons eeprom minne är korrupt eller felaktigt med följande meddelande: ") + reason,
                    true};
        }
    }
    // Damaged flash is only reported and the viewing goes on, whereas settings that fail to load
    // above end it.
    if (!d.CheckFlash(flash, true, true))
        ui.line(QStringLiteral("Flashminnets innehåll är skadat med följande meddelande: ") + QString::number(d.Error)
                + QLatin1Char(' ') + d.ErrorString);
    // Asked once the second family's settings are loaded and before positions or trips are listed.
    // Without a callback there is no question.
    if (ui.pinOk && !ui.pinOk())
        return {QStringLiteral("Fel pinkod angiven"), true};
    const bool cams = d.GetPersonalCams(1, flash, eeprom);
    if (!cams)
        ui.line(QStringLiteral("Kunde ej läsa ut info om fartkameror"));
    if (!kind->zentravox)
        for (const QString& l : KavlonSettingsLines(d.KavlonEE))
            ui.line(l);
    // After a failed read the counters need not belong to this image, so they are left out.
    if (cams) {
        ui.line(QStringLiteral("Antal fartkameror: ") + QString::number(d.NumCam));
        ui.line(QStringLiteral("Antal egna fartkameror: ") + QString::number(d.NumPC));
        ui.line(QStringLiteral("Antal egna fartkameror som är ogiltiga: ") + QString::number(d.NumBadPC));
        // The region's bytes divided by 10, less the cameras counted: 1000 bytes and 30 cameras
        // give 70. The signed 64-bit type lets the difference go below zero.
        if (!kind->zentravox)
            ui.line(QStringLiteral("Totalt minnesutrymme för egna fartkameror: ")
                    + QString::number(qint64(d.KavlonFlashRecord.Cam.bytes() / 10) - d.NumCam));
    }
    const bool all = ui.includeAll && ui.includeAll();
    // A positive result is the number of trips, a negative one an error code, and 0 means the
    // image held none.
    const int n = d.DownloadResbok(all, true, flash, eeprom);
    if (n > 0) {
        ui.line(QStringLiteral("Antal resor: ") + QString::number(n));
        ui.line(QStringLiteral("Bearbetar körjournal..."));
        if (ui.show)
            ui.show(n);
        ui.line(QStringLiteral("Stänger fönster..."));
        return {QStringLiteral("Slutförd"), false};
    }
    if (n < 0) {
        ui.line(QStringLiteral("Felkod: ") + QString::number(n));
        ui.line(QStringLiteral("Fel: ") + d.ErrorString);
        return {QStringLiteral("Slutförd"), false};
    }
    return {QStringLiteral("Flashfilen saknade körjournal data"), false};
}

} // namespace resbok::device
