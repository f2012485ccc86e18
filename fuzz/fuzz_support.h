#pragma once
// Helpers the fuzz targets share: reading values off the front of an input, a scratch file for
// decoders that read from disk, and packing bytes as one ZIP entry.

#include "platform/zip_archive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace resbok::fuzz {

// Takes values off the front of the input; past its end every value is zero.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    template <typename T>
    T take()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        const std::size_t n = left_ < sizeof(T) ? left_ : sizeof(T);
        if (n)
            std::memcpy(&value, p_, n);
        p_ += n;
        left_ -= n;
        return value;
    }
    QByteArray takeBytes(std::size_t n)
    {
        n = n < left_ ? n : left_;
        QByteArray out(reinterpret_cast<const char*>(p_), static_cast<qsizetype>(n));
        p_ += n;
        left_ -= n;
        return out;
    }
    QByteArray rest() { return takeBytes(left_); }
    std::size_t left() const { return left_; }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

// A file in a private folder (in memory where /dev/shm exists), rewritten for every input.
inline QString scratchFile(const QByteArray& bytes, const QString& name)
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/resbok-fuzz-XXXXXX")
                                                                         : QDir::tempPath() + QStringLiteral("/resbok-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
    return path;
}

// The bytes as a ZIP archive of the named entries, stored unpacked so that mutations reach the
// decoder behind the archive.
inline QByteArray zipped(std::initializer_list<std::pair<QString, QByteArray>> entries)
{
    platform::ZipWriter writer;
    for (const auto& [name, bytes] : entries)
        if (!writer.add(name, bytes, false))
            std::abort();
    std::optional<QByteArray> archive = writer.finish();
    if (!archive)
        std::abort();
    return *archive;
}

} // namespace resbok::fuzz
