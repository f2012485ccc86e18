#pragma once
// A small sysfs and /dev look-alike in a folder: tty entries that lead up to a USB device with
// idVendor/idProduct, and device nodes that are symlinks to a simulator's pseudo-terminal.

#include <string>

namespace resbok::sim {

class FakeSysfs {
public:
    explicit FakeSysfs(const std::string& baseDir);

    std::string sysfsRoot() const { return base_ + "/sys"; }
    std::string devRoot() const { return base_ + "/dev"; }

    // A tty (e.g. "ttyACM0") on a USB device with the given ids, its node leading to `target`.
    void addPort(const std::string& tty, const std::string& target, const std::string& vid = "04d8",
                 const std::string& pid = "ff16");
    void removePort(const std::string& tty);
    // A plugged USB device that no tty driver took.
    void addUnboundDevice(const std::string& usbName, const std::string& vid, const std::string& pid);

private:
    std::string base_;
};

} // namespace resbok::sim
