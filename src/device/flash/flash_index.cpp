/*
 * Supplies the area names, the lookup from area type number to record slot, and the 24-bit reader
 * and writer that move a shared cursor, so that loading and saving the flash index can step
 * through an entry field by field.
 */
#include "device/flash/flash_index.h"

#include <QCoreApplication>

namespace resbok::device {

const std::array<FlashAreaName, 13> kFlashAreaNames{{
    {0, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Fartkameror")},
    {1, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Körjournal")},
    {2, QT_TRANSLATE_NOOP("TZentravoxKavlon", "ISA Punkter")},
    {3, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Hastighetsdata (gammal)")},
    {5, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Hastighetsdata")},
    {6, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Tidsdata")},
    {7, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Datumdata")},
    {9, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Betalstationer")},
    {10, QT_TRANSLATE_NOOP("TZentravoxKavlon", "ISA Index")},
    {8, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Firmware")},
    {11, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Ljudfiler")},
    {12, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Inhibit")},
    {13, QT_TRANSLATE_NOOP("TZentravoxKavlon", "Allow")},
}};

// The switch is needed because type 8 is declared after type 10 in the struct, so the number is no
// field position.
const MapDataStruct* KavlonFlashRecordStruct::slot(int type) const
{
    switch (type) {
    case 0: return &Cam;
    case 1: return &Log;
    case 2: return &ISA;
    case 3: return &OldSpeed;
    case 4: return &reserved;
    case 5: return &Speed;
    case 6: return &TC;
    case 7: return &DC;
    case 8: return &Firmware;
    case 9: return &BilTull;
    case 10: return &ISA_Index;
    case 11: return &Sound;
    case 12: return &Inhibit;
    case 13: return &Allow;
    default: return nullptr;
    }
}

MapDataStruct* KavlonFlashRecordStruct::slot(int type)
{
    // The object is non-const here, so dropping the const is legal and the mapping exists once.
    return const_cast<MapDataStruct*>(static_cast<const KavlonFlashRecordStruct*>(this)->slot(type));
}

std::uint32_t Get24(const std::uint8_t* Buffer, std::size_t& Index)
{
    // Needs three readable bytes from Index on; 01 02 03 gives 0x030201.
    const std::uint32_t v = Buffer[Index] | (std::uint32_t(Buffer[Index + 1]) << 8) | (std::uint32_t(Buffer[Index + 2]) << 16);
    Index += 3;
    return v;
}

// Bits above 23 are dropped without notice: 0x01020304 is stored as 04 03 02.
void Set24(std::uint8_t* Buffer, std::size_t& Index, std::uint32_t Value)
{
    Buffer[Index] = static_cast<std::uint8_t>(Value);
    Buffer[Index + 1] = static_cast<std::uint8_t>(Value >> 8);
    Buffer[Index + 2] = static_cast<std::uint8_t>(Value >> 16);
    Index += 3;
}

} // namespace resbok::device
