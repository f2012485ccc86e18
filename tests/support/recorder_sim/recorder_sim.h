#pragma once
// A simulated recorder of either family on a pseudo-terminal. The program opens the slave
// side with its real serial code; the simulator answers on the master side from its own
// thread, and can be told to misbehave: stay silent, answer short, send a wrong status byte,
// NAK with given error flags, send non-hex text, leave stale bytes, refuse a first-family
// command, or vanish (unplug).

#include "support/recorder_sim/sim_records.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace resbok::sim {

enum class Family { Kavlon, Zentravox };

struct Fault {
    enum Kind {
        Silence,        // no reply at all
        ShortReply,     // only the first `value` bytes (characters for the first family)
        WrongStatus,    // status byte replaced by `value`
        Nak,            // status NAK; the next "*c" reports flags `value`
        NonHex,         // a first-family reply with a non-hex second character
        StaleBytes,     // `bytes` go out before the reply
        Unplug,         // the recorder vanishes instead of replying
        UnplugMidReply, // half the reply, then gone
        Corrupt,        // the first reply byte (flash data or checksum) arrives flipped
        Refused,        // first family "&E", "&G", "&H", "&I": nothing is done and the one-byte
                        // answer is `value` (non-zero) instead of 0
    };
    Fault(Kind k = Silence, int v = 0, Bytes b = {}, int n = 1, long at = -1)
        : kind(k), value(v), bytes(std::move(b)), times(n), address(at)
    {
    }

    Kind kind;
    int value;
    Bytes bytes;
    int times;    // how many commands of that letter it hits
    long address; // flash commands: only those at this address (-1: any)
    int skip = 0; // commands of that letter (at that address) let through before it hits
};

// The GPS receiver behind the recorder, reached in pass-through. It answers only while the
// program's line rate is the receiver's.
enum class GpsReceiver { None, MediaTek, SkyTraq, NemeriX };

struct GpsSetup {
    GpsReceiver receiver = GpsReceiver::None;
    std::uint32_t lineRate = 9600;      // the receiver's rate
    std::uint16_t divisor = 1249;       // "*k": the recorder's divisor of the GPS line
    std::string mediaTekModel = "0001"; // field 2 of "$PMTK705"
    bool skyTraqStopsAfterAck = false;  // the version query's answer stops after its first part
    int ggaIntervalMs = 0;              // "$GPGGA" sentences unasked, every so many ms (0: none)
};

// A model of the recorder's real link, off by default (a pty carries bytes at memory speed with no
// latency to speak of). Each command is answered `turnaround` after its last byte arrived, and the
// bytes of commands and replies cross at `bytesPerSecond` at most. A full-speed USB serial
// recorder moves about 1.2 MB/s and answers about 1 ms after a request. Times count from the moment
// the simulator read the command off the pty, and a reply goes onto the pty in as few pieces as
// the pty hands on in one read, each when its last byte would have crossed the link: no byte
// sooner than the link allows, and no wake-ups of the simulator or the program for parts of a
// reply that neither can use.
struct LinkModel {
    double bytesPerSecond = 0;   // 0: no limit
    std::chrono::microseconds turnaround {0};
};

class RecorderSim {
public:
    explicit RecorderSim(Family family);
    ~RecorderSim();
    RecorderSim(const RecorderSim&) = delete;
    RecorderSim& operator=(const RecorderSim&) = delete;

    bool ok() const { return !slavePath_.empty(); }
    const std::string& portPath() const { return slavePath_; }
    Family family() const { return family_; }

    // Second family.
    void setKavlonIdent(const Bytes& b);
    void setKavlonEeprom(const Bytes& b);
    void setProgramFlash(const Bytes& b);
    Bytes kavlonEeprom() const;
    // RAM that "*o" reads; unset bytes read as 0.
    void setRam(std::uint32_t address, const Bytes& b);
    // The 12 data bytes "*n" answers for a speed type (unset types: all 255).
    void setSpeedType(std::uint16_t type, const Bytes& twelve);
    // First family.
    void setZentravoxIdent(const Bytes& b);
    void setZentravoxEeprom(const Bytes& b);
    void setReadyByte(std::uint8_t b);
    Bytes zentravoxEeprom() const;

    // Flash, erased to 0xFF. Its size follows the family and, for the second family, the memory
    // bits of the identification (32, 64 or 128 Mbit); setFlashSize overrides it.
    std::size_t flashSize() const;
    void setFlashSize(std::size_t size);
    void writeFlash(std::size_t address, const Bytes& b);
    Bytes readFlash(std::size_t address, std::size_t n) const;
    // Flash commands answered so far ("*e", "&F", ...) with their address and length.
    struct FlashAccess {
        char letter;
        std::uint32_t address, length;
    };
    std::vector<FlashAccess> flashAccesses() const;
    // Bytes taken from and put on the line so far.
    std::uint64_t bytesReceived() const { return bytesIn_; }
    std::uint64_t bytesSent() const { return bytesOut_; }
    void clearLog();

    // GPS pass-through: entered with "*b" (second family) or "&D" (first family) when a receiver
    // is set; left when the program drops the line to 300 baud and raises it again.
    void setGps(const GpsSetup& gps);
    bool inPassThrough() const { return passThrough_; }
    // Line rates the program set while in pass-through, in order (repeats folded).
    std::vector<std::uint32_t> passThroughRates() const;
    void setLinkModel(const LinkModel& link);

    // Faults hit the next commands with that letter ("a", "c", "A", "J", ...).
    void injectFault(char letter, const Fault& fault);
    // Bytes sent at once, unasked.
    void writeRaw(const Bytes& b);
    // Closes the master side: the recorder is gone. Waits until it is.
    void unplug();
    bool unplugged() const { return unplugged_; }
    // Plugs an unplugged recorder in again on a new pseudo-terminal (its path in portPath()); its
    // memory, settings and identity stay as they were. False when no terminal could be opened.
    bool replug();

    // Commands received so far, as "*a", "&B", ...; with their raw frames.
    std::vector<std::string> commands() const;
    std::vector<Bytes> frames() const;
    int count(const std::string& command) const;

    // Firmware: a restart request ("*h", or "&D" while flash starts with a start mark 0xAA or 0x55
    // followed by 0xFF) makes the recorder take a valid image at flash address 0 as its new firmware
    // (its version sits at image bytes 16 and 17, major then minor) and then calls `onRestart`,
    // which the test uses to make the port vanish and come back.
    void setOnRestart(std::function<void()> onRestart);
    int restarts() const { return restarts_; }
    // The next restart that takes a new image makes the unit a journal recorder (true) or one
    // without a journal (false), as a firmware of the other kind does.
    void setJournalAfterRestart(bool journal);
    // (A fault on "&H" picks the block size it hits by its address.)

private:
    using Clock = std::chrono::steady_clock;

    void restart();
    void run();
    void handleInput(const std::uint8_t* data, std::size_t n);
    bool takeKavlonFrame();
    bool takeZentravoxLine();
    void answerKavlon(char letter, const Bytes& frame);
    void answerZentravox(char letter, const Bytes& args, const Bytes& frame);
    std::optional<Fault> takeFault(char letter, long address);
    void reply(Bytes out, bool hasStatus, bool hex, std::optional<Fault> fault);
    void sizeFlashFromIdent();
    void sendBytes(const Bytes& b);
    void sendBytes(const Bytes& b, Clock::time_point start);
    void planReply(std::size_t commandBytes);
    Clock::duration transit(std::size_t bytes) const;
    void closeNow();
    bool openTerminal();
    void watchLineRate();
    void gpsInput(const std::uint8_t* data, std::size_t n);
    void gpsTick();

    Family family_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> unplugRequested_{false};
    std::atomic<bool> unplugged_{false};
    std::atomic<std::uint64_t> bytesIn_{0}, bytesOut_{0};
    LinkModel link_;
    Clock::time_point commandTaken_; // when the command being answered was read off the line
    Clock::time_point replyAt_;      // when its reply may start on the modelled link
    std::function<void()> onRestart_;
    std::atomic<int> restarts_{0};
    std::optional<bool> journalAfterRestart_;

    mutable std::mutex mutex_;
    std::condition_variable gone_;
    Bytes input_;
    Bytes kavlonIdent_, kavlonEeprom_, programFlash_;
    std::map<std::uint32_t, std::uint8_t> ram_;
    std::map<std::uint16_t, Bytes> speedTypes_;
    Bytes zentravoxIdent_, zentravoxEeprom_;
    std::uint8_t readyByte_ = 0;
    std::uint8_t pendingFlags_ = 0;
    std::map<char, std::vector<Fault>> faults_;
    Bytes flash_;
    bool flashSizeFixed_ = false;
    std::uint32_t zentravoxAddress_ = 0;
    int zentravoxBlockSize_ = -1;
    std::vector<FlashAccess> flashAccesses_;
    std::vector<std::string> commands_;
    std::vector<Bytes> frames_;

    GpsSetup gps_;
    std::atomic<bool> passThrough_{false};
    bool saw300_ = false;
    std::uint32_t lastRate_ = 0;
    std::vector<std::uint32_t> passRates_;
    Bytes gpsIn_;
    std::chrono::steady_clock::time_point nextGga_;
};

std::uint32_t ptyLineRate(int masterFd);

} // namespace resbok::sim
