#pragma once
// Builds journal-file bytes for tests from the documented offsets, independently of the
// program's own codecs, and packs and unpacks ZIP archives with libzip directly.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace fixture {

// Header bytes: version 1 gives 380 bytes, version 0 gives 296.
struct HeaderSpec {
    int version = 1;
    std::uint16_t structSize = 3176;
    std::uint32_t numRecords = 0;
    std::uint64_t id = 0x0123456789ABCDEFull;
    std::uint32_t model = 1;
    QString name = QStringLiteral("Testbil");
    std::uint16_t headerSize = 380;
    QString regplate;
    std::uint32_t flags = 0;
    QString password;
    std::uint8_t category = 0;
    double lastReadout = 0;
    float inOdo = 0;
    QByteArray magic = QByteArray("Brastavik Resbok");
};
QByteArray headerBytes(const HeaderSpec& h);

// One trip record of `size` bytes (3176 normally); fields past `size` are left out.
struct TripSpec {
    float startLat = 57.70f, startLon = 11.97f;
    double startTime = 0;  // days since 1899-12-30
    float endLat = 57.71f, endLon = 12.00f;
    double endTime = 0;
    float distance = 2500.0f;
    std::uint32_t flags = 0;
    QString startName, endName, purpose;
    float scalefactor = 1.0f;
    std::uint32_t travelType = 4;
    float co2 = -1.0f;
};
QByteArray tripBytes(const TripSpec& t, int size = 3176);

// A trip of `minutes` starting at the given local date-time (days since 1899-12-30).
TripSpec tripAt(double start, double minutes, float distance = 2500.0f);
// Days since 1899-12-30 for a local date and time, computed without the program's helpers.
double days(int y, int m, int d, int h = 0, int min = 0, int s = 0);

QByteArray zipOf(const std::vector<std::pair<QString, QByteArray>>& entries);
std::map<QString, QByteArray> unzip(const QString& path);  // empty on any error
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace fixture
