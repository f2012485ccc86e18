/*
 * Simulates a recorder of either family behind a pseudo-terminal that a program opens like a
 * serial port. The thread in run() reads the master side; handleInput cuts the bytes into frames,
 * answerKavlon or answerZentravox applies each command to the ident, EEPROM and flash images in
 * memory, and reply sends the answer, altered by an injected fault if one matches. After "*b" or
 * "&D" the line can carry a simulated GPS receiver instead, until the program passes through 300
 * baud. The setters take mutex_, which run() also holds while it handles input and sends replies.
 */
#include "support/recorder_sim/recorder_sim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace resbok::sim {

namespace {

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;

Bytes toHex(const Bytes& b)
{
    static const char digits[] = "0123456789ABCDEF";
    Bytes out;
    out.reserve(b.size() * 2);
    for (std::uint8_t v : b) {
        out.push_back(static_cast<std::uint8_t>(digits[v >> 4]));
        out.push_back(static_cast<std::uint8_t>(digits[v & 15]));
    }
    return out;
}

int hexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Second-family numbers come low byte first: 08 01 is 264. The caller makes sure the bytes are
// there.
unsigned le16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
unsigned le24(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16); }

// Bytes of arguments after "*" and the letter; -1 while the frame is still incomplete.
long kavlonArgLength(char letter, const Bytes& in)
{
    // The 2 covers the "*" and the letter, so need(n) tells whether the first n argument bytes,
    // which hold the length field, have arrived.
    auto need = [&](std::size_t n) { return in.size() >= 2 + n; };
    switch (letter) {
    case 'm': return 1;
    case 'g':
    case 'n': return 2;
    case 'u': return 4;
    case 'o': return 5;
    case 'e':
    case 's': return 6;
    case 'j': return 65;
    case 'f': return need(2) ? 2 + static_cast<long>(in[3]) : -1;
    case 't': return need(4) ? 4 + static_cast<long>(le16(in, 4)) : -1;
    // The data length follows the 3-byte address: with 08 01 00 there it is 264, which makes 270
    // argument bytes and a frame of 272.
    case 'd': return need(6) ? 6 + static_cast<long>(le24(in, 5)) : -1;
    // Letters without arguments and unknown letters both end here, so an unknown command is taken
    // off the input as two bytes and the search goes on at the next "*".
    default: return 0;
    }
}

} // namespace

RecorderSim::RecorderSim(Family family) : family_(family)
{
    // Without a terminal no thread is started and the default images are not filled in.
    if (!openTerminal())
        return;
    kavlonIdent_ = kavlonIdentBytes({});
    kavlonEeprom_ = kavlonEepromBytes({});
    programFlash_ = programFlashBytes(0x0123456789ABCDEFull);
    zentravoxIdent_ = zentravoxIdentBytes({});
    zentravoxEeprom_ = zentravoxEepromBytes({});
    sizeFlashFromIdent();
    // Started last, because run() works on the terminal and images set up above.
    thread_ = std::thread([this] { run(); });
}

// Comes back on a new pseudo-terminal, so slavePath_ may change and links to the old path may need
// renewing. Ident, EEPROM, flash and the command log keep their contents.
bool RecorderSim::replug()
{
    if (!unplugged_)
        unplug();
    // The old thread returns by itself after closing the terminal, but assigning to a std::thread
    // that is still joinable would terminate the process.
    if (thread_.joinable())
        thread_.join();
    {
        std::lock_guard l(mutex_);
        if (!openTerminal())
            return false;
        // Left set from unplug(), this would make the new thread close the new terminal at once.
        unplugRequested_ = false;
        unplugged_ = false;
        passThrough_ = false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

bool RecorderSim::openTerminal()
{
    char name[256] = {};
    // Raw from the start, so the line neither echoes replies back as commands nor translates line
    // ends before the program applies its own settings.
    termios raw{};
    ::cfmakeraw(&raw);
    // The simulator keeps the slave side open as well; otherwise the master would see a hang-up
    // whenever the program closes the port.
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        return false;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slavePath_ = name;
    return true;
}

RecorderSim::~RecorderSim()
{
    // run() looks at this between polls, so the join waits for at most the current poll and any
    // reply being sent. The descriptors are closed only after that.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    closeNow();
}

void RecorderSim::setKavlonIdent(const Bytes& b)
{
    std::lock_guard l(mutex_);
    kavlonIdent_ = b;
    sizeFlashFromIdent();
}

// A change of size refills the whole flash with 0xFF, so set the ident before writing flash
// contents. With an unchanged size the contents stay.
void RecorderSim::sizeFlashFromIdent()
{
    if (flashSizeFixed_)
        return;
    std::size_t size = 540672; // first family: 2048 pages of 264 bytes
    if (family_ == Family::Kavlon) {
        const std::uint8_t configLo = kavlonIdent_.size() > 4 ? kavlonIdent_[4] : 0;
        // Bit 1 is tested before bit 0, so a value of 3 also gives 16 MiB; bit 0 alone gives
        // 8,650,752 bytes and neither bit 4,325,376.
        size = (configLo & 2) ? 4096u * 4096u : (configLo & 1) ? 8448u * 1024u : 4224u * 1024u;
    }
    if (flash_.size() != size)
        flash_.assign(size, 0xFF);
}

std::size_t RecorderSim::flashSize() const { std::lock_guard l(mutex_); return flash_.size(); }

void RecorderSim::setFlashSize(std::size_t size)
{
    std::lock_guard l(mutex_);
    // From now on a new ident no longer changes the size.
    flashSizeFixed_ = true;
    flash_.assign(size, 0xFF);
}

void RecorderSim::writeFlash(std::size_t address, const Bytes& b)
{
    std::lock_guard l(mutex_);
    for (std::size_t i = 0; i < b.size() && address + i < flash_.size(); ++i)
        flash_[address + i] = b[i];
}

Bytes RecorderSim::readFlash(std::size_t address, std::size_t n) const
{
    std::lock_guard l(mutex_);
    Bytes out;
    // Past the end the flash reads as erased, the same as the program sees through "*e" and "&F".
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(address + i < flash_.size() ? flash_[address + i] : 0xFF);
    return out;
}

std::vector<RecorderSim::FlashAccess> RecorderSim::flashAccesses() const
{
    std::lock_guard l(mutex_);
    return flashAccesses_;
}

void RecorderSim::clearLog()
{
    std::lock_guard l(mutex_);
    commands_.clear();
    frames_.clear();
    flashAccesses_.clear();
}
void RecorderSim::setKavlonEeprom(const Bytes& b) { std::lock_guard l(mutex_); kavlonEeprom_ = b; }
void RecorderSim::setProgramFlash(const Bytes& b) { std::lock_guard l(mutex_); programFlash_ = b; }
Bytes RecorderSim::kavlonEeprom() const { std::lock_guard l(mutex_); return kavlonEeprom_; }
void RecorderSim::setZentravoxIdent(const Bytes& b) { std::lock_guard l(mutex_); zentravoxIdent_ = b; }
void RecorderSim::setZentravoxEeprom(const Bytes& b) { std::lock_guard l(mutex_); zentravoxEeprom_ = b; }
void RecorderSim::setReadyByte(std::uint8_t b) { std::lock_guard l(mutex_); readyByte_ = b; }
Bytes RecorderSim::zentravoxEeprom() const { std::lock_guard l(mutex_); return zentravoxEeprom_; }

void RecorderSim::injectFault(char letter, const Fault& fault)
{
    std::lock_guard l(mutex_);
    faults_[letter].push_back(fault);
}

void RecorderSim::setRam(std::uint32_t address, const Bytes& b)
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < b.size(); ++i)
        ram_[address + static_cast<std::uint32_t>(i)] = b[i];
}

void RecorderSim::setSpeedType(std::uint16_t type, const Bytes& twelve)
{
    std::lock_guard lock(mutex_);
    speedTypes_[type] = twelve;
}

std::vector<std::string> RecorderSim::commands() const { std::lock_guard l(mutex_); return commands_; }
std::vector<Bytes> RecorderSim::frames() const { std::lock_guard l(mutex_); return frames_; }

int RecorderSim::count(const std::string& command) const
{
    std::lock_guard l(mutex_);
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
}

void RecorderSim::writeRaw(const Bytes& b)
{
    std::lock_guard l(mutex_);
    // Goes out at once on the caller's thread, not as an answer to a command; the lock keeps it
    // from landing in the middle of a reply.
    sendBytes(b);
}

void RecorderSim::unplug()
{
    // Only a request: the thread notices it at the top of its loop, after a poll of up to 20 ms
    // and any reply in progress, hence the longer limit on the wait.
    unplugRequested_ = true;
    std::unique_lock l(mutex_);
    gone_.wait_for(l, std::chrono::seconds(5), [this] { return unplugged_.load(); });
}

// Called on the simulator's own thread, or by the destructor after the join, so that thread is not
// polling or reading a descriptor while it is closed. Setting both to -1 makes a second call
// harmless and stops the loops in sendBytes.
void RecorderSim::closeNow()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    unplugged_ = true;
    gone_.notify_all();
}

void RecorderSim::setLinkModel(const LinkModel& link)
{
    std::lock_guard l(mutex_);
    link_ = link;
}

// A command's reply may start once the command has crossed the modelled link and the recorder's
// turnaround has passed, counted from the moment the command was read off the line; the time
// the simulator takes to get to the reply is not added on top.
void RecorderSim::planReply(std::size_t commandBytes)
{
    // For example, with 1000 bytes per second and a turnaround of 1 ms, the reply to an 8-byte
    // command may start 9 ms after the command was read.
    replyAt_ = commandTaken_ + std::chrono::duration_cast<Clock::duration>(link_.turnaround)
               + transit(commandBytes);
}

RecorderSim::Clock::duration RecorderSim::transit(std::size_t bytes) const
{
    // Zero or less means no link speed is modelled, and bytes take no time.
    if (link_.bytesPerSecond <= 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / link_.bytesPerSecond));
}

void RecorderSim::sendBytes(const Bytes& b) { sendBytes(b, Clock::now()); }

void RecorderSim::sendBytes(const Bytes& b, Clock::time_point start)
{
    // On a modelled link the bytes go onto the pty in as few pieces as the pty passes on in one
    // read (its line buffer holds 4095 bytes; a longer piece would reach the program in two reads,
    // the second only after the first is taken), each when its last byte would have crossed the
    // link from `start`, never sooner. The program takes a reply whole, so it has it exactly when
    // the link would have delivered it, and neither side wakes up for every few hundred bytes.
    constexpr std::size_t kLineBuffer = 4095;
    // Rounded up, then split evenly: 10000 bytes make 3 pieces that end at 3333, 6666 and 10000.
    // An empty reply still counts as one piece and sends nothing.
    const std::size_t pieces =
        link_.bytesPerSecond > 0 ? std::max<std::size_t>(1, (b.size() + kLineBuffer - 1) / kLineBuffer) : 1;
    std::size_t sent = 0;
    for (std::size_t piece = 1; piece <= pieces && master_ >= 0; ++piece) {
        const std::size_t end = b.size() * piece / pieces;
        // Each deadline is counted from start, not from the previous piece, so a late wake-up does
        // not add to the delay of later pieces.
        std::this_thread::sleep_until(start + transit(end));
        while (sent < end && master_ >= 0) {
            const ssize_t rc = ::write(master_, b.data() + sent, end - sent);
            if (rc > 0) {
                sent += static_cast<std::size_t>(rc);
                bytesOut_ += static_cast<std::uint64_t>(rc);
            } else if (rc < 0 && (errno == EAGAIN || errno == EINTR)) {
                // The master is non-blocking, so a full pty gives EAGAIN. Wait briefly for room
                // and go on from `sent`, so that nothing is lost or sent twice.
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 20);
            } else {
                return;
            }
        }
    }
}

void RecorderSim::run()
{
    // The link model's waits are short (a turnaround of a millisecond): this thread's sleeps end
    // when asked, not up to the default 50 µs of timer slack later.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::uint8_t buf[4096];
    while (!stop_) {
        if (unplugRequested_) {
            std::lock_guard l(mutex_);
            closeNow();
            return;
        }
        pollfd p{master_, POLLIN, 0};
        // The timeout sets how often the line rate and the GPS timer are looked at when no data
        // comes. It is shorter while relaying, because the program may stay at 300 baud only for a
        // moment.
        const int rc = ::poll(&p, 1, passThrough_ ? 5 : 20);
        {
            std::lock_guard l(mutex_);
            watchLineRate();
            gpsTick();
        }
        if (rc <= 0 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            // Taken before the lock, so time spent waiting for another thread does not move the
            // modelled reply time.
            const Clock::time_point taken = Clock::now();
            std::lock_guard l(mutex_);
            commandTaken_ = taken;
            // The rate may have changed since the check above. Looking again first means that
            // bytes sent after the return from 300 baud are handled as a command and not given to
            // the receiver.
            watchLineRate();
            handleInput(buf, static_cast<std::size_t>(n));
            // A fault closed the terminal while answering. replug() joins this thread and starts a
            // new one.
            if (unplugged_)
                return;
        }
    }
}

void RecorderSim::handleInput(const std::uint8_t* data, std::size_t n)
{
    bytesIn_ += n;
    if (passThrough_) {
        gpsInput(data, n);
        return;
    }
    input_.insert(input_.end(), data, data + n);
    if (family_ == Family::Kavlon) {
        // One read may hold several frames or only part of one. An incomplete frame stays in
        // input_ until more bytes arrive, and an unplug fault stops the loop before the next
        // frame.
        while (!unplugged_ && takeKavlonFrame()) {
        }
    } else {
        while (!unplugged_ && takeZentravoxLine()) {
        }
    }
}

bool RecorderSim::takeKavlonFrame()
{
    // Anything before a "*" is noise to this recorder (first-family frames included).
    const auto star = std::find(input_.begin(), input_.end(), static_cast<std::uint8_t>('*'));
    input_.erase(input_.begin(), star);
    if (input_.size() < 2)
        return false;
    const char letter = static_cast<char>(input_[1]);
    const long args = kavlonArgLength(letter, input_);
    if (args < 0 || input_.size() < 2 + static_cast<std::size_t>(args))
        return false;
    Bytes frame(input_.begin(), input_.begin() + 2 + args);
    input_.erase(input_.begin(), input_.begin() + 2 + args);
    // Logged before the answer, so commands that a fault leaves unanswered are counted too.
    commands_.push_back(std::string("*") + letter);
    frames_.push_back(frame);
    planReply(frame.size());
    answerKavlon(letter, frame);
    commandTaken_ = Clock::now(); // a command behind it in the same read is taken after this reply
    // The acknowledgement goes out first and the restart follows. A silenced reply still restarts,
    // but a fault that unplugged the recorder does not.
    if (letter == 'h' && !unplugged_)
        restart();
    return true;
}

bool RecorderSim::takeZentravoxLine()
{
    const auto lf = std::find(input_.begin(), input_.end(), static_cast<std::uint8_t>('\n'));
    if (lf == input_.end())
        return false;
    Bytes line(input_.begin(), lf + 1);
    input_.erase(input_.begin(), lf + 1);
    // The search runs from the end, so the last "&" in the line starts the command and anything
    // before it, such as an earlier broken command, is dropped.
    const auto amp = std::find(line.rbegin(), line.rend(), static_cast<std::uint8_t>('&'));
    if (amp == line.rend())
        return true;
    const std::size_t at = static_cast<std::size_t>(line.rend() - amp) - 1;
    if (at + 1 >= line.size())
        return true;
    const char letter = static_cast<char>(line[at + 1]);
    Bytes args;
    // Arguments are pairs of hex digits: "0108" gives the bytes 01 and 08. The first pair that is
    // not hex, such as the line end, stops the loop.
    for (std::size_t i = at + 2; i + 1 < line.size(); i += 2) {
        const int hi = hexDigit(line[i]), lo = hexDigit(line[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        args.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    Bytes frame(line.begin() + static_cast<long>(at), line.end());
    commands_.push_back(std::string("&") + letter);
    frames_.push_back(frame);
    planReply(line.size());
    answerZentravox(letter, args, frame);
    commandTaken_ = Clock::now(); // a command behind it in the same read is taken after this reply
    // "&D" has no reply. It restarts the recorder only if the flash begins with the mark; the size
    // check covers bytes 16 and 17, which restart() reads.
    if (letter == 'D' && flash_.size() > 17 && (flash_[0] == 0xAA || flash_[0] == 0x55) && flash_[1] == 0xFF)
        restart(); // the firmware start mark
    return true;
}

void RecorderSim::answerKavlon(char letter, const Bytes& f)
{
    Bytes out;
    long address = -1;
    if (letter == 'e' || letter == 's' || letter == 'd') {
        address = static_cast<long>(le24(f, 2));
        // Recorded before any fault is applied, so accesses that fail are in the list as well.
        flashAccesses_.push_back({letter, static_cast<std::uint32_t>(address), le24(f, 5)});
    }
    // Taken before the command is carried out, because "d" needs to know whether the flash write
    // should fail.
    std::optional<Fault> fault = takeFault(letter, address);
    switch (letter) {
    case 'a':
        out = kavlonIdent_;
        break;
    case 'c':
        // Reading the flags clears them. A Nak fault on an earlier command puts its value here, so
        // the program can ask for the cause afterwards.
        out = {pendingFlags_};
        pendingFlags_ = 0;
        break;
    case 'g':
    case 'u': {
        const unsigned start = letter == 'g' ? f[2] : le16(f, 2);
        const unsigned size = letter == 'g' ? f[3] : le16(f, 4);
        // Reads past the end of the EEPROM are filled with zeros to the requested size, while
        // writes past the end are dropped.
        for (unsigned i = 0; i < size; ++i)
            out.push_back(start + i < kavlonEeprom_.size() ? kavlonEeprom_[start + i] : 0);
        break;
    }
    case 'f':
    case 't': {
        const unsigned start = letter == 'f' ? f[2] : le16(f, 2);
        const unsigned size = letter == 'f' ? f[3] : le16(f, 4);
        const std::size_t data = letter == 'f' ? 4 : 6;
        for (unsigned i = 0; i < size && start + i < kavlonEeprom_.size(); ++i)
            kavlonEeprom_[start + i] = f[data + i];
        break;
    }
    case 'i':
        out = programFlash_;
        break;
    case 'e': {
        const std::size_t at = le24(f, 2), size = le24(f, 5);
        for (std::size_t i = 0; i < size; ++i)
            out.push_back(at + i < flash_.size() ? flash_[at + i] : 0xFF);
        break;
    }
    case 's': {
        const std::size_t at = le24(f, 2), size = le24(f, 5);
        // The checksum starts from 0xAA, so a range of size 0 gives 0xAA and a single byte 0x01
        // gives 0xAB.
        std::uint8_t x = 0xAA;
        for (std::size_t i = 0; i < size; ++i)
            x = static_cast<std::uint8_t>(x ^ (at + i < flash_.size() ? flash_[at + i] : 0xFF));
        out.push_back(x);
        break;
    }
    case 'd': {
        // A NAK for a flash time-out leaves the page as it was; a write error spoils its first byte.
        const bool timedOut = fault && fault->kind == Fault::Nak && (fault->value & 1);
        const bool badWrite = fault && fault->kind == Fault::Nak && (fault->value & 2);
        const std::size_t at = le24(f, 2), size = le24(f, 5);
        for (std::size_t i = 0; !timedOut && i < size && at + i < flash_.size(); ++i)
            flash_[at + i] = f[8 + i];
        if (badWrite && size > 0 && at < flash_.size())
            flash_[at] = static_cast<std::uint8_t>(~flash_[at]);
        break;
    }
    case 'o': {
        const std::uint32_t at = le24(f, 2);
        const unsigned size = le16(f, 5);
        for (unsigned i = 0; i < size; ++i) {
            const auto it = ram_.find(at + i);
            out.push_back(it == ram_.end() ? 0 : it->second);
        }
        break;
    }
    case 'n': {
        const auto it = speedTypes_.find(static_cast<std::uint16_t>(le16(f, 2)));
        out = it == speedTypes_.end() ? Bytes(12, 0xFF) : it->second;
        // Whatever length setSpeedType was given, exactly 12 bytes are sent: a longer entry is cut
        // and a shorter one filled with 0xFF.
        out.resize(12, 0xFF);
        break;
    }
    // These have no effect on the images here and get a bare ACK; the restart after "h" is done by
    // takeKavlonFrame.
    case 'h':
    case 'j':
    case 'm':
        break;
    case 'k':
        out = {static_cast<std::uint8_t>(gps_.divisor & 0xFF), static_cast<std::uint8_t>(gps_.divisor >> 8)};
        break;
    case 'b': // leaves command mode; with a receiver the recorder relays its GPS line
        if (gps_.receiver != GpsReceiver::None) {
            // From here handleInput passes the bytes to gpsInput. Bytes that came in behind this
            // command in the same read are dropped with input_.
            passThrough_ = true;
            saw300_ = false;
            passRates_.clear();
            input_.clear();
        }
        return;
    default: // unknown letters get no answer
        return;
    }
    // Every command that leaves the switch normally ends in ACK, so the status is the last byte of
    // a second-family reply; reply() relies on that.
    out.push_back(kAck);
    reply(std::move(out), true, false, fault);
}

void RecorderSim::answerZentravox(char letter, const Bytes& args, const Bytes&)
{
    Bytes out;
    long address = -1;
    if (letter == 'F' || letter == 'G' || letter == 'E') {
        // First-family numbers come high byte first: 00 01 08 is address 264. "&F" carries no
        // address and uses the one set with "&E"; too few argument bytes count as address 0.
        address = letter == 'F' ? zentravoxAddress_ : args.size() >= 3 ? (args[0] << 16 | args[1] << 8 | args[2]) : 0;
        const std::uint32_t length = letter == 'F' ? 1024 : letter == 'G' ? static_cast<std::uint32_t>(args.size() - std::min<std::size_t>(3, args.size())) : 0;
        flashAccesses_.push_back({letter, static_cast<std::uint32_t>(address), length});
    } else if (letter == 'H' && args.size() >= 2) {
        address = args[0] << 8 | args[1]; // a fault on "&H" may pick the block size it hits
    }
    std::optional<Fault> fault = takeFault(letter, address);
    // A refusal returns before the switch, so the address, block size, flash and EEPROM stay as
    // they were. On other letters this kind of fault leaves the reply unchanged.
    if (fault && fault->kind == Fault::Refused && std::string_view("EGHI").find(letter) != std::string_view::npos) {
        reply({static_cast<std::uint8_t>(fault->value)}, false, true, std::nullopt);
        return;
    }
    switch (letter) {
    case 'A':
        out = {readyByte_};
        break;
    case 'B':
        out = zentravoxIdent_;
        break;
    case 'J':
        out = zentravoxEeprom_;
        out.push_back(0);
        break;
    case 'H':
        // Arguments 01 08 set blocks of 264 bytes. A command that is too short sets -1, which no
        // block matches, so each "&G" is refused until a valid size is set.
        zentravoxBlockSize_ = args.size() >= 2 ? (args[0] << 8 | args[1]) : -1;
        out = {0};
        break;
    case 'E':
        zentravoxAddress_ = static_cast<std::uint32_t>(address);
        out = {0};
        break;
    case 'F':
        // 1024 bytes from the address, which then moves on, and a ready byte.
        for (std::size_t i = 0; i < 1024; ++i)
            out.push_back(zentravoxAddress_ + i < flash_.size() ? flash_[zentravoxAddress_ + i] : 0xFF);
        out.push_back(0);
        // Moves on even if a fault spoils or drops the reply, so a program that wants the same
        // block again has to send "&E" first.
        zentravoxAddress_ += 1024;
        break;
    case 'G': {
        // A block of the size set with "&H" is programmed; anything else is refused with 1.
        const std::size_t size = args.size() < 3 ? 0 : args.size() - 3;
        if (static_cast<int>(size) != zentravoxBlockSize_) {
            out = {1};
            break;
        }
        for (std::size_t i = 0; i < size && address + i < flash_.size(); ++i)
            flash_[static_cast<std::size_t>(address) + i] = args[3 + i];
        out = {0};
        break;
    }
    case 'I':
        if (!args.empty()) {
            // The first argument is the start offset and the rest is data: 10 AA BB puts AA at 16
            // and BB at 17. Bytes past the end are dropped.
            for (std::size_t i = 1; i < args.size() && args[0] + i - 1 < zentravoxEeprom_.size(); ++i)
                zentravoxEeprom_[args[0] + i - 1] = args[i];
        }
        out = {0};
        break;
    case 'D': // leaves command mode; with a receiver the recorder relays its GPS line
        if (gps_.receiver != GpsReceiver::None) {
            passThrough_ = true;
            saw300_ = false;
            passRates_.clear();
            input_.clear();
        }
        return;
    default:
        return;
    }
    reply(std::move(out), false, true, fault);
}

void RecorderSim::setGps(const GpsSetup& gps)
{
    std::lock_guard l(mutex_);
    gps_ = gps;
}

std::vector<std::uint32_t> RecorderSim::passThroughRates() const
{
    std::lock_guard l(mutex_);
    return passRates_;
}

void RecorderSim::watchLineRate()
{
    if (!passThrough_)
        return;
    const std::uint32_t rate = ptyLineRate(master_);
    // Only changes are recorded, so passRates_ lists the rates in the order the program tried
    // them. A rate of 0 means the setting could not be read.
    if (rate != lastRate_ && rate != 0) {
        lastRate_ = rate;
        passRates_.push_back(rate);
    }
    // A moment at 300 baud and back: command mode again.
    if (rate == 300)
        saw300_ = true;
    else if (saw300_ && rate != 0) {
        // The first other rate seen after 300 ends the relay. Half a GPS query collected so far
        // must not be completed by bytes of a later session.
        passThrough_ = false;
        saw300_ = false;
        gpsIn_.clear();
    }
}

namespace {

// Frames a sentence with the XOR of the characters between "$" and "*" as two hex digits: the body
// PMTK605 gives 31, the same as in the query gpsInput compares with.
Bytes nmea(const std::string& body)
{
    std::uint8_t x = 0;
    for (char c : body)
        x ^= static_cast<std::uint8_t>(c);
    static const char digits[] = "0123456789ABCDEF";
    const std::string s = "$" + body + "*" + digits[x >> 4] + digits[x & 15] + "\r\n";
    return Bytes(s.begin(), s.end());
}

// Takes one line off the input without its line end and without anything before the "$". A line
// with no "$" comes back empty but still returns true, so the caller goes on to the next one.
bool takeLine(Bytes& in, std::string& line)
{
    const auto lf = std::find(in.begin(), in.end(), static_cast<std::uint8_t>('\n'));
    if (lf == in.end())
        return false;
    line.assign(in.begin(), lf);
    in.erase(in.begin(), lf + 1);
    while (!line.empty() && (line.back() == '\r'))
        line.pop_back();
    const auto dollar = line.find('$');
    line = dollar == std::string::npos ? std::string() : line.substr(dollar);
    return true;
}

} // namespace

void RecorderSim::gpsInput(const std::uint8_t* data, std::size_t n)
{
    gpsIn_.insert(gpsIn_.end(), data, data + n);
    // Sent at another rate than the receiver's, the bytes are noise to it.
    if (ptyLineRate(master_) != gps_.lineRate) {
        gpsIn_.clear();
        return;
    }
    if (gps_.receiver == GpsReceiver::SkyTraq) {
        static const Bytes query = {0xA0, 0xA1, 0x00, 0x02, 0x02, 0x01, 0x03, 0x0D, 0x0A};
        // Searching all collected bytes finds a query that arrived in several reads or behind
        // noise.
        const auto at = std::search(gpsIn_.begin(), gpsIn_.end(), query.begin(), query.end());
        if (at == gpsIn_.end())
            return;
        gpsIn_.erase(gpsIn_.begin(), at + static_cast<long>(query.size()));
        sendBytes({0xA0, 0xA1, 0x00, 0x02, 0x83, 0x02, 0x81, 0x0D, 0x0A});
        if (gps_.skyTraqStopsAfterAck)
            return;
        sendBytes({0xA0, 0xA1, 0x00, 0x02, 0x80, 0x01, 0x81, 0x0D, 0x0A});
        // Software version: kernel 1.6.18, version 1.6.21, revision 2013-07-04.
        sendBytes({0xA0, 0xA1, 0x00, 0x0E, 0x80, 0x01, 0x00, 1, 6, 18, 0x00, 1, 6, 21, 0x00, 13, 7, 4, 0x5C, 0x0D, 0x0A});
        return;
    }
    std::string line;
    while (takeLine(gpsIn_, line)) {
        if (gps_.receiver == GpsReceiver::MediaTek && line == "$PMTK605*31")
            sendBytes(nmea("PMTK705,AXN_3.8_3333_1305," + gps_.mediaTekModel + ",,1.0"));
        else if (gps_.receiver == GpsReceiver::NemeriX && line.rfind("$PNMRX111", 0) == 0)
            sendBytes(nmea("PNMRX603,NemeriX NJ1030A v2.18"));
    }
}

void RecorderSim::gpsTick()
{
    // Sentences are sent only while the line runs at the receiver's own rate, so at a wrong rate
    // the program gets nothing.
    if (!passThrough_ || gps_.ggaIntervalMs <= 0 || ptyLineRate(master_) != gps_.lineRate)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextGga_)
        return;
    // Counted from now, not from the missed deadline, so a delay is not followed by a burst of
    // sentences.
    nextGga_ = now + std::chrono::milliseconds(gps_.ggaIntervalMs);
    sendBytes(nmea("GPGGA,120000.000,5742.000,N,01158.000,E,1,08,1.0,10.0,M,40.0,M,,"));
}

// Picks the first queued fault for the letter whose address fits; a negative fault address fits
// any. A command without an address passes -1, so faults tied to an address do not hit it.
std::optional<Fault> RecorderSim::takeFault(char letter, long address)
{
    auto it = faults_.find(letter);
    if (it == faults_.end())
        return std::nullopt;
    for (auto f = it->second.begin(); f != it->second.end(); ++f) {
        if (f->address >= 0 && f->address != address)
            continue;
        // A skipped command uses up one skip and goes through without a fault, even if another
        // fault is queued behind: skip 2 hits the third matching command.
        if (f->skip > 0) {
            --f->skip;
            return std::nullopt;
        }
        const Fault taken = *f;
        // Copied above because the entry is erased after its last use. A count of 0 still hits
        // once.
        if (--f->times <= 0)
            it->second.erase(f);
        return taken;
    }
    return std::nullopt;
}

void RecorderSim::setOnRestart(std::function<void()> onRestart)
{
    std::lock_guard l(mutex_);
    onRestart_ = std::move(onRestart);
}

void RecorderSim::setJournalAfterRestart(bool journal)
{
    std::lock_guard l(mutex_);
    journalAfterRestart_ = journal;
}

// Takes over the version bytes from the image in flash, as a recorder does after a firmware
// update. onRestart_ runs on the simulator's thread with mutex_ held.
void RecorderSim::restart()
{
    // The image's size follows the family and, for the second family, the hardware version.
    // The journal role sits in the software byte (bit 2) or the hardware code (bit 6).
    const auto takeRole = [this](Bytes& ident, std::size_t at, std::uint8_t bit) {
        // The wish applies to one restart: it is cleared once used, but stays pending if the ident
        // is too short to hold the byte.
        if (!journalAfterRestart_ || ident.size() <= at)
            return;
        ident[at] = static_cast<std::uint8_t>(*journalAfterRestart_ ? ident[at] | bit : ident[at] & ~bit);
        journalAfterRestart_.reset();
    };
    if (family_ == Family::Kavlon) {
        const std::size_t size = kavlonIdent_.size() > 2 && kavlonIdent_[2] == 0 ? 65536 : 246784;
        if (flash_.size() >= size) {
            std::uint8_t x = 0;
            for (std::size_t i = 0; i + 1 < size; ++i)
                x = static_cast<std::uint8_t>(x ^ flash_[i]);
            // The last byte of the image must be the XOR of all bytes before it. If it is not, the
            // ident keeps the old version, yet the restart is still counted and reported.
            if (x == flash_[size - 1] && kavlonIdent_.size() >= 2) {
                kavlonIdent_[0] = flash_[16];
                kavlonIdent_[1] = flash_[17];
                takeRole(kavlonIdent_, 5, 0x04);
            }
        }
    } else if (zentravoxIdent_.size() >= 2) {
        // The two version bytes are in the opposite order in this family's ident.
        zentravoxIdent_[1] = flash_[16];
        zentravoxIdent_[0] = flash_[17];
        // Removes the start mark, so the next "&D" does not restart again on the same image.
        flash_[0] = flash_[1] = 0xFF;
        takeRole(zentravoxIdent_, 2, 0x40);
    }
    ++restarts_;
    if (onRestart_)
        onRestart_();
}

// Applies the fault in two steps: the first switch changes the raw bytes, the second the bytes on
// the wire, which for the first family are hex characters. Without a fault the reply goes out as
// it is.
void RecorderSim::reply(Bytes out, bool hasStatus, bool hex, std::optional<Fault> fault)
{
    if (!fault) {
        sendBytes(hex ? toHex(out) : out, replyAt_);
        return;
    }
    const Fault f = *fault;

    switch (f.kind) {
    case Fault::Silence:
        return;
    case Fault::Unplug:
        std::this_thread::sleep_until(replyAt_);
        closeNow();
        return;
    // The second family has its status last. For the first family the first byte is replaced,
    // which is the status in its one-byte replies.
    case Fault::WrongStatus:
        if (hasStatus && !out.empty())
            out.back() = static_cast<std::uint8_t>(f.value);
        else if (!out.empty())
            out.front() = static_cast<std::uint8_t>(f.value);
        break;
    case Fault::Nak:
        if (!out.empty())
            out.back() = kNak;
        // Kept for the next "*c", which returns and clears it.
        pendingFlags_ = static_cast<std::uint8_t>(f.value);
        break;
    case Fault::Corrupt:
        if (!out.empty())
            out.front() = static_cast<std::uint8_t>(out.front() ^ 0x5A);
        break;
    default:
        break;
    }
    Bytes wire = hex ? toHex(out) : out;
    switch (f.kind) {
    case Fault::ShortReply:
        // Counts bytes on the wire, so for the first family a value of 3 leaves one and a half
        // data bytes.
        wire.resize(std::min(wire.size(), static_cast<std::size_t>(std::max(0, f.value))));
        break;
    case Fault::NonHex:
        // "G" is not a hex digit, so the first pair cannot be decoded although the length is
        // right.
        if (wire.size() >= 2)
            wire[1] = 'G';
        break;
    case Fault::StaleBytes:
        wire.insert(wire.begin(), f.bytes.begin(), f.bytes.end());
        break;
    case Fault::UnplugMidReply:
        wire.resize(wire.size() / 2);
        sendBytes(wire, replyAt_);
        // Gives the program time to read the first half before the terminal disappears.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closeNow();
        return;
    default:
        break;
    }
    sendBytes(wire, replyAt_);
}

} // namespace resbok::sim
