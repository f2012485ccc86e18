#pragma once
// The position database as the device-access object keeps it: the offered databases of the list
// file "kavlon.txt" (second family) or the one first-family archive, each with its flash image
// once downloaded.

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace resbok::device {

// A list-file value or archive stamp that cannot be converted; the caller reports it.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t kMaxDatabaseImage = 16777216;
// This program's loader version, compared with what a database demands and written into the unit.
inline constexpr std::uint8_t kLoaderVerHi = 6;
inline constexpr std::uint8_t kLoaderVerLo = 2;
// The program number the unit records beside the loader version.
inline constexpr std::uint8_t kMainProgram = 2;
// The largest download taken from the server's database folders.
inline constexpr qint64 kMaxDatabaseArchive = 64 * 1024 * 1024;

struct DatabaseListStruct {
    QString Description, Filename, ZipFilename;
    QDateTime FileDate;
    std::uint32_t Filesize = 0;
    bool Downloaded = false;
    std::vector<std::uint8_t> buffer; // the flash image once downloaded (memsize bytes)
    std::uint32_t TopAddress = 0;
    std::uint32_t memsize = 0;
    std::array<bool, 256> RequiredArea{};
};

} // namespace resbok::device
