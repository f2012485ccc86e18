#pragma once
// ZIP archives over libzip, read from a file or from memory and written to memory. The
// journal, places and pay-station files and the support uploads are ZIP archives.
//
// Unpacking is capped: an entry whose recorded size is over the cap is refused before anything
// is allocated, and an entry that inflates to more or fewer bytes than recorded is refused.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace resbok::platform {

inline constexpr quint64 kDefaultUnpackCap = 512ull * 1024 * 1024;

struct ZipEntryInfo {
    QString name;
    quint64 size = 0;            // unpacked size as recorded in the archive
    quint64 compressedSize = 0;
    // Packed with Deflate or stored as it is: the unpacked size can then be judged from the packed
    // one without unpacking (at most 1032 bytes come out of one).
    bool deflatedOrStored = false;
    qint64 index = 0;
    bool regularFile = true;     // false for folder entries and symbolic links
};

// False for names that could leave a target folder: "..", absolute paths, backslashes, empty.
bool isSafeEntryName(QStringView name);

class ZipReader {
public:
    enum class OpenStatus { Ok, NotZip, Error };
    enum class ReadStatus { Ok, TooLarge, ReadError, SizeMismatch, Stopped };

    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // NotZip when the file exists but is no ZIP archive; Error when it cannot be opened, and then
    // `reason` (Swedish, for the user) says why.
    static std::unique_ptr<ZipReader> openFile(const QString& path, OpenStatus* status = nullptr,
                                               QString* reason = nullptr);
    static std::unique_ptr<ZipReader> openMemory(QByteArray data, OpenStatus* status = nullptr);

    const std::vector<ZipEntryInfo>& entries() const { return entries_; }
    // The last entry with this exact name, or none.
    std::optional<ZipEntryInfo> find(QStringView name) const;
    ReadStatus read(const ZipEntryInfo& entry, QByteArray& out, quint64 cap = kDefaultUnpackCap) const;
    // Unpacks the entry piece by piece and hands each piece to `take` as it is inflated, so the
    // whole entry is never held at once; the same cap and size checks as read(). Stopped when
    // `take` returns false. Ok only after the last piece, the size and the checksum were right.
    ReadStatus readPieces(const ZipEntryInfo& entry, const std::function<bool(QByteArrayView)>& take,
                          quint64 cap = kDefaultUnpackCap) const;
    // True when the entry unpacks to exactly these bytes; compares as it inflates, so nothing of
    // the entry's size is allocated.
    bool contentEquals(const ZipEntryInfo& entry, QByteArrayView expected) const;
    // The entry's first bytes, at most `length` of them; only as much is inflated as they need.
    // None when the entry cannot be read.
    std::optional<QByteArray> readPrefix(const ZipEntryInfo& entry, quint64 length) const;

private:
    struct Impl;
    explicit ZipReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::vector<ZipEntryInfo> entries_;
};

// The MS-DOS modification stamp (date in the high word, time in the low word) of the last
// central-directory entry named `name` in an archive held in memory; none when the archive's
// directory cannot be read or holds no such entry.
std::optional<quint32> zipEntryDosTime(QByteArrayView archive, QStringView name);

// Builds an archive in memory; entries are stored with Deflate unless asked otherwise.
class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool add(const QString& name, QByteArray data, bool deflate = true);
    // The archive's bytes; none when libzip failed. The writer cannot be used afterwards.
    std::optional<QByteArray> finish();
    QString errorString() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    QString error_;
};

// Builds an archive straight into a file from files on disk: each file is read and deflated
// while the archive is written at close(), so no file or the archive is held whole in memory.
class ZipFileWriter {
public:
    explicit ZipFileWriter(const QString& archivePath);
    ~ZipFileWriter();  // an archive not closed is discarded
    ZipFileWriter(const ZipFileWriter&) = delete;
    ZipFileWriter& operator=(const ZipFileWriter&) = delete;

    bool addFile(const QString& name, const QString& sourcePath);
    bool close();
    QString errorString() const { return error_; }

private:
    void* za_ = nullptr;
    QString error_;
};

} // namespace resbok::platform
