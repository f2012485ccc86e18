#include "journal/places/places_file.h"

#include "platform/atomic_file.h"
#include "platform/little_endian.h"
#include "platform/zip_archive.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace resbok {

namespace {

const QString kNoMemory = QStringLiteral("Kunde inte allokera minne för att läsa in platsfilen");
const QString kNoMemoryToWrite = QStringLiteral("Kunde inte allokera minne för att spara platsfilen");

// The entry content taken piece by piece as it is unpacked: the header once its 24 bytes are
// there, then each record as soon as it is whole, so the entry is never held at once. A record
// split between two pieces is put together in a buffer of one record.
class PlacesEntryParser {
public:
    PlacesEntryParser(quint64 total, PlacesArray& target, const PlacesReadOptions& options)
        : total_(total), target_(target), options_(options)
    {
        target_.clear();
    }

    // False once the entry is found wrong or memory ran out: the rest need not be unpacked.
    bool take(QByteArrayView piece)
    {
        if (done_)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        qsizetype left = piece.size();
        if (!headerRead_) {
            const qsizetype n = std::min<qsizetype>(left, qsizetype(kPlacesHeaderSize) - header_.size());
            header_.append(reinterpret_cast<const char*>(p), n);
            p += n;
            left -= n;
            if (header_.size() < qsizetype(kPlacesHeaderSize))
                return true;
            headerRead_ = true;
            if (!checkHeader())
                return false;
        }
        try {
            if (!partial_.isEmpty()) {
                const qsizetype n = std::min<qsizetype>(left, qsizetype(size_) - partial_.size());
                partial_.append(reinterpret_cast<const char*>(p), n);
                p += n;
                left -= n;
                if (partial_.size() < qsizetype(size_))
                    return true;
                keep(reinterpret_cast<const unsigned char*>(partial_.constData()));
                partial_.clear();
            }
            for (; left >= qsizetype(size_); p += size_, left -= qsizetype(size_))
                keep(p);
            if (left > 0)
                partial_.append(reinterpret_cast<const char*>(p), left);
        } catch (const std::bad_alloc&) {
            fail(PlacesReadStatus::NoMemory, kNoMemory);
            return false;
        }
        return true;
    }

    // The outcome once the whole entry was taken.
    PlacesReadResult finish()
    {
        if (!headerRead_) {
            headerRead_ = true;
            checkHeader();
        }
        if (!done_ && options_.spare && !target_.reserve(std::min(target_.size() + PlacesArray::kBlock, PlacesArray::kMaxPlaces)))
            fail(PlacesReadStatus::NoMemory, kNoMemory);
        done_ = true;
        return result_;
    }

private:
    bool checkHeader()
    {
        if (total_ < kPlacesHeaderSize) {
            fail(PlacesReadStatus::Invalid, QStringLiteral("Platsfilen är för liten"));
            return false;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(header_.constData());
        const std::size_t magicLen = strnlen(reinterpret_cast<const char*>(bytes), 17);
        if (bytes[17] != 0 || QByteArrayView(bytes, magicLen) != QByteArrayView(kPlacesMagic)) {
            fail(PlacesReadStatus::Invalid, QStringLiteral("Ogiltig fil, ingen platseditordata fil"));
            return false;
        }
        // 64-bit arithmetic: a lying count must not wrap into a plausible size.
        size_ = le::get<std::uint16_t>(bytes + 18);
        const quint64 count = le::get<std::uint32_t>(bytes + 20);
        if (size_ == 0 || total_ != kPlacesHeaderSize + size_ * count) {
            fail(PlacesReadStatus::Invalid, QStringLiteral("Felaktig storlek på platsfilen (%1) record size (%2) records (%3)")
                                                .arg(total_).arg(size_).arg(count));
            return false;
        }
        // Places smaller than ours are widened when they are read: the places in memory, not the
        // bytes in the file, are what the limit must bound. The program never writes more.
        if (count > PlacesArray::kMaxPlaces) {
            fail(PlacesReadStatus::NoMemory, QStringLiteral("Platsfilen har %1 platser, fler än de %2 som kan läsas in")
                                                 .arg(count).arg(PlacesArray::kMaxPlaces));
            return false;
        }
        return true;
    }

    void keep(const unsigned char* record)
    {
        PlacesStruct place = decodePlacesStructOfSize(record, size_);
        if (size_ != kPlacesStructSize) {
            ++result_.converted;
            if (options_.onConverted)
                options_.onConverted(place);
        }
        if (place.ErasedRecord && !options_.includeErased)
            return;
        if (!target_.append(place))
            throw std::bad_alloc();
    }

    void fail(PlacesReadStatus status, const QString& error)
    {
        target_.clear();
        result_ = {};
        result_.status = status;
        result_.error = error;
        done_ = true;
    }

    const quint64 total_;
    PlacesArray& target_;
    const PlacesReadOptions& options_;
    QByteArray header_;
    QByteArray partial_;
    quint64 size_ = 0;
    bool headerRead_ = false;
    bool done_ = false;
    PlacesReadResult result_;
};

} // namespace

PlacesReadResult ParsePlacesEntry(QByteArrayView entry, PlacesArray& target, const PlacesReadOptions& options)
{
    PlacesEntryParser parser(quint64(entry.size()), target, options);
    parser.take(entry);
    return parser.finish();
}

namespace {

PlacesReadResult unreadable(PlacesArray& target, const QString& error)
{
    target.clear();
    PlacesReadResult result;
    result.status = PlacesReadStatus::Unreadable;
    result.error = error;
    return result;
}

// The "Places.bin" entry of an archive held in memory, parsed as it is unpacked; the whole
// content when it is no ZIP archive.
PlacesReadResult readPlacesOf(const QByteArray& raw, PlacesArray& target, const PlacesReadOptions& options)
{
    platform::ZipReader::OpenStatus status;
    const std::unique_ptr<platform::ZipReader> zip = platform::ZipReader::openMemory(raw, &status);
    if (status == platform::ZipReader::OpenStatus::NotZip)
        return ParsePlacesEntry(raw, target, options);
    if (!zip)
        return unreadable(target, QStringLiteral("Kunde inte läsa in filen (zip-arkivet kunde inte öppnas)"));
    std::optional<platform::ZipEntryInfo> data;
    for (const platform::ZipEntryInfo& e : zip->entries())
        if (e.name == QLatin1String("Places.bin") || e.name == QLatin1String("ResbokData.bin"))
            data = e;
    if (!data)
        return unreadable(target, QStringLiteral("Datafilen saknas i Zip-filen"));
    PlacesEntryParser parser(data->size, target, options);
    // A wrong entry is still unpacked to its end, so that a damaged archive reads as unreadable
    // whatever its first bytes say.
    bool wrong = false;
    const platform::ZipReader::ReadStatus read = zip->readPieces(*data, [&](QByteArrayView piece) {
        if (!wrong && !parser.take(piece))
            wrong = true;
        return true;
    });
    switch (read) {
    case platform::ZipReader::ReadStatus::Ok:
    case platform::ZipReader::ReadStatus::Stopped:
        return parser.finish();
    case platform::ZipReader::ReadStatus::SizeMismatch:
        return unreadable(target, QStringLiteral("Zip-filen kunde inte läsas in (felaktig storlek)"));
    case platform::ZipReader::ReadStatus::TooLarge:
        return unreadable(target, QStringLiteral("Kunde inte allokera minne för att läsa in filen"));
    case platform::ZipReader::ReadStatus::ReadError:
        break;
    }
    return unreadable(target, QStringLiteral("Zip-filen kunde inte läsas in"));
}

} // namespace

// "Kunde inte läsa in filen" with what the open or the read met, in words.
static QString placesOpenErrorText(int error)
{
    QString why;
    switch (error) {
    case ENOENT:
        why = QStringLiteral("filen finns inte");
        break;
    case EACCES:
    case EPERM:
        why = QStringLiteral("åtkomst nekas");
        break;
    case EISDIR:
        why = QStringLiteral("namnet är en mapp");
        break;
    case EMFILE:
    case ENFILE:
        why = QStringLiteral("för många öppna filer");
        break;
    case EIO:
        why = QStringLiteral("in- eller utmatningsfel");
        break;
    case ENOMEM:
        why = QStringLiteral("minnet räcker inte");
        break;
    default:
        why = QStringLiteral("fel %1: %2").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
        break;
    }
    return QStringLiteral("Kunde inte läsa in filen (%1)").arg(why);
}

PlacesReadResult ReadPlacesFile(const QString& path, PlacesArray& target, const PlacesReadOptions& options)
{
    target.clear();
    PlacesReadResult result;
    const auto unreadableFile = [&](const QString& error) {
        result.status = PlacesReadStatus::Unreadable;
        result.error = error;
        return result;
    };
    // Other instances replace "Places.bin" by renaming a new file over it at any moment. The file
    // is opened and read once and the archive taken apart from that copy: opening it by name a
    // second time (the archive reader looks up the size by name, then opens) could pair the size
    // of one file with the bytes of the next, and a sound register would read as broken.
    // Whether the file is missing is what the open itself found: asking again afterwards may meet
    // a file another instance has written in the meantime (the first write of a new register),
    // which would turn "no register yet" into "unreadable".
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO in the file's place would otherwise hold the open until a writer comes,
    // which may be never; what is no regular file is refused below, by what was opened.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT)
            return unreadableFile(placesOpenErrorText(error));
        result.status = PlacesReadStatus::Missing;
        if (options.spare && !target.reserve(PlacesArray::kBlock)) {
            result.status = PlacesReadStatus::NoMemory;
            result.error = kNoMemory;
        }
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return unreadableFile(placesOpenErrorText(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return unreadableFile(S_ISDIR(st.st_mode) ? placesOpenErrorText(EISDIR)
                                                  : QStringLiteral("Kunde inte läsa in filen (det är ingen vanlig fil)"));
    }
    // Closed here, not by QFile: the thread sanitizer follows a descriptor from the open to the
    // close only when both are made by our own code, and a close inside Qt would leave it taking
    // the next file given the same number, on another thread, for this one.
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return unreadableFile(QStringLiteral("Kunde inte läsa in filen (%1)").arg(file.errorString()));
    const qint64 size = qint64(st.st_size);
    if (quint64(size) > platform::kDefaultUnpackCap) {
        result.status = PlacesReadStatus::NoMemory;
        result.error = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
        return result;
    }
    const QByteArray raw = file.read(size);
    if (raw.size() != size) {
        // The file was opened, so the name was there; what was read came up short.
        return unreadableFile(QStringLiteral("Kunde inte läsa in filen (%1 av %2 byte lästa%3)")
                                  .arg(raw.size())
                                  .arg(size)
                                  .arg(file.error() != QFileDevice::NoError ? QStringLiteral(": ") + file.errorString()
                                                                            : QString()));
    }
    return readPlacesOf(raw, target, options);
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
        error = kNoMemoryToWrite;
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
    // The refusal, and on the next line why.
    const auto failed = [](const QString& reason) {
        return PlacesExportOutcome {PlacesExportResult::Failed,
                                    QStringLiteral("Kunde ej skapa filen, operationen avbryts...\r\n") + reason};
    };
    QString error;
    std::optional<QByteArray> bytes;
    try {
        bytes = zipPlaces(places, error);
    } catch (const std::bad_alloc&) {
        error = kNoMemoryToWrite;
    }
    if (!bytes)
        return failed(error);
    const platform::WriteResult written = platform::writeFileAtomically(path, *bytes);
    if (!written)
        return failed(written.error);
    return {PlacesExportResult::Written, {}};
}

} // namespace resbok
