/*
 * Looks for the recorder's serial port in a sysfs tree and judges from the same tree whether a
 * driver has given the recorder a tty. findRecorderPort starts at the tty names and climbs to the
 * USB device above each one to read its ids, while recorderDriverOk starts at the USB devices and
 * descends to a tty folder. Both take their root folders from SerialLocations and keep nothing
 * between calls, so each answer reflects the tree at that moment.
 */
#include "device/serial_port_search.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace resbok::device {

namespace {

// A file that can't be opened gives an empty text, which the callers treat as an id that doesn't
// match. Trimming removes the newline sysfs puts after an attribute, and lower-casing means the
// ids compared with it must be written in lower case.
QString readId(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(16)).trimmed().toLower();
}

struct UsbId {
    QString vid, pid;
};

// Walks up from the tty's device link to the first folder with idVendor, staying inside root.
UsbId usbIdOf(const QString& root, const QString& ttyName)
{
    const QString canonRoot = QFileInfo(root).canonicalFilePath();
    QString dir = QFileInfo(root + "/class/tty/" + ttyName + "/device").canonicalFilePath();
    // The link ends at a USB interface such as 1-2:1.0, while idVendor belongs to the device
    // folder 1-2 above it, hence the climb. Both paths are canonical because the prefix test would
    // fail on unresolved links.
    while (!dir.isEmpty() && dir.startsWith(canonRoot) && dir != canonRoot) {
        if (QFileInfo::exists(dir + "/idVendor"))
            return {readId(dir + "/idVendor"), readId(dir + "/idProduct")};
        dir = QFileInfo(dir).path();
    }
    return {};
}

// ttyACM2 before ttyACM10; ACM before USB.
bool ttyLess(const QString& a, const QString& b)
{
    // Splits "ttyACM10" into "ttyACM" and 10, so that numbers compare as numbers; as plain text,
    // ttyACM10 would sort before ttyACM2.
    static const QRegularExpression re(QStringLiteral("^(\\D+)(\\d+)$"));
    const auto ma = re.match(a), mb = re.match(b);
    if (ma.hasMatch() && mb.hasMatch()) {
        if (ma.captured(1) != mb.captured(1))
            return ma.captured(1) < mb.captured(1);
        return ma.captured(2).toInt() < mb.captured(2).toInt();
    }
    return a < b;
}

QStringList serialTtys(const QString& root)
{
    QStringList names = QDir(root + "/class/tty")
                            .entryList({QStringLiteral("ttyACM*"), QStringLiteral("ttyUSB*")},
                                       QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), ttyLess);
    return names;
}

bool hasTtyBelow(const QString& dir, int depth)
{
    if (depth > 4)
        return false;
    // Links are skipped because sysfs folders hold links such as "subsystem" that lead out of the
    // device, where another device's tty could be found.
    const QStringList subs = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& s : subs) {
        if (s == QLatin1String("tty") || s.startsWith(QLatin1String("ttyACM")) || s.startsWith(QLatin1String("ttyUSB")))
            return true;
        if (hasTtyBelow(dir + '/' + s, depth + 1))
            return true;
    }
    return false;
}

} // namespace

FoundPort findRecorderPort(const SerialLocations& where)
{
    const QStringList ttys = serialTtys(where.sysfsRoot);
    QString ftdiPort;
    for (const QString& name : ttys) {
        const UsbId id = usbIdOf(where.sysfsRoot, name);
        if (id.vid == QLatin1String(kRecorderVid) && id.pid == QLatin1String(kRecorderPid))
            return {where.devRoot + '/' + name, false};
        // An FTDI adapter is only remembered here, since a tty with the recorder's own ids later
        // in the list must win. The first FTDI tty in sorted order is kept.
        if (ftdiPort.isEmpty() && id.vid == QLatin1String(kFtdiVid) && id.pid == QLatin1String(kFtdiPid))
            ftdiPort = where.devRoot + '/' + name;
    }
    if (!ftdiPort.isEmpty())
        return {ftdiPort, true};
    return {};
}

bool recorderDriverOk(const SerialLocations& where)
{
    const QString devices = where.sysfsRoot + "/bus/usb/devices";
    const QStringList entries = QDir(devices).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        const QString dir = QFileInfo(devices + '/' + e).canonicalFilePath();
        if (dir.isEmpty() || !QFileInfo::exists(dir + "/idVendor"))
            continue;
        if (readId(dir + "/idVendor") != QLatin1String(kRecorderVid) || readId(dir + "/idProduct") != QLatin1String(kRecorderPid))
            continue;
        // The first recorder found on the bus decides the answer. With none connected the loop
        // runs out and the result is true, so true doesn't mean that a recorder is present.
        return hasTtyBelow(dir, 0);
    }
    return true;
}

} // namespace resbok::device
