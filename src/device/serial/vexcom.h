#pragma once
// The one serial-port object: finds the recorder's port, opens it raw 8N1 without flow control,
// reads with deadlines over a 16 KiB receive cache and notices an unplugged recorder.
// Owned by the device-access object; one thread uses it at a time.

#include "device/serial/serial_port_search.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace resbok::device {

class TVexcom {
public:
    static constexpr int BufferSize = 16384;

    // Windows-style timeouts in milliseconds; reads and writes get a deadline of
    // count × multiplier + constant.
    struct Timeouts {
        std::uint32_t ReadInterval = 0;
        std::uint32_t ReadMultiplier = 2;
        std::uint32_t ReadConstant = 1000;
        std::uint32_t WriteMultiplier = 2;
        std::uint32_t WriteConstant = 1000;
    };

    // Reasons of the last failed open.
    enum AttachErrors {
        NoError = 0,
        NoPortFound = -1,
        OpenFailed = -2,
        SetupFailed = -3,
        GetStateFailed = -4,
        SetStateFailed = -5,
        TimeoutsFailed = -6,
        ClearErrorFailed = -7,
    };

    explicit TVexcom(SerialLocations where = {});
    ~TVexcom();
    TVexcom(const TVexcom&) = delete;
    TVexcom& operator=(const TVexcom&) = delete;

    bool FindPortName();
    bool OpenPort(std::uint32_t baud);
    bool DirectOpen(const QString& comport, std::uint32_t baudrate);
    bool ClosePort();
    bool SetTimeouts(std::uint32_t readInterval, std::uint32_t readMultiplier, std::uint32_t readConstant,
                     std::uint32_t writeMultiplier, std::uint32_t writeConstant);

    int Read(int n);
    int ReadAvailable(int maxBytes, int timeoutMs);
    bool Write(int bytesToSend);
    void ClearBuffers();
    int RxQue();
    bool Baudrate(std::uint32_t rate);
    bool DTR(bool on);
    bool RTS(bool on);
    bool FlushWriteBuffer();
    bool DeviceDriverOk() const;
    // Adds every serial port not yet in the list; with OnlyOpenable only those that open at
    // 9600 baud (each is closed again, and the port this object holds is left alone). A null
    // list is a programming error: std::invalid_argument "Ej skapad TString bifogad".
    void EnumComPorts(QStringList* ComPorts, bool OnlyOpenable) const;
    // Looks up the recorder's USB device (see findRecorderDevice): DeviceID takes its bus name,
    // Portname its port when a tty is bound, ftdi whether it is an FTDI bridge.
    bool GetDeviceID();

    bool PortOpen() const { return fd_ >= 0; }
    bool ftdi() const { return ftdi_; }
    const QString& Portname() const { return portname_; }
    int AttachError() const { return attachError_; }
    std::uint32_t CurrentBaudrate() const { return currentBaudrate_; }
    int RX_Buffer_size() const { return static_cast<int>(RX_Buffer.size()); }
    int TX_Buffer_size() const { return static_cast<int>(TX_Buffer.size()); }
    const SerialLocations& locations() const { return where_; }
    const QString& DeviceID() const { return deviceId_; }

    // The operating system is 64-bit.
    const bool Sixtyfour;

    // Reads deliver here from index 0; callers fill TX_Buffer before Write.
    std::vector<std::uint8_t> RX_Buffer;
    std::vector<std::uint8_t> TX_Buffer;

private:
    int FillCache(int timeoutMs);
    void DeviceGone();
    int cacheCount() const { return rxCacheLen_ - rxCachePos_; }

    SerialLocations where_;
    int fd_ = -1;
    bool ftdi_ = false;
    QString portname_;
    QString deviceId_;
    int attachError_ = 0;
    std::uint32_t currentBaudrate_ = 0;
    Timeouts timeouts_;
    std::vector<std::uint8_t> rxCache_;
    int rxCacheLen_ = 0;
    int rxCachePos_ = 0;
};

// The termios speed constant of a rate; false for a rate the line cannot take.
bool baudToSpeed(std::uint32_t rate, unsigned int& speed);

} // namespace resbok::device
