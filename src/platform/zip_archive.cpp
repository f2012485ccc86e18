/*
 * Reads ZIP archives through libzip from a file or a byte array, and builds them either in memory
 * or straight into a file. A reader lists the directory once when it is constructed, and its calls
 * then take a ZipEntryInfo from that list and go back to libzip by the entry's index. Full reads
 * and comparisons run through readPieces, which holds the size checks, while readPrefix has a
 * shorter loop of its own. Both writers only register entries when these are added; the packing
 * happens when the archive is closed, so the entry data must last until then. zipEntryDosTime
 * works without libzip and walks the archive's central directory in the raw bytes.
 */
#include "platform/zip_archive.h"

#include "platform/system_error_text.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <list>

namespace resbok::platform {

bool isSafeEntryName(QStringView name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    // Refuses a drive prefix such as "C:", which has no leading slash and so passes the test
    // above.
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return false;
    // Whole path parts are compared, so "a/../b" is refused while "a..b/c" passes.
    for (QStringView part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

struct ZipReader::Impl {
    QByteArray memory;  // keeps the bytes of an in-memory archive alive
    zip_t* za = nullptr;
    // The destructor's body runs before the members are destroyed, so libzip lets go of the
    // archive while `memory` still holds the bytes it reads from.
    ~Impl()
    {
        if (za)
            zip_discard(za);
    }
};

// Fills entries_ from libzip's directory. An entry that cannot be examined is skipped, so a
// position in entries_ may differ from the entry's `index`: if the second of three fails, the list
// holds two entries with index 0 and 2. Calls to libzip must use `index`.
ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl))
{
    const zip_int64_t n = zip_get_num_entries(impl_->za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(impl_->za, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            continue;
        ZipEntryInfo e;
        e.name = (st.valid & ZIP_STAT_NAME) ? QString::fromUtf8(st.name) : QString();
        // A size that is not recorded becomes 0. If such an entry does hold data, readPieces ends
        // with SizeMismatch at the first piece.
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e.deflatedOrStored = (st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_COMP_METHOD)
            && (st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE);
        e.index = i;
        e.regularFile = !e.name.endsWith(QLatin1Char('/'));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(impl_->za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX) {
            // On Unix the high 16 bits hold the file mode, and the mask keeps its type bits.
            // Attributes 0xA1FF0000 give mode 0120777 and type 0120000, a symbolic link, so the
            // entry is not a regular file. Type 0 means that none was recorded, and the answer
            // drawn from the name's trailing slash stands.
            const zip_uint32_t type = (attributes >> 16) & 0170000;
            if (type != 0 && type != 0100000)
                e.regularFile = false;
        }
        entries_.push_back(std::move(e));
    }
}

ZipReader::~ZipReader() = default;

// Why libzip failed: the system's reason in Swedish where one lies behind it (a full disk, no
// permission), otherwise libzip's own words.
static QString zipFailure(zip_error_t* error)
{
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return SystemErrorText(zip_error_code_system(error));
    return QString::fromUtf8(zip_error_strerror(error));
}

// Only the codes for a missing or inconsistent ZIP structure count as NotZip; other failures, a
// missing file among them, become Error.
static ZipReader::OpenStatus statusFor(int zipError)
{
    switch (zipError) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
        return ZipReader::OpenStatus::NotZip;
    default:
        return ZipReader::OpenStatus::Error;
    }
}

// Why an archive file did not open, for the user.
static QString openErrorText(int zipError, const QString& path)
{
    switch (zipError) {
    case ZIP_ER_NOENT:
        // libzip also says "no such file" when an entry of the directory cannot be taken apart,
        // for instance a size of 0xFFFFFFFF without the 64-bit size it then announces.
        if (QFile::exists(path))
            return QStringLiteral("arkivets innehållsförteckning är skadad (en post anger en storlek eller ett läge "
                                  "som inte finns i filen)");
        return QStringLiteral("filen finns inte");
    case ZIP_ER_OPEN:
        return QStringLiteral("filen får inte läsas eller kan inte öppnas");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return QStringLiteral("filen kunde inte läsas till slut (avkortad eller läsfel)");
    case ZIP_ER_MEMORY:
        return QStringLiteral("minnet räcker inte");
    default: {
        // Only the number came back from zip_open, so an error object is built around it to get
        // libzip's wording. The text is copied into a QString before zip_error_fini releases the
        // object.
        zip_error_t error;
        zip_error_init_with_code(&error, zipError);
        const QString text = QStringLiteral("zip-fel %1 (%2)").arg(zipError).arg(QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return text;
    }
    }
}

std::unique_ptr<ZipReader> ZipReader::openFile(const QString& path, OpenStatus* status, QString* reason)
{
    int err = 0;
    const QByteArray native = QFile::encodeName(path);
    zip_t* za = zip_open(native.constData(), ZIP_RDONLY, &err);
    if (!za) {
        if (status)
            *status = statusFor(err);
        if (reason)
            *reason = openErrorText(err, path);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->za = za;
    if (status)
        *status = OpenStatus::Ok;
    // The constructor is private, so std::make_unique cannot call it and the object is made with
    // new here.
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(impl)));
}

std::unique_ptr<ZipReader> ZipReader::openMemory(QByteArray data, OpenStatus* status)
{
    auto impl = std::make_unique<Impl>();
    // The bytes are moved into the Impl before the source is made, because libzip gets only a
    // pointer to them and the 0 for its free flag leaves ownership here. They must not be changed
    // while the archive is open.
    impl->memory = std::move(data);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(impl->memory.constData(),
                                                 static_cast<zip_uint64_t>(impl->memory.size()), 0, &error);
    if (!src) {
        zip_error_fini(&error);
        if (status)
            *status = OpenStatus::Error;
        return nullptr;
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!za) {
        const int code = zip_error_code_zip(&error);
        // zip_open_from_source takes over the source only when it succeeds, so after a failure it
        // is still ours to free. The error code is fetched first, since the error object is
        // released here too.
        zip_source_free(src);
        zip_error_fini(&error);
        if (status)
            *status = statusFor(code);
        return nullptr;
    }
    zip_error_fini(&error);
    impl->za = za;
    if (status)
        *status = OpenStatus::Ok;
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(impl)));
}

std::optional<ZipEntryInfo> ZipReader::find(QStringView name) const
{
    std::optional<ZipEntryInfo> found;
    for (const ZipEntryInfo& e : entries_)
        if (e.name == name)
            found = e;
    return found;
}

// Inflates through one buffer of at most 1 MiB and counts what has come out. `take` is called only
// after the running total has been checked against entry.size, so the pieces handed over never add
// up to more than that; read() and contentEquals() rely on this for their bounds. An empty entry
// gives Ok without a call to `take`. Pieces may already have been handed over when a later error
// is found, so the caller must not rely on them before Ok.
ZipReader::ReadStatus ZipReader::readPieces(const ZipEntryInfo& entry,
                                            const std::function<bool(QByteArrayView)>& take, quint64 cap) const
{
    if (entry.size > cap || entry.size > quint64(std::numeric_limits<qsizetype>::max()))
        return ReadStatus::TooLarge;
    zip_file_t* f = zip_fopen_index(impl_->za, static_cast<zip_uint64_t>(entry.index), 0);
    if (!f)
        return ReadStatus::ReadError;
    constexpr quint64 kPiece = 1 << 20;
    // The limit on entry.size above keeps the + 1 from overflowing, and it gives even an empty
    // entry a buffer of one byte.
    const quint64 bufSize = std::min(kPiece, entry.size + 1);
    std::unique_ptr<char[]> buf(new char[bufSize]);
    quint64 got = 0;
    ReadStatus result = ReadStatus::Ok;
    for (;;) {
        // One byte more than the recorded size is asked for at the end: reading on to the end
        // makes libzip check the CRC and shows data beyond the recorded size.
        const quint64 want = std::min(bufSize, entry.size - got + 1);
        // With a recorded size of 3 the first call asks for 4 bytes; if it gets 3, the next asks
        // for 1 and gets 0, which ends the loop with Ok. A fourth byte would make `got` exceed the
        // size and give SizeMismatch.
        const zip_int64_t n = zip_fread(f, buf.get(), want);
        if (n < 0) {
            result = ReadStatus::ReadError;
            break;
        }
        if (n == 0) {
            if (got != entry.size)
                result = ReadStatus::SizeMismatch;
            break;
        }
        got += static_cast<quint64>(n);
        if (got > entry.size) {
            result = ReadStatus::SizeMismatch;
            break;
        }
        if (!take(QByteArrayView(buf.get(), static_cast<qsizetype>(n)))) {
            result = ReadStatus::Stopped;
            break;
        }
    }
    zip_fclose(f);
    return result;
}

ZipReader::ReadStatus ZipReader::read(const ZipEntryInfo& entry, QByteArray& out, quint64 cap) const
{
    out.clear();
    // The same test as in readPieces, repeated because the allocation below comes before that
    // call.
    if (entry.size > cap || entry.size > quint64(std::numeric_limits<qsizetype>::max()))
        return ReadStatus::TooLarge;
    QByteArray data(static_cast<qsizetype>(entry.size), Qt::Uninitialized);
    qsizetype pos = 0;
    const ReadStatus result = readPieces(entry, [&](QByteArrayView piece) {
        std::memcpy(data.data() + pos, piece.data(), static_cast<std::size_t>(piece.size()));
        pos += piece.size();
        return true;
    }, cap);
    // `out` stays empty unless the whole entry was right, so neither a partial result nor
    // uninitialised bytes reach the caller.
    if (result == ReadStatus::Ok)
        out = std::move(data);
    return result;
}

bool ZipReader::contentEquals(const ZipEntryInfo& entry, QByteArrayView expected) const
{
    if (entry.size != static_cast<quint64>(expected.size()))
        return false;
    qsizetype pos = 0;
    const ReadStatus result = readPieces(entry, [&](QByteArrayView piece) {
        // sliced() needs a range inside `expected`. The sizes were found equal above and
        // readPieces never hands over more than entry.size, so pos plus the piece stays within it.
        if (piece != expected.sliced(pos, piece.size()))
            return false;
        pos += piece.size();
        return true;
    }, std::numeric_limits<quint64>::max());
    return result == ReadStatus::Ok && pos == expected.size();
}

// A length beyond the entry is cut to its size, and length 0 gives an empty array rather than
// none. The loop stops at the wanted count without reading on to the end as readPieces does, so a
// result does not show that the checksum was right.
std::optional<QByteArray> ZipReader::readPrefix(const ZipEntryInfo& entry, quint64 length) const
{
    const quint64 want = std::min(length, entry.size);
    if (want > quint64(std::numeric_limits<qsizetype>::max()))
        return std::nullopt;
    zip_file_t* f = zip_fopen_index(impl_->za, static_cast<zip_uint64_t>(entry.index), 0);
    if (!f)
        return std::nullopt;
    QByteArray data(static_cast<qsizetype>(want), Qt::Uninitialized);
    quint64 got = 0;
    while (got < want) {
        const zip_int64_t n = zip_fread(f, data.data() + got, want - got);
        // Both an error and an early end of data leave `got` short, and the comparison after the
        // loop turns either into no result.
        if (n <= 0)
            break;
        got += static_cast<quint64>(n);
    }
    zip_fclose(f);
    if (got != want)
        return std::nullopt;
    return data;
}

struct ZipWriter::Impl {
    zip_source_t* src = nullptr;
    zip_t* za = nullptr;
    // A list leaves earlier elements where they are when more are added.
    std::list<QByteArray> keep;  // libzip reads entry data at close time
    ~Impl()
    {
        if (za)
            zip_discard(za);
        if (src)
            zip_source_free(src);
    }
};

ZipWriter::ZipWriter() : impl_(std::make_unique<Impl>())
{
    zip_error_t error;
    zip_error_init(&error);
    impl_->src = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (impl_->src) {
        // The open archive owns one reference to the source and gives it up when closed or
        // discarded. The extra reference keeps the source alive so that finish() can read the new
        // archive from it; ~Impl releases it.
        zip_source_keep(impl_->src);
        impl_->za = zip_open_from_source(impl_->src, ZIP_TRUNCATE, &error);
    }
    if (!impl_->za)
        error_ = zipFailure(&error);
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::add(const QString& name, QByteArray data, bool deflate)
{
    if (!impl_->za)
        return false;
    // The data is stored before libzip sees it, because the source made below only points at the
    // bytes.
    impl_->keep.push_back(std::move(data));
    const QByteArray& bytes = impl_->keep.back();
    zip_source_t* s = zip_source_buffer(impl_->za, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
    if (!s) {
        error_ = zipFailure(zip_get_error(impl_->za));
        return false;
    }
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t idx = zip_file_add(impl_->za, utf8.constData(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        // zip_file_add owns the source only after success. An entry whose name is already in the
        // archive is replaced, as ZIP_FL_OVERWRITE asks.
        zip_source_free(s);
        error_ = zipFailure(zip_get_error(impl_->za));
        return false;
    }
    zip_set_file_compression(impl_->za, static_cast<zip_uint64_t>(idx), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    return true;
}

std::optional<QByteArray> ZipWriter::finish()
{
    if (!impl_->za)
        return std::nullopt;
    if (zip_close(impl_->za) != 0) {
        error_ = zipFailure(zip_get_error(impl_->za));
        return std::nullopt;
    }
    // A successful zip_close has freed the handle, so it is cleared to keep ~Impl from discarding
    // it again, and the entry data is no longer needed. After a failed close the handle is still
    // open and ~Impl discards it.
    impl_->za = nullptr;
    impl_->keep.clear();

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(impl_->src, &st) != 0 || zip_source_open(impl_->src) != 0) {
        error_ = QStringLiteral("zip: cannot read the new archive");
        return std::nullopt;
    }
    QByteArray out(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(impl_->src, out.data(), st.size);
    zip_source_close(impl_->src);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
        error_ = QStringLiteral("zip: short read of the new archive");
        return std::nullopt;
    }
    return out;
}

} // namespace resbok::platform

namespace resbok::platform {

// Finds the end record by searching backwards, then follows the directory from the offset given
// there. The signature and the bounds of each entry are checked before its name is used, and a
// broken entry gives none even when the name was found earlier.
std::optional<quint32> zipEntryDosTime(QByteArrayView archive, QStringView name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(archive.data());
    const quint64 size = quint64(archive.size());
    // Little-endian reads: bytes 34 12 give 0x1234. They check no bounds, so the callers must know
    // that the bytes exist.
    auto u16 = [&](quint64 at) { return quint32(p[at]) | quint32(p[at + 1]) << 8; };
    auto u32 = [&](quint64 at) { return u16(at) | u16(at + 2) << 16; };
    if (size < 22)
        return std::nullopt;
    // The end record lies in the last 22 + 65535 bytes (its comment is at most 65535 bytes).
    quint64 end = size - 22;
    // For 100000 bytes the search starts at 99978 and ends at 34443; for an archive of at most
    // 65557 bytes it goes down to 0.
    const quint64 lowest = size > 22 + 65535 ? size - 22 - 65535 : 0;
    while (u32(end) != 0x06054b50u) {
        if (end == lowest)
            return std::nullopt;
        --end;
    }
    const quint32 count = u16(end + 10);
    quint64 at = u32(end + 16);
    std::optional<quint32> found;
    for (quint32 i = 0; i < count; ++i) {
        if (at + 46 > size || u32(at) != 0x02014b50u)
            return std::nullopt;
        const quint64 nameLength = u16(at + 28);
        const quint64 next = at + 46 + nameLength + u16(at + 30) + u16(at + 32);
        if (at + 46 + nameLength > size)
            return std::nullopt;
        const QByteArrayView raw(archive.data() + at + 46, qsizetype(nameLength));
        const bool utf8 = (u16(at + 8) & 0x0800) != 0;
        const QString entryName = utf8 ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
        // Date 0x5A21 and time 0x6000 give 0x5A216000. The loop goes on, so the last entry of that
        // name decides.
        if (entryName == name)
            found = u16(at + 14) << 16 | u16(at + 12);
        at = next;
    }
    return found;
}

ZipFileWriter::ZipFileWriter(const QString& archivePath)
{
    int err = 0;
    const QByteArray native = QFile::encodeName(archivePath);
    za_ = zip_open(native.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za_) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        error_ = zipFailure(&error);
        zip_error_fini(&error);
    }
}

ZipFileWriter::~ZipFileWriter()
{
    if (za_)
        zip_discard(static_cast<zip_t*>(za_));
}

// Registers the whole source file, from offset 0 with length -1. Its contents are read at close(),
// so the file must stay in place and unchanged until then, and a read failure shows up there.
bool ZipFileWriter::addFile(const QString& name, const QString& sourcePath)
{
    auto* za = static_cast<zip_t*>(za_);
    if (!za)
        return false;
    const QByteArray native = QFile::encodeName(sourcePath);
    zip_source_t* s = zip_source_file(za, native.constData(), 0, -1);
    if (!s) {
        error_ = zipFailure(zip_get_error(za));
        return false;
    }
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t idx = zip_file_add(za, utf8.constData(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
        zip_source_free(s);
        error_ = zipFailure(zip_get_error(za));
        return false;
    }
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
    return true;
}

bool ZipFileWriter::close()
{
    auto* za = static_cast<zip_t*>(za_);
    if (!za)
        return false;
    // After a failure za_ stays set, so the destructor discards the archive. After success it
    // becomes null, and further calls to addFile() or close() return false.
    if (zip_close(za) != 0) {
        error_ = zipFailure(zip_get_error(za));
        return false;
    }
    za_ = nullptr;
    return true;
}

} // namespace resbok::platform
