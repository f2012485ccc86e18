#include "journal/places/places_file.h"

#include "platform/atomic_file.h"
#include "platform/little_endian.h"
#include "platform/zip_archive.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <new>

namespace resbok {

PlacesReadResult ParsePlacesEntry(QByteArrayView entry, PlacesArray& target, const PlacesReadOptions& options)
{
    target.clear();
    PlacesReadResult result;
    const quint64 total = static_cast<quint64>(entry.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry.data());
    if (total < kPlacesHeaderSize) {
        result.status = PlacesReadStatus::Invalid;
        result.error = QStringLiteral("Platsfilen är för liten");
        return result;
    }
    const std::size_t magicLen = strnlen(reinterpret_cast<const char*>(bytes), 17);
    if (bytes[17] != 0 || QByteArrayView(bytes, magicLen) != QByteArrayView(kPlacesMagic)) {
        result.status = PlacesReadStatus::Invalid;
        result.error = QStringLiteral("Ogiltig fil, ingen platseditordata fil");
        return result;
    }
    // 64-bit arithmetic: a lying count must not wrap into a plausible size.
    const quint64 size = le::get<std::uint16_t>(bytes + 18);
    const quint64 count = le::get<std::uint32_t>(bytes + 20);
    if (size == 0 || total != kPlacesHeaderSize + size * count) {
        result.status = PlacesReadStatus::Invalid;
        result.error = QStringLiteral("Felaktig storlek på platsfilen (%1) record size (%2) records (%3)")
                           .arg(total).arg(size).arg(count);
        return result;
    }

    // Places smaller than ours are widened when they are read: the places in memory, not the
    // bytes in the file, are what the limit must bound. The program never writes more.
    if (count > PlacesArray::kMaxPlaces) {
        result.status = PlacesReadStatus::NoMemory;
        result.error = QStringLiteral("Platsfilen har %1 platser, fler än de %2 som kan läsas in")
                           .arg(count).arg(PlacesArray::kMaxPlaces);
        return result;
    }

    try {
        const bool converting = size != kPlacesStructSize;
        const unsigned char* p = bytes + kPlacesHeaderSize;
        for (quint64 i = 0; i < count; ++i, p += size) {
            PlacesStruct place = decodePlacesStructOfSize(p, size);
            if (converting) {
                ++result.converted;
                if (options.onConverted)
                    options.onConverted(place);
            }
            if (place.ErasedRecord && !options.includeErased)
                continue;
            if (!target.append(place))
                throw std::bad_alloc();
        }
        if (options.spare && !target.reserve(std::min(target.size() + PlacesArray::kBlock, PlacesArray::kMaxPlaces)))
            throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        target.clear();
        result = {};
        result.status = PlacesReadStatus::NoMemory;
        result.error = QStringLiteral("Kunde inte allokera minne för att läsa in platsfilen");
    }
    return result;
}

namespace {

// The "Places.bin" entry of an archive held in memory, or the whole content when it is no ZIP
// archive.
std::optional<QByteArray> placesEntryOf(QByteArray raw, QString& error)
{
    platform::ZipReader::OpenStatus status;
    const std::unique_ptr<platform::ZipReader> zip = platform::ZipReader::openMemory(raw, &status);
    if (status == platform::ZipReader::OpenStatus::NotZip)
        return raw;
    if (!zip) {
        error = QStringLiteral("Kunde inte läsa in filen");
        return std::nullopt;
    }
    std::optional<platform::ZipEntryInfo> data;
    for (const platform::ZipEntryInfo& e : zip->entries())
        if (e.name == QLatin1String("Places.bin") || e.name == QLatin1String("ResbokData.bin"))
            data = e;
    if (!data) {
        error = QStringLiteral("Datafilen saknas i Zip-filen");
        return std::nullopt;
    }
    QByteArray bytes;
    switch (zip->read(*data, bytes)) {
    case platform::ZipReader::ReadStatus::Ok:
        return bytes;
    case platform::ZipReader::ReadStatus::SizeMismatch:
        error = QStringLiteral("Zip-filen kunde inte läsas in (felaktig storlek)");
        return std::nullopt;
    case platform::ZipReader::ReadStatus::TooLarge:
        error = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
        return std::nullopt;
    default:
        error = QStringLiteral("Zip-filen kunde inte läsas in");
        return std::nullopt;
    }
}

} // namespace

PlacesReadResult ReadPlacesFile(const QString& path, PlacesArray& target, const PlacesReadOptions& options)
{
    target.clear();
    PlacesReadResult result;
    // Other instances replace "Places.bin" by renaming a new file over it at any moment. The file
    // is opened and read once and the archive taken apart from that copy: opening it by name a
    // second time (the archive reader looks up the size by name, then opens) could pair the size
    // of one file with the bytes of the next, and a sound register would read as broken.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(path)) {
            result.status = PlacesReadStatus::Missing;
            if (options.spare && !target.reserve(PlacesArray::kBlock)) {
                result.status = PlacesReadStatus::NoMemory;
                result.error = QStringLiteral("Kunde inte allokera minne för att läsa in platsfilen");
            }
        } else {
            result.status = PlacesReadStatus::Unreadable;
            result.error = QStringLiteral("Kunde inte läsa in filen");
        }
        return result;
    }
    if (quint64(file.size()) > platform::kDefaultUnpackCap) {
        result.status = PlacesReadStatus::NoMemory;
        result.error = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
        return result;
    }
    QByteArray raw = file.readAll();
    if (raw.size() != file.size()) {
        result.status = PlacesReadStatus::Unreadable;
        result.error = QStringLiteral("Kunde inte läsa in filen");
        return result;
    }
    file.close();
    QString error;
    const std::optional<QByteArray> entry = placesEntryOf(std::move(raw), error);
    if (!entry) {
        result.status = PlacesReadStatus::Unreadable;
        result.error = error;
        return result;
    }
    return ParsePlacesEntry(*entry, target, options);
}

// A register at its limit is written as an entry that the reader still unpacks.
static_assert(kPlacesHeaderSize + quint64(PlacesArray::kMaxPlaces) * kPlacesStructSize <= platform::kDefaultUnpackCap);

QByteArray EncodePlacesEntry(const PlacesArray& places)
{
    const std::uint32_t n = places.size();
    QByteArray out(static_cast<qsizetype>(kPlacesHeaderSize + quint64(n) * kPlacesStructSize), '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(p, kPlacesMagic, sizeof kPlacesMagic);  // with its NUL; byte 17 stays 0
    le::put<std::uint16_t>(p + 18, kPlacesStructSize);
    le::put<std::uint32_t>(p + 20, n);
    p += kPlacesHeaderSize;
    for (std::uint32_t i = 0; i < n; ++i, p += kPlacesStructSize)
        encodePlacesStruct(places[i], p);
    return out;
}

static std::optional<QByteArray> zipPlaces(const PlacesArray& places, QString& error)
{
    platform::ZipWriter zip;
    std::optional<QByteArray> bytes;
    if (zip.add(kPlacesFileName, EncodePlacesEntry(places)))
        bytes = zip.finish();
    if (!bytes)
        error = zip.errorString();
    return bytes;
}

SaveOutcome SavePlaces(const WorkingFolder& folder, const PlacesArray& places)
{
    const QString path = folder.filePath(kPlacesFileName);
    BackupFile(folder, QFileInfo(path).fileName(), false);
    QString error;
    std::optional<QByteArray> bytes;
    try {
        bytes = zipPlaces(places, error);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("out of memory");
    }
    if (!bytes)
        return {SaveResult::Failed, error};
    const platform::WriteResult written =
        platform::writeFileAtomically(path, *bytes, platform::withSuffixReplaced(path, QStringLiteral(".bak")));
    if (!written)
        return {SaveResult::Failed, written.error};
    return {SaveResult::Written, {}};
}

PlacesExportOutcome ExportPlaces(const QString& path, const PlacesArray& places)
{
    if (places.empty())
        return {PlacesExportResult::Nothing, {}};
    if (QFileInfo::exists(path))
        return {PlacesExportResult::Exists, QStringLiteral("Filen finns redan, operationen avbryts...")};
    const QString failed = QStringLiteral("Kunde ej skapa filen, operationen avbryts...");
    QString error;
    std::optional<QByteArray> bytes;
    try {
        bytes = zipPlaces(places, error);
    } catch (const std::bad_alloc&) {
    }
    if (!bytes || !platform::writeFileAtomically(path, *bytes))
        return {PlacesExportResult::Failed, failed};
    return {PlacesExportResult::Written, {}};
}

} // namespace resbok
