#pragma once
// Finding the recorder's USB serial port through sysfs. Every tty under class/tty named
// ttyACM* or ttyUSB* is followed up to the USB device that carries idVendor/idProduct.
// The roots are parameters so tests can hand in a fake tree.

#include <QString>
#include <QStringList>

namespace resbok::device {

struct SerialLocations {
    QString sysfsRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
};

inline constexpr const char* kRecorderVid = "04d8";
inline constexpr const char* kRecorderPid = "ff16";
inline constexpr const char* kFtdiVid = "0403";
inline constexpr const char* kFtdiPid = "6001";

struct FoundPort {
    QString path;     // device node, e.g. /dev/ttyACM0
    bool ftdi = false; // an FTDI bridge port (older first-family recorders)
    bool found() const { return !path.isEmpty(); }
};

// The first recorder port in name order; failing that the first FTDI bridge port.
FoundPort findRecorderPort(const SerialLocations& where);

// Every serial port a driver has bound (ttyS*, ttyACM*, ttyUSB*, ...: a class/tty entry with a
// device; consoles and pseudo-terminals have none), as device nodes in name order.
QStringList serialPortNodes(const SerialLocations& where);

// The recorder's USB device: a 04d8:ff16 device, bound to a tty or not, failing that an FTDI
// bridge with a tty. deviceId is the device's name on the USB bus ("1-1.2").
struct RecorderDevice {
    QString deviceId;
    QString port;      // its device node; empty when no tty is bound
    bool ftdi = false;
    bool found() const { return !deviceId.isEmpty(); }
};
RecorderDevice findRecorderDevice(const SerialLocations& where);

// False when a recorder is plugged in (04d8:ff16 under bus/usb/devices) but no tty is bound
// to it: the USB serial driver did not take it. Anything unreadable counts as working.
bool recorderDriverOk(const SerialLocations& where);

// What the computer shows of the recorder's USB serial port, for the driver-problem window.
struct DriverDiagnosis {
    bool usbPresent = false;   // a recorder (04d8:ff16) is on the USB bus
    bool ttyBound = false;     // a serial driver took it: a tty leads to it
    QString port;              // its device node when bound
    bool mayOpen = false;      // this user may read and write the node
    QString group;             // the node's group, when it cannot be opened
    QStringList lines() const; // the diagnosis as the window shows it (Swedish)
};
DriverDiagnosis diagnoseRecorderDriver(const SerialLocations& where);

} // namespace resbok::device
