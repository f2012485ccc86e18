// Starts a simulated recorder on a pseudo-terminal and prints its port path; with --tree it
// also builds a sysfs and /dev look-alike in that folder in which the port shows up as a
// recorder's ttyACM0. Runs until interrupted.
//
// The recorder comes with a small position database and an empty journal; with --demo-journal a
// second-family recorder holds a month of trips up to yesterday.
//
//   resbok-recorder-sim [--family kavlon|zentravox] [--tree DIR] [--demo-journal]

#include "support/recorder_sim/demo_journal.h"
#include "support/recorder_sim/fake_sysfs.h"
#include "support/recorder_sim/recorder_sim.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <ctime>

#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    using namespace resbok::sim;
    Family family = Family::Kavlon;
    std::string tree;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--family" && i + 1 < argc) {
            const std::string f = argv[++i];
            if (f == "kavlon") {
                family = Family::Kavlon;
            } else if (f == "zentravox") {
                family = Family::Zentravox;
            } else {
                std::fprintf(stderr, "unknown family: %s\n", f.c_str());
                return 2;
            }
        } else if (arg == "--demo-journal") {
            demo = true;
        } else if (arg == "--tree" && i + 1 < argc) {
            tree = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--family kavlon|zentravox] [--tree DIR] [--demo-journal]\n", argv[0]);
            return 2;
        }
    }

    RecorderSim sim(family);
    if (!sim.ok()) {
        std::fprintf(stderr, "could not open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    {
        const std::time_t now = std::time(nullptr);
        std::tm today {};
        gmtime_r(&now, &today);
        installDemoRecorder(sim, demo, today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    }
    std::printf("%s\n", sim.portPath().c_str());
    std::unique_ptr<FakeSysfs> fake;
    std::thread replug;
    if (!tree.empty()) {
        fake = std::make_unique<FakeSysfs>(tree);
        fake->addPort("ttyACM0", sim.portPath());
        std::printf("sysfs root: %s\ndev root: %s\n", fake->sysfsRoot().c_str(), fake->devRoot().c_str());
        // A restart after a firmware update: the port vanishes for a moment and comes back.
        sim.setOnRestart([&] {
            if (replug.joinable())
                replug.join();
            replug = std::thread([&] {
                ::usleep(700 * 1000);
                fake->removePort("ttyACM0");
                ::usleep(400 * 1000);
                fake->addPort("ttyACM0", sim.portPath());
            });
        });
    }
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop && !sim.unplugged())
        ::usleep(200 * 1000);
    sim.setOnRestart({});
    if (replug.joinable())
        replug.join();
    return 0;
}
