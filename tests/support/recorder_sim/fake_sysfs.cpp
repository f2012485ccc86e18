/*
 * Builds a folder tree that mimics the parts of sysfs and /dev that lead from a tty to its USB
 * device. The constructor lays out the fixed folders; the add methods create devices under
 * devices/usb1 and then link to them from the class and bus folders, and removePort undoes addPort
 * for the same tty.
 */
#include "support/recorder_sim/fake_sysfs.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace resbok::sim {

namespace {

void writeText(const fs::path& p, const std::string& text)
{
    std::ofstream(p) << text << '\n';
}

// Derived from the tty alone, so removePort finds the folder again: ttyACM0 sits on 1-ttyACM0.
std::string usbNameFor(const std::string& tty) { return "1-" + tty; }

} // namespace

FakeSysfs::FakeSysfs(const std::string& baseDir) : base_(baseDir)
{
    fs::create_directories(sysfsRoot() + "/class/tty");
    fs::create_directories(sysfsRoot() + "/bus/usb/devices");
    fs::create_directories(sysfsRoot() + "/devices/usb1");
    fs::create_directories(devRoot());
}

void FakeSysfs::addPort(const std::string& tty, const std::string& target, const std::string& vid, const std::string& pid)
{
    const std::string usb = usbNameFor(tty);
    const fs::path device = fs::path(sysfsRoot()) / "devices/usb1" / usb;
    const fs::path iface = device / (usb + ":1.0");
    const fs::path ttyDir = iface / "tty" / tty;
    fs::create_directories(ttyDir);
    writeText(device / "idVendor", vid);
    writeText(device / "idProduct", pid);
    // Following this link from the tty reaches the interface folder, whose parent holds idVendor
    // and idProduct.
    fs::create_directory_symlink(iface, ttyDir / "device");
    fs::create_directory_symlink(ttyDir, fs::path(sysfsRoot()) / "class/tty" / tty);
    fs::create_directory_symlink(device, fs::path(sysfsRoot()) / "bus/usb/devices" / usb);
    fs::create_symlink(target, fs::path(devRoot()) / tty);
}

void FakeSysfs::removePort(const std::string& tty)
{
    const std::string usb = usbNameFor(tty);
    // Removing a symlink leaves its target alone, so the device tree itself goes last.
    fs::remove(fs::path(sysfsRoot()) / "class/tty" / tty);
    fs::remove(fs::path(sysfsRoot()) / "bus/usb/devices" / usb);
    fs::remove(fs::path(devRoot()) / tty);
    fs::remove_all(fs::path(sysfsRoot()) / "devices/usb1" / usb);
}

void FakeSysfs::addUnboundDevice(const std::string& usbName, const std::string& vid, const std::string& pid)
{
    const fs::path device = fs::path(sysfsRoot()) / "devices/usb1" / usbName;
    fs::create_directories(device / (usbName + ":1.0"));
    writeText(device / "idVendor", vid);
    writeText(device / "idProduct", pid);
    fs::create_directory_symlink(device, fs::path(sysfsRoot()) / "bus/usb/devices" / usbName);
}

} // namespace resbok::sim
