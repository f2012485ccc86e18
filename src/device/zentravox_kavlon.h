/*
 * Both command families are built in the one frame_: a start call opens it, the Add calls append
 * to it, and the send methods work on whatever it then holds, so two commands cannot be built side
 * by side. Methods mostly answer with a bool or a count, while the details are left in public
 * fields such as Error, ErrorString and InBuffer for the caller to read. Most small methods only
 * forward to the port, the frame or the output, which are members held by value and live exactly
 * as long as this object.
 */
#pragma once
// The device-access object: speaks to both recorder families over the one serial port,
// holds what it learned from the connected recorder and the last error, and reports progress
// through its output targets. One thread uses it at a time; it has no lock of its own.

#include "device/command_frame.h"
#include "device/device_output.h"
#include "device/kavlon_structs.h"
#include "device/serial_port_search.h"
#include "device/vexcom.h"
#include "device/zentravox_structs.h"
#include "journal/geo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace resbok::device {

// Codes left in TZentravoxKavlon::Error.
enum DeviceError : int {
    // Zero means no error and is also what Error starts with. The numbers are set by hand with
    // gaps between them, so compare with the names and not with ranges.
    ErrNone = 0,
    ErrPortNotOpened = -1,
    ErrNoAnswer = -4,
    ErrShortReply = -5,
    ErrSendFailed = -6,
    ErrUnexpectedByte = -7,
    ErrRecorderReported = -8,
    ErrNonHex = -9,
    ErrTaskException = -99,
};

// The ASCII control codes for a positive and a negative acknowledgement.
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;

class TZentravoxKavlon {
    // Gives the class tr() without deriving from QObject. The argument is the translation context,
    // so changing it detaches the texts from their existing translations.
    Q_DECLARE_TR_FUNCTIONS(TZentravoxKavlon)

public:
    // InBuffer has this size and lies inside the object, so every instance takes over 16 KB; keep
    // that in mind before placing one on a small thread stack.
    static constexpr int BufferSize = 16384;

    explicit TZentravoxKavlon(SerialLocations where = {});
    ~TZentravoxKavlon();
    // Deleting the copy also leaves the class without a move, so it is passed by reference or
    // pointer and one object keeps its port.
    TZentravoxKavlon(const TZentravoxKavlon&) = delete;
    TZentravoxKavlon& operator=(const TZentravoxKavlon&) = delete;

    // --- Connection and identification
    bool Connect(bool LookForKavlon = true, bool LookForZentravox = true, bool IgnoreOldErrors = true);
    bool Disconnect();

    // --- Frames
    void AddKavlonCommand(char letter) { frame_.startKavlon(letter); }
    void AddKavlonChar(std::uint8_t b) { frame_.addChar(b); }
    void AddKavlon16int(std::uint16_t v) { frame_.add16(v); }
    // C++ has no 24-bit type, so the value comes in 32 bits; keep it at 0xFFFFFF or below.
    void AddKavlon24int(std::uint32_t v) { frame_.add24(v); }
    void AddKavlonData(const std::uint8_t* data, std::size_t size) { frame_.addData(data, size); }
    void AddZentravoxCommand(char letter) { frame_.startZentravox(letter); }
    void AddZentravoxByte(std::uint8_t b) { frame_.addHexByte(b); }
    void AddZentravox16(std::uint16_t v) { frame_.addHex16(v); }
    void AddZentravox24(std::uint32_t v) { frame_.addHex24(v); }
    void AddZentravoxData(const std::uint8_t* data, std::size_t size) { frame_.addHexData(data, size); }
    bool SendZentravoxCommand();
    // A reference to the live frame and not a copy: the next start or Add call changes what the
    // holder sees.
    const CommandFrame& UtBuffer() const { return frame_; }
    // A byte count, not an address: it is the present size of frame_.
    std::size_t UtBufferPtr() const { return frame_.size(); }

    // --- Sending and receiving
    bool SendCommand();
    int ReceiveData(int n);
    int GetZentravoxAnswer(int n);
    bool GetKavlonAckNack(bool GetErrorStatus, bool ClearErrors, bool GetFromPort, std::uint8_t ch = 0);
    bool KavlonAckIgnoreGPSUART(std::uint8_t ch);
    bool ClearKavlonNack();
    bool ClearRxBuffer(int Save);
    void WaitMs(int ms);
    bool Flush();

    // --- Settings blocks and records
    bool LoadKavlonEE(bool Checksum);
    bool LoadKavlonEE(bool Checksum, bool Source, const std::uint8_t* Buffer, std::size_t size);
    bool SaveKavlonEE();
    bool LoadZentravoxEE();
    bool LoadZentravoxEE(bool Source, const std::uint8_t* Buffer, std::size_t size);
    bool SaveZentravoxEE();
    // The areas are told apart by position alone, and swapped bools still compile, so keep the
    // arguments in area order.
    void KavlonEEFactorySetting(bool Area1, bool Area2, bool Area3, bool Area4, bool Area5, bool Area6,
                                bool SaveStuff = false);
    bool LoadKavlonProgramFlashData();
    bool StoreKavlonProgramFlashData(const std::uint8_t* Buffer, std::uint8_t Block);

    // --- Small operations
    std::uint64_t GetSerial();
    bool IsAttached(bool SamePort);
    bool DeviceDriverOk() const { return port_.DeviceDriverOk(); }
    bool PlaySound(std::uint8_t sound);
    bool DirectConnect(const QString& port, std::uint32_t rate);
    bool DirectDisconnect();
    bool SetTimeouts(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e)
    {
        return port_.SetTimeouts(a, b, c, d, e);
    }

    // The program-wide distance and position test, reachable through the device object.
    static float CalcDistance(float lat1, float lon1, float lat2, float lon2)
    {
        // The resbok:: prefix is needed: without it the name would find this member first, and the
        // function would call itself without end.
        return resbok::CalcDistance(lat1, lon1, lat2, lon2);
    }
    static bool GoodLatLon(float lat, float lon) { return resbok::GoodLatLon(lat, lon); }

    // The range test comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined; such a bit reads as false. GetBit(5, 2) shifts 5 down to 1 and gives
    // true.
    static bool GetBit(std::uint32_t value, int bit) { return bit >= 0 && bit < 32 && ((value >> bit) & 1u); }
    // Returns the new value and leaves the caller's variable alone, so the result must be stored.
    // SetBit(5, 1) gives 7; a bit outside 0-31 gives the value back unchanged. The 1u keeps the
    // shift to bit 31 unsigned.
    static std::uint32_t SetBit(std::uint32_t value, int bit) { return bit >= 0 && bit < 32 ? value | (1u << bit) : value; }
    // The inverted mask keeps every bit but one: ClearBit(7, 1) gives 5.
    static std::uint32_t ClearBit(std::uint32_t value, int bit) { return bit >= 0 && bit < 32 ? value & ~(1u << bit) : value; }
    static std::uint32_t UpdateBit(std::uint32_t value, int bit, bool on) { return on ? SetBit(value, bit) : ClearBit(value, bit); }

    // --- Output to the window
    DeviceOutput& output() { return output_; }
    void ShowMemo(const QString& s) { output_.ShowMemo(s); }
    void SetProgress(qint64 value, qint64 max) { output_.SetProgress(value, max); }
    void AddStatus(const QString& s) { output_.AddStatus(s); }
    void StatusBeginUpdate() { output_.StatusBeginUpdate(); }
    void StatusEndUpdate() { output_.StatusEndUpdate(); }
    void HideVisual() { output_.HideVisual(); }
    void RestoreVisual() { output_.RestoreVisual(); }

    // Hands out the object's own port, so work done through it falls under the same one-thread
    // rule and the reference must not outlive this object.
    TVexcom& port() { return port_; }

    // Texts of the error-flag bits 0-7 after a NAK, untranslated.
    static const char* const ErrorFlagTexts[8];

    // --- State learned from the recorder (read by the window and the later operations)
    std::atomic<bool> Cancelled{false};
    // Unlike the atomic Cancelled, these are plain fields, so another thread must not read them
    // while an operation may be writing them.
    bool IsConnected = false;
    bool IsKavlon = false, IsZentravox = false, IsResbok = false, IsGPSTalkCapable = false;
    bool IsPayStation = false, IsCam = false, IsGPRS = false, IsWIFI = false, IsPic32 = false, IsBLE = false;
    bool IsFirmwareUpdateable = false, IsFlashChecksum = false;
    // A number in spite of its prefix. It starts at 0, which is none of the listed models, so
    // compare it with a given model.
    int IsModel = 0; // 3 first family; 4 plain, 5 GPRS, 6 WiFi BLE second family
    std::uint32_t init_bps = 0;
    QDateTime LatestLogg;

    // Zeroed once, at construction. Any index or count used on it must stay within BufferSize.
    std::array<std::uint8_t, BufferSize> InBuffer{};
    QString ErrorString;
    int Error = 0;
    std::uint8_t ErrorChar = 0;
    KavlonErrorFlagsType KavlonErrorFlags;
    int GPSUARTErrors = 0;
    int FlashReadChunks = 0;
    int GeneralAttachError = 0;
    QString Portname, LastPortname, AttachedPort;
    QString MemoryTypeString, UnitNameString, UnitVersionString, VersionType;
    std::uint16_t pagesize = 0;
    std::uint32_t pages = 0, flashsize = 0;
    std::uint16_t eepromsize = 0;
    KAVLON_TYPE Kavlon_Type;
    ZENTRAVOXEE_STRUCT ZentravoxEE;
    EEPROM_data KavlonEE;
    BL Kavlon300;
    std::uint8_t VerLo = 0, VerHi = 0;
    bool Date7168Bug = false;
    QStringList BannedList;
    CFG Zentravox_Config;
    D18 Zentravox_Type;
    int MaxCam = 0;
    QString ComputerName, UserName, OperatingSystem;

private:
    void setError(int code, const QString& text);
    bool identifyKavlon(bool IgnoreOldErrors);
    bool identifyZentravox();
    void clearIdentification();
    void clearCapabilities();
    bool fetchErrorFlags();

    // Destroyed in reverse order: output_ and frame_ are already gone when port_ is torn down, so
    // closing the port there must not depend on either.
    TVexcom port_;
    CommandFrame frame_;
    DeviceOutput output_;
};

} // namespace resbok::device
