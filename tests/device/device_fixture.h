#pragma once
// A simulated recorder that shows up as ttyACM0 in a fake sysfs, and the device-access object
// pointed at that tree.

#include "device/zentravox_kavlon.h"
#include "support/recorder_sim/fake_sysfs.h"
#include "support/recorder_sim/recorder_sim.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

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

    QTemporaryDir dir;
    sim::RecorderSim recorder;
    sim::FakeSysfs fake;
};

} // namespace resbok::device::testing
