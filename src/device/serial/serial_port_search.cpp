/*
 * Works out which serial port belongs to the recorder by reading the sysfs tree, and explains in
 * Swedish what is missing when it cannot be used. One route climbs from a tty name to the USB
 * device that owns it; the other starts at the USB device list and so also notices a recorder that
 * no driver has taken. No search result is kept, so a call reflects the tree as it is at that
 * moment.
 */
#include "device/serial/serial_port_search.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <unistd.h>

namespace resbok::device {

namespace {

// The attribute text ends in a newline, so it is trimmed and lowered to compare equal to the
// constants: "04D8\n" becomes "04d8". A file that cannot be opened gives an empty string, which
// matches no id.
QString readId(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(16)).trimmed().toLower();
}

struct UsbId {
    QString vid, pid;
    QString dir; // the USB device's folder
};

// Walks up from the tty's device link to the first folder with idVendor, staying inside root.
UsbId usbIdOf(const QString& root, const QString& ttyName)
{
    // Both paths are resolved first because class/tty entries are symbolic links into the device
    // tree, and the prefix test below only works on real paths. A tty without a device link gives
    // an empty path and skips the loop.
    const QString canonRoot = QFileInfo(root).canonicalFilePath();
    QString dir = QFileInfo(root + "/class/tty/" + ttyName + "/device").canonicalFilePath();
    while (!dir.isEmpty() && dir.startsWith(canonRoot) && dir != canonRoot) {
        if (QFileInfo::exists(dir + "/idVendor"))
            return {readId(dir + "/idVendor"), readId(dir + "/idProduct"), dir};
        // Drops one path component per round, for example from .../1-1/1-1:1.0 to .../1-1, where
        // idVendor lies.
        dir = QFileInfo(dir).path();
    }
    return {};
}

// ttyACM2 before ttyACM10; ACM before USB.
bool ttyLess(const QString& a, const QString& b)
{
    // Letters and digits are captured apart so that the number compares as an integer; as plain
    // text "10" would sort before "2". If either name does not fit the pattern, the two are
    // compared as text.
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
    // The first call has depth 0, so five folder levels are listed before the search gives up.
    // Symbolic links are left out below because links in sysfs lead out of the device's own folder
    // and can form loops.
    if (depth > 4)
        return false;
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
        // A bridge is only remembered, not returned, because a later name may be the recorder
        // itself: with a bridge on ttyUSB0 and a recorder on ttyUSB1, the second must win.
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
        // The folder also lists interfaces, such as 1-1:1.0 beside device 1-1, and these carry no
        // idVendor.
        if (dir.isEmpty() || !QFileInfo::exists(dir + "/idVendor"))
            continue;
        if (readId(dir + "/idVendor") != QLatin1String(kRecorderVid) || readId(dir + "/idProduct") != QLatin1String(kRecorderPid))
            continue;
        // The first recorder in the listing decides the answer.
        return hasTtyBelow(dir, 0);
    }
    return true;
}

QStringList serialPortNodes(const SerialLocations& where)
{
    const QString ttyRoot = where.sysfsRoot + "/class/tty";
    QStringList names = QDir(ttyRoot).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString& n) { return !QFileInfo::exists(ttyRoot + '/' + n + "/device"); }),
                names.end());
    std::sort(names.begin(), names.end(), ttyLess);
    QStringList nodes;
    for (const QString& n : names)
        nodes << where.devRoot + '/' + n;
    return nodes;
}

RecorderDevice findRecorderDevice(const SerialLocations& where)
{
    RecorderDevice ftdi;
    for (const QString& name : serialTtys(where.sysfsRoot)) {
        const UsbId id = usbIdOf(where.sysfsRoot, name);
        if (id.vid == QLatin1String(kRecorderVid) && id.pid == QLatin1String(kRecorderPid))
            return {QFileInfo(id.dir).fileName(), where.devRoot + '/' + name, false};
        if (!ftdi.found() && id.vid == QLatin1String(kFtdiVid) && id.pid == QLatin1String(kFtdiPid))
            ftdi = {QFileInfo(id.dir).fileName(), where.devRoot + '/' + name, true};
    }
    // A recorder that no driver took is still the recorder, only without a port.
    const QString devices = where.sysfsRoot + "/bus/usb/devices";
    for (const QString& e : QDir(devices).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString dir = QFileInfo(devices + '/' + e).canonicalFilePath();
        if (!dir.isEmpty() && readId(dir + "/idVendor") == QLatin1String(kRecorderVid)
            && readId(dir + "/idProduct") == QLatin1String(kRecorderPid))
            return {QFileInfo(dir).fileName(), {}, false};
    }
    // Reached only when the bus lists no recorder, so a recorder without a port takes precedence
    // over a bridge that has one.
    return ftdi;
}

namespace {

// Entries without idVendor need no test of their own, since readId gives an empty string for them.
bool recorderOnUsb(const SerialLocations& where)
{
    const QString devices = where.sysfsRoot + "/bus/usb/devices";
    const QStringList entries = QDir(devices).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        const QString dir = QFileInfo(devices + '/' + e).canonicalFilePath();
        if (!dir.isEmpty() && readId(dir + "/idVendor") == QLatin1String(kRecorderVid)
            && readId(dir + "/idProduct") == QLatin1String(kRecorderPid))
            return true;
    }
    return false;
}

} // namespace

DriverDiagnosis diagnoseRecorderDriver(const SerialLocations& where)
{
    DriverDiagnosis d;
    const FoundPort found = findRecorderPort(where);
    d.ttyBound = found.found();
    // A bound tty already proves presence, so the bus is scanned only without one. FoundPort also
    // counts an FTDI bridge as found, so a bridge sets both flags.
    d.usbPresent = d.ttyBound || recorderOnUsb(where);
    if (d.ttyBound) {
        d.port = found.path;
        // Asks for permission without opening the node, so the port's modem lines and settings
        // stay untouched.
        d.mayOpen = ::access(QFile::encodeName(found.path).constData(), R_OK | W_OK) == 0;
        if (!d.mayOpen)
            d.group = QFileInfo(found.path).group();
    }
    return d;
}

// Checks follow the order bus, driver, permission and stop at the first one that fails, because
// the later ones mean nothing without it.
QStringList DriverDiagnosis::lines() const
{
    QStringList out;
    if (!usbPresent) {
        out << QStringLiteral("Ingen Zentravox/Kavlon hittades på USB-bussen. Kontrollera kabeln och anslut enheten igen.");
        return out;
    }
    out << QStringLiteral("Enheten finns på USB-bussen.");
    if (!ttyBound) {
        out << QStringLiteral("Ingen serieport är kopplad till enheten: drivrutinen (cdc_acm) har inte tagit den. "
                              "Koppla ur enheten och anslut den igen.");
        return out;
    }
    out << QStringLiteral("Serieport: %1").arg(port);
    if (mayOpen) {
        out << QStringLiteral("Du har behörighet att öppna porten.");
    } else {
        out << QStringLiteral("Du saknar behörighet att öppna porten.");
        // The group name is empty when the system has no name for the node's group id; dialout
        // then stands in so the command stays complete.
        const QString g = group.isEmpty() ? QStringLiteral("dialout") : group;
        out << QStringLiteral("Lägg till din användare i gruppen %1 (sudo usermod -aG %1 $USER), logga sedan ut och in igen.").arg(g);
    }
    return out;
}

} // namespace resbok::device
