// Connecting: open the port, find out which family answers and what the recorder is.
#include "device/protocol/recorder_dates.h"
#include "device/protocol/zentravox_kavlon.h"

namespace resbok::device {

// Clears the family, feature and model flags without touching IsConnected or the port, so Connect
// can also call it between the two family attempts while the line stays open.
void TZentravoxKavlon::clearCapabilities()
{
    IsKavlon = IsZentravox = IsResbok = IsGPSTalkCapable = false;
    IsPayStation = IsCam = IsGPRS = IsWIFI = IsPic32 = IsBLE = false;
    IsFirmwareUpdateable = IsFlashChecksum = false;
    IsModel = 0;
}

// Gives a connection attempt a blank start. Memory sizes, versions and name strings are not reset
// here; they keep their old values until an identification overwrites them.
void TZentravoxKavlon::clearIdentification()
{
    IsConnected = false;
    clearCapabilities();
    GPSUARTErrors = 0;
    FlashReadChunks = 0;
    Error = 0;
    ErrorString.clear();
    // LoadKavlonEE sets this flag but does not clear it, so without this line it would carry over
    // to the next recorder.
    Date7168Bug = false;
    LatestLogg = noJournalTime();
    init_bps = 300;
}

// Tries Kavlon first and Zentravox second over one open port, and the first that identifies itself
// wins. When a connection already exists it returns true at once and keeps all state. After a
// failed open, GeneralAttachError holds the port's own code.
bool TZentravoxKavlon::Connect(bool LookForKavlon, bool LookForZentravox, bool IgnoreOldErrors)
{
    GeneralAttachError = 0;
    if (IsConnected)
        return true;
    clearIdentification();

    if (!port_.OpenPort(300)) {
        Error = ErrPortNotOpened;
        GeneralAttachError = port_.AttachError();
        return false;
    }
    Portname = port_.Portname();
    // Set before any family is known, because Disconnect returns early while this is false and the
    // failure paths below rely on it to close the port.
    IsConnected = true;
    init_bps = 9600;
    // Always opened at 300 and then switched: the change of rate also brings a recorder
    // back from GPS pass-through into command mode.
    if (!port_.Baudrate(9600)) {
        Error = ErrNoAnswer;
        Disconnect();
        GeneralAttachError = -7;
        return false;
    }

    // On an FTDI port neither family is probed: this branch is skipped and the next one only notes
    // the port name, so Connect ends with ErrNoAnswer.
    if (LookForKavlon && !port_.ftdi()) {
        if (identifyKavlon(IgnoreOldErrors))
            return true;
        Error = 0;
        // A second-family attempt that failed half-way leaves none of its flags behind.
        clearCapabilities();
        LatestLogg = noJournalTime();
    }
    if (LookForZentravox) {
        Error = 0;
        if (port_.ftdi()) {
            // Older first-family recorders behind an FTDI converter are not probed.
            if (!BannedList.contains(Portname))
                BannedList.append(Portname);
        } else if (identifyZentravox()) {
            return true;
        }
    }
    // Neither family flag is set here, so Disconnect sends no command and just closes the port.
    Disconnect();
    Error = ErrNoAnswer;
    return false;
}

// Takes memory layout and version from the answer to 'a', then loads the settings block whose
// length depends on that layout. IsKavlon is set only after that load succeeds. A false return can
// leave feature flags set, which Connect then clears.
bool TZentravoxKavlon::identifyKavlon(bool IgnoreOldErrors)
{
    AddKavlonCommand('a');
    if (!SendCommand())
        return false;
    // Let the answer settle and keep its last 7 bytes: 6 of identification and the status.
    if (!ClearRxBuffer(7))
        return false;
    if (ReceiveData(static_cast<int>(KAVLON_TYPE::Size)) != static_cast<int>(KAVLON_TYPE::Size))
        return false;
    // Decoded into a local copy first, so Kavlon_Type is replaced only once the recorder has
    // acknowledged.
    const KAVLON_TYPE type = KAVLON_TYPE::decode(InBuffer.data());
    if (!GetKavlonAckNack(true, IgnoreOldErrors, true))
        return false;

    Kavlon_Type = type;
    IsCam = type.software_config.getBit(1);
    IsResbok = type.software_config.getBit(2);
    IsPayStation = type.software_config.getBit(3);
    // Bit 1 is tested before bit 0, so it wins when both are set. The EEPROM size chosen here also
    // decides which read and write commands the settings code uses, and MemoryTypeString later
    // selects the clock in EnableGPS.
    if (type.config_lo.getBit(1)) {
        pagesize = 4096;
        pages = 4096;
        eepromsize = 512;
        MemoryTypeString = QStringLiteral("128Mbit");
        IsPic32 = true;
    } else if (type.config_lo.getBit(0)) {
        pagesize = 8448;
        pages = 1024;
        eepromsize = 128;
        MemoryTypeString = QStringLiteral("64Mbit");
    } else {
        pagesize = 4224;
        pages = 1024;
        eepromsize = 128;
        MemoryTypeString = QStringLiteral("32Mbit");
    }
    // Widened before multiplying: the largest layout gives 4096 * 4096 = 16777216 bytes, far
    // beyond 16 bits.
    flashsize = static_cast<std::uint32_t>(pagesize) * pages;
    VerLo = type.Ver_Lo;
    VerHi = type.Ver_Hi;
    // True from version 0.8 on: 0.7 fails both tests, 1.0 passes on VerHi alone.
    IsGPSTalkCapable = VerHi > 0 || VerLo >= 8;

    // Must come after the layout and version: eepromsize sets how much is read, and the version
    // decides whether the third checksum is verified.
    if (!LoadKavlonEE(true))
        return false;

    // A count of zero means there is no last entry to date, so LatestLogg keeps its empty value;
    // an invalid stored date has the same result.
    if (IsResbok && KavlonEE.ResbokCount != 0) {
        const QDateTime last = recorderUtcToLocal(KavlonEE.Year, KavlonEE.Month, KavlonEE.Day, KavlonEE.Hour,
                                                  KavlonEE.Minute, KavlonEE.Second);
        if (last.isValid())
            LatestLogg = correctRollover(last, QDate::currentDate());
    }

    IsKavlon = true;
    IsFirmwareUpdateable = true;
    UnitNameString = QStringLiteral("Kavlon");
    if (type.config_hi.getBit(6)) {
        UnitNameString += QStringLiteral(" GPRS");
        IsModel = 5;
        IsGPRS = true;
    } else {
        IsModel = 4;
    }
    // Needs both bits and overrides the model number, but not the GPRS flag or name. With all
    // three bits set the result is model 6 named "Kavlon GPRS WiFi BLE".
    if (type.config_hi.getBit(5) && type.config_lo.getBit(4)) {
        UnitNameString += QStringLiteral(" WiFi BLE");
        IsModel = 6;
        IsWIFI = true;
        IsBLE = true;
    }

    UnitVersionString = QString::number(VerHi) + '.' + QString::number(VerLo);
    VersionType.clear();
    // From 1.1 on the settings block tells the build type. Version 1.8 with 'b' and 3 becomes "1.8
    // beta 3", while 'c' with 0 stays plain "1.8". An unknown letter counts as alpha 0.
    if (VerHi > 1 || (VerHi == 1 && VerLo >= 1)) {
        switch (KavlonEE.BV_char) {
        case 'a': VersionType = QStringLiteral("alpha"); break;
        case 'b': VersionType = QStringLiteral("beta"); break;
        case 'c': VersionType = QStringLiteral("release"); break;
        default:
            VersionType = QStringLiteral("alpha");
            KavlonEE.BV_subversion = 0;
            break;
        }
        if (KavlonEE.BV_subversion != 0 || VersionType != QLatin1String("release"))
            UnitVersionString += ' ' + VersionType + ' ' + QString::number(KavlonEE.BV_subversion);
    }
    // The limit lies inside version 1.8: alpha 5 is refused, alpha 6 and beta 0 are accepted, and
    // so is 1.9.
    IsFlashChecksum = VerHi > 1
        || (VerHi == 1
            && (VerLo > 8 || (VerLo == 8 && (KavlonEE.BV_char > 'a' || KavlonEE.BV_subversion >= 6))));

    if (IsResbok)
        UnitNameString += QStringLiteral(" Resbok");
    if (IsPayStation)
        UnitNameString += QStringLiteral(" Betalstation");
    if (IsCam)
        UnitNameString += QStringLiteral(" Cam");
    return true;
}

// Asks with 'A' whether the recorder is ready, then fetches its type record with 'B'. IsZentravox
// is set last, so a false return leaves no family chosen.
bool TZentravoxKavlon::identifyZentravox()
{
    AddZentravoxCommand('A');
    if (!SendZentravoxCommand())
        return false;
    // Ready is 0; bit 2 is tolerated.
    if (GetZentravoxAnswer(1) != 1 || (InBuffer[0] & ~0x04) != 0)
        return false;

    AddZentravoxCommand('B');
    if (!SendZentravoxCommand())
        return false;
    if (GetZentravoxAnswer(static_cast<int>(D18::Size)) != static_cast<int>(D18::Size))
        return false;
    std::swap(InBuffer[9], InBuffer[10]); // the year comes high byte first
    Zentravox_Type = D18::decode(InBuffer.data());

    IsResbok = (Zentravox_Type.HardWare & 0x40) != 0;
    IsCam = true;
    VerLo = Zentravox_Type.VerLo;
    VerHi = Zentravox_Type.VerHi;
    pagesize = 264;
    pages = 2048;
    flashsize = 540672;
    MemoryTypeString = QStringLiteral("AT45DB041");
    IsModel = 3;
    // Integer division drops the fraction: (540672 - 16) / 10 gives 54065.
    MaxCam = static_cast<int>((flashsize - 16) / 10);
    IsGPSTalkCapable = VerHi > 2 || (VerHi == 2 && VerLo > 8);

    // Zero makes LoadZentravoxEE refuse to read; only versions from 2.5 on get a size below.
    eepromsize = 0;
    if (VerHi > 2 || (VerHi == 2 && VerLo > 4)) {
        IsFirmwareUpdateable = true;
        eepromsize = 128;
        // A block that cannot be read leaves the journal time unknown; the connection stands.
        if (LoadZentravoxEE() && IsResbok && ZentravoxEE.NumLog != 0) {
            const QDateTime last = recorderUtcToLocal(ZentravoxEE.LastYear, ZentravoxEE.LastMonth, ZentravoxEE.LastDay,
                                                      ZentravoxEE.LastHour, ZentravoxEE.LastMinute, 0);
            if (last.isValid())
                LatestLogg = correctRollover(last, QDate::currentDate());
        }
    }

    UnitNameString = QStringLiteral("Zentravox");
    // Version 2.9 with hardware byte 0x4A reads "2.9L (Modell 3) 0x4A". Only the digits pass
    // through toUpper, so the x stays small.
    UnitVersionString = QString::number(VerHi) + '.' + QString::number(VerLo) + (IsResbok ? QStringLiteral("L") : QString())
        + QStringLiteral(" (Modell 3)") + QStringLiteral(" 0x")
        + QStringLiteral("%1").arg(Zentravox_Type.HardWare, 2, 16, QLatin1Char('0')).toUpper();
    IsZentravox = true;
    return true;
}

// Tells the recorder to leave command mode before closing the port. The family flags stay set
// afterwards; the next Connect clears them.
bool TZentravoxKavlon::Disconnect()
{
    if (!IsConnected)
        return true;
    if (IsKavlon) {
        AddKavlonCommand('b'); // leave command mode
        SendCommand();
        WaitMs(100);
    } else if (IsZentravox) {
        WaitMs(100);
        AddZentravoxCommand('D');
        if (!SendZentravoxCommand()) {
            // The port is closed even though the recorder did not take the command. LastPortname
            // keeps its earlier value on this path.
            IsConnected = false;
            Portname.clear();
            port_.ClosePort();
            return false;
        }
        WaitMs(500);
    }
    // Copied before Portname is cleared, and left empty when no recorder was identified on the
    // port.
    LastPortname = (IsKavlon || IsZentravox) ? Portname : QString();
    Portname.clear();
    IsConnected = false;
    if (!port_.ClosePort())
        return false;
    if (IsZentravox)
        WaitMs(250);
    return true;
}

} // namespace resbok::device
