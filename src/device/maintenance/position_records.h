#pragma once
// Speed-camera and own positions in their three forms: the 330-byte FileRecord of the database
// files and the own-positions file, the second family's 10-byte KameraPos and the first family's
// 10-byte MemPos in recorder flash; the recorders' own 4-byte float (Pic32), direction sets,
// speed codes, the 8-byte TimeStamp and the country of a position.

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace resbok::device {

// The recorders' float: byte 0 the IEEE exponent, byte 1 the sign (bit 7) and the top 7 mantissa
// bits, bytes 2-3 the rest of the mantissa. Exponent 0 is zero only; 255 is invalid.
struct Pic32 {
    std::array<std::uint8_t, 4> b{};
    friend bool operator==(const Pic32&, const Pic32&) = default;
};
bool TryPic32ToFloat(const Pic32& p, float& f);
float Pic32ToFloat(const Pic32& p); // NaN when invalid
Pic32 FloatToPic32(float f);

struct TimeStamp {
    std::uint16_t Year = 0;
    std::uint8_t Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, Sec100 = 0;
    static constexpr std::size_t Size = 8;
    friend bool operator==(const TimeStamp&, const TimeStamp&) = default;
};
TimeStamp DateTimeToTimeStamp(const QDateTime& dt);
QDateTime TimeStampToDateTime(const TimeStamp& t);

struct FileRecord {
    Pic32 Latitude, Longitude;
    TimeStamp Modified;
    std::uint8_t PosClass = 0, PosSubClass = 0, Bearing = 0, Dummy1 = 0;
    std::uint16_t SpeedLimit = 0;
    std::array<std::uint8_t, 20> ShortName{};    // Windows-1252, zero-terminated
    std::array<std::uint8_t, 256> Description{}; // Windows-1252, zero-terminated
    std::array<std::uint8_t, 3> CountryCode{};
    std::uint8_t PosSource = 0, ReliablePos = 0, Dummy2 = 0;
    TimeStamp ValidStart, ValidStop;
    std::uint8_t Flags = 0; // bit 0 valid, bit 3 the user's own position
    std::uint8_t ErrorFlags = 0;
    Pic32 LatChange, LonChange;

    static constexpr std::size_t Size = 330;
    static FileRecord decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;

    QString shortName() const;
    QString description() const;
    QString countryCode() const;
    friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

// Second family: IEEE singles, speed in km/h, flags bits 0-3 direction, 4/5/6 = record bits 4/3/1.
struct KameraPos {
    float lat = 0, lon = 0;
    std::uint8_t Speed = 0, flags = 0;
    static constexpr std::size_t Size = 10;
    static KameraPos decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// First family: Pic32 position, memflags bits 0-3 direction, 4/5/6/7 = record bits 1/3/4/2.
struct MemPos {
    Pic32 lat, lon;
    std::uint8_t memflags = 0, memspeed = 0;
    static constexpr std::size_t Size = 10;
    static MemPos decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
    static constexpr std::uint8_t OwnPosition = 0x20;
};

// The recorders' speed table: a 4-bit code in km/h (255 = no speed).
std::uint16_t DecodeSpeedbits(std::uint8_t code);

// A second-family recorder's answer to the speed-type query ("*n").
struct SpeedTypeStruct {
    std::uint8_t Hastighet = 0;
    std::uint16_t HuvudHastighet = 0;      // km/h, low code of byte 4
    QString Veckodag;                      // the day of byte 1, "okänd" when not one day
    std::uint8_t Timme = 0, Minut = 0;
    std::uint16_t AlternativHastighet = 0; // km/h, high code of byte 4
    std::uint8_t Datumkod1 = 0, Tidkod1 = 0, Tidkod2 = 0, Dagar1 = 0, Datumkod2 = 0, Tidkod21 = 0, Dagar2 = 0;
};
// Decodes the 12 data bytes of the answer.
SpeedTypeStruct DecodeSpeedType(const std::uint8_t* twelve);

// Direction sets (low 4 bits): 1 north, 3 north-east, 2 east, ... 9 north-west; others invalid.
float BearingToDegrees(std::uint8_t bearing); // -1 when invalid
int GetXmlBearing(std::uint8_t bearing);       // 0-7 in 45-degree steps, 0 when invalid
QString BearingBitsToName(std::uint8_t bearing);

// Even-odd ray test, half-open in latitude.
bool PointInPoly(double lat, double lon, std::span<const float> latArray, std::span<const float> lonArray);
// The two-letter code of the first country outline holding the point; empty when none does.
QString GetCountry(float lat, float lon);

FileRecord KameraPosToFileRecord(const KameraPos& k, const QDateTime& now = QDateTime::currentDateTime());
FileRecord MemPosToFileRecord(const MemPos& m, const QDateTime& now = QDateTime::currentDateTime());
KameraPos FileRecordToKameraPos(const FileRecord& r);
MemPos FileRecordToMemPos(const FileRecord& r);

// With decimalPoint the position is written with "." (as in a KML file), else regionally.
QString DisplayCam(const FileRecord& r, bool decimalPoint = false);
QString DisplayCam(const KameraPos& k);

} // namespace resbok::device
