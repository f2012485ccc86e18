/*
 * Reads and writes the journal files of a working folder, either as a zip archive or as the bare
 * journal content. A load goes from the raw bytes through one shared header check, which settles
 * where the records begin, to the decoding of the records; a listing runs the same check on just
 * the first bytes. A save goes the other way: records and header are encoded, compared with the
 * file on disk, and zipped and written if they differ. Failures come back as Swedish messages.
 * Records are to be decoded from a stream that has passed the check, because the decoding does no
 * bounds checks of its own.
 */
#include "journal/journal_file.h"

#include "journal/date_time.h"
#include "journal/text_field.h"
#include "platform/atomic_file.h"
#include "platform/data_folder.h"
#include "platform/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace resbok {

using platform::ZipReader;

WorkingFolder::WorkingFolder(QString homePath)
{
    setHomePath(homePath);
}

// Keeps the rule that a non-empty home path ends in a slash, which the lock functions need because
// they join folder and file name by plain concatenation. An empty path stays empty and so gives
// relative names instead of names at the root.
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

// Sixteen hexadecimal digits, padded with zeros, so names have equal length and one stem cannot be
// the beginning of another in the wildcard searches below. The upper-casing applies to the digits
// alone: id 0x1a2b gives "Log_0000000000001A2B".
QString JournalStem(quint64 id)
{
    return QStringLiteral("Log_") + QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper();
}

QString JournalFileName(quint64 id)
{
    return JournalStem(id) + QStringLiteral(".bin");
}

// A cap of 0 stands for the default limit, not for "nothing may be unpacked".
static quint64 capOrDefault(quint64 cap)
{
    return cap ? cap : platform::kDefaultUnpackCap;
}

namespace {

// The data entry ("ResbokData.bin" or "Places.bin") and the working-hours entry of an archive;
// a later entry of a kind replaces an earlier one.
struct JournalEntries {
    // Unset means the archive has no such entry. Both readers refuse an archive without data,
    // while missing working hours are accepted.
    std::optional<platform::ZipEntryInfo> data, work;
};

JournalEntries findJournalEntries(const ZipReader& zip)
{
    JournalEntries found;
    for (const platform::ZipEntryInfo& e : zip.entries()) {
        // Both names are accepted when reading, but saving uses "ResbokData.bin" alone. A file
        // that holds "Places.bin" therefore counts as changed at its next save and is written
        // anew.
        if (e.name == QLatin1String("Places.bin") || e.name == QLatin1String("ResbokData.bin"))
            found.data = e;
        else if (e.name == QLatin1String("WorkDays.bin"))
            found.work = e;
    }
    return found;
}

// The working-hours entry, 168 bytes or the older 140; false with the reason otherwise.
bool readWorkEntry(const ZipReader& zip, const platform::ZipEntryInfo& entry, std::optional<WorkDaysStruct>* workDays,
                   QString& fileError)
{
    QByteArray bytes;
    // The current structure size is the read limit, so an oversized entry is not unpacked as
    // hours. Every status other than Ok and ReadError leaves `decoded` unset and ends in the size
    // message below.
    const ZipReader::ReadStatus rs = zip.read(entry, bytes, kWorkDaysSize);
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
    // A null `workDays` means the caller wants the entry checked but not delivered, as when a
    // header is read for listing.
    if (workDays)
        *workDays = decoded;
    return true;
}

} // namespace

// Returns the whole journal content, unpacked if need be, without looking at its header.
// `workDays` is left untouched when the archive has no working hours, so the caller should pass it
// in unset.
std::optional<QByteArray> LoadFileStream(const QString& filename, std::optional<WorkDaysStruct>* workDays,
                                         QString& fileError, quint64 unpackCap)
{
    const quint64 cap = capOrDefault(unpackCap);
    if (!QFileInfo::exists(filename)) {
        fileError = QStringLiteral("Filen saknas");
        return std::nullopt;
    }
    ZipReader::OpenStatus status;
    std::unique_ptr<ZipReader> zip = ZipReader::openFile(filename, &status);
    if (zip) {
        const JournalEntries found = findJournalEntries(*zip);
        if (!found.data) {
            fileError = QStringLiteral("Datafilen saknas i Zip-filen");
            return std::nullopt;
        }
        const std::optional<platform::ZipEntryInfo>& data = found.data;
        // Bad working hours fail the whole load, even if the trips are readable. They are read
        // before the data, so `workDays` can already be filled in when the data then fails; it
        // counts only together with a returned value.
        if (found.work && !readWorkEntry(*zip, *found.work, workDays, fileError))
            return std::nullopt;
        QByteArray bytes;
        switch (zip->read(*data, bytes, cap)) {
        case ZipReader::ReadStatus::Ok:
            return bytes;
        case ZipReader::ReadStatus::ReadError:
            fileError = QStringLiteral("Zip-filen kunde inte läsas in");
            return std::nullopt;
        case ZipReader::ReadStatus::SizeMismatch:
            fileError = QStringLiteral("Zip-filen kunde inte läsas in (felaktig storlek)");
            return std::nullopt;
        case ZipReader::ReadStatus::TooLarge:
            fileError = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
            return std::nullopt;
        }
    }
    // Only a file that is not a zip at all is tried as bare journal content. An archive that
    // cannot be opened for another reason goes straight to the general message at the end.
    if (status == ZipReader::OpenStatus::NotZip) {
        QFile f(filename);
        if (f.open(QIODevice::ReadOnly) && quint64(f.size()) <= cap) {
            QByteArray bytes = f.readAll();
            // A short read gives fewer bytes than the file size and is treated as a failure, so a
            // half-read journal is not passed on.
            if (bytes.size() == f.size())
                return bytes;
        } else if (f.isOpen()) {
            // The file did open here, so the condition above failed on the size limit.
            fileError = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
            return std::nullopt;
        }
    }
    fileError = QStringLiteral("Kunde inte läsa in filen");
    return std::nullopt;
}

namespace {

// The header as adjusted by the check, together with the position of the first record in the
// content. The position is kept separately because it can differ from the header's own
// header_size.
struct CheckedHeader {
    ResbokHeaderStructVer1 header;
    qsizetype recordOffset = 0;
};

// Checks the header at the start of a journal's content: `bytes` holds its first `available`
// bytes (at least the whole header when the content has one), `size` is the content's full size.
std::optional<CheckedHeader> checkHeader(const unsigned char* bytes, quint64 available, quint64 size,
                                         QString& fileError, const ResbokFileOptions& options)
{
    if (size == 0) {
        fileError = QStringLiteral("Filen kunde inte läsas in");
        return std::nullopt;
    }
    // Both sizes are tested because a header-only read has fewer bytes at hand than the content's
    // full size, and the decoding below needs the whole oldest header layout.
    if (size < kResbokHeaderV0Size || available < kResbokHeaderV0Size) {
        fileError = QStringLiteral("Filen är för liten, headern kunde inte läsas in");
        return std::nullopt;
    }
    ResbokHeaderStructVer1 h = decodeResbokHeader(bytes, kResbokHeaderV0Size);
    // The length is bounded by the field, since a foreign file need not have a terminating zero
    // there.
    const std::size_t magicLen = strnlen(h.Header.data(), h.Header.size());
    if (QByteArrayView(h.Header.data(), magicLen) != QByteArrayView(kResbokMagic)) {
        fileError = QStringLiteral("Ogiltig fil, ingen körjournaldata fil");
        return std::nullopt;
    }
    if (h.Version == 1) {
        h = decodeResbokHeader(bytes, std::min<quint64>(available, kResbokHeaderSize));
        if (h.header_size < kResbokHeaderSize)
            h = decodeResbokHeader(bytes, h.header_size);
    } else if (h.Version == 0) {
        // The size check below works from header_size, so this format gets its fixed length filled
        // in.
        h.header_size = kResbokHeaderV0Size;
    } else {
        fileError = QStringLiteral("Filformatet på denna körjournalfil stöds inte av detta program, format: %1")
                        .arg(h.Version);
        return std::nullopt;
    }

    // 64-bit arithmetic: a 32-bit product of a lying count could wrap into a plausible size.
    CheckedHeader result;
    const quint64 s = h.StructSize;
    const quint64 n = h.NumRecords;
    const bool sizeOk = s > 0 && s <= kResbokStructSize;
    // The content must be exactly header plus records: 3 records of 200 bytes after a header of H
    // bytes require H + 600, so both a truncated file and one with trailing bytes are refused. A
    // smaller record size than the current one is accepted, and the decoding pads it.
    if (sizeOk && h.header_size >= kResbokHeaderV0Size && size == h.header_size + s * n) {
        result.recordOffset = h.header_size;
    } else if (sizeOk && size == kResbokHeaderSize + s * n) {
        // Second chance for a content whose header_size does not add up but whose length fits the
        // current header. The records are then taken from after the current header, whatever the
        // field says.
        result.recordOffset = kResbokHeaderSize;
    } else if (s <= kResbokStructSize) {
        // A record size of 0 also ends here, since it fails `sizeOk` without being too large.
        fileError = QStringLiteral("Felaktig storlek på körjournalfil (%1) header (%2) record size (%3) records (%4)")
                        .arg(size).arg(h.header_size).arg(s).arg(n);
        return std::nullopt;
    } else {
        fileError = QStringLiteral("Filstrukturen (%1) är större än vad som stöds av programmet (%2)")
                        .arg(s).arg(kResbokStructSize);
        return std::nullopt;
    }

    // A given `now` replaces the clock; 0 means the current time. A last readout later than that
    // is in the future and is reset to 0.
    const double now = options.now != 0 ? options.now : nowDateTime();
    if (h.LastReadout > now)
        h.LastReadout = 0;
    if (!options.categoriesInUse)
        h.Category = 0;
    result.header = h;
    return result;
}

} // namespace

// Loads and checks a journal in one go, ready for LoadResbokStruct. The adjustments of the check
// are made in `header` alone; the bytes in `data` keep what was stored.
std::optional<ResbokFileStream> IsOkResbokFile(const QString& filename, QString& fileError,
                                               const ResbokFileOptions& options)
{
    fileError.clear();
    ResbokFileStream result;
    std::optional<QByteArray> loaded = LoadFileStream(filename, &result.workDays, fileError, options.unpackCap);
    if (!loaded)
        return std::nullopt;
    result.data = std::move(*loaded);
    const quint64 size = static_cast<quint64>(result.data.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(result.data.constData());
    const std::optional<CheckedHeader> checked = checkHeader(bytes, size, size, fileError, options);
    if (!checked)
        return std::nullopt;
    result.header = checked->header;
    result.recordOffset = checked->recordOffset;
    return result;
}

// Gives the header without unpacking the records, with the same header and size checks as a full
// load. Damage further into the packed data can therefore go unnoticed here and show up only when
// the journal is opened.
std::optional<ResbokHeaderStructVer1> ReadResbokHeader(const QString& filename, QString& fileError,
                                                       const ResbokFileOptions& options)
{
    fileError.clear();
    const quint64 cap = capOrDefault(options.unpackCap);
    if (!QFileInfo::exists(filename)) {
        fileError = QStringLiteral("Filen saknas");
        return std::nullopt;
    }
    QByteArray head;
    quint64 size = 0;
    ZipReader::OpenStatus status;
    if (std::unique_ptr<ZipReader> zip = ZipReader::openFile(filename, &status)) {
        const JournalEntries found = findJournalEntries(*zip);
        if (!found.data) {
            fileError = QStringLiteral("Datafilen saknas i Zip-filen");
            return std::nullopt;
        }
        const std::optional<platform::ZipEntryInfo>& data = found.data;
        // A few bytes: read whole, so a journal the open would refuse is not listed.
        if (found.work && !readWorkEntry(*zip, *found.work, nullptr, fileError))
            return std::nullopt;
        if (data->size > cap) {
            fileError = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
            return std::nullopt;
        }
        std::optional<QByteArray> prefix = zip->readPrefix(*data, kResbokHeaderSize);
        if (!prefix) {
            fileError = QStringLiteral("Zip-filen kunde inte läsas in");
            return std::nullopt;
        }
        head = std::move(*prefix);
        // The entry's declared size takes the place of the content's length in the check, since
        // only a prefix has been unpacked.
        size = data->size;
    } else if (status == ZipReader::OpenStatus::NotZip) {
        QFile f(filename);
        if (!f.open(QIODevice::ReadOnly)) {
            fileError = QStringLiteral("Kunde inte läsa in filen");
            return std::nullopt;
        }
        size = static_cast<quint64>(f.size());
        if (size > cap) {
            fileError = QStringLiteral("Kunde inte allokera minne för att läsa in filen");
            return std::nullopt;
        }
        // A file shorter than the header gives fewer bytes, and the check is told how many there
        // really are.
        head = f.read(kResbokHeaderSize);
    } else {
        fileError = QStringLiteral("Kunde inte läsa in filen");
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.constData());
    const std::optional<CheckedHeader> checked =
        checkHeader(bytes, static_cast<quint64>(head.size()), size, fileError, options);
    if (!checked)
        return std::nullopt;
    return checked->header;
}

// Consumes the stream and replaces whatever `records` held. It needs a stream from IsOkResbokFile,
// whose size check guarantees that `NumRecords` records of `StructSize` bytes lie after
// `recordOffset`. A journal without trips returns false with `records` empty, which is not a
// reading error.
bool LoadResbokStruct(ResbokFileStream&& stream, std::vector<ResbokStruct>& records, StatusSink* status, bool quiet)
{
    ResbokFileStream local = std::move(stream);
    const std::size_t count = local.header.NumRecords;
    records.clear();
    if (count == 0)
        return false;
    if (!quiet && status)
        status->SyncStatus(QStringLiteral("Läser data..."));
    const std::size_t s = local.header.StructSize;
    records.resize(count);
    const auto* p = reinterpret_cast<const unsigned char*>(local.data.constData()) + local.recordOffset;
    if (s == kResbokStructSize) {
        for (std::size_t i = 0; i < count; ++i)
            records[i] = decodeResbokStruct(p + i * s);
    } else {
        // Another record size: each record is cut or zero-padded to the current layout.
        unsigned char buf[kResbokStructSize];
        for (std::size_t i = 0; i < count; ++i) {
            // The part that a shorter stored record does not reach must read as zeros. With
            // records 8 bytes shorter than the current layout, the last 8 bytes of `buf` come from
            // this call.
            std::memset(buf, 0, sizeof buf);
            std::memcpy(buf, p + i * s, std::min(s, kResbokStructSize));
            records[i] = decodeResbokStruct(buf);
        }
    }
    return true;
}

// Starts from the existing header so that flags and other fields survive, then sets all that
// describes the layout to the current format. An older journal is thereby converted when it is
// saved.
ResbokHeaderStructVer1 BuildSaveHeader(const ResbokHeaderStructVer1& lhs, quint64 id, std::size_t count,
                                       const QString& name, std::optional<model_type> model)
{
    ResbokHeaderStructVer1 h = lhs;
    // Cleared first so that nothing of the old text remains after the magic.
    h.Header = {};
    std::memcpy(h.Header.data(), kResbokMagic, sizeof kResbokMagic);
    h.Version = 1;
    h.StructSize = kResbokStructSize;
    h.NumRecords = static_cast<std::uint32_t>(count);
    h.ID_number = id;
    h.header_size = kResbokHeaderSize;
    // Without a given model the one in the old header stays.
    if (model)
        h.Model = *model;
    StrToWchar(h.name, name);
    return h;
}

// The header is written as it stands, so its count, record size and header size must already match
// `records`, as BuildSaveHeader sets them when given the right count. With a wrong count the file
// would be refused by the size check at the next load.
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
    // The number of entries must match exactly, so an archive still holding working hours that are
    // no longer to be saved counts as changed. A bare journal file does too, and becomes an
    // archive at its next save.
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
    // The archive is finished only if every entry went in; the error text then covers a failed add
    // as well as a failed finish.
    std::optional<QByteArray> bytes = ok ? zip.finish() : std::nullopt;
    if (!bytes)
        error = zip.errorString();
    return bytes;
}

// The order matters: encode, compare, back up, then write. The backup has to copy the old file
// before it is replaced.
SaveOutcome SaveResbokData(const WorkingFolder& folder, const ResbokHeaderStructVer1& header,
                           const std::vector<ResbokStruct>& records, const WorkDaysStruct* workDays, StatusSink* status)
{
    // Working hours are stored only when the header flag is set and the hours are at hand. Hours
    // without the flag are left out.
    const bool withWork = header.flags.GetBit(hflag::OwnWorkDays) && workDays;
    const QString name = JournalFileName(header.ID_number);
    const QString path = folder.filePath(name);

    const QByteArray data = EncodeResbokData(header, records);
    const QByteArray work = withWork ? encodeWorkDays(*workDays) : QByteArray();
    // Compared before the backup, so saving without changes creates neither a dated copy nor a new
    // file.
    if (ResbokFileUnchanged(path, data, withWork ? &work : nullptr))
        return {SaveResult::Unchanged, {}};

    // The outcome of the backup is not reported, and a failed copy does not stop the save.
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

// Writes to a path of the caller's choice, with the same content as a save in the working folder
// but with no comparison and no dated backup, so success is reported as Written even for identical
// content.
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

// Copies a file to the Backup folder with the day in its name: "Log_0000000000001A2B.bin" on 5
// March 2024 becomes "Log_0000000000001A2B_240305.bin". It gives up silently at every obstacle, so
// callers cannot tell whether a copy was made.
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
    // A dot in first place does not start an extension: ".abc" is all stem and has the date added
    // at its end.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    // With `onlyIfNone`, a copy from any day is enough to skip this one.
    if (onlyIfNone && !platform::matchFilesAnyCase(backupDir, stem + QLatin1Char('*') + ext).isEmpty())
        return;
    const QDate day = today.isValid() ? today : QDate::currentDate();
    const QString backupName = stem + QLatin1Char('_') + day.toString(QStringLiteral("yyMMdd")) + ext;
    // The first copy of the day is kept, so it shows the file as it was before that day's later
    // saves.
    if (platform::fileExistsAnyCase(backupDir, backupName))
        return;
    QFile::copy(source, QDir(backupDir).filePath(backupName));
}

QString LogLockName(quint64 id, const QString& computerAndUser)
{
    return JournalStem(id) + QLatin1Char('.') + computerAndUser + QStringLiteral(".lock");
}

// Created means this call made the lock, Own that it was there already, and Foreign that another
// computer or user has one, whose file name is returned.
LockCheck AcquireJournalLock(const WorkingFolder& folder, quint64 id, const QString& computerAndUser)
{
    const QString own = LogLockName(id, computerAndUser);
    const QString dir = folder.GetWorkingPath();
    // Our own lock first, then a look at every lock: two computers opening the journal at the same
    // moment then both see the other's lock and both give way, instead of both going on.
    const QByteArray native = QFile::encodeName(dir + own);
    // O_EXCL makes the existence test and the creation one single step. EEXIST means our lock
    // remains from before and is not an error; any other failure is.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool created = false;
    if (fd >= 0) {
        ::close(fd);
        created = true;
    } else if (errno != EEXIST) {
        return {LockCheck::Failed, {}};
    }
    for (const QString& lock : platform::matchFilesAnyCase(dir, JournalStem(id) + QStringLiteral("*.lock"))) {
        if (lock == own)
            continue;
        // A lock made by this call is withdrawn when giving way. One that existed before stays,
        // since it may belong to a session already under way.
        if (created)
            QFile::remove(dir + own);
        return {LockCheck::Foreign, lock};
    }
    return {created ? LockCheck::Created : LockCheck::Own, {}};
}

void DeleteLogLock(const WorkingFolder& folder, const QString& lockName)
{
    // An empty name means there is no lock to remove; joined to the folder it would name the
    // folder itself.
    if (lockName.isEmpty())
        return;
    QFile::remove(folder.GetWorkingPath() + lockName);
}

} // namespace resbok
