#include "device/serial/serial_port_search.h"
#include "device/serial/vexcom.h"
#include "device/device_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

using namespace resbok::device;
using resbok::device::testing::SimulatedRecorder;
namespace sim = resbok::sim;

TEST(SerialPortSearch, FindsRecorderFirstThenFtdiInNumericOrder)
{
    QTemporaryDir dir;
    sim::FakeSysfs fake(dir.path().toStdString());
    const SerialLocations where{QString::fromStdString(fake.sysfsRoot()), QString::fromStdString(fake.devRoot())};
    EXPECT_FALSE(findRecorderPort(where).found());

    fake.addPort("ttyUSB0", "/dev/null", "0403", "6001");
    fake.addPort("ttyACM0", "/dev/null", "1234", "5678"); // some other CDC device
    FoundPort p = findRecorderPort(where);
    EXPECT_EQ(p.path, where.devRoot + "/ttyUSB0");
    EXPECT_TRUE(p.ftdi);

    fake.addPort("ttyACM10", "/dev/null");
    fake.addPort("ttyACM2", "/dev/null");
    p = findRecorderPort(where);
    EXPECT_EQ(p.path, where.devRoot + "/ttyACM2");
    EXPECT_FALSE(p.ftdi);
}

TEST(SerialPortSearch, DriverFaultIsARecorderWithoutTty)
{
    QTemporaryDir dir;
    sim::FakeSysfs fake(dir.path().toStdString());
    const SerialLocations where{QString::fromStdString(fake.sysfsRoot()), QString::fromStdString(fake.devRoot())};
    EXPECT_TRUE(recorderDriverOk(where)); // nothing plugged in
    fake.addPort("ttyACM0", "/dev/null");
    EXPECT_TRUE(recorderDriverOk(where));
    fake.removePort("ttyACM0");
    fake.addUnboundDevice("1-4", "04d8", "ff16");
    EXPECT_FALSE(recorderDriverOk(where));
}

TEST(Vexcom, OpenReadWriteAndLineSettings)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    ASSERT_TRUE(rec.recorder.ok());
    TVexcom port(rec.locations());
    EXPECT_FALSE(port.Write(1));
    EXPECT_EQ(port.Read(10), 0);

    ASSERT_TRUE(port.OpenPort(300));
    EXPECT_EQ(port.Portname(), rec.devPath());
    EXPECT_EQ(port.RX_Buffer_size(), TVexcom::BufferSize);
    EXPECT_TRUE(port.Write(0));
    EXPECT_FALSE(port.Write(TVexcom::BufferSize + 1));

    // Not shared: a second opener is refused.
    TVexcom other(rec.locations());
    EXPECT_FALSE(other.DirectOpen(rec.devPath(), 9600));
    EXPECT_EQ(other.AttachError(), TVexcom::OpenFailed);

    EXPECT_TRUE(port.Baudrate(9600));
    EXPECT_FALSE(port.Baudrate(12345)); // a rate the line cannot take is an error
    EXPECT_EQ(port.CurrentBaudrate(), 9600u);

    const char frame[] = {'*', 'i'};
    std::memcpy(port.TX_Buffer.data(), frame, 2);
    ASSERT_TRUE(port.Write(2));
    ASSERT_TRUE(port.FlushWriteBuffer());
    EXPECT_EQ(port.Read(257), 257);
    EXPECT_EQ(port.RX_Buffer[0], 0xEF);
    EXPECT_EQ(port.RX_Buffer[256], 0x06);

    // A request beyond the buffer is cut to it.
    std::thread sender([&] { rec.recorder.writeRaw(sim::Bytes(TVexcom::BufferSize + 600, 0x5A)); });
    EXPECT_EQ(port.Read(TVexcom::BufferSize + 100), TVexcom::BufferSize);
    sender.join();
    port.ClearBuffers();

    // Stale bytes are counted, then purged.
    rec.recorder.writeRaw({1, 2, 3, 4, 5});
    EXPECT_EQ(resbok::device::testing::waitForQueue(port, 5), 5);
    EXPECT_EQ(port.ReadAvailable(2, 100), 2);
    EXPECT_EQ(port.RxQue(), 3);
    port.ClearBuffers();
    EXPECT_EQ(port.RxQue(), 0);

    EXPECT_TRUE(port.ClosePort());
    EXPECT_FALSE(port.ClosePort());
    EXPECT_EQ(port.RX_Buffer_size(), 0);
}

TEST(Vexcom, NoPortAndNothingArriving)
{
    QTemporaryDir dir;
    sim::FakeSysfs fake(dir.path().toStdString());
    TVexcom none(SerialLocations{QString::fromStdString(fake.sysfsRoot()), QString::fromStdString(fake.devRoot())});
    EXPECT_FALSE(none.OpenPort(300));
    EXPECT_EQ(none.AttachError(), TVexcom::NoPortFound);

    SimulatedRecorder rec(sim::Family::Kavlon);
    TVexcom port(rec.locations());
    ASSERT_TRUE(port.OpenPort(9600));
    EXPECT_EQ(port.ReadAvailable(10, 50), 0);
    EXPECT_EQ(port.Read(4), 0);
    EXPECT_TRUE(port.PortOpen()); // silence alone is not a vanished recorder
}

TEST(Vexcom, UnplugDuringReadClosesThePort)
{
    SimulatedRecorder rec(sim::Family::Kavlon);
    TVexcom port(rec.locations());
    ASSERT_TRUE(port.OpenPort(9600));
    std::thread unplugger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        rec.recorder.unplug();
        rec.fake.removePort("ttyACM0");
    });
    // The read ends with the hang-up and leaves the port closed, not open and timing out.
    EXPECT_EQ(port.Read(8000), 0);
    unplugger.join();
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(port.Write(0));
    EXPECT_FALSE(port.OpenPort(9600));
    EXPECT_EQ(port.AttachError(), TVexcom::NoPortFound);
}

TEST(Vexcom, EnumComPortsListsBoundPortsOnceAndProbesThemWithoutDisturbingTheOpenOne)
{
    SimulatedRecorder rec(sim::Family::Kavlon); // ttyACM0, a recorder on a pseudo-terminal
    ASSERT_TRUE(rec.recorder.ok());
    sim::FakeSysfs& fake = rec.fake;
    fake.addPort("ttyUSB1", "/nonexistent/ttyUSB1", "0403", "6001"); // a node that cannot be opened
    // A board serial port (bound to a driver) and a console (no device): only the first is a port.
    const std::filesystem::path sys = fake.sysfsRoot();
    std::filesystem::create_directories(sys / "devices/platform/serial8250/tty/ttyS0");
    std::filesystem::create_directory_symlink(sys / "devices/platform/serial8250",
                                              sys / "devices/platform/serial8250/tty/ttyS0/device");
    std::filesystem::create_directory_symlink(sys / "devices/platform/serial8250/tty/ttyS0", sys / "class/tty/ttyS0");
    std::filesystem::create_directories(sys / "class/tty/tty0");
    std::filesystem::create_symlink("/dev/null", std::filesystem::path(fake.devRoot()) / "ttyS0");

    TVexcom port(rec.locations());
    const QString dev = rec.locations().devRoot;
    QStringList all{dev + "/ttyS0"}; // already listed by the caller: not added again
    port.EnumComPorts(&all, false);
    EXPECT_EQ(all, (QStringList{dev + "/ttyS0", dev + "/ttyACM0", dev + "/ttyUSB1"}));

    QStringList openable;
    port.EnumComPorts(&openable, true);
    EXPECT_EQ(openable, QStringList{dev + "/ttyACM0"});

    // While this object holds the recorder's port, a probe cannot take it and leaves it open.
    ASSERT_TRUE(port.DirectOpen(dev + "/ttyACM0", 9600));
    openable.clear();
    port.EnumComPorts(&openable, true);
    EXPECT_TRUE(openable.isEmpty());
    EXPECT_TRUE(port.PortOpen());

    try {
        port.EnumComPorts(nullptr, false);
        ADD_FAILURE() << "a missing list was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Ej skapad TString bifogad");
    }
}

TEST(Vexcom, GetDeviceIdFindsTheRecordersUsbDevice)
{
    QTemporaryDir dir;
    sim::FakeSysfs fake(dir.path().toStdString());
    const SerialLocations where{QString::fromStdString(fake.sysfsRoot()), QString::fromStdString(fake.devRoot())};
    TVexcom port(where);
    EXPECT_FALSE(port.GetDeviceID());
    EXPECT_TRUE(port.DeviceID().isEmpty());

    fake.addPort("ttyUSB0", "/dev/null", "0403", "6001");
    ASSERT_TRUE(port.GetDeviceID());
    EXPECT_EQ(port.DeviceID(), "1-ttyUSB0");
    EXPECT_EQ(port.Portname(), where.devRoot + "/ttyUSB0");
    EXPECT_TRUE(port.ftdi());

    // A recorder wins over the bridge, also when no driver gave it a port.
    fake.addUnboundDevice("1-4", "04d8", "ff16");
    ASSERT_TRUE(port.GetDeviceID());
    EXPECT_EQ(port.DeviceID(), "1-4");
    EXPECT_FALSE(port.ftdi());
    fake.addPort("ttyACM3", "/dev/null");
    ASSERT_TRUE(port.GetDeviceID());
    EXPECT_EQ(port.DeviceID(), "1-ttyACM3");
    EXPECT_EQ(port.Portname(), where.devRoot + "/ttyACM3");
}

TEST(Vexcom, SixtyfourTellsA64BitSystem)
{
    // A 64-bit program runs only on a 64-bit system.
    if constexpr (sizeof(void*) == 8) {
        EXPECT_TRUE(TVexcom().Sixtyfour);
    }
}
