// Firmware: the server's list of images for the connected unit, downloading and checking every
// image, installing one (flash saved to a file first, image programmed, the unit restarted to
// reprogram itself, the flash written back) and the restart with its reconnect.

#include "device/protocol/zentravox_kavlon.h"

#include "platform/atomic_file.h"
#include "platform/win1252.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstring>

namespace resbok::device {

namespace {

// A restart's share of the install's progress, counted as flash bytes: it waits for the unit to
// go and come back, about as long as reading this much.
constexpr double kRestartWeight = 65536;

QString hex2(std::uint8_t b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); }

// Sixteen upper-case digits with leading zeros, so 0x1234 gives "0000000000001234". The fixed
// width matters: the same text is the id sent to the server, the text searched for in file names
// and part of the backup's file name.
QString serialHex(std::uint64_t serial)
{
    return QStringLiteral("%1").arg(serial, 16, 16, QLatin1Char('0')).toUpper();
}

// Reads eight bytes, least significant first: the loop starts at byte 7, so byte 0 ends up lowest.
// The bytes 01 02 followed by six zeros give 0x0201. The caller must have eight bytes at p.
std::uint64_t le64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Takes the text before the next comma off S; false when there is no comma.
bool takeField(QString& S, QString& field)
{
    // Without a comma both S and field stay as they were. With one, the field is trimmed but the
    // remainder is not, so spaces after the comma stay in S.
    const qsizetype comma = S.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    field = S.left(comma).trimmed();
    S = S.mid(comma + 1);
    return true;
}

} // namespace

// Six hexadecimal digits that identify the hardware to the server. With HW_Ver 0 the lowest bit of
// the middle byte is forced on, so a config_lo of 0x04 is sent as "05". Kavlon_Type itself is not
// changed.
QString TZentravoxKavlon::KavlonHardwareText() const
{
    std::uint8_t lo = Kavlon_Type.config_lo.Data;
    if (Kavlon_Type.HW_Ver == 0)
        lo = static_cast<std::uint8_t>(lo | 1u);
    return hex2(Kavlon_Type.config_hi.Data) + hex2(lo) + hex2(Kavlon_Type.software_config.Data);
}

// For example 2, 5, 'b' and 3 give "2.5b3". Without a VersionType the suffix is the fixed "c0",
// whatever the settings block holds.
QString TZentravoxKavlon::KavlonVersionText() const
{
    QString text = QString::number(VerHi) + QLatin1Char('.') + QString::number(VerLo);
    if (!VersionType.isEmpty())
        text += QChar(QLatin1Char(static_cast<char>(KavlonEE.BV_char))) + QString::number(KavlonEE.BV_subversion);
    else
        text += QStringLiteral("c0");
    return text;
}

// Gives 1 or 0 as the server's verdict, and a negative value when there is none: -1 for a unit
// that is not a Kavlon, -2 without a REST connection, -3 when the call failed. Callers must not
// treat the result as a plain truth value.
int TZentravoxKavlon::CheckKavlonFirmwareVersion()
{
    return CheckKavlonFirmwareVersion(Server, KavlonFirmwareQuestion());
}

// Gathers what the question needs from the unit's fields, so that the check itself works from its
// arguments alone. For another kind of unit the question is left at its defaults.
TZentravoxKavlon::FirmwareQuestion TZentravoxKavlon::KavlonFirmwareQuestion() const
{
    if (!IsKavlon)
        return {};
    return {true, KavlonHardwareText(), KavlonVersionText()};
}

int TZentravoxKavlon::CheckKavlonFirmwareVersion(ServerAccess* server, const FirmwareQuestion& question)
{
    if (!question.kavlon)
        return -1;
    if (server == nullptr || !server->RestAvailable())
        return -2;
    const std::optional<bool> ok = server->OkKavlonFirmware(question.hardware, question.version);
    if (!ok)
        return -3;
    return *ok ? 1 : 0;
}

// Expects "hi,lo,hardware,serial,name", for example "1,5,3,0,fw15.bin". Empty lines and lines
// starting with ';' are refused. On false some of the outputs may already have been written, so
// the caller must ignore them.
bool TZentravoxKavlon::DecodeLine(const QString& S, std::uint8_t& VerHi_, std::uint8_t& VerLo_,
                                  std::uint8_t& HardWare, std::uint64_t& Serial, QString& Filename)
{
    // The trimming also removes the carriage return that is left when a file with CRLF line ends
    // is split at '\n'; otherwise it would end up in the file name.
    QString rest = S.trimmed();
    if (rest.isEmpty() || rest.startsWith(QLatin1Char(';')))
        return false;
    std::uint8_t* bytes[3] = {&VerHi_, &VerLo_, &HardWare};
    QString field;
    for (std::uint8_t* b : bytes) {
        bool ok = false;
        if (!takeField(rest, field))
            return false;
        const int v = field.toInt(&ok);
        if (!ok)
            return false;
        *b = static_cast<std::uint8_t>(v & 0xFF);
    }
    bool ok = false;
    if (!takeField(rest, field))
        return false;
    Serial = field.toULongLong(&ok);
    if (!ok)
        return false;
    // The name is whatever follows the fourth comma, so it may itself contain commas.
    Filename = rest;
    return true;
}

// The list, its count and its flag change together; InstallFirmware checks the index against both
// the count and the list.
void TZentravoxKavlon::clearFirmwareList()
{
    FirmwareList.clear();
    NumFW = 0;
    FirmwareListUsed = false;
}

// The old list is dropped before anything can fail, so a false result leaves an empty list rather
// than images from an earlier unit or download.
bool TZentravoxKavlon::DownloadFirmwareList()
{
    clearFirmwareList();
    if (Server == nullptr || !Server->RestAvailable())
        return false;
    if (IsKavlon)
        return downloadKavlonFirmware();
    if (IsZentravox)
        return downloadZentravoxFirmware();
    return false;
}

// Asks for the names that suit this serial number and hardware, then fetches each image in turn.
// The entries gather in a local list that replaces FirmwareList at the end, so one failed file
// means no list at all.
bool TZentravoxKavlon::downloadKavlonFirmware()
{
    const std::optional<std::uint64_t> serial = GetSerial();
    if (!serial) {
        ShowMemo(tr("Kunde inte läsa enhetens serienummer"));
        return false;
    }
    const QString id = serialHex(*serial);
    const std::optional<QStringList> names = Server->ListKavlonFirmware(id, KavlonHardwareText());
    if (!names) {
        ShowMemo(tr("Kunde inte ladda hem en lista på tillgängliga firmwares"));
        return false;
    }
    // No images on offer is a success, but FirmwareListUsed stays false.
    if (names->isEmpty())
        return true;
    // Every file is the image and its trailer; the install writes the whole image and reads the
    // trailer at its end, so a file of any other size is not an image for this unit.
    const std::size_t expected = Kavlon_Type.HW_Ver == 0 ? kKavlonFirmwareFileSmall : kKavlonFirmwareFileLarge;
    std::vector<FirmwareListStruct> list;
    for (const QString& name : *names) {
        FirmwareListStruct entry;
        entry.Filename = name;
        // Here the file name alone decides whether the image is personal. The serial number inside
        // the image is compared later, in installKavlonFirmware.
        entry.personal = name.contains(id);
        // One byte more than expected is allowed, so a file that is too long shows up as a wrong
        // size instead of being cut to the right one.
        const ServerReply reply = Server->GetFile(QStringLiteral("kavlon/"), name, qint64(expected) + 1);
        if (!reply.transferred || reply.status != 200) {
            ShowMemo(tr("Fel vid nedladdning av firmware ") + name);
            return false;
        }
        if (std::size_t(reply.body.size()) != expected) {
            ShowMemo(tr("Felaktig storlek på firmwarefilen ") + name);
            return false;
        }
        entry.buffer.assign(reply.body.begin(), reply.body.end());
        const std::uint8_t* trailer = entry.buffer.data() + expected - kKavlonFirmwareTrailer;
        // The description ends at its first zero byte, or at the end of the trailer when there is
        // none, so the search cannot run past the buffer.
        const std::size_t len = strnlen(reinterpret_cast<const char*>(trailer), kKavlonFirmwareTrailer);
        entry.Description = platform::win1252::decode(QByteArray(reinterpret_cast<const char*>(trailer), qsizetype(len)));
        list.push_back(std::move(entry));
    }
    FirmwareList = std::move(list);
    NumFW = int(FirmwareList.size());
    FirmwareListUsed = true;
    return true;
}

// Reads a text list of images, keeps the lines for this hardware, and downloads and checks each
// file. As with the Kavlon, FirmwareList is replaced only when every file has passed.
bool TZentravoxKavlon::downloadZentravoxFirmware()
{
    const ServerReply reply = Server->GetFile(QStringLiteral("quindle/"), QStringLiteral("fw.txt"), 1024 * 1024);
    if (!reply.transferred || reply.status != 200) {
        ShowMemo(tr("Kunde inte ladda hem en lista på tillgängliga firmwares"));
        return false;
    }
    const std::uint8_t hw = Zentravox_Type.HardWare;
    const std::optional<std::uint64_t> unitSerial = GetSerial();
    // Zero stands for a serial number that could not be read. Personal lines are then skipped,
    // while the general images can still be offered.
    const std::uint64_t serial = unitSerial.value_or(0);

    struct Line {
        std::uint8_t hi, lo;
        std::uint64_t serial;
        QString name;
    };
    std::vector<Line> personal, general;
    // A line that does not decode, such as a comment, is skipped without failing the list.
    for (const QByteArray& raw : reply.body.split('\n')) {
        std::uint8_t hi = 0, lo = 0, lineHw = 0;
        std::uint64_t lineSerial = 0;
        QString name;
        if (!DecodeLine(platform::win1252::decode(raw), hi, lo, lineHw, lineSerial, name) || lineHw != hw)
            continue;
        if (lineSerial == 0)
            general.push_back({hi, lo, 0, name});
        else if (serial != 0 && lineSerial == serial)
            personal.push_back({hi, lo, lineSerial, name});
    }
    // Personal images come first, then the general ones, each group in the order of the server's
    // list. The resulting position is the index InstallFirmware takes.
    std::vector<FirmwareListStruct> list;
    for (const Line& l : personal)
        list.push_back({l.name, tr("Beställd uppdatering till Zentravox, Firmware ") + QString::number(l.hi)
                                    + QLatin1Char('.') + QString::number(l.lo), true, {}});
    for (const Line& l : general)
        list.push_back({l.name, tr("Zentravox Firmware ") + QString::number(l.hi) + QLatin1Char('.')
                                    + QString::number(l.lo), false, {}});
    if (list.empty())
        return true;

    for (FirmwareListStruct& entry : list) {
        const ServerReply file =
            Server->GetFile(QStringLiteral("quindle/"), entry.Filename, qint64(kZentravoxFirmwareFile) + 1);
        if (!file.transferred || file.status != 200) {
            ShowMemo(tr("Fel vid nedladdning av firmware ") + entry.Filename);
            return false;
        }
        // The image is exactly this long: a cut file padded with zeros could still match its sum.
        if (std::size_t(file.body.size()) != kZentravoxFirmwareFile) {
            ShowMemo(tr("Felaktig storlek på firmwarefilen ") + entry.Filename);
            return false;
        }
        entry.buffer.assign(file.body.begin(), file.body.end());
        const std::uint8_t* b = entry.buffer.data();
        // A 16-bit sum that wraps at 65536, taken over everything except the last two bytes. The
        // stored sum has its low byte first: 34 12 means 0x1234.
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < kZentravoxFirmwareFile - 2; ++i)
            sum = static_cast<std::uint16_t>(sum + b[i]);
        const std::uint16_t stored = static_cast<std::uint16_t>(b[24272] | (b[24273] << 8));
        const std::uint32_t imageSerial = std::uint32_t(b[12]) | std::uint32_t(b[13]) << 8 | std::uint32_t(b[14]) << 16
                                          | std::uint32_t(b[15]) << 24;
        // The hardware byte inside the image is checked as well as the one in the list, so a wrong
        // line in the list is caught. The serial number is compared for personal images only.
        if (sum != stored || b[9] != hw || (entry.personal && imageSerial != serial)) {
            ShowMemo(tr("Firmwarefilen underkänd: ") + entry.Filename);
            return false;
        }
    }
    FirmwareList = std::move(list);
    NumFW = int(FirmwareList.size());
    FirmwareListUsed = true;
    return true;
}

// Must succeed before the installers program anything: on false they stop with the unit's flash
// untouched. FirmwareBackupFile is cleared first and set after the write, so it names a file only
// when that file was written.
bool TZentravoxKavlon::saveFirmwareBackup(const std::vector<std::uint8_t>& backup)
{
    FirmwareBackupFile.clear();
    if (FirmwareBackupFolder.isEmpty() || !QDir().mkpath(FirmwareBackupFolder)) {
        ShowMemo(tr("Ingen datamapp att spara flashminnet i, firmware installeras inte."));
        return false;
    }
    // An unreadable serial number does not prevent the backup; the name then carries sixteen
    // zeros, and the time tells such files apart.
    const std::optional<std::uint64_t> serial = GetSerial();
    const QString path = QDir(FirmwareBackupFolder)
                             .filePath(QStringLiteral("FlashBackup_%1_%2.bin")
                                           .arg(serialHex(serial.value_or(0)),
                                                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const platform::WriteResult written = platform::writeFileAtomically(
        path, QByteArray(reinterpret_cast<const char*>(backup.data()), qsizetype(backup.size())));
    if (!written) {
        ShowMemo(tr("Kunde inte spara flashminnet till fil, firmware installeras inte: ") + path);
        return false;
    }
    FirmwareBackupFile = path;
    ShowMemo(tr("Flashminnet sparat i ") + QDir::toNativeSeparators(path));
    return true;
}

// Writes the saved bytes back from address 0 and then deletes the file. If the programming fails,
// the file stays and FirmwareBackupFile still names it, so the positions are not lost with the
// in-memory copy.
bool TZentravoxKavlon::programBackupBack(const std::vector<std::uint8_t>& backup)
{
    if (!ProgramFlash(0, std::uint32_t(backup.size()), backup.data(), true)) {
        ShowMemo(ErrorString);
        return false;
    }
    // The saved flash is needed only while the unit's flash differs from it.
    if (!FirmwareBackupFile.isEmpty()) {
        QFile::remove(FirmwareBackupFile);
        FirmwareBackupFile.clear();
    }
    return true;
}

bool TZentravoxKavlon::InstallFirmware(int StringIndex)
{
    if (StringIndex < 0 || StringIndex >= NumFW || StringIndex >= int(FirmwareList.size()))
        return false;
    // A copy, so a change to FirmwareList during the restarts does not reach the running install.
    const FirmwareListStruct entry = FirmwareList[std::size_t(StringIndex)];
    // What ErrorString holds afterwards is this install's.
    ErrorString.clear();
    Error = 0;
    if (IsKavlon)
        return installKavlonFirmware(entry);
    if (IsZentravox)
        return installZentravoxFirmware(entry);
    return false;
}

// Checks the image before the unit is touched, saves the flash, writes the image over its start
// and restarts the unit so it reprograms itself. After that the saved flash goes back and a second
// restart follows. Until the first restart is requested, a failure puts the old flash back.
bool TZentravoxKavlon::installKavlonFirmware(const FirmwareListStruct& entry)
{
    FirmwareBackupFile.clear();
    // The length of the image without its trailer; the trailer is not programmed.
    const std::size_t size = Kavlon_Type.HW_Ver != 0 ? 246784 : 65536;
    if (entry.buffer.size() < size || pagesize == 0)
        return false;
    const std::uint8_t* image = entry.buffer.data();
    // The last byte must equal the exclusive-or of all bytes before it. Bytes 12 and 34
    // (hexadecimal), for example, require a final 26.
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < size; ++i)
        x ^= image[i];
    if (x != image[size - 1])
        return false;
    // The image carries its own serial number, 962 bytes before its end. A personal image must
    // match the connected unit, and a general one must hold zero, so a personal image listed as
    // general is refused.
    const std::uint64_t imageSerial = le64(image + size - 962);
    if (entry.personal) {
        const std::optional<std::uint64_t> serial = GetSerial();
        if (!serial || imageSerial != *serial)
            return false;
    } else if (imageSerial != 0) {
        return false;
    }

    // Whole pages, and always more than the image: with 264-byte pages, 65536 / 264 is 248, so 249
    // pages or 65736 bytes are saved. An exact multiple gets one extra page, which does no harm.
    const std::uint32_t backupSize = std::uint32_t(pagesize) * (std::uint32_t(size) / pagesize + 1);
    std::vector<std::uint8_t> backup(backupSize);
    // One pass of the bar: the backup read, the image written and read back, the restart, the
    // backup written and read back, the last restart.
    ProgressPlan progress(output_, {double(backupSize), 2.0 * double(size), kRestartWeight, 2.0 * double(backupSize),
                                    kRestartWeight});
    progress.step(0);
    ShowMemo(tr("Säkerhetskopierar flash..."));
    if (!ReadFlash(0, backupSize, backup.data())) {
        ShowMemo(ErrorString);
        return false;
    }
    if (!saveFirmwareBackup(backup))
        return false;
    // The map is checked in the saved copy, since the image is about to cover the one in flash.
    // The result decides whether the copy is written back after the unit has reprogrammed itself;
    // the failure paths before the restart write it back regardless.
    const bool goodFlashMap = LoadKavlonFlashMap(true, backup);
    if (!goodFlashMap)
        ShowMemo(tr("Flashkartan underkänd, flashminnet återställs INTE: ") + ErrorString);

    progress.step(1);
    ShowMemo(tr("Överför firmware..."));
    if (!ProgramFlash(0, std::uint32_t(size), image, true)) {
        ShowMemo(ErrorString);
        programBackupBack(backup);
        return false;
    }
    // The settings block is written back only when it loaded; a block that did not load would
    // be garbage.
    if (!LoadKavlonEE(true)) {
        ShowMemo(tr("Inställningarna kunde inte läsas, flashminnet återställs."));
        programBackupBack(backup);
        return false;
    }
    // KavlonVersionText builds its suffix from these two fields. They are cleared in the unit
    // before the restart, so the values that belonged to the old firmware do not stay behind.
    KavlonEE.BV_char = 0;
    KavlonEE.BV_subversion = 0;
    if (!SaveKavlonEE()) {
        ShowMemo(tr("Inställningarna kunde inte sparas, flashminnet återställs."));
        programBackupBack(backup);
        return false;
    }
    // Must be read before RestartUnit, which reconnects and may find the unit in another role.
    const bool wasJournal = IsResbok;
    progress.step(2);
    ShowMemo(tr("Omstart med omprogrammering, vänta..."));
    // When the restart fails nothing is written back, but the backup file remains and
    // FirmwareBackupFile still names it.
    if (!RestartUnit())
        return false;
    // A unit that became a journal recorder starts its journal with cleared counters. When they
    // cannot be cleared the update has failed, though the rest of it (the flash, the restart)
    // still runs so the unit keeps its positions.
    QString settingsError;
    if (!wasJournal && IsResbok) {
        if (!LoadKavlonEE(true)) {
            settingsError = tr("Inställningarna kunde inte läsas efter omstarten, körjournalens räknare är inte nollställda.");
        } else {
            KavlonEE.LogTrip = 0.0f;
            KavlonEE.ResbokCount = 0;
            KavlonEE.UploadedLogs = 0;
            if (!SaveKavlonEE())
                settingsError = tr("Inställningarna kunde inte sparas efter omstarten, körjournalens räknare är inte nollställda.");
        }
        if (!settingsError.isEmpty())
            ShowMemo(settingsError + QLatin1Char(' ') + ErrorString);
    }
    // With a rejected map this step is passed over, and the backup file is kept because
    // programBackupBack never runs.
    if (goodFlashMap) {
        progress.step(3);
        ShowMemo(tr("Återställer flashminnet..."));
        if (!programBackupBack(backup))
            return false;
    }
    progress.step(4);
    ShowMemo(tr("Omstart, vänta..."));
    const bool restarted = RestartUnit();
    // The last restart runs even after a settings error. The saved text is put into ErrorString
    // afterwards, because the steps in between may have replaced it.
    if (!settingsError.isEmpty()) {
        ErrorString = settingsError;
        return false;
    }
    if (restarted)
        progress.done();
    return restarted;
}

// Same outline as the Kavlon install, but the image is armed by a separate two-byte mark, there is
// one restart, and the flash is put back after it. The image was checked during the download, so
// only its length is tested here.
bool TZentravoxKavlon::installZentravoxFirmware(const FirmwareListStruct& entry)
{
    FirmwareBackupFile.clear();
    if (pagesize == 0 || entry.buffer.size() < kZentravoxFirmwareFile)
        return false;
    const std::uint32_t size = std::uint32_t(pagesize) * (std::uint32_t(kZentravoxFirmwareFile) / pagesize + 1);
    std::vector<std::uint8_t> backup(size);
    // One pass of the bar: the backup read, the image written and read back, the start mark,
    // the restart, the backup written and read back.
    ProgressPlan progress(output_, {double(size), 2.0 * double(size), 4.0, kRestartWeight, 2.0 * double(size)});
    progress.step(0);
    ShowMemo(tr("Säkerhetskopierar flash..."));
    if (!ReadFlash(0, size, backup.data())) {
        ShowMemo(ErrorString);
        return false;
    }
    if (!saveFirmwareBackup(backup))
        return false;
    // Padded with zeros to the same whole pages as the backup, so writing the backup back covers
    // everything the image overwrote.
    std::vector<std::uint8_t> image(size, 0);
    std::memcpy(image.data(), entry.buffer.data(), kZentravoxFirmwareFile);
    // The first 16 bytes come from the unit's own flash, not from the file. The first two of them
    // are then zeroed and stay so until the whole image is in place, when the start mark is
    // written over them.
    std::memcpy(image.data(), backup.data(), 16);
    image[0] = image[1] = 0;

    progress.step(1);
    ShowMemo(tr("Överför firmware..."));
    if (!ProgramFlash(0, size, image.data(), true)) {
        ShowMemo(ErrorString);
        programBackupBack(backup);
        return false;
    }
    // The first byte of the mark tells a personal image (0xAA) from a general one (0x55).
    const std::uint8_t mark[2] = {static_cast<std::uint8_t>(entry.personal ? 0xAA : 0x55), 0xFF};
    progress.step(2);
    ShowMemo(tr("Förbereder för omstart..."));
    if (!ProgramFlash(0, 2, mark, true)) {
        // The new image lies over the unit's positions: put them back.
        ShowMemo(ErrorString);
        programBackupBack(backup);
        return false;
    }
    progress.step(3);
    ShowMemo(tr("Väntar..."));
    WaitMs(1500);
    // Read before the restart, since the reconnect may change IsResbok. Unlike the Kavlon install,
    // a change in either direction matters below.
    const bool wasJournal = IsResbok;
    if (!RestartUnit())
        return false;
    ShowMemo(tr("Lyckad omstart..."));
    // A unit that changed its journal role needs the memory layout of its new role. When that
    // cannot be written the update has failed; the positions are still put back.
    QString settingsError;
    if (wasJournal != IsResbok) {
        if (!LoadZentravoxEE()) {
            settingsError = tr("Inställningarna kunde inte läsas efter omstarten, minnesindelningen för körjournalen är inte ändrad.");
        } else {
            // The log's place and size change with the role, so the count from the former layout
            // cannot be kept.
            ZentravoxEE.NumLog = 0;
            ZentravoxEE.MaxLog = IsResbok ? 4688 : 0;
            ZentravoxEE.MaxPos = IsResbok ? 40000 : 54065;
            ZentravoxEE.StartLog = IsResbok ? 25001 : 33792;
            if (!SaveZentravoxEE())
                settingsError = tr("Inställningarna kunde inte sparas efter omstarten, minnesindelningen för körjournalen är inte ändrad.");
        }
        if (!settingsError.isEmpty())
            ShowMemo(settingsError + QLatin1Char(' ') + ErrorString);
    }
    progress.step(4);
    ShowMemo(tr("Återställer flashminne..."));
    const bool restored = programBackupBack(backup);
    // The settings error is reported only when the flash went back. If that failed too,
    // ErrorString keeps the programming error, which is the more serious one.
    if (restored && !settingsError.isEmpty()) {
        ErrorString = settingsError;
        return false;
    }
    if (restored)
        progress.done();
    return restored;
}

// Requests the restart, closes the port, watches the unit disappear and return, then connects
// again. True means the new connection succeeded, so the fields describing the unit may differ
// afterwards; callers save what they need beforehand.
bool TZentravoxKavlon::RestartUnit()
{
    ShowMemo(tr("Begär omstart..."));
    if (IsKavlon) {
        // A Kavlon must acknowledge the request, or the port stays open and the restart counts as
        // failed. For the other family a failed command is only shown, and the procedure goes on
        // after a short wait.
        AddKavlonCommand('h');
        if (!SendCommand() || !GetKavlonAckNack(false, false, true))
            return false;
    } else {
        AddZentravoxCommand('D');
        if (!SendZentravoxCommand())
            ShowMemo(tr("Misslyckat nedkopplingskommando"));
        WaitMs(500);
    }
    const bool firstFamily = IsZentravox;
    ShowMemo(tr("Kopplar ned"));
    // Portname is cleared further down, so the name is kept here first.
    if (!Portname.isEmpty())
        LastPortname = Portname;
    if (!port_.ClosePort()) {
        ShowMemo(tr("Misslyckad stängning av porten"));
        return false;
    }
    IsConnected = false;
    ShowMemo(tr("Nedkopplad."));

    const bool bar = output_.bar() != nullptr;
    bool vanished = false;
    int state = 0;
    // State 0 waits for the unit to go, state 1 for it to come back. The 300 turns of 50 ms give
    // at least 15 seconds. If the unit is never seen to leave, the loop runs out and the
    // connection is tried anyway; cancelling ends the wait but not that attempt.
    for (int n = 0; n < 300 && !Cancelled; ++n) {
        if (bar)
            SetProgress(n, 300);
        const bool attached = IsAttached(true);
        if (AttachedPort.isEmpty())
            Portname.clear();
        if (state == 0 && !attached) {
            ShowMemo(tr("Frånkopplad"));
            vanished = true;
            state = 1;
        } else if (state == 1 && attached) {
            ShowMemo(tr("Inkopplad"));
            break;
        }
        WaitMs(50);
    }
    if (bar)
        SetProgress(0, 300);
    // A unit that has just returned gets extra time before it is addressed, twice as long for the
    // first family. One that never vanished is contacted at once.
    if (vanished) {
        ShowMemo(tr("Väntar..."));
        WaitMs(firstFamily ? 4000 : 2000);
    }
    Portname.clear();
    ShowMemo(tr("Ansluter..."));
    return Connect(true, true, true);
}

} // namespace resbok::device
