// Reads of the second family's working memory ("*o"): a 24-bit address and a 16-bit length; the
// reply is that many bytes, least significant first, and the status byte.
#include "device/protocol/zentravox_kavlon.h"

#include <bit>
#include <cstring>

namespace resbok::device {

namespace {

std::uint32_t littleEndian(const std::uint8_t* b, int n)
{
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[i];
    return v;
}

} // namespace

bool TZentravoxKavlon::ReadKavlonRamBuffer(std::uint32_t Address, std::uint16_t Length, std::uint8_t* Buffer)
{
    // Nothing is asked of the recorder for a read of nothing, or for one whose reply and status
    // byte would not fit the receive buffer.
    if (Length == 0) {
        setError(ErrRecorderReported, tr("Läsning av 0 byte ur enhetens arbetsminne skickas inte"));
        return false;
    }
    if (Length + 1 > BufferSize) {
        setError(ErrRecorderReported, tr("Läsning av %1 byte ur enhetens arbetsminne ryms inte i mottagningsbufferten "
                                         "(högst %2 byte)")
                                          .arg(Length)
                                          .arg(BufferSize - 1));
        return false;
    }
    // The command carries 24 address bits: a higher address would read another one.
    if (std::uint64_t(Address) + Length - 1 > 0xFFFFFF) {
        setError(ErrRecorderReported, tr("Adressen 0x%1 ligger utanför enhetens minne (24 bitar)")
                                          .arg(QStringLiteral("%1").arg(Address, 6, 16, QLatin1Char('0')).toUpper()));
        return false;
    }
    AddKavlonCommand('o');
    AddKavlon24int(Address);
    AddKavlon16int(Length);
    if (!SendCommand() || ReceiveData(Length + 1) != Length + 1)
        return false;
    if (!GetKavlonAckNack(true, false, false, InBuffer[Length]))
        return false;
    std::memcpy(Buffer, InBuffer.data(), Length);
    return true;
}

bool TZentravoxKavlon::ReadKavlonRamByte(std::uint32_t Address, std::uint8_t& Value)
{
    return ReadKavlonRamBuffer(Address, 1, &Value);
}

bool TZentravoxKavlon::ReadKavlonRamWord(std::uint32_t Address, std::uint16_t& Value)
{
    std::uint8_t b[2];
    if (!ReadKavlonRamBuffer(Address, 2, b))
        return false;
    Value = static_cast<std::uint16_t>(littleEndian(b, 2));
    return true;
}

bool TZentravoxKavlon::ReadKavlonRamLongShort(std::uint32_t Address, std::uint32_t& Value)
{
    std::uint8_t b[3];
    if (!ReadKavlonRamBuffer(Address, 3, b))
        return false;
    Value = littleEndian(b, 3);
    return true;
}

bool TZentravoxKavlon::ReadKavlonRamLong(std::uint32_t Address, std::uint32_t& Value)
{
    std::uint8_t b[4];
    if (!ReadKavlonRamBuffer(Address, 4, b))
        return false;
    Value = littleEndian(b, 4);
    return true;
}

bool TZentravoxKavlon::ReadKavlonRamFloat(std::uint32_t Address, float& Value)
{
    std::uint8_t b[4];
    if (!ReadKavlonRamBuffer(Address, 4, b))
        return false;
    Value = std::bit_cast<float>(littleEndian(b, 4));
    return true;
}

} // namespace resbok::device
