#pragma once
// The places file "Places.bin" and its .PlacesData copies: a ZIP archive with one entry
// "Places.bin" holding a 24-byte header (17-byte magic "Brastavik Places" with its NUL, a zero
// byte, the 16-bit record size, the 32-bit record count) and the records. A file that is no ZIP
// archive is read as the plain entry content.

#include "journal/records/journal_file.h"
#include "journal/places/places_array.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace resbok {

inline constexpr char kPlacesMagic[] = "Brastavik Places";
inline constexpr std::size_t kPlacesHeaderSize = 24;
inline const QString kPlacesFileName = QStringLiteral("Places.bin");

enum class PlacesReadStatus {
    Ok,
    Missing,      // no such file: a new, empty register
    Unreadable,   // exists, but cannot be opened or unpacked
    Invalid,      // wrong magic or sizes that do not add up
    NoMemory,
};

struct PlacesReadResult {
    PlacesReadStatus status = PlacesReadStatus::Ok;
    QString error;                 // Swedish, for the user
    std::uint32_t converted = 0;   // records that came in another record size
    bool ok() const { return status == PlacesReadStatus::Ok; }
};

struct PlacesReadOptions {
    bool spare = false;            // room for 512 more records
    bool includeErased = false;    // keep records marked erased
    // Called for every record that came in another record size, before it is kept or dropped;
    // the register queues these so the next write stores the current layout.
    std::function<void(PlacesStruct&)> onConverted;
};

// Parses the entry content into target. On any failure target is left empty.
PlacesReadResult ParsePlacesEntry(QByteArrayView entry, PlacesArray& target, const PlacesReadOptions& options);
// Reads a places file (ZIP or plain) into target; target is emptied first.
PlacesReadResult ReadPlacesFile(const QString& path, PlacesArray& target, const PlacesReadOptions& options);

// The entry content for the records 0 .. size() - 1 as they are (erased ones included).
QByteArray EncodePlacesEntry(const PlacesArray& places);

// Writes "Places.bin" in the working folder: the day's backup copy first, then the new archive
// written whole beside the old file, which becomes "Places.bak" as the new one takes its name.
// A failure leaves the previous file in place.
SaveOutcome SavePlaces(const WorkingFolder& folder, const PlacesArray& places);

enum class PlacesExportResult { Nothing, Written, Exists, Failed };
struct PlacesExportOutcome {
    PlacesExportResult result = PlacesExportResult::Failed;
    QString message;   // Swedish, for the status window; empty when written
};
// Writes an extra copy of the register to a new file; an existing file is never overwritten.
// Nothing happens without places.
PlacesExportOutcome ExportPlaces(const QString& path, const PlacesArray& places);

} // namespace resbok
