#pragma once
// The recorders' stored journal: second-family points (22-byte LogBook on 128-Mbit units,
// 19-byte ResbokData on older ones), first-family whole trips (30-byte LOGPOS), and the trip
// the download hands to the window (ResbokDataStruct). Stored times are UTC with the year
// counted from 2000; the downloaded trip carries local times.

#include <QDateTime>

#include <cstddef>
#include <cstdint>

namespace resbok::device {

struct POSITION {
    float lat = 0, lon = 0;
};

struct DATETIME {
    std::uint8_t Year = 0; // years after 2000
    std::uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Point kinds of LogBook::Rec.
enum LogBookRec : std::uint8_t { RecStart = 0, RecEnd = 1, RecPassage = 2, RecButton = 3 };
inline constexpr std::uint8_t kBackupEndReason = 5;

struct LogBook {
    POSITION Pos;
    DATETIME Time;
    float Distance = 0; // trip meter, metres
    std::uint8_t Rec = 0;
    std::uint8_t Reason = 0;
    std::uint8_t Driver = 0;
    std::uint8_t TravelType = 0;

    static constexpr std::size_t Size = 22;
    static LogBook decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

struct ResbokData {
    float lat = 0, lon = 0, trip = 0;
    std::uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint8_t point_logg_type = 0; // low nibble point type, high nibble travel type

    static constexpr std::size_t Size = 19;
    static ResbokData decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// The older point as a LogBook point: kind and reason from the point type.
LogBook toLogBook(const ResbokData& d);

struct LOGPOS {
    float StartLat = 0, StartLon = 0;
    std::uint8_t StartYear = 0, StartMonth = 0, StartDay = 0, StartHour = 0, StartMinute = 0;
    float StopLat = 0, StopLon = 0;
    std::uint8_t StopYear = 0, StopMonth = 0, StopDay = 0, StopHour = 0, StopMinute = 0;
    float Distance = 0;

    static constexpr std::size_t Size = 30;
    static LOGPOS decode(const std::uint8_t* p);
    void encode(std::uint8_t* p) const;
};

// One downloaded trip.
struct ResbokDataStruct {
    float StartLat = 0, StartLon = 0;
    QDateTime StartTid; // local
    float SlutLat = 0, SlutLon = 0;
    QDateTime SlutTid; // local
    float Distance = 0; // metres
    std::uint8_t TravelType = 0; // 255: the trip began at a pay-station passage point
    bool KnappPunkt = false;     // the trip began at a button point
    std::uint32_t UserID = 0;    // driver number
};

inline constexpr std::uint8_t kPassageTravelType = 255;

} // namespace resbok::device
