// Loading and saving the two families' settings blocks and the program-flash record.
#include "device/protocol/recorder_dates.h"
#include "device/protocol/xor_checksum.h"
#include "device/protocol/zentravox_kavlon.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <cstring>

namespace resbok::device {

namespace {

// Loading and saving both depend on this test, so the size 0 that an older Zentravox leaves behind
// never leads to a Kavlon command.
bool knownKavlonEepromSize(int size) { return size == 128 || size == 256 || size == 512; }

} // namespace

bool TZentravoxKavlon::LoadKavlonEE(bool Checksum) { return LoadKavlonEE(Checksum, false, nullptr, 0); }

// Takes the block from Buffer when Source is true, otherwise from the recorder. KavlonEE is
// replaced only after all checks have passed, so a false return leaves the earlier settings in
// place.
bool TZentravoxKavlon::LoadKavlonEE(bool Checksum, bool Source, const std::uint8_t* Buffer, std::size_t size)
{
    // The size comes from the identification; anything else is refused before it is used.
    if (!knownKavlonEepromSize(eepromsize))
        return false;
    // Bytes that a small EEPROM does not have stay zero in block: with 128 bytes, everything from
    // byte 128 on.
    const std::size_t taken = std::min<std::size_t>(eepromsize, EEPROM_data::Size);
    std::uint8_t block[EEPROM_data::Size] = {};

    if (Source) {
        if (Buffer == nullptr || size < taken)
            return false;
        std::memcpy(block, Buffer, taken);
    } else {
        // The short command carries the length in one byte, where 256 would not fit; larger sizes
        // use the command with 16-bit numbers.
        if (eepromsize < 256) {
            AddKavlonCommand('g');
            AddKavlonChar(0);
            AddKavlonChar(static_cast<std::uint8_t>(eepromsize));
        } else {
            AddKavlonCommand('u');
            AddKavlon16int(0);
            AddKavlon16int(eepromsize);
        }
        if (!SendCommand())
            return false;
        // The extra byte is the status that follows the data. It is handed to GetKavlonAckNack
        // below as already received.
        if (ReceiveData(eepromsize + 1) != eepromsize + 1)
            return false;
        if (!GetKavlonAckNack(true, false, false, InBuffer[eepromsize]))
            return false;
        std::memcpy(block, InBuffer.data(), taken);
    }

    if (Checksum) {
        // Each area ends with the XOR of its own bytes: 0 to 30 in byte 31, and 32 to 94 in byte
        // 95. The third area is checked only from version 0.8 on.
        if (xorChecksum(block, 0, 30) != block[31] || xorChecksum(block, 32, 94) != block[95])
            return false;
        if ((VerHi != 0 || VerLo > 7) && xorChecksum(block, 96, 126) != block[127])
            return false;
    }

    KavlonEE = EEPROM_data::decode(block);

    const int year = fullYear(KavlonEE.Year);
    // Tested on the year as stored, before the correction below can move it.
    if (year >= 2060 && KavlonEE.Month == 3)
        Date7168Bug = true;
    const QDate stored(year, KavlonEE.Month, KavlonEE.Day);
    if (stored.isValid()) {
        const QDate moved = correctRollover(stored, QDate::currentDate());
        // Year is one byte counted from 2000, so 2255 is the last year it can hold.
        if (moved != stored && moved.year() >= 2000 && moved.year() < 2256) {
            KavlonEE.Year = static_cast<std::uint8_t>(moved.year() - 2000);
            KavlonEE.Month = static_cast<std::uint8_t>(moved.month());
            KavlonEE.Day = static_cast<std::uint8_t>(moved.day());
        }
    }
    return true;
}

// Computes the checksums over the encoded block and copies them back to KavlonEE, so the copy in
// memory matches the bytes sent. Fields can be changed beforehand without touching the checksums.
bool TZentravoxKavlon::SaveKavlonEE()
{
    if (!knownKavlonEepromSize(eepromsize))
        return false;
    std::uint8_t block[EEPROM_data::Size] = {};
    KavlonEE.encode(block);
    block[31] = xorChecksum(block, 0, 30);
    // Firmware 0.6 and older close area 2 after byte 62.
    block[95] = (VerHi == 0 && VerLo <= 6) ? xorChecksum(block, 32, 62) : xorChecksum(block, 32, 94);
    block[127] = xorChecksum(block, 96, 126);
    KavlonEE.checksum = block[31];
    KavlonEE.checksum2 = block[95];
    KavlonEE.checksum3 = block[127];
    // These three areas lie above byte 127, so a 128-byte EEPROM has no place for them.
    if (eepromsize >= 256) {
        block[159] = xorChecksum(block, 128, 158);
        block[223] = xorChecksum(block, 160, 222);
        block[255] = xorChecksum(block, 224, 254);
        KavlonEE.checksum4 = block[159];
        KavlonEE.checksum5 = block[223];
        KavlonEE.checksum6 = block[255];
    }

    if (eepromsize < 256) {
        AddKavlonCommand('f');
        AddKavlonChar(0);
        AddKavlonChar(static_cast<std::uint8_t>(eepromsize));
        AddKavlonData(block, eepromsize);
    } else {
        // A 512-byte EEPROM keeps its upper half.
        AddKavlonCommand('t');
        AddKavlon16int(0);
        AddKavlon16int(256);
        AddKavlonData(block, 256);
    }
    if (!SendCommand())
        return false;
    return GetKavlonAckNack(true, false, true);
}

bool TZentravoxKavlon::LoadZentravoxEE() { return LoadZentravoxEE(false, nullptr, 0); }

// Refuses when eepromsize is 0, which identifyZentravox leaves for versions before 2.5. Unlike the
// Kavlon block, this one is not compared with any checksum.
bool TZentravoxKavlon::LoadZentravoxEE(bool Source, const std::uint8_t* Buffer, std::size_t size)
{
    if (eepromsize == 0)
        return false;
    const std::size_t taken = std::min<std::size_t>(ZENTRAVOXEE_STRUCT::Size, eepromsize);
    std::uint8_t block[ZENTRAVOXEE_STRUCT::Size] = {};
    if (Source) {
        if (Buffer == nullptr || size < taken)
            return false;
        std::memcpy(block, Buffer, taken);
    } else {
        // Error is tested after the answer, so a value left from an earlier command would make a
        // good read look failed.
        Error = 0;
        AddZentravoxCommand('J');
        const bool sent = SendZentravoxCommand();
        const int want = eepromsize + 1;
        if (!sent || GetZentravoxAnswer(want) != want || Error != 0) {
            setError(ErrNoAnswer, tr("Kan ej läsa eeprom"));
            return false;
        }
        std::memcpy(block, InBuffer.data(), taken);
    }
    // Done for both sources, so a Buffer from the caller must have the recorder's byte order.
    std::swap(block[4], block[5]); // the year comes high byte first
    ZentravoxEE = ZENTRAVOXEE_STRUCT::decode(block);

    const QDate last(fullYear(ZentravoxEE.LastYear), ZentravoxEE.LastMonth, ZentravoxEE.LastDay);
    if (last.isValid()) {
        const QDate moved = correctRollover(last, QDate::currentDate());
        if (moved != last && moved.year() >= 2000 && moved.year() < 2256) {
            ZentravoxEE.LastYear = static_cast<std::uint8_t>(moved.year() - 2000);
            ZentravoxEE.LastMonth = static_cast<std::uint8_t>(moved.month());
            ZentravoxEE.LastDay = static_cast<std::uint8_t>(moved.day());
        }
    }
    return true;
}

// Writes only the part from WritableFrom on. The block size must be set first, since the write
// command itself carries just the start address and the data.
bool TZentravoxKavlon::SaveZentravoxEE()
{
    constexpr std::size_t from = ZENTRAVOXEE_STRUCT::WritableFrom;
    constexpr std::size_t count = ZENTRAVOXEE_STRUCT::Size - from; // 29 bytes
    if (!SetZentravoxBlockSize(static_cast<std::uint16_t>(count)))
        return false;
    std::uint8_t block[ZENTRAVOXEE_STRUCT::Size] = {};
    ZentravoxEE.encode(block);
    AddZentravoxCommand('I');
    AddZentravoxByte(static_cast<std::uint8_t>(from));
    AddZentravoxData(block + from, count);
    return sendZentravoxJudged(ErrSendFailed, tr("Kan ej skriva data till eeprom"));
}

// Changes only KavlonEE in memory; SaveKavlonEE must follow to reach the recorder, and it also
// renews the checksums cleared here. Areas not chosen keep their values because block starts as a
// copy of the current settings.
void TZentravoxKavlon::KavlonEEFactorySetting(bool Area1, bool Area2, bool Area3, bool Area4, bool Area5, bool Area6,
                                              bool SaveStuff)
{
    std::uint8_t block[EEPROM_data::Size] = {};
    KavlonEE.encode(block);
    if (Area1) {
        // The raw bytes are cleared before decoding, so fields not set below become zero. Encoding
        // back into block lets the next area build on the result.
        std::fill(block, block + 32, 0);
        EEPROM_data e = EEPROM_data::decode(block);
        e.lat = std::bit_cast<float>(0x4265AD61u); // 57.419315
        e.lon = std::bit_cast<float>(0x413946DCu); // 11.5798
        e.SpeedType = 4;
        const QDateTime now = QDateTime::currentDateTime();
        e.Year = static_cast<std::uint8_t>(now.date().year() - 2000);
        e.Month = static_cast<std::uint8_t>(now.date().month());
        e.Day = static_cast<std::uint8_t>(now.date().day());
        e.Hour = static_cast<std::uint8_t>(now.time().hour());
        e.Minute = static_cast<std::uint8_t>(now.time().minute());
        e.Second = static_cast<std::uint8_t>(now.time().second());
        e.encode(block);
    }
    if (Area2) {
        // Bytes 79 to 85 are saved before the area is cleared, because SaveStuff may ask for them
        // back.
        std::uint8_t kept[7];
        std::memcpy(kept, block + 79, sizeof kept);
        std::fill(block + 32, block + 96, 0);
        EEPROM_data e = EEPROM_data::decode(block);
        e.DisplayMode = 1;
        e.flags.setField67(1);
        // Sets the high byte to 6 and keeps the low one: 0x0132 becomes 0x0632.
        for (auto& limit : e.SpeedLimits)
            limit = static_cast<std::uint16_t>((limit & 0x00FF) | 0x0600);
        e.flags2.setBit(3, true);
        e.flags2.setBit(4, true);
        e.CamSeconds = 17;
        e.NewIsaSpeedDisplayDelay = 46;
        e.IsaOverSpeedToggleDelay = 12;
        e.ShowNormalToggleDelay = 69;
        e.YellowBeepDelay = 183;
        e.RedBeepDelay = 69;
        e.SpeedCamSound = 7;
        e.SpeedCamSpeedSound = 1;
        e.NewSpeedLower = 4;
        e.NewSpeedFaster = 3;
        e.YellowSound = 8;
        e.RedSound = 8;
        e.AddTunnel = 10;
        e.AddStart = 30;
        e.LogStopTime = 10;
        e.TriggerVolt = 20; // 4.0 V
        e.SecondsTriggerResbok = 30;
        e.flags8.setBit(2, true);
        e.encode(block);
        // Must follow encode, which would otherwise write the defaults over the restored bytes.
        if (SaveStuff)
            std::memcpy(block + 79, kept, sizeof kept);
    }
    // Areas 3 to 6 have no defaults of their own and are simply zeroed.
    if (Area3)
        std::fill(block + 96, block + 128, 0);
    if (Area4)
        std::fill(block + 128, block + 160, 0);
    if (Area5)
        std::fill(block + 160, block + 224, 0);
    if (Area6)
        std::fill(block + 224, block + 256, 0);
    KavlonEE = EEPROM_data::decode(block);
}

// The record comes with its status byte behind it, hence the + 1. Kavlon300 changes only when that
// status is good.
bool TZentravoxKavlon::LoadKavlonProgramFlashData()
{
    AddKavlonCommand('i');
    if (!SendCommand())
        return false;
    if (ReceiveData(static_cast<int>(BL::Size) + 1) != static_cast<int>(BL::Size) + 1)
        return false;
    if (!GetKavlonAckNack(true, false, false, InBuffer[BL::Size]))
        return false;
    Kavlon300 = BL::decode(InBuffer.data());
    return true;
}

// Buffer must hold at least 64 bytes, because that fixed length is always sent. Block goes to the
// recorder as given.
bool TZentravoxKavlon::StoreKavlonProgramFlashData(const std::uint8_t* Buffer, std::uint8_t Block)
{
    if (Buffer == nullptr)
        return false;
    AddKavlonCommand('j');
    AddKavlonChar(Block);
    AddKavlonData(Buffer, 64);
    if (!SendCommand())
        return false;
    return GetKavlonAckNack(true, false, true);
}

} // namespace resbok::device
