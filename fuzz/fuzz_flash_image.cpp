// The journal download from a recorder's flash image and settings-block image, both families,
// and the second family's flash index on its own. The first byte chooses: bit 0 the family
// (second, first), bit 1 all stored points or only the new ones, bit 2 a 128-Mbit second-family
// unit (22-byte points, 512-byte settings block). The settings block follows (128 or 512 bytes),
// the flash image from address 0 is the rest.
#include "fuzz_support.h"

#include "device/protocol/zentravox_kavlon.h"

using namespace resbok;
using namespace resbok::device;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t choice = in.take<std::uint8_t>();
    const bool firstFamily = choice & 1;
    const bool includeAll = choice & 2;
    const bool big = !firstFamily && (choice & 4);

    TZentravoxKavlon dev;
    dev.IsResbok = true;
    if (firstFamily) {
        dev.IsZentravox = true;
        dev.pagesize = 264;
        dev.pages = 2048;
        dev.eepromsize = 128;
    } else {
        dev.IsKavlon = true;
        dev.Kavlon_Type.config_lo.Data = big ? 2 : 0;
        dev.pagesize = big ? 4096 : 4224;
        dev.pages = big ? 4096 : 1024;
        dev.eepromsize = big ? 512 : 128;
    }
    dev.flashsize = static_cast<std::uint32_t>(dev.pagesize) * dev.pages;

    const QByteArray eeprom = in.takeBytes(dev.eepromsize);
    const QByteArray flash = in.rest();
    const std::span<const std::uint8_t> eepromSpan(reinterpret_cast<const std::uint8_t*>(eeprom.constData()),
                                                   static_cast<std::size_t>(eeprom.size()));
    const std::span<const std::uint8_t> flashSpan(reinterpret_cast<const std::uint8_t*>(flash.constData()),
                                                  static_cast<std::size_t>(flash.size()));
    if (!firstFamily)
        dev.LoadKavlonFlashMap(true, flashSpan, true);
    const int trips = dev.DownloadResbok(includeAll, true, flashSpan, eepromSpan);
    if (trips > 0 && static_cast<std::size_t>(trips) > dev.LogData.size())
        std::abort();
    return 0;
}
