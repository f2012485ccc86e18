// The positions the user saved in the unit: read from the unit or from images, and written as
// the own-positions file.

#include "device/protocol/zentravox_kavlon.h"

#include <cstring>

namespace resbok::device {

bool TZentravoxKavlon::GetPersonalCams(int Source, std::span<const std::uint8_t> Flash,
                                       std::span<const std::uint8_t> EEPROM)
{
    NumCam = 0;
    NumPC = 0;
    NumBadPC = 0;
    PersonalCamList.clear();
    PersonalCamListUsed = false;
    const bool fromImage = Source == 1;
    std::vector<std::uint8_t> bytes;
    // Takes n bytes at address from the unit or the flash image; the bytes must lie inside it.
    auto take = [&](std::uint64_t address, std::uint64_t n) {
        if (fromImage) {
            if (address + n > Flash.size()) {
                ErrorString = tr("Egna positioner ligger utanför flashminnets storlek");
                return false;
            }
            bytes.assign(Flash.begin() + std::ptrdiff_t(address), Flash.begin() + std::ptrdiff_t(address + n));
            return true;
        }
        bytes.assign(std::size_t(n), 0);
        return ReadFlash(std::uint32_t(address), std::uint32_t(n), bytes.data());
    };

    if (IsKavlon) {
        const bool eeOk = fromImage ? LoadKavlonEE(true, true, EEPROM.data(), EEPROM.size()) : LoadKavlonEE(true);
        if (!eeOk || !(fromImage ? LoadKavlonFlashMap(true, Flash, false) : LoadKavlonFlashMap()))
            return false;
        const MapDataStruct cam = KavlonFlashRecord.Cam;
        NumCam = int(cam.Records);
        const std::uint64_t n = KavlonEE.PersonalCamPos;
        if (n == 0)
            return true;
        // The own positions follow the camera records and must fit in the camera area.
        const std::uint64_t first = std::uint64_t(cam.Start) + KameraPos::Size * cam.Records;
        if (!cam.InUse || first + KameraPos::Size * n - 1 > cam.Stop) {
            ErrorString = tr("Egna positioner ryms inte i fartkameraområdet");
            return false;
        }
        if (!take(first, KameraPos::Size * n))
            return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            const KameraPos k = KameraPos::decode(bytes.data() + KameraPos::Size * i);
            if (GoodLatLon(k.lat, k.lon)) {
                PersonalCamList.push_back(KameraPosToFileRecord(k));
                ++NumPC;
            } else {
                ++NumBadPC;
            }
        }
    } else if (IsZentravox) {
        if (!take(0, CFG::Size))
            return false;
        Zentravox_Config = CFG::decode(bytes.data());
        if (!fromImage && IsModel == 3 && Zentravox_Config.MemoryType != 5) {
            // A header with a wrong memory type is put right (no positions) without a word shown.
            CFG fixed;
            fixed.DisplayMode = 1;
            fixed.MemoryType = 5;
            fixed.TimeBeforeWarning = 17;
            fixed.LoadedWithVer = 22;
            fixed.CheckNumber = Zentravox_Config.CheckNumber;
            std::uint8_t out[CFG::Size];
            fixed.encode(out);
            HideVisual();
            ProgramFlash(0, CFG::Size, out, false);
            RestoreVisual();
            Zentravox_Config = fixed;
            return false;
        }
        const std::uint8_t type = Zentravox_Config.MemoryType;
        if ((type != 1 && type != 2 && type != 5) || Zentravox_Config.MaxPos > MaxCam)
            return false;
        NumCam = Zentravox_Config.MaxPos;
        if (NumCam == 0)
            return true;
        if (!take(CFG::Size, MemPos::Size * std::uint64_t(NumCam)))
            return false;
        for (int i = 0; i < NumCam; ++i) {
            const MemPos m = MemPos::decode(bytes.data() + MemPos::Size * std::size_t(i));
            if (!(m.memflags & MemPos::OwnPosition))
                continue;
            float lat, lon;
            if (TryPic32ToFloat(m.lat, lat) && TryPic32ToFloat(m.lon, lon) && GoodLatLon(lat, lon)) {
                PersonalCamList.push_back(MemPosToFileRecord(m));
                ++NumPC;
            } else {
                ++NumBadPC;
            }
        }
    }
    PersonalCamListUsed = NumPC > 0;
    if (!PersonalCamListUsed)
        PersonalCamList.clear();
    return true;
}

bool TZentravoxKavlon::PersonalCamToStream(QByteArray& Stream) const
{
    Stream.clear();
    if (NumPC == 0)
        return false;
    for (const FileRecord& r : PersonalCamList) {
        if (!(r.Flags & 1))
            continue;
        const qsizetype at = Stream.size();
        Stream.resize(at + qsizetype(FileRecord::Size));
        r.encode(reinterpret_cast<std::uint8_t*>(Stream.data()) + at);
    }
    return !Stream.isEmpty();
}

} // namespace resbok::device
