/*
 * Builds a simulated recorder, opens a device object on it and fills in by hand the identification
 * fields for the family and memory size the test asks for. For the second family the recorder is
 * given the same memory bits, so both sides agree on the flash layout. What the device reports
 * lands in lists the test can compare, and the sinks are detached before the members are
 * destroyed.
 */
#pragma once
// A simulated recorder with the device object already talking to it, identified by hand so
// flash tests skip the connection's settling waits, and a sink that keeps every output line.

#include "device/device_fixture.h"

#include <QStringList>

namespace resbok::device::testing {

struct OutputLines : MemoTarget, ProgressTarget, StatusTarget {
    void appendLine(const QString& line) override { memo << line; }
    void setProgress(qint64 value, qint64 max) override { progress.emplace_back(value, max); }
    void addLine(const QString& line) override { status << line; }
    void beginUpdate() override { ++begins; }
    void endUpdate() override { ++ends; }

    QStringList memo, status;
    std::vector<std::pair<qint64, qint64>> progress;
    int begins = 0, ends = 0;
};

// Memory bits of the second family's identification.
enum class Memory { Mbit32 = 0, Mbit64 = 1, Mbit128 = 2 };

struct FlashLink {
    explicit FlashLink(sim::Family family, Memory memory = Memory::Mbit32, bool checksum = true)
        : rec(family)
    {
        if (family == sim::Family::Kavlon) {
            sim::KavlonIdent id;
            id.configLo = static_cast<std::uint8_t>(memory);
            rec.recorder.setKavlonIdent(sim::kavlonIdentBytes(id));
        }
        dev = std::make_unique<TZentravoxKavlon>(rec.locations());
        // A constructor cannot end a test, so a failed link is only kept in ok; assert it before
        // using dev.
        ok = rec.recorder.ok() && dev->DirectConnect(rec.devPath(), 9600);
        TZentravoxKavlon& d = *dev;
        d.IsResbok = true;
        if (family == sim::Family::Kavlon) {
            d.IsKavlon = true;
            d.Kavlon_Type.config_lo.Data = static_cast<std::uint8_t>(memory);
            switch (memory) {
            case Memory::Mbit128: d.pagesize = 4096; d.pages = 4096; d.eepromsize = 512; break;
            case Memory::Mbit64: d.pagesize = 8448; d.pages = 1024; d.eepromsize = 128; break;
            case Memory::Mbit32: d.pagesize = 4224; d.pages = 1024; d.eepromsize = 128; break;
            }
            d.VerHi = 1;
            d.VerLo = 9;
            d.IsFlashChecksum = checksum;
        } else {
            d.IsZentravox = true;
            d.pagesize = 264;
            d.pages = 2048;
            d.eepromsize = 128;
            d.VerHi = 2;
            d.VerLo = 9;
        }
        // Mbit32 gives 4224 x 1024 = 4,325,376 bytes, the first family 264 x 2048 = 540,672.
        d.flashsize = static_cast<std::uint32_t>(d.pagesize) * d.pages;
        d.output().setMemo(&out);
        d.output().setBar(&out);
        d.output().setStatus(&out);
    }
    ~FlashLink()
    {
        dev->output().setMemo(nullptr);
        dev->output().setBar(nullptr);
        dev->output().setStatus(nullptr);
    }

    // The order matters: dev is built from rec's locations, and members are destroyed in reverse,
    // so dev goes before the sinks and the recorder.
    SimulatedRecorder rec;
    OutputLines out;
    std::unique_ptr<TZentravoxKavlon> dev;
    bool ok = false;
};

// Bytes that differ from one address to the next.
inline sim::Bytes patternBytes(std::size_t n, unsigned seed = 7)
{
    sim::Bytes b(n);
    std::uint32_t x = seed;
    for (auto& v : b) {
        // The product wraps at 32 bits. Bits 16 to 23 are taken because the lowest bits of such a
        // generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

} // namespace resbok::device::testing
