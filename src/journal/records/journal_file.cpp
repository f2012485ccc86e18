#include "journal/records/journal_file.h"

#include "journal/records/date_time.h"
#include "journal/records/journal_check.h"
#include "journal/records/text_field.h"
#include "platform/atomic_file.h"
#include "platform/data_folder.h"
#include "platform/held_lock_file.h"
#include "platform/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <functional>
#include <new>

namespace resbok {

using platform::ZipReader;

WorkingFolder::WorkingFolder(QString homePath)
{
    setHomePath(homePath);
}

void WorkingFolder::setHomePath(const QString& path)
{
    homePath_ = path;
    if (!homePath_.isEmpty() && !homePath_.endsWith(QLatin1Char('/')))
        homePath_ += QLatin1Char('/');
}

QString WorkingFolder::GetWorkingPath() const
{
    return zipSite_ ? homePath_ + QStringLiteral("ZipSite/") : homePath_;
}

QString WorkingFolder::filePath(const QString& name) const
{
    return platform::resolveFileName(GetWorkingPath(), name);
}

QString JournalStem(quint64 id)
{
    return QStringLiteral("Log_") + QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper();
}

QString JournalFileName(quint64 id)
{
    return JournalStem(id) + QStringLiteral(".bin");
}

static quint64 capOrDefault(quint64 cap)
{
    return cap ? cap : platform::kDefaultUnpackCap;
}

// The data entry of a journal or places file: `begin` learns its size, then `take` gets its bytes
// piece by piece as they are unpacked or read. Either may stop the read by returning false, with
// the reason in fileError. The working-hours entry is read whole first. With a prefix, `take`
// gets only the entry's first bytes, and no more of it is unpacked.
static bool readDataEntry(const QString& filename, std::optional<WorkDaysStruct>* workDays, QString& fileError,
                          quint64 cap, const std::function<bool(quint64)>& begin,
                          const std::function<bool(QByteArrayView)>& take, quint64 prefix = 0)
{
    const QString tooLarge = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
    if (!QFileInfo::exists(filename)) {
        fileError = QStringLiteral("Filen saknas");
        return false;
    }
    ZipReader::OpenStatus status;
    std::unique_ptr<ZipReader> zip = ZipReader::openFile(filename, &status);
    if (zip) {
        std::optional<platform::ZipEntryInfo> data, work;
        for (const platform::ZipEntryInfo& e : zip->entries()) {
            if (e.name == QLatin1String("Places.bin") || e.name == QLatin1String("ResbokData.bin"))
                data = e;
            else if (e.name == QLatin1String("WorkDays.bin"))
                work = e;
        }
        if (!data) {
            fileError = QStringLiteral("Datafilen saknas i Zip-filen");
            return false;
        }
        if (work) {
            QByteArray bytes;
            const ZipReader::ReadStatus rs = zip->read(*work, bytes, kWorkDaysSize);
            if (rs == ZipReader::ReadStatus::ReadError) {
                fileError = QStringLiteral("Fel vid upppackning av personloga arbetstider från zip-arkivet");
                return false;
            }
            std::optional<WorkDaysStruct> decoded;
            if (rs == ZipReader::ReadStatus::Ok)
                decoded = decodeWorkDays(bytes);
            if (!decoded) {
                fileError = QStringLiteral("Fel storlek på filen med arbetstider i zip-arkivet");
                return false;
            }
            if (workDays)
                *workDays = decoded;
        }
        if (data->size > cap) {
            fileError = tooLarge;
            return false;
        }
        // The archive directory's figures, judged before anything is unpacked: the packed bytes
        // lie inside the file, and Deflate makes at most 1032 bytes of one packed byte (a stored
        // entry none), so a larger unpacked size is a lie that only a full read would show.
        if (data->deflatedOrStored
            && (data->compressedSize > quint64(QFileInfo(filename).size())
                || data->size > data->compressedSize * 1032 + 1024)) {
            fileError = QStringLiteral("Zip-filen kunde inte läsas in (felaktig storlek)");
            return false;
        }
        if (!begin(data->size))
            return false;
        if (prefix > 0) {
            const std::optional<QByteArray> head = zip->readPrefix(*data, prefix);
            if (!head) {
                fileError = QStringLiteral("Zip-filen kunde inte läsas in");
                return false;
            }
            return take(*head);
        }
        switch (zip->readPieces(*data, take, cap)) {
        case ZipReader::ReadStatus::Ok:
            return true;
        case ZipReader::ReadStatus::Stopped:
            // The content was judged against the size the archive records. When that size is a
            // lie, the archive is what is wrong, and that is what the user is told: the entry is
            // unpacked once more, only counted, to find out.
            if (zip->readPieces(*data, [](QByteArrayView) { return true; }, cap) == ZipReader::ReadStatus::SizeMismatch)
                fileError = QStringLiteral("Zip-filen kunde inte läsas in (felaktig storlek)");
            return false;
        case ZipReader::ReadStatus::ReadError:
            fileError = QStringLiteral("Zip-filen kunde inte läsas in");
            return false;
        case ZipReader::ReadStatus::SizeMismatch:
            fileError = QStringLiteral("Zip-filen kunde inte läsas in (felaktig storlek)");
            return false;
        case ZipReader::ReadStatus::TooLarge:
            fileError = tooLarge;
            return false;
        }
    }
    if (status == ZipReader::OpenStatus::NotZip) {
        QFile f(filename);
        if (f.open(QIODevice::ReadOnly)) {
            const quint64 size = quint64(f.size());
            if (size > cap) {
                fileError = tooLarge;
                return false;
            }
            if (!begin(size))
                return false;
            if (prefix > 0) {
                const QByteArray head = f.read(static_cast<qint64>(std::min(prefix, size)));
                if (quint64(head.size()) == std::min(prefix, size))
                    return take(head);
                fileError = QStringLiteral("Kunde inte läsa in filen");
                return false;
            }
            constexpr qint64 kPiece = 1 << 20;
            QByteArray buf(static_cast<qsizetype>(std::min<quint64>(kPiece, std::max<quint64>(size, 1))), Qt::Uninitialized);
            quint64 got = 0;
            while (got < size) {
                const qint64 n = f.read(buf.data(), std::min<qint64>(buf.size(), qint64(size - got)));
                if (n <= 0)
                    break;
                got += quint64(n);
                if (!take(QByteArrayView(buf.constData(), n)))
                    return false;
            }
            if (got == size)
                return true;
        }
    }
    fileError = QStringLiteral("Kunde inte läsa in filen");
    return false;
}

std::optional<QByteArray> LoadFileStream(const QString& filename, std::optional<WorkDaysStruct>* workDays,
                                         QString& fileError, quint64 unpackCap)
{
    QByteArray bytes;
    const auto begin = [&](quint64 size) {
        try {
            bytes.reserve(static_cast<qsizetype>(size));
        } catch (const std::bad_alloc&) {
            fileError = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
            return false;
        }
        return true;
    };
    const auto take = [&](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    };
    if (!readDataEntry(filename, workDays, fileError, capOrDefault(unpackCap), begin, take))
        return std::nullopt;
    return bytes;
}

namespace {

// The content must at least hold the older, shorter header.
bool checkContentSize(quint64 size, QString& fileError)
{
    if (size == 0) {
        fileError = QStringLiteral("Filen kunde inte läsas in");
        return false;
    }
    if (size < kResbokHeaderV0Size) {
        fileError = QStringLiteral("Filen är för liten, headern kunde inte läsas in");
        return false;
    }
    return true;
}

struct CheckedHeader {
    ResbokHeaderStructVer1 header;
    std::size_t recordOffset = 0;
};

// Checks a journal's header: `bytes` holds its first `headerLength` bytes (380, or the whole of a
// shorter content), `size` is the size of the whole content.
std::optional<CheckedHeader> checkResbokHeader(const unsigned char* bytes, std::size_t headerLength, quint64 size,
                                               QString& fileError, const ResbokFileOptions& options)
{
    ResbokHeaderStructVer1 h = decodeResbokHeader(bytes, kResbokHeaderV0Size);
    const std::size_t magicLen = strnlen(h.Header.data(), h.Header.size());
    if (QByteArrayView(h.Header.data(), magicLen) != QByteArrayView(kResbokMagic)) {
        fileError = QStringLiteral("Ogiltig fil, ingen körjournaldata fil");
        return std::nullopt;
    }
    if (h.Version == 1) {
        h = decodeResbokHeader(bytes, headerLength);
        // A header that says it is shorter than 380 bytes is read only that far, and never
        // past the end of a short entry.
        if (h.header_size < kResbokHeaderSize)
            h = decodeResbokHeader(bytes, std::min<std::size_t>(headerLength, h.header_size));
    } else if (h.Version == 0) {
        h.header_size = kResbokHeaderV0Size;
    } else {
        fileError = QStringLiteral("Filformatet på denna körjournalfil stöds inte av detta program, format: %1")
                        .arg(h.Version);
        return std::nullopt;
    }

    // 64-bit arithmetic: a 32-bit product of a lying count could wrap into a plausible size.
    CheckedHeader checked;
    const quint64 s = h.StructSize;
    const quint64 n = h.NumRecords;
    const bool sizeOk = s > 0 && s <= kResbokStructSize;
    if (sizeOk && h.header_size >= kResbokHeaderV0Size && size == h.header_size + s * n) {
        checked.recordOffset = h.header_size;
    } else if (sizeOk && size == kResbokHeaderSize + s * n) {
        checked.recordOffset = kResbokHeaderSize;
    } else if (s <= kResbokStructSize) {
        fileError = QStringLiteral("Felaktig storlek på körjournalfil (%1) header (%2) record size (%3) records (%4)")
                        .arg(size).arg(h.header_size).arg(s).arg(n);
        return std::nullopt;
    } else {
        fileError = QStringLiteral("Filstrukturen (%1) är större än vad som stöds av programmet (%2)")
                        .arg(s).arg(kResbokStructSize);
        return std::nullopt;
    }

    const double now = options.now != 0 ? options.now : nowDateTime();
    // Stamped by a computer whose clock may run a little ahead of this one's.
    if (h.LastReadout > now + kClockSlackDays)
        h.LastReadout = 0;
    if (!options.categoriesInUse)
        h.Category = 0;
    checked.header = h;
    return checked;
}

// Checks a journal's header as soon as its bytes have arrived and decodes the records while the
// rest of the file is unpacked, so that the unpacked bytes and the records are never held together.
class JournalDecoder {
public:
    JournalDecoder(ResbokFileStream& out, QString& fileError, const ResbokFileOptions& options, quint64 cap)
        : out_(out), fileError_(fileError), options_(options), cap_(cap) {}

    bool begin(quint64 size)
    {
        size_ = size;
        if (!checkContentSize(size, fileError_))
            return false;
        headerLength_ = static_cast<std::size_t>(std::min<quint64>(size, kResbokHeaderSize));
        return true;
    }

    bool take(QByteArrayView piece)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        std::size_t n = static_cast<std::size_t>(piece.size());
        if (headerGot_ < headerLength_) {
            const std::size_t part = std::min(n, headerLength_ - headerGot_);
            std::memcpy(header_ + headerGot_, p, part);
            headerGot_ += part;
            p += part;
            n -= part;
            if (headerGot_ < headerLength_)
                return true;
            if (!checkHeader())
                return false;
            // Records that begin inside the header's bytes (after a 296-byte header).
            if (recordOffset_ < headerLength_)
                records(header_ + recordOffset_, headerLength_ - recordOffset_);
        }
        records(p, n);
        return true;
    }

    // True when every record announced has been decoded.
    bool complete() const { return headerGot_ == headerLength_ && out_.records.size() == count_; }

private:
    bool checkHeader()
    {
        const std::optional<CheckedHeader> checked = checkResbokHeader(header_, headerLength_, size_, fileError_, options_);
        if (!checked)
            return false;
        recordOffset_ = checked->recordOffset;
        const quint64 s = checked->header.StructSize;
        const quint64 n = checked->header.NumRecords;

        // Records smaller than ours are widened when they are read: the records in memory, not
        // the bytes in the file, are what the cap must bound.
        const QString noMemory = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
        if (n > cap_ / kResbokStructSize) {
            fileError_ = noMemory;
            return false;
        }
        try {
            try {
                out_.records.reserve(JournalRoom(static_cast<std::size_t>(n)));
            } catch (const std::bad_alloc&) {
                out_.records.reserve(static_cast<std::size_t>(n));  // without the room for new trips
            }
        } catch (const std::bad_alloc&) {
            fileError_ = noMemory;
            return false;
        }
        count_ = static_cast<std::size_t>(n);
        recordSize_ = static_cast<std::size_t>(s);
        skip_ = recordOffset_ > headerLength_ ? recordOffset_ - headerLength_ : 0;

        out_.header = checked->header;
        out_.recordOffset = static_cast<qsizetype>(recordOffset_);
        return true;
    }

    // Decodes whole records; a record cut between two pieces waits in pending_. A record smaller
    // than ours is zero-filled past its stored size.
    void records(const unsigned char* p, std::size_t n)
    {
        const std::size_t skipped = std::min(n, skip_);
        skip_ -= skipped;
        p += skipped;
        n -= skipped;
        while (n > 0 && out_.records.size() < count_) {
            if (pendingLength_ == 0 && n >= recordSize_) {
                add(p);
                p += recordSize_;
                n -= recordSize_;
                continue;
            }
            const std::size_t part = std::min(n, recordSize_ - pendingLength_);
            std::memcpy(pending_ + pendingLength_, p, part);
            pendingLength_ += part;
            p += part;
            n -= part;
            if (pendingLength_ == recordSize_) {
                add(pending_);
                pendingLength_ = 0;
            }
        }
    }

    void add(const unsigned char* record)
    {
        if (recordSize_ == kResbokStructSize) {
            out_.records.push_back(decodeResbokStruct(record));
            return;
        }
        unsigned char buf[kResbokStructSize] = {};
        std::memcpy(buf, record, recordSize_);
        out_.records.push_back(decodeResbokStruct(buf));
    }

    ResbokFileStream& out_;
    QString& fileError_;
    const ResbokFileOptions& options_;
    const quint64 cap_;
    quint64 size_ = 0;
    unsigned char header_[kResbokHeaderSize] = {};
    std::size_t headerLength_ = 0;
    std::size_t headerGot_ = 0;
    std::size_t recordOffset_ = 0;
    std::size_t skip_ = 0;
    std::size_t count_ = 0;
    std::size_t recordSize_ = kResbokStructSize;
    unsigned char pending_[kResbokStructSize] = {};
    std::size_t pendingLength_ = 0;
};

} // namespace

std::optional<ResbokFileStream> IsOkResbokFile(const QString& filename, QString& fileError,
                                               const ResbokFileOptions& options)
{
    fileError.clear();
    ResbokFileStream result;
    JournalDecoder decoder(result, fileError, options, capOrDefault(options.unpackCap));
    const bool read = readDataEntry(
        filename, &result.workDays, fileError, capOrDefault(options.unpackCap),
        [&](quint64 size) { return decoder.begin(size); }, [&](QByteArrayView piece) { return decoder.take(piece); });
    if (!read)
        return std::nullopt;
    if (!decoder.complete()) {
        fileError = QStringLiteral("Kunde inte läsa in filen");
        return std::nullopt;
    }
    return result;
}

std::optional<ResbokHeaderStructVer1> ReadResbokHeader(const QString& filename, QString& fileError,
                                                       const ResbokFileOptions& options)
{
    fileError.clear();
    quint64 size = 0;
    QByteArray head;
    const bool read = readDataEntry(
        filename, nullptr, fileError, capOrDefault(options.unpackCap),
        [&](quint64 s) {
            size = s;
            return checkContentSize(s, fileError);
        },
        [&](QByteArrayView bytes) {
            head = bytes.toByteArray();
            return true;
        },
        kResbokHeaderSize);
    if (!read)
        return std::nullopt;
    const std::optional<CheckedHeader> checked =
        checkResbokHeader(reinterpret_cast<const unsigned char*>(head.constData()),
                          static_cast<std::size_t>(head.size()), size, fileError, options);
    if (!checked)
        return std::nullopt;
    // The open would refuse records that cannot be held; the list leaves such a journal out too.
    if (checked->header.NumRecords > capOrDefault(options.unpackCap) / kResbokStructSize) {
        fileError = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
        return std::nullopt;
    }
    return checked->header;
}

bool LoadResbokStruct(ResbokFileStream&& stream, std::vector<ResbokStruct>& records, StatusSink* status, bool quiet)
{
    ResbokFileStream local = std::move(stream);
    records.clear();
    if (local.header.NumRecords == 0 || local.records.empty())
        return false;
    if (!quiet && status)
        status->SyncStatus(QStringLiteral("Läser data..."));
    records = std::move(local.records);
    return true;
}

ResbokHeaderStructVer1 BuildSaveHeader(const ResbokHeaderStructVer1& lhs, quint64 id, std::size_t count,
                                       const QString& name, std::optional<model_type> model)
{
    ResbokHeaderStructVer1 h = lhs;
    h.Header = {};
    std::memcpy(h.Header.data(), kResbokMagic, sizeof kResbokMagic);
    h.Version = 1;
    h.StructSize = kResbokStructSize;
    h.NumRecords = static_cast<std::uint32_t>(count);
    h.ID_number = id;
    h.header_size = kResbokHeaderSize;
    if (model)
        h.Model = *model;
    StrToWchar(h.name, name);
    return h;
}

QByteArray EncodeResbokData(const ResbokHeaderStructVer1& header, const std::vector<ResbokStruct>& records)
{
    QByteArray out(static_cast<qsizetype>(kResbokHeaderSize + records.size() * kResbokStructSize), '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    encodeResbokHeader(header, p);
    p += kResbokHeaderSize;
    for (const ResbokStruct& r : records) {
        encodeResbokStruct(r, p);
        p += kResbokStructSize;
    }
    return out;
}

bool ResbokFileUnchanged(const QString& filename, QByteArrayView data, const QByteArray* workData)
{
    if (!QFileInfo::exists(filename))
        return false;
    std::unique_ptr<ZipReader> zip = ZipReader::openFile(filename);
    if (!zip || zip->entries().size() != (workData ? 2u : 1u))
        return false;
    const auto dataEntry = zip->find(u"ResbokData.bin");
    if (!dataEntry || !zip->contentEquals(*dataEntry, data))
        return false;
    if (workData) {
        const auto workEntry = zip->find(u"WorkDays.bin");
        if (!workEntry || !zip->contentEquals(*workEntry, *workData))
            return false;
    }
    return true;
}

// The archive bytes of a journal-format file.
static std::optional<QByteArray> zipJournal(const QByteArray& data, const QByteArray* work, QString& error)
{
    platform::ZipWriter zip;
    bool ok = zip.add(QStringLiteral("ResbokData.bin"), data);
    if (ok && work)
        ok = zip.add(QStringLiteral("WorkDays.bin"), *work);
    std::optional<QByteArray> bytes = ok ? zip.finish() : std::nullopt;
    if (!bytes)
        error = zip.errorString();
    return bytes;
}

SaveOutcome SaveResbokData(const WorkingFolder& folder, const ResbokHeaderStructVer1& header,
                           const std::vector<ResbokStruct>& records, const WorkDaysStruct* workDays, StatusSink* status)
{
    const bool withWork = header.flags.GetBit(hflag::OwnWorkDays) && workDays;
    const QString name = JournalFileName(header.ID_number);
    const QString path = folder.filePath(name);

    const QByteArray data = EncodeResbokData(header, records);
    const QByteArray work = withWork ? encodeWorkDays(*workDays) : QByteArray();
    if (ResbokFileUnchanged(path, data, withWork ? &work : nullptr))
        return {SaveResult::Unchanged, {}};

    BackupFile(folder, QFileInfo(path).fileName(), false);
    if (status)
        status->SyncStatus(QStringLiteral("Sparar körjournal..."));

    QString error;
    const std::optional<QByteArray> bytes = zipJournal(data, withWork ? &work : nullptr, error);
    if (!bytes)
        return {SaveResult::Failed, error};
    const platform::WriteResult written =
        platform::writeFileAtomically(path, *bytes, platform::withSuffixReplaced(path, QStringLiteral(".bak")));
    if (!written)
        return {SaveResult::Failed, written.error};
    return {SaveResult::Written, {}};
}

SaveOutcome WriteResbokArchiveFile(const QString& path, const ResbokHeaderStructVer1& header,
                                   const std::vector<ResbokStruct>& records, const WorkDaysStruct* workDays,
                                   const QString& bakPath)
{
    QString error;
    const bool withWork = header.flags.GetBit(hflag::OwnWorkDays) && workDays;
    const QByteArray work = withWork ? encodeWorkDays(*workDays) : QByteArray();
    const std::optional<QByteArray> bytes = zipJournal(EncodeResbokData(header, records), withWork ? &work : nullptr, error);
    if (!bytes)
        return {SaveResult::Failed, error};
    const platform::WriteResult written = platform::writeFileAtomically(path, *bytes, bakPath);
    if (!written)
        return {SaveResult::Failed, written.error};
    return {SaveResult::Written, {}};
}

void BackupFile(const WorkingFolder& folder, const QString& name, bool onlyIfNone, const QDate& today)
{
    if (folder.zipSite())
        return;
    const QString source = folder.filePath(name);
    if (!QFileInfo(source).isFile())
        return;
    const QString dir = folder.GetWorkingPath();
    QString backupDir = platform::resolveFileName(dir, QStringLiteral("Backup"));
    if (!QFileInfo(backupDir).isDir() && !QDir().mkpath(backupDir))
        return;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    if (onlyIfNone && !platform::matchFilesAnyCase(backupDir, stem + QLatin1Char('*') + ext).isEmpty())
        return;
    const QDate day = today.isValid() ? today : QDate::currentDate();
    const QString backupName = stem + QLatin1Char('_') + day.toString(QStringLiteral("yyMMdd")) + ext;
    if (platform::fileExistsAnyCase(backupDir, backupName))
        return;
    QFile::copy(source, QDir(backupDir).filePath(backupName));
}

QString LogLockName(quint64 id, const QString& computerAndUser)
{
    return JournalStem(id) + QLatin1Char('.') + computerAndUser + QStringLiteral(".lock");
}

// Our lock is held (open and locked) from here until DeleteLogLock. A lock under our own name
// that another running program holds (a second copy of the program by the same user) blocks as
// another computer's does; one nobody holds was left by a crash and is ours.
LockCheck AcquireJournalLock(const WorkingFolder& folder, quint64 id, const QString& computerAndUser)
{
    const QString own = LogLockName(id, computerAndUser);
    const QString dir = folder.GetWorkingPath();
    const QString path = dir + own;
    // Our own lock first, then a look at every lock: two computers opening the journal at the same
    // moment then both see the other's lock and both give way, instead of both going on.
    QString reason;
    const platform::held_locks::Take took = platform::held_locks::take(path, &reason);
    switch (took) {
    case platform::held_locks::Take::Busy:
        return {LockCheck::Foreign, own};
    case platform::held_locks::Take::Failed:
        return {LockCheck::Failed, {}, reason};
    case platform::held_locks::Take::Created:
    case platform::held_locks::Take::Own:
    case platform::held_locks::Take::TakenOver:
        break;
    }
    for (const QString& lock : platform::matchFilesAnyCase(dir, JournalStem(id) + QStringLiteral("*.lock"))) {
        if (lock == own)
            continue;
        // What this call took is given back: a lock it made goes, one left from a crash stays.
        if (took == platform::held_locks::Take::Created)
            platform::held_locks::release(path);
        else if (took == platform::held_locks::Take::TakenOver)
            platform::held_locks::forget(path);
        return {LockCheck::Foreign, lock};
    }
    return {took == platform::held_locks::Take::Created ? LockCheck::Created : LockCheck::Own, {}};
}

// A lock file this program does not hold is removed only when no running program holds it.
void DeleteLogLock(const WorkingFolder& folder, const QString& lockName)
{
    if (lockName.isEmpty())
        return;
    platform::held_locks::release(folder.GetWorkingPath() + lockName);
}

} // namespace resbok
