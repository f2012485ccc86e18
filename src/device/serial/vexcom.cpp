/*
 * Owns one open serial descriptor and moves bytes between it and two public buffers. Incoming
 * bytes pass from the line into rxCache_ and from there into RX_Buffer, while outgoing ones are
 * taken from TX_Buffer. Waiting is done against a deadline, so a silent device ends in a short
 * count or false instead of a hang. When a read, a write or a queue query shows that the device
 * has vanished, the descriptor is closed at once and PortOpen turns false, which lets callers tell
 * an unplugged recorder from a timeout.
 */
#include "device/serial/vexcom.h"

#include "platform/host_info.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace resbok::device {

namespace {

// Errors that mean the device node is no longer backed by a recorder.
bool isGoneErrno(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EBADF || e == EPIPE; }

// The GPS receivers' rates without a termios constant.
bool isCustomRate(std::uint32_t rate) { return rate == 14400 || rate == 28800 || rate == 74880; }

// poll reports these flags even when they were not requested, so callers only name POLLIN or
// POLLOUT.
bool pollHangup(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

} // namespace

bool setCustomRate(int fd, std::uint32_t rate);  // serial_custom_rate.cpp

// Only exact matches count; nothing is rounded to a near rate. 14400 therefore fails here and in
// DirectOpen, and can only be set through Baudrate once the port is open at a listed rate.
bool baudToSpeed(std::uint32_t rate, unsigned int& speed)
{
    static const struct {
        std::uint32_t rate;
        speed_t speed;
    } table[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},     {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {500000, B500000}, {921600, B921600}, {1000000, B1000000},
    };
    for (const auto& e : table) {
        if (e.rate == rate) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

TVexcom::TVexcom(SerialLocations where) : Sixtyfour(platform::sixtyFourBitSystem()), where_(std::move(where)) {}

TVexcom::~TVexcom() { ClosePort(); }

bool TVexcom::FindPortName()
{
    // Cleared before the search so that a failed one leaves no earlier port name behind.
    portname_.clear();
    ftdi_ = false;
    const FoundPort port = findRecorderPort(where_);
    if (!port.found())
        return false;
    portname_ = port.path;
    ftdi_ = port.ftdi;
    return true;
}

void TVexcom::EnumComPorts(QStringList* ComPorts, bool OnlyOpenable) const
{
    if (!ComPorts)
        throw std::invalid_argument("Ej skapad TString bifogad");
    for (const QString& node : serialPortNodes(where_)) {
        if (ComPorts->contains(node))
            continue;
        if (OnlyOpenable) {
            // A separate object does the trial open, so this one's descriptor and buffers are
            // untouched. A port this object holds fails the trial because of its exclusive lock,
            // and is therefore not added.
            TVexcom probe(where_);
            if (!probe.DirectOpen(node, 9600))
                continue;
            probe.ClosePort();
        }
        ComPorts->append(node);
    }
}

bool TVexcom::GetDeviceID()
{
    const RecorderDevice device = findRecorderDevice(where_);
    if (!device.found())
        return false;
    deviceId_ = device.deviceId;
    ftdi_ = device.ftdi;
    if (!device.port.isEmpty())
        portname_ = device.port;
    return true;
}

bool TVexcom::OpenPort(std::uint32_t baud)
{
    attachError_ = NoError;
    // An open port is kept as it is, and the requested baud rate is not applied to it.
    if (PortOpen())
        return true;
    if (!FindPortName()) {
        attachError_ = NoPortFound;
        return false;
    }
    return DirectOpen(portname_, baud);
}

bool TVexcom::DirectOpen(const QString& comport, std::uint32_t baudrate)
{
    if (comport.isEmpty())
        return false;
    if (PortOpen())
        ClosePort();
    // A bare name such as ttyACM0 becomes /dev/ttyACM0 with the default root; anything containing
    // a slash is used as given.
    const QString path = comport.contains('/') ? comport : where_.devRoot + '/' + comport;
    // O_NONBLOCK keeps the open from waiting for a carrier and lets later reads and writes return
    // EAGAIN so that poll can do the waiting. O_NOCTTY prevents the port from becoming the
    // process's controlling terminal.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        attachError_ = OpenFailed;
        return false;
    }
    // Not shared: a second opener gets EBUSY from TIOCEXCL; the advisory lock also holds
    // against a privileged opener, which TIOCEXCL lets through.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        attachError_ = OpenFailed;
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        attachError_ = GetStateFailed;
        return false;
    }
    speed_t speed = 0;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // Software flow control would take the bytes 0x11 and 0x13 in binary data as start and stop
    // signals.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 1: a non-blocking read with nothing waiting says EAGAIN; 0 then only means hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (!baudToSpeed(baudrate, speed) || ::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0
        || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        attachError_ = SetStateFailed;
        return false;
    }
    ::tcflush(fd, TCIOFLUSH);
    // The members are set only after every step that can fail, so the error paths above close the
    // local descriptor and leave the object closed.
    fd_ = fd;
    portname_ = path;
    currentBaudrate_ = baudrate;
    // Values given to SetTimeouts do not survive a reopen; set them again after each successful
    // open.
    timeouts_ = Timeouts{};
    // The recorder wants DTR and RTS raised; a line without modem lines (a pty) is fine too.
    DTR(true);
    RTS(true);
    TX_Buffer.assign(BufferSize, 0);
    RX_Buffer.assign(BufferSize, 0);
    rxCache_.assign(BufferSize, 0);
    rxCacheLen_ = rxCachePos_ = 0;
    return true;
}

bool TVexcom::ClosePort()
{
    if (!PortOpen())
        return false;
    TX_Buffer.clear();
    RX_Buffer.clear();
    rxCache_.clear();
    rxCacheLen_ = rxCachePos_ = 0;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
}

// Unlike ClosePort, this leaves RX_Buffer and TX_Buffer allocated: it can run in the middle of
// Read, whose caller still has to collect the bytes delivered before the loss.
void TVexcom::DeviceGone()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    rxCacheLen_ = rxCachePos_ = 0;
}

bool TVexcom::SetTimeouts(std::uint32_t readInterval, std::uint32_t readMultiplier, std::uint32_t readConstant,
                          std::uint32_t writeMultiplier, std::uint32_t writeConstant)
{
    if (!PortOpen())
        return false;
    timeouts_ = {readInterval, readMultiplier, readConstant, writeMultiplier, writeConstant};
    return true;
}

int TVexcom::FillCache(int timeoutMs)
{
    // Discards anything unread, so callers must come here only with an empty cache.
    rxCacheLen_ = rxCachePos_ = 0;
    if (!PortOpen() || rxCache_.empty())
        return 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Worked out anew each round so that interrupted polls do not lengthen the wait. At 0 the
        // line is still checked once without blocking.
        const int remaining = std::max(0, timeoutMs - static_cast<int>(clock.elapsed()));
        pollfd p{fd_, POLLIN, 0};
        const int rc = ::poll(&p, 1, remaining);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (rc == 0)
            return 0;
        // Data is taken before a hang-up is considered, so bytes that arrived just before
        // unplugging are still delivered.
        if (p.revents & POLLIN) {
            const ssize_t got = ::read(fd_, rxCache_.data(), rxCache_.size());
            if (got > 0) {
                rxCacheLen_ = static_cast<int>(got);
                return rxCacheLen_;
            }
            if (got == 0 || isGoneErrno(errno)) {
                DeviceGone();
                return 0;
            }
            if (errno != EAGAIN && errno != EINTR)
                return 0;
        } else if (pollHangup(p.revents)) {
            DeviceGone();
            return 0;
        }
        if (remaining == 0)
            return 0;
    }
}

int TVexcom::Read(int n)
{
    if (!PortOpen() || n <= 0)
        return 0;
    n = std::min(n, RX_Buffer_size());
    // With the default timeouts a read of 100 bytes may take 100 × 2 + 1000 = 1200 ms.
    const qint64 deadline = static_cast<qint64>(n) * timeouts_.ReadMultiplier + timeouts_.ReadConstant;
    QElapsedTimer clock;
    clock.start();
    qint64 lastDelivery = 0;
    int got = 0;
    while (got < n) {
        qint64 remaining = deadline - clock.elapsed();
        // The interval limit starts with the first delivery: at ReadInterval 50, a pause of 50 ms
        // after the last bytes ends the read early. Zero turns it off.
        if (got > 0 && timeouts_.ReadInterval != 0)
            remaining = std::min(remaining, lastDelivery + timeouts_.ReadInterval - clock.elapsed());
        if (remaining <= 0)
            break;
        if (cacheCount() <= 0 && FillCache(static_cast<int>(remaining)) == 0)
            break;
        const int take = std::min(n - got, cacheCount());
        if (take <= 0)
            break;
        std::memcpy(RX_Buffer.data() + got, rxCache_.data() + rxCachePos_, static_cast<std::size_t>(take));
        // Surplus bytes stay cached for the next call: if 64 arrive and 10 were wanted, 54 remain.
        rxCachePos_ += take;
        got += take;
        lastDelivery = clock.elapsed();
    }
    return got;
}

// Returns whatever one arrival brings instead of waiting for maxBytes, and does not wait at all
// when the cache already holds bytes.
int TVexcom::ReadAvailable(int maxBytes, int timeoutMs)
{
    if (!PortOpen() || maxBytes <= 0)
        return 0;
    if (cacheCount() <= 0 && FillCache(std::max(0, timeoutMs)) == 0)
        return 0;
    const int take = std::min({maxBytes, RX_Buffer_size(), cacheCount()});
    std::memcpy(RX_Buffer.data(), rxCache_.data() + rxCachePos_, static_cast<std::size_t>(take));
    rxCachePos_ += take;
    return take;
}

bool TVexcom::Write(int bytesToSend)
{
    if (!PortOpen() || bytesToSend < 0)
        return false;
    if (bytesToSend == 0)
        return true;
    if (bytesToSend > TX_Buffer_size())
        return false;
    const qint64 deadline = static_cast<qint64>(bytesToSend) * timeouts_.WriteMultiplier + timeouts_.WriteConstant;
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    while (sent < bytesToSend) {
        // The descriptor does not block, so the kernel may accept only part of the data; sent
        // marks where to continue. After a false result some bytes may already have left.
        const ssize_t rc = ::write(fd_, TX_Buffer.data() + sent, static_cast<std::size_t>(bytesToSend - sent));
        if (rc > 0) {
            sent += static_cast<int>(rc);
            continue;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0 && errno != EAGAIN) {
            if (isGoneErrno(errno))
                DeviceGone();
            return false;
        }
        const qint64 remaining = deadline - clock.elapsed();
        if (remaining <= 0)
            return false;
        pollfd p{fd_, POLLOUT, 0};
        // If POLLOUT is set as well, the loop goes on and lets the next write report the error. An
        // interrupted poll also just goes round again.
        if (::poll(&p, 1, static_cast<int>(remaining)) > 0 && pollHangup(p.revents) && !(p.revents & POLLOUT)) {
            DeviceGone();
            return false;
        }
    }
    return true;
}

void TVexcom::ClearBuffers()
{
    // The cache and the kernel queues must be emptied together, or old bytes would be read as part
    // of the next answer. Unsent output is dropped too, so a command just written can be lost.
    rxCacheLen_ = rxCachePos_ = 0;
    if (PortOpen())
        ::tcflush(fd_, TCIOFLUSH);
}

int TVexcom::RxQue()
{
    if (!PortOpen())
        return 0;
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
        if (isGoneErrno(errno))
            DeviceGone();
        // After other errors the port stays open and the cached bytes can still be read.
        return PortOpen() ? cacheCount() : 0;
    }
    if (waiting == 0) {
        // A hung-up line reports an empty queue; ask poll so the caller hears it is gone.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && pollHangup(p.revents) && !(p.revents & POLLIN)) {
            DeviceGone();
            return 0;
        }
    }
    return cacheCount() + waiting;
}

bool TVexcom::Baudrate(std::uint32_t rate)
{
    if (!PortOpen())
        return false;
    speed_t speed = 0;
    termios tio{};
    if (!baudToSpeed(rate, speed)) {
        if (!isCustomRate(rate))
            return false;
        if (!setCustomRate(fd_, rate)) {
            if (isGoneErrno(errno))
                DeviceGone();
            return false;
        }
        currentBaudrate_ = rate;
        return true;
    }
    if (::tcgetattr(fd_, &tio) != 0)
        return false;
    // TCSANOW switches at once, even with output still queued, so call FlushWriteBuffer first if a
    // command must leave at the old rate.
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        if (isGoneErrno(errno))
            DeviceGone();
        return false;
    }
    currentBaudrate_ = rate;
    return true;
}

bool TVexcom::DTR(bool on)
{
    if (!PortOpen())
        return false;
    int bit = TIOCM_DTR;
    // TIOCMBIS and TIOCMBIC change only the given bit, so RTS keeps its state.
    return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool TVexcom::RTS(bool on)
{
    if (!PortOpen())
        return false;
    int bit = TIOCM_RTS;
    return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool TVexcom::FlushWriteBuffer()
{
    if (!PortOpen())
        return false;
    // Waits on the output queue with a deadline instead of tcdrain, which can hang on a
    // device that stopped reading.
    QElapsedTimer clock;
    clock.start();
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
        if (isGoneErrno(errno))
            DeviceGone();
        return false;
    }
    // The deadline depends on what is queued at the start: 50 bytes at the defaults allow 50 × 2 +
    // 1000 = 1100 ms.
    const qint64 deadline = static_cast<qint64>(queued) * timeouts_.WriteMultiplier + timeouts_.WriteConstant;
    // Short waits first: a command frame usually leaves within a fraction of a millisecond, and
    // every flash chunk waits here once.
    int pause = 20;
    while (queued > 0) {
        if (clock.elapsed() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        // The pause doubles from 20 through 40, 80, 160, 320 and 640 to a ceiling of 1000
        // microseconds, so a long wait does not keep the processor busy.
        pause = std::min(pause * 2, 1000);
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
            if (isGoneErrno(errno))
                DeviceGone();
            return false;
        }
    }
    return true;
}

bool TVexcom::DeviceDriverOk() const { return recorderDriverOk(where_); }

} // namespace resbok::device
