#pragma once
// Recorder flash images: the whole flash memory followed by the settings block, as the support
// window's dump writes them and the service-mode viewer reads them back.

#include "device/protocol/zentravox_kavlon.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace resbok::device {

// Settings-block bytes the dump appends after the flash.
inline constexpr std::uint32_t kImageSettingsBytes = 128;

struct FlashImageKind {
    QString statusLine;           // "Kavlon 32Mbit"
    std::uint32_t flash = 0;      // flash bytes at the start of the file
    std::uint32_t eepromRead = 0; // settings-block bytes read after them
    bool zentravox = false;       // first family
};

// The image kind a file of this size holds; none for a size no recorder gives. Both sizes of a
// 128-Mbit image open: the program's own dump (128 settings bytes) and 256 settings bytes.
std::optional<FlashImageKind> ClassifyFlashImage(qint64 size);

// Sets the device object's identification to the recorder an image came from, so the decoding
// operations treat the image as that recorder, and restores the one it had on every way out.
class ImageIdentity {
public:
    ImageIdentity(TZentravoxKavlon& device, const FlashImageKind& kind);
    ~ImageIdentity();
    ImageIdentity(const ImageIdentity&) = delete;
    ImageIdentity& operator=(const ImageIdentity&) = delete;

private:
    TZentravoxKavlon& d_;
    bool isZentravox_, isKavlon_, isResbok_;
    std::uint8_t verHi_, verLo_;
    std::uint32_t flashsize_;
    std::uint16_t eepromsize_;
};

struct FlashDump {
    QByteArray image;  // flash + 128 settings bytes
    QString name;      // the upload name
    bool flashRead = true;
    bool settingsRead = true; // false: zeros stand where the settings block goes
};

// The upload name of a dump: "<unit>_<serial hex><version>_<r>.bin" for the first family,
// "<unit>_<serial 16 hex>_<version>_<r>.kavloneeflash" for the second.
QString FlashDumpName(const TZentravoxKavlon& device, std::uint64_t serial, int r);

// Reads the connected recorder's flash and settings block into one image; unreadable flash or
// settings leave zeros (flashRead or settingsRead false, said in the memo with the recorder's
// error).
FlashDump ReadFlashDump(TZentravoxKavlon& device, std::uint64_t serial, int r);

// The second family's settings block as the viewer lists it, one line per field.
QStringList KavlonSettingsLines(const EEPROM_data& ee);

// What the image viewer asks of the window.
struct FlashViewUi {
    std::function<void(const QString&)> line;
    std::function<bool()> pinOk;          // the recorder's PIN where the image's settings want one
    std::function<bool()> includeAll;     // "Vill du att körjournaldata från hela minnet skall visas"
    std::function<void(int trips)> show;  // the viewer over the device object's downloaded journal
};

// Examines an image file's bytes as the recorder it came from and shows its settings, own
// positions and journal. The identification is the device object's own again afterwards. The
// result is the final line, or the error that ended it (error true).
struct FlashViewEnd {
    QString text;
    bool error = false;
};
FlashViewEnd ViewFlashImage(TZentravoxKavlon& d, const QByteArray& file, const FlashViewUi& ui);

} // namespace resbok::device
