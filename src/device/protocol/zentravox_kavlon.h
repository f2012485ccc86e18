#pragma once
// The device-access object: speaks to both recorder families over the one serial port,
// holds what it learned from the connected recorder and the last error, and reports progress
// through its output targets. One thread uses it at a time; it has no lock of its own.

#include "device/protocol/command_frame.h"
#include "device/protocol/device_output.h"
#include "device/flash/flash_index.h"
#include "device/flash/journal_points.h"
#include "device/protocol/recorder_dates.h"
#include "device/protocol/kavlon_structs.h"
#include "device/maintenance/position_db.h"
#include "device/maintenance/position_records.h"
#include "device/maintenance/server_access.h"
#include "device/serial/serial_port_search.h"
#include "device/serial/vexcom.h"
#include "device/protocol/zentravox_structs.h"
#include "journal/records/geo.h"
#include "journal/records/journal_check.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace resbok::device {

// One firmware image offered for the connected unit.
struct FirmwareListStruct {
    QString Filename;    // name on the server
    QString Description; // shown to the user
    bool personal = false;
    std::vector<std::uint8_t> buffer; // the downloaded file
};

// Firmware file sizes.
inline constexpr std::size_t kKavlonFirmwareFileSmall = 65664;  // hardware version 0
inline constexpr std::size_t kKavlonFirmwareFileLarge = 246912; // every other hardware version
inline constexpr std::size_t kKavlonFirmwareTrailer = 128;
inline constexpr std::size_t kZentravoxFirmwareFile = 24274;

// Codes left in TZentravoxKavlon::Error.
enum DeviceError : int {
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

inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;

// Results of DownloadResbok below zero.
enum DownloadResult : int {
    DownloadNoJournal = -1,
    DownloadSettingsFailed = -2,
    DownloadNoPoints = -3,
    DownloadBadIndex = -4,
    DownloadReadFailed = -5,
    DownloadNoFamily = -6,
    DownloadDateFault = -100,
};

// How far ahead of this computer's clock a recorder time may lie and still be taken as it is:
// a slow computer clock is not a week-rollover fault, which puts dates 1024 weeks off. The
// journal's validation keeps the same slack, so such a trip is not dropped after the download.
inline constexpr qint64 kClockSlackSeconds = qint64(kClockSlackDays * 86400);

// Reads of a flash chunk whose checksum disagrees before the read fails.
inline constexpr int kFlashChecksumRetries = 10;
// Programming attempts of one chunk beyond the first before programming fails.
inline constexpr int kFlashProgramRetries = 10;

class TZentravoxKavlon {
    Q_DECLARE_TR_FUNCTIONS(TZentravoxKavlon)

public:
    static constexpr int BufferSize = 16384;

    explicit TZentravoxKavlon(SerialLocations where = {});
    ~TZentravoxKavlon();
    TZentravoxKavlon(const TZentravoxKavlon&) = delete;
    TZentravoxKavlon& operator=(const TZentravoxKavlon&) = delete;

    // --- Connection and identification
    bool Connect(bool LookForKavlon = true, bool LookForZentravox = true, bool IgnoreOldErrors = true);
    bool Disconnect();

    // --- Frames
    void AddKavlonCommand(char letter) { frame_.startKavlon(letter); }
    void AddKavlonChar(std::uint8_t b) { frame_.addChar(b); }
    void AddKavlon16int(std::uint16_t v) { frame_.add16(v); }
    void AddKavlon24int(std::uint32_t v) { frame_.add24(v); }
    void AddKavlonData(const std::uint8_t* data, std::size_t size) { frame_.addData(data, size); }
    void AddZentravoxCommand(char letter) { frame_.startZentravox(letter); }
    void AddZentravoxByte(std::uint8_t b) { frame_.addHexByte(b); }
    void AddZentravox16(std::uint16_t v) { frame_.addHex16(v); }
    void AddZentravox24(std::uint32_t v) { frame_.addHex24(v); }
    void AddZentravoxData(const std::uint8_t* data, std::size_t size) { frame_.addHexData(data, size); }
    bool SendZentravoxCommand();
    const CommandFrame& UtBuffer() const { return frame_; }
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
    void KavlonEEFactorySetting(bool Area1, bool Area2, bool Area3, bool Area4, bool Area5, bool Area6,
                                bool SaveStuff = false);
    bool LoadKavlonProgramFlashData();
    bool StoreKavlonProgramFlashData(const std::uint8_t* Buffer, std::uint8_t Block);

    // --- Flash memory and the flash index
    // Reads `BytesToRead` bytes at `Address` into `Buffer` (which holds at least that many).
    bool ReadFlash(std::uint32_t Address, std::uint32_t BytesToRead, std::uint8_t* Buffer);
    // Programs `Max` bytes of `Buffer` at `Address`; with `Verify` reads them back and compares.
    bool ProgramFlash(std::uint32_t Address, std::uint32_t Max, const std::uint8_t* Buffer, bool Verify);
    bool SetZentravoxAddress(std::uint32_t Address);
    bool SetZentravoxBlockSize(std::uint16_t BlockSize);
    // The index from the recorder, or with `Source` from the first 162 bytes of a flash image.
    bool LoadKavlonFlashMap();
    bool LoadKavlonFlashMap(bool Source, std::span<const std::uint8_t> Buffer, bool Verbose = false);
    // Writes the in-use entries of KavlonFlashMap as an index at the start of a flash image and
    // loads it back from there.
    bool SaveKavlonFlashMap(std::span<std::uint8_t> Buffer);
    void ShowMapDataStruct(const QString& Name, const MapDataStruct& MapData);
    // Reads the used parts of the recorder's flash into a buffer of `flashsize` bytes.
    bool LoadUsedFlash(std::span<std::uint8_t> Buffer);

    // --- Working memory of a second-family recorder (zentravox_kavlon_ram.cpp); the value
    // arrives least significant byte first and is set only when the reply was acknowledged.
    bool ReadKavlonRamByte(std::uint32_t Address, std::uint8_t& Value);
    bool ReadKavlonRamWord(std::uint32_t Address, std::uint16_t& Value);
    bool ReadKavlonRamLongShort(std::uint32_t Address, std::uint32_t& Value); // 24 bits
    bool ReadKavlonRamLong(std::uint32_t Address, std::uint32_t& Value);
    bool ReadKavlonRamFloat(std::uint32_t Address, float& Value);
    bool ReadKavlonRamBuffer(std::uint32_t Address, std::uint16_t Length, std::uint8_t* Buffer);

    // --- Journal download
    // The number of trips now at the front of LogData, or a negative DownloadResult.
    int DownloadResbok(bool IncludeAll);
    // The same from a flash image and a settings-block (EEPROM) image.
    int DownloadResbok(bool IncludeAll, bool Source, std::span<const std::uint8_t> FlashBuffer,
                       std::span<const std::uint8_t> Buffer);
    // Turns journal points into trips at the front of LogData; the number of trips. Dates of the
    // points may be repaired in place.
    int LogBookToLogData(std::span<LogBook> Points);
    // Percentage of journal memory in use, or -1; fills ResbokFirstTrip .. ResbokDaysLeft.
    float ResbokUsage();
    bool DeleteResbokData();
    // A recorder date (UTC, year after 2000) as local time, with the week-rollover repair; the
    // three date bytes are rewritten when the date was repaired.
    bool GoodDateTime(std::uint8_t& Year, std::uint8_t& Month, std::uint8_t& Day, std::uint8_t Hour,
                      std::uint8_t Minute, std::uint8_t Second, QDateTime& DateTime);

    // --- Position database and own positions (zentravox_kavlon_posdb.cpp)
    // The list file "kavlon.txt", loaded once per run through Server.
    bool LoadKavlonTxt();
    bool KavlonTxtComplete() const;
    bool FindInKavlonTxt(const QString& Key, int& Index, QString& Found) const;
    // Two hex digits at Pos (advanced by 2); EConvertError when they are not hex.
    static std::uint8_t KavlonTxtByte(int& Pos, const QString& Text);
    // Builds DatabaseList for the connected unit; with Download also downloads every entry.
    bool DownloadDatabaseList(bool Download);
    bool DownloadDatabase(int DB);
    // True when the areas in the connected unit are those of a database the list offers for
    // it: every required area present and, unless Relaxed, no other area. First family: true.
    bool VerifyInstalledMemoryAreas(bool Relaxed);
    // Writes the camera positions of entry StringIndex by country to the memo.
    bool DatabaseInfo(int StringIndex);
    // A ZIP date (high word) and time (low word); EConvertError when no valid date.
    static QDateTime ZipFileDateToDateTime(std::uint32_t ZipFileDate);
    // Checks entry StringIndex and programs it into the unit, keeping the own positions read
    // into PersonalCamList with IncludePersonalCams and reserving room for PersonalCams more.
    bool InstallDatabase(int StringIndex, bool IncludePersonalCams, std::uint16_t PersonalCams);
    // Checks an image; UseKavlonEE adds the settings block's own-position count to the cameras.
    bool CheckFlash(std::span<const std::uint8_t> Buffer, bool UseKavlonEE, bool Verbose = false);
    bool ReserveKavlonSpeedcamMemory(std::span<std::uint8_t> Buffer, std::uint32_t Num, std::uint32_t MemSize);
    bool RemoveKavlonFlashRecord(std::span<std::uint8_t> Buffer, std::uint8_t Type, std::uint32_t MemSize);
    std::uint32_t FindKavlonFlashTopAddress(std::span<const std::uint8_t> Buffer);
    // Source 0 reads the connected unit, 1 the flash and settings-block images.
    bool GetPersonalCams(int Source, std::span<const std::uint8_t> Flash = {},
                         std::span<const std::uint8_t> EEPROM = {});
    // The own-positions file: the valid entries of PersonalCamList, 330 bytes each.
    bool PersonalCamToStream(QByteArray& Stream) const;
    // Writes PersonalCamList as a KML 2.0 document to Filename: one placemark per position with
    // an arrow turned to its direction. False when the file cannot be written.
    bool PersonalCamToKML(const QString& Filename) const;
    // Asks a second-family unit what a speed type means; the answer goes to KavlonSpeedType.
    bool SpeedTypeToSpeedLimit(std::uint16_t SpeedType);
    SpeedTypeStruct KavlonSpeedType;

    // --- Firmware (zentravox_kavlon_firmware.cpp)
    // 1 current, 0 not current, -1 not a second-family unit, -2 no REST connection, -3 the call failed.
    int CheckKavlonFirmwareVersion();
    // The same question taken from the unit as values, so that it can be asked on another thread
    // while this object goes on talking to the unit.
    struct FirmwareQuestion {
        bool kavlon = false;
        QString hardware, version;
    };
    FirmwareQuestion KavlonFirmwareQuestion() const;
    static int CheckKavlonFirmwareVersion(ServerAccess* server, const FirmwareQuestion& question);
    // Builds FirmwareList for the connected unit, every image downloaded and checked; true with
    // NumFW 0 when nothing fits.
    bool DownloadFirmwareList();
    // Installs entry StringIndex. The flash the image overwrites is first written to a file in
    // FirmwareBackupFolder (FirmwareBackupFile); nothing is programmed when that fails.
    bool InstallFirmware(int StringIndex);
    // Asks the unit to restart, waits for its port to go and come back, and connects anew.
    bool RestartUnit();
    // One line of the first family's firmware list: "VerHi,VerLo,HardWare,Serial,Filename".
    static bool DecodeLine(const QString& S, std::uint8_t& VerHi, std::uint8_t& VerLo, std::uint8_t& HardWare,
                           std::uint64_t& Serial, QString& Filename);
    // The hardware and version texts the server's firmware methods take.
    QString KavlonHardwareText() const;
    QString KavlonVersionText() const;

    std::vector<FirmwareListStruct> FirmwareList;
    int NumFW = 0;
    bool FirmwareListUsed = false;
    QString FirmwareBackupFolder; // the data folder
    QString FirmwareBackupFile;   // the last install's saved flash; empty when none is kept

    ServerAccess* Server = nullptr; // not owned
    std::vector<DatabaseListStruct> DatabaseList;
    int NumDB = 0;
    bool DatabaseListUsed = false;
    QStringList kavlontxt;
    bool KavlonTxt_Loaded = false;
    std::vector<FileRecord> PersonalCamList;
    bool PersonalCamListUsed = false;
    int NumPC = 0, NumBadPC = 0, NumCam = 0;

    // --- Small operations
    // The recorder's serial number; none when it cannot be read (never a made-up number that
    // could open or create another recorder's journal).
    std::optional<std::uint64_t> GetSerial();
    bool IsAttached(bool SamePort);
    bool DeviceDriverOk() const { return port_.DeviceDriverOk(); }
    bool PlaySound(std::uint8_t sound);
    bool DirectConnect(const QString& port, std::uint32_t rate);
    bool DirectDisconnect();
    // One byte from the port (the usual read deadline), none when nothing came.
    std::optional<std::uint8_t> ReceiveChar();
    // Reads single bytes until `b` arrives (true); false when a read brings nothing, Cancelled
    // is set or 15 seconds have passed.
    bool WaitForChar(std::uint8_t b);
    // Clears Cancelled and runs Work on the global thread pool. An exception that leaves Work
    // becomes Error -99 with "class name: message". OnDone, when given, is then queued to the
    // main thread.
    void RunAsync(std::function<void()> Work, std::function<void()> OnDone = {});
    bool SetTimeouts(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e)
    {
        return port_.SetTimeouts(a, b, c, d, e);
    }

    // The program-wide distance and position test, reachable through the device object.
    static float CalcDistance(float lat1, float lon1, float lat2, float lon2)
    {
        return resbok::CalcDistance(lat1, lon1, lat2, lon2);
    }
    static bool GoodLatLon(float lat, float lon) { return resbok::GoodLatLon(lat, lon); }

    static bool GetBit(std::uint32_t value, int bit) { return bit >= 0 && bit < 32 && ((value >> bit) & 1u); }
    static std::uint32_t SetBit(std::uint32_t value, int bit) { return bit >= 0 && bit < 32 ? value | (1u << bit) : value; }
    static std::uint32_t ClearBit(std::uint32_t value, int bit) { return bit >= 0 && bit < 32 ? value & ~(1u << bit) : value; }
    static std::uint32_t UpdateBit(std::uint32_t value, int bit, bool on) { return on ? SetBit(value, bit) : ClearBit(value, bit); }

    // --- GPS pass-through (zentravox_kavlon_gps.cpp): the recorder relays its GPS receiver's
    // serial line, or its WiFi module's, until the computer switches the line rate to 300 and back.
    static bool NearBaud(double Test, double Baud);
    static std::uint32_t GoodBaud(double Rate);
    bool EnableGPS(bool ClearBuffer);
    bool DisableGPS();
    bool SendString(const QByteArray& S);
    bool SendBuffer(const std::uint8_t* Buffer, std::size_t Count);
    bool SendGPS(const QByteArray& S);  // S begins with "$"; checksum and CR LF are added
    bool ReceiveGPS(const QByteArray& Lookfor, QByteArray& Response, int Maxwait, bool Glonass = false);
    static QByteArray GetNMEA(const QByteArray& Sentence, int n);
    bool CatchMessage(std::uint8_t StartChar, int MessageLength, std::uint8_t* Buffer, int TimeOut);
    bool IdentifyGPS();
    void ClearReceiveBuffer();
    bool SetBaud(std::uint32_t rate);
    bool ResetGPS();
    bool GetGpsUpdateRate(bool JumpToGpsMode);
    bool ChangeBaudAndRate(std::uint32_t new_baud, int new_rate, bool JumpToGpsMode);
    bool EnableWifi();
    bool DisableWIFI();
    bool SendATcommand(const QByteArray& S, bool WaitForOK = false);
    bool GetATResponse(const QByteArray& LookFor, int Timeout);
    int CharsInReceiveBuffer();

    // --- Output to the window
    DeviceOutput& output() { return output_; }
    void ShowMemo(const QString& s) { output_.ShowMemo(s); }
    void SetProgress(qint64 value, qint64 max) { output_.SetProgress(value, max); }
    void AddStatus(const QString& s) { output_.AddStatus(s); }
    void StatusBeginUpdate() { output_.StatusBeginUpdate(); }
    void StatusEndUpdate() { output_.StatusEndUpdate(); }
    void HideVisual() { output_.HideVisual(); }
    void RestoreVisual() { output_.RestoreVisual(); }

    TVexcom& port() { return port_; }

    // Texts of the error-flag bits 0-7 after a NAK, untranslated.
    static const char* const ErrorFlagTexts[8];

    // --- State learned from the recorder (read by the window and the later operations)
    std::atomic<bool> Cancelled{false};
    bool IsConnected = false;
    bool IsKavlon = false, IsZentravox = false, IsResbok = false, IsGPSTalkCapable = false;
    bool IsPayStation = false, IsCam = false, IsGPRS = false, IsWIFI = false, IsPic32 = false, IsBLE = false;
    bool IsFirmwareUpdateable = false, IsFlashChecksum = false;
    int IsModel = 0; // 3 first family; 4 plain, 5 GPRS, 6 WiFi BLE second family
    std::uint32_t init_bps = 0;
    QDateTime LatestLogg;
    QDateTime ResbokFirstTrip, ResbokLastTrip; // invalid when unknown
    int ResbokTrips = 0, ResbokDaysLeft = -1;

    std::array<std::uint8_t, BufferSize> InBuffer{};
    QString ErrorString;
    int Error = 0;
    std::uint8_t ErrorChar = 0;
    KavlonErrorFlagsType KavlonErrorFlags;
    int GPSUARTErrors = 0;
    std::uint32_t GPSbaud = 0, WIFIbaud = 0;
    int GpsUpdateRate = 0;          // fix interval, ms
    QString GPSInfoString;          // the receiver's identification
    QString AT_Result;              // the last AT reply line that matched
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
    bool AutoAdjustDateTime = false;
    QDateTime BadDate, GoodDate; // UTC, before and after the last repair

    // The flash index of a second-family recorder.
    KavlonFlashMapType KavlonFlashMap{};
    int KavlonFlashRecords = 0;
    KavlonFlashRecordStruct KavlonFlashRecord;
    std::uint32_t KavlonFlashFirstFree = 0;
    std::uint32_t KavlonFlashFreeMemory = 0;

    // The last download: its trips are the first (returned count) entries of LogData; lb holds
    // the second family's points in the order they were decoded.
    std::vector<ResbokDataStruct> LogData;
    std::vector<LogBook> lb;
    std::uint32_t lb_size = 0;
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
    bool sendZentravoxJudged(int noAnswerCode, const QString& text);
    bool readKavlonFlash(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer);
    bool readZentravoxFlash(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer);
    bool programKavlonChunk(std::uint32_t address, std::uint32_t length, const std::uint8_t* data);
    bool programZentravoxChunk(std::uint32_t address, std::uint32_t length, const std::uint8_t* data,
                               int& blockSize);
    bool loadFlashMapFrom(const std::uint8_t* index, bool Verbose);
    int downloadKavlon(bool IncludeAll, bool Source, std::span<const std::uint8_t> flash,
                       std::span<const std::uint8_t> eeprom);
    int downloadZentravox(bool Source, std::span<const std::uint8_t> flash, std::span<const std::uint8_t> eeprom);
    bool flashRangeOk(std::uint64_t address, std::uint64_t count);
    bool goodDateTimeAt(std::uint8_t& Year, std::uint8_t& Month, std::uint8_t& Day, std::uint8_t Hour,
                        std::uint8_t Minute, std::uint8_t Second, QDateTime* DateTime, qint64& utcMs,
                        const RecorderClock& clock);
    bool journalUsesLogBook(bool fromImage) const;
    bool checkKavlonImage(std::span<const std::uint8_t> image, bool UseKavlonEE, bool Verbose);
    bool checkZentravoxImage(std::span<const std::uint8_t> image);
    bool failCheck(const QString& text);
    bool downloadDatabaseList(bool Download);   // throws EConvertError
    bool downloadZentravoxDatabase();
    // A DB line of the list file: true when it fits the connected unit, with the file name and
    // required areas in entry and what follows them in tail.
    bool fitsThisUnit(const QString& value, DatabaseListStruct& entry, QString& tail) const;
    bool verifyInstalledMemoryAreas(bool Relaxed);
    bool installKavlon(DatabaseListStruct& entry, bool IncludePersonalCams, std::uint16_t PersonalCams);
    bool installZentravox(DatabaseListStruct& entry, bool IncludePersonalCams);
    bool databaseInstallFailed(const QString& reason);
    bool downloadKavlonFirmware();
    bool downloadZentravoxFirmware();
    bool installKavlonFirmware(const FirmwareListStruct& entry);
    bool installZentravoxFirmware(const FirmwareListStruct& entry);
    bool saveFirmwareBackup(const std::vector<std::uint8_t>& backup);
    bool programBackupBack(const std::vector<std::uint8_t>& backup);
    void clearFirmwareList();

    TVexcom port_;
    CommandFrame frame_;
    DeviceOutput output_;
};

// One connection for one piece of work: the recorder is connected on construction and leaves
// its command mode and the port is closed on every way out of the scope, exceptions included.
class RecorderConnection {
public:
    explicit RecorderConnection(TZentravoxKavlon& device, bool LookForKavlon = true,
                                bool LookForZentravox = true, bool IgnoreOldErrors = true)
        : device_(device), connected_(device.Connect(LookForKavlon, LookForZentravox, IgnoreOldErrors))
    {
    }
    ~RecorderConnection()
    {
        if (connected_)
            device_.Disconnect();
    }
    RecorderConnection(const RecorderConnection&) = delete;
    RecorderConnection& operator=(const RecorderConnection&) = delete;
    explicit operator bool() const { return connected_; }

private:
    TZentravoxKavlon& device_;
    bool connected_;
};

} // namespace resbok::device
