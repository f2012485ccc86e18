#pragma once
// A simulated recorder that shows up as ttyACM0 in a fake sysfs, and the device-access object
// pointed at that tree.

#include "device/protocol/zentravox_kavlon.h"
#include "support/recorder_sim/fake_sysfs.h"
#include "support/recorder_sim/recorder_sim.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace resbok::device::testing {

struct SimulatedRecorder {
    explicit SimulatedRecorder(sim::Family family, const std::string& tty = "ttyACM0",
                               const std::string& vid = "04d8", const std::string& pid = "ff16")
        : recorder(family), fake(dir.path().toStdString())
    {
        if (recorder.ok())
            fake.addPort(tty, recorder.portPath(), vid, pid);
    }

    SerialLocations locations() const
    {
        return {QString::fromStdString(fake.sysfsRoot()), QString::fromStdString(fake.devRoot())};
    }
    QString devPath(const std::string& tty = "ttyACM0") const { return QString::fromStdString(fake.devRoot() + "/" + tty); }

    // Restarts make the port vanish for a moment and come back, as a recorder does on USB.
    void replugOnRestart(std::chrono::milliseconds before = std::chrono::milliseconds(700),
                         const std::string& tty = "ttyACM0")
    {
        // Runs on the simulator's thread; the replug thread is kept under its own lock.
        recorder.setOnRestart([this, before, tty] {
            std::lock_guard lock(replugMutex);
            if (replug.joinable())
                replug.join();
            replug = std::thread([this, before, tty] {
                std::this_thread::sleep_for(before);
                fake.removePort(tty);
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                fake.addPort(tty, recorder.portPath());
            });
        });
    }
    ~SimulatedRecorder()
    {
        // No restart starts another replug from here on; then the last one is waited for.
        recorder.setOnRestart({});
        std::thread last;
        {
            std::lock_guard lock(replugMutex);
            last = std::move(replug);
        }
        if (last.joinable())
            last.join();
    }

    QTemporaryDir dir;
    sim::RecorderSim recorder;
    sim::FakeSysfs fake;
    std::mutex replugMutex;
    std::thread replug;   // under replugMutex
};

// Waits (up to two seconds) until the port sees at least `n` bytes waiting; the pty hands
// bytes over asynchronously.
inline int waitForQueue(TVexcom& port, int n)
{
    int waiting = 0;
    for (int i = 0; i < 200 && (waiting = port.RxQue()) < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return waiting;
}

} // namespace resbok::device::testing
