// The driving journal: downloading the stored points or trips, turning points into trips with
// their plausibility checks, the week-rollover date repair, memory use and erasing.
#include "device/protocol/recorder_dates.h"
#include "device/protocol/zentravox_kavlon.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <vector>

namespace resbok::device {

namespace {

// Trips shorter than this many metres after a passage point, or closer than this many
// seconds, are the same passage stored twice.
constexpr float kDuplicatePassageMetres = 50.0f;
constexpr qint64 kDuplicatePassageSeconds = 10;
// The trip meter may fall short of the straight line by this much (GPS spread at both ends).
constexpr float kStraightLineSlackMetres = 1000.0f;

// 16,777,216 bytes, which is 128 Mbit.
constexpr std::uint32_t k128MbitFlashSize = 4096u * 4096u;

QString numbered(const QString& text, std::size_t index) { return text + QString::number(index); }

} // namespace

// The answer settles the point size, 22 or 19 bytes. A wrong one would misplace each point after
// the first.
bool TZentravoxKavlon::journalUsesLogBook(bool fromImage) const
{
    // An image carries no identification answer; its size tells a 128-Mbit unit.
    return fromImage ? flashsize >= k128MbitFlashSize : Kavlon_Type.config_lo.getBit(1);
}

// --- Dates

bool TZentravoxKavlon::GoodDateTime(std::uint8_t& Year, std::uint8_t& Month, std::uint8_t& Day, std::uint8_t Hour,
                                    std::uint8_t Minute, std::uint8_t Second, QDateTime& DateTime)
{
    // Takes a fresh clock for a single check. The loops below call goodDateTimeAt with one shared
    // clock instead, so that their points are judged against the same moment.
    qint64 utcMs = 0;
    return goodDateTimeAt(Year, Month, Day, Hour, Minute, Second, &DateTime, utcMs, RecorderClock::current());
}

// Checks a stored UTC time and, if it lies outside the clock's window, shifts it by whole rollover
// periods until it fits. After a repair Year, Month and Day are rewritten in the caller's point;
// the time of day stands, since the steps are whole days. utcMs is set only on success. DateTime
// gets a 2000-01-01 placeholder for an impossible date and is left alone by the other refusals.
bool TZentravoxKavlon::goodDateTimeAt(std::uint8_t& Year, std::uint8_t& Month, std::uint8_t& Day, std::uint8_t Hour,
                                      std::uint8_t Minute, std::uint8_t Second, QDateTime* DateTime, qint64& utcMs,
                                      const RecorderClock& clock)
{
    const int year = fullYear(Year);
    const QDate date(year, Month, Day);
    const QTime time(Hour, Minute, Second);
    if (!date.isValid() || !time.isValid()) {
        if (DateTime)
            *DateTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        return false;
    }
    // Worked in UTC milliseconds: a download runs this for every point.
    constexpr qint64 step = qint64(kRolloverDays) * 86400000;
    const qint64 stored = utcMsecs(date, time);
    // The stored value is kept apart from the shifted one, because BadDate reports it after a
    // repair.
    qint64 ms = stored;
    AutoAdjustDateTime = false;
    bool repaired = false;

    // A time slightly ahead, within the slack, passes unrepaired.
    if (ms - clock.nowMs > kClockSlackSeconds * 1000) {
        // A future date. March of 2060 and later is the recorder's own rollover fault.
        if (year >= 2060 && Month == 3) {
            // The flag outlives this call. DownloadResbok clears it at the start, and a
            // second-family download that finds it set is given up.
            Date7168Bug = true;
            return false;
        }
        // A time one and a half steps ahead goes back twice and ends half a step before now.
        while (ms > clock.nowMs)
            ms -= step;
        repaired = true;
    }
    // A time exactly at the window's start takes no step but still counts as repaired, so it has
    // to pass the day check below.
    if (ms <= clock.windowStartMs) {
        while (ms < clock.windowStartMs)
            ms += step;
        repaired = true;
    }
    if (repaired) {
        // The steps above leave the time at or before now, so a repaired point may lie today:
        // a trip driven today by a recorder with the rollover fault is kept, not refused.
        const QDate moved = QDateTime::fromMSecsSinceEpoch(ms).date(); // local
        // Whole local days are compared: the window's first day is refused and today is accepted.
        if (!(moved > clock.windowStartDate && moved <= clock.today))
            return false;
        BadDate = QDateTime::fromMSecsSinceEpoch(stored, QTimeZone::utc());
        GoodDate = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        // The stored fields are UTC, so the UTC date is written back. The local date could differ
        // by a day near midnight.
        const QDate u = GoodDate.date();
        Year = static_cast<std::uint8_t>(u.year() - 2000);
        Month = static_cast<std::uint8_t>(u.month());
        Day = static_cast<std::uint8_t>(u.day());
        AutoAdjustDateTime = true;
    }
    utcMs = ms;
    // The pointer is optional; the sorting pass needs just utcMs and so skips the local
    // conversion.
    if (DateTime)
        *DateTime = QDateTime::fromMSecsSinceEpoch(ms); // local
    return true;
}

// --- Download

int TZentravoxKavlon::DownloadResbok(bool IncludeAll) { return DownloadResbok(IncludeAll, false, {}, {}); }

// Empties the results of the previous download before anything can fail, then hands over to the
// family's own routine. The result is the number of trips or one of the Download codes. With
// Source set, the flash and settings images in the two spans take the recorder's place.
int TZentravoxKavlon::DownloadResbok(bool IncludeAll, bool Source, std::span<const std::uint8_t> FlashBuffer,
                                     std::span<const std::uint8_t> Buffer)
{
    Date7168Bug = false;
    lb.clear();
    lb_size = 0;
    LogData.clear();
    if (!IsResbok)
        return DownloadNoJournal;
    if (IsKavlon)
        return downloadKavlon(IncludeAll, Source, FlashBuffer, Buffer);
    if (IsZentravox)
        return downloadZentravox(Source, FlashBuffer, Buffer);
    return DownloadNoFamily;
}

// Joins three sources: the settings block gives the point count and the end of the running trip,
// the flash index says where the journal lies, and the flash holds the points. Each is checked
// against the others before memory is set aside for the points.
int TZentravoxKavlon::downloadKavlon(bool IncludeAll, bool Source, std::span<const std::uint8_t> flash,
                                     std::span<const std::uint8_t> eeprom)
{
    if (!LoadKavlonEE(true, Source, eeprom.data(), eeprom.size()))
        return DownloadSettingsFailed;
    // DownloadResbok cleared the flag just before, so if it is set here, loading the settings
    // block raised it.
    if (Date7168Bug)
        return DownloadDateFault;
    if (!LoadKavlonFlashMap(Source, flash, false))
        return DownloadBadIndex;

    const MapDataStruct& area = KavlonFlashRecord.Log;
    // IncludeAll reads the area's full number of places instead of the current count. That also
    // reaches points left from before DeleteResbokData, which resets counters and not the points.
    const std::uint32_t n = IncludeAll ? (area.InUse ? area.Records : 0) : KavlonEE.ResbokCount;
    if (n == 0)
        return DownloadNoPoints;
    if (!area.InUse || area.Records < n)
        return DownloadBadIndex;
    const bool logBook = journalUsesLogBook(Source);
    const std::size_t pointSize = logBook ? LogBook::Size : ResbokData::Size;
    const std::uint64_t bytes = std::uint64_t(n) * pointSize;
    // The record count in the index doesn't prove that the area is long enough: 1000 points of 22
    // bytes need 22,000 bytes.
    if (area.bytes() < bytes)
        return DownloadBadIndex;

    std::vector<std::uint8_t> raw;
    if (Source) {
        // The index was checked against flashsize, but the image itself may be shorter.
        if (std::uint64_t(area.Start) + bytes > flash.size())
            return DownloadReadFailed;
        raw.assign(flash.begin() + area.Start, flash.begin() + static_cast<std::ptrdiff_t>(area.Start + bytes));
    } else {
        raw.resize(bytes);
        if (!ReadFlash(area.Start, static_cast<std::uint32_t>(bytes), raw.data()))
            return DownloadReadFailed;
    }

    // The recorder still holds the end of the running trip in its settings block.
    LogBook current;
    current.Pos = {KavlonEE.lat, KavlonEE.lon};
    current.Time = {KavlonEE.Year, KavlonEE.Month, KavlonEE.Day, KavlonEE.Hour, KavlonEE.Minute, KavlonEE.Second};
    current.Distance = KavlonEE.LogTrip;
    // As an end point it can close the running trip. If the last stored point was already a plain
    // end, LogBookToLogData drops this one with a status line.
    current.Rec = RecEnd;

    // One place more than the stored points, for the current position added last.
    lb.resize(std::size_t(n) + 1);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* p = raw.data() + std::size_t(i) * pointSize;
        lb[i] = logBook ? LogBook::decode(p) : toLogBook(ResbokData::decode(p));
    }
    lb[n] = current;
    raw = {};

    if (IncludeAll) {
        // Old points too: only those with a usable time, in time order (equal times keep their order).
        const RecorderClock clock = RecorderClock::current();
        std::vector<std::pair<qint64, std::size_t>> order;
        order.reserve(lb.size());
        for (std::size_t i = 0; i < lb.size(); ++i) {
            DATETIME& t = lb[i].Time;
            qint64 when = 0;
            // t refers into lb, so a repaired date is written there and goes along into the copies
            // kept below. A point with the date fault is dropped here, but its flag still ends the
            // download further down.
            if (goodDateTimeAt(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, nullptr, when, clock))
                order.emplace_back(when, i);
        }
        // Indices are sorted rather than points. The current position has the highest index and so
        // stays last among equal times.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<LogBook> kept;
        kept.reserve(order.size());
        for (const auto& [when, i] : order)
            kept.push_back(lb[i]);
        lb = std::move(kept);
    }
    lb_size = static_cast<std::uint32_t>(lb.size());

    const int trips = LogBookToLogData(lb);
    if (Date7168Bug) {
        // No partial journal is offered from a recorder with the date fault.
        lb.clear();
        lb_size = 0;
        LogData.clear();
        return DownloadDateFault;
    }
    return trips;
}

// Walks the points once. A start point opens a trip, and the points up to the next start are tried
// as its end. A passage or button point closes one trip and opens the next in the same step. The
// points themselves may change, since a date repair is written back into them. LogData is made as
// long as the point list first and cut to the trips found at the end.
int TZentravoxKavlon::LogBookToLogData(std::span<LogBook> Points)
{
    enum class State { Closed, Open, AfterButton, AfterPassage };
    const std::size_t count = Points.size();
    LogData.assign(count, {});
    std::size_t trips = 0;
    // Works as a lower limit too: a trip that starts before 2007 is refused as if an earlier trip
    // had ended then.
    QDateTime previousEnd(QDate(2007, 1, 1), QTime(0, 0));
    const RecorderClock clock = RecorderClock::current();
    qint64 utcMs = 0;
    // Has its counterpart after the loop, so a return added in between would skip StatusEndUpdate.
    StatusBeginUpdate();

    std::size_t i = 0;
    while (i < count) {
        LogBook& s = Points[i];
        if (s.Rec != RecStart) {
            AddStatus(tr("Förväntad startpunkt på post %1 ej funnen.").arg(i));
            ++i;
            continue;
        }
        // Filled in place. If the start is refused, trips doesn't move and the next start point
        // overwrites this slot.
        ResbokDataStruct& trip = LogData[trips];
        QString refusal;
        if (!GoodLatLon(s.Pos.lat, s.Pos.lon))
            refusal = tr("Ogiltiga startkoordinater på post ");
        else if (std::isnan(s.Distance))
            refusal = tr("NAN (Not a number) upptäckt på trippmätaren på post ");
        else if (!goodDateTimeAt(s.Time.Year, s.Time.Month, s.Time.Day, s.Time.Hour, s.Time.Minute, s.Time.Second,
                                 &trip.StartTid, utcMs, clock))
            refusal = tr("Ogiltig tidsstämpel upptäckt på post ");
        else if (trip.StartTid < previousEnd)
            refusal = tr("Föregående post har senare tidsstämpel än post ");
        // The chain above stops at the first fault, so a bad start gives one status line. Its end
        // points are then reported one by one as missing a start.
        if (!refusal.isEmpty()) {
            AddStatus(numbered(refusal, i));
            ++i; // a bad start point is skipped
            continue;
        }
        trip.StartLat = s.Pos.lat;
        trip.StartLon = s.Pos.lon;
        trip.TravelType = s.TravelType;
        trip.UserID = s.Driver;
        trip.KnappPunkt = false;
        // Points hold meter readings, not trip lengths. A start at 1200 and an end at 5700 make a
        // trip of 4500 metres.
        float reference = s.Distance;
        State state = State::Open;
        ++i;
        // Every following point up to the next start point is a candidate end point.
        for (; i < count && Points[i].Rec != RecStart; ++i) {
            LogBook& e = Points[i];
            // After a plain end this is the next, unfilled slot; the Closed test below leaves
            // before it is used.
            ResbokDataStruct& open = LogData[std::min(trips, count - 1)];
            QDateTime end;
            if (!GoodLatLon(e.Pos.lat, e.Pos.lon)) {
                AddStatus(numbered(tr("ogiltiga slutkoordinater på post "), i));
                continue;
            }
            if (std::isnan(e.Distance)) {
                AddStatus(numbered(tr("NAN (Not a number) upptäckt på trippmätaren på post "), i));
                continue;
            }
            if (!goodDateTimeAt(e.Time.Year, e.Time.Month, e.Time.Day, e.Time.Hour, e.Time.Minute, e.Time.Second,
                                &end, utcMs, clock)) {
                AddStatus(numbered(tr("Ogiltig tidsstämpel på post "), i));
                continue;
            }
            // Comes after the checks on the point itself, so a surplus point with bad data is
            // reported for its data.
            if (state == State::Closed) {
                AddStatus(numbered(tr("Oväntad ytterligare slutpunkt efter tidigare slutpunkt på post "), i));
                continue;
            }
            const float distance = e.Distance - reference;
            // Either sign is enough: a second passage 4 seconds later counts as a duplicate even
            // 300 metres on, and so does one 30 metres on after two minutes.
            if (state == State::AfterPassage && e.Rec == RecPassage
                && (open.StartTid.secsTo(end) < kDuplicatePassageSeconds || distance < kDuplicatePassageMetres)) {
                AddStatus(numbered(tr("Dubbellagrad passagepunkt på post "), i));
                // The meter is now counted from the second copy, while the trip keeps the first
                // copy's place and time.
                reference = e.Distance;
                continue;
            }
            if (open.StartTid > end) {
                AddStatus(numbered(tr("tidsstämpel på startpunkt ligger senare i tid än slutpunkt på post "), i));
                continue;
            }
            // With 5000 metres in a straight line, a metered 4100 passes and 3900 is refused.
            if (CalcDistance(open.StartLat, open.StartLon, e.Pos.lat, e.Pos.lon)
                > distance + kStraightLineSlackMetres) {
                AddStatus(numbered(tr("körsträckan är kortare än fågelvägen mellan start och slutpunkt på post "), i));
                continue;
            }
            // Written as a negation so that a NaN, which two infinite readings would give, is
            // refused too.
            if (!(distance > 0)) {
                AddStatus(numbered(tr("Körsträckan är noll eller negativ på post "), i));
                continue;
            }
            open.SlutLat = e.Pos.lat;
            open.SlutLon = e.Pos.lon;
            open.SlutTid = end;
            open.Distance = distance;
            // The trip counts from here on. A trip uses up an end point and the first one also
            // needed a start point, so trips stays below count and the next slot exists.
            ++trips;
            previousEnd = end;
            state = State::Closed;
            // The trip is kept; the line just asks the user to look at it.
            if (e.Reason == kBackupEndReason)
                AddStatus(numbered(tr("Backup-slutpunkt, kontrollera körjournal på post "), i));
            // If no valid end follows, the half-filled next slot does no harm: a later start
            // overwrites it or the final resize cuts it off.
            if (e.Rec == RecPassage || e.Rec == RecButton) {
                // The next trip starts where this one ended.
                ResbokDataStruct& next = LogData[trips];
                next.StartLat = e.Pos.lat;
                next.StartLon = e.Pos.lon;
                next.StartTid = end;
                next.UserID = open.UserID;
                // A button point brings the travel type of the trip it starts. A passage point's
                // own type is not used; the trip gets the marker value instead.
                if (e.Rec == RecButton) {
                    next.TravelType = e.TravelType;
                    next.KnappPunkt = true;
                    state = State::AfterButton;
                } else {
                    next.TravelType = kPassageTravelType;
                    next.KnappPunkt = false;
                    state = State::AfterPassage;
                }
                // The next trip is metered from this reading, so no metres are lost or counted
                // twice.
                reference = e.Distance;
            }
        }
    }
    StatusEndUpdate();
    LogData.resize(trips);
    return static_cast<int>(trips);
}

// Each stored record is already a whole trip with start and end, so records are judged one at a
// time, without the state the point journal needs. IncludeAll plays no part here: the count comes
// from the settings block.
int TZentravoxKavlon::downloadZentravox(bool Source, std::span<const std::uint8_t> flash,
                                        std::span<const std::uint8_t> eeprom)
{
    if (!LoadZentravoxEE(Source, eeprom.data(), eeprom.size()))
        return DownloadSettingsFailed;
    const std::uint32_t n = ZentravoxEE.NumLog;
    if (n == 0)
        return DownloadNoPoints;
    // StartLog counts in units of 16 bytes: a value of 256 means address 4096.
    const std::uint64_t start = std::uint64_t(ZentravoxEE.StartLog) * 16;
    const std::uint64_t bytes = std::uint64_t(n) * LOGPOS::Size;
    // Subtracting after the comparison keeps the test from wrapping.
    if (flashsize == 0 || start > flashsize || bytes > flashsize - start)
        return DownloadBadIndex;

    std::vector<std::uint8_t> raw;
    if (Source) {
        if (start + bytes > flash.size())
            return DownloadReadFailed;
        raw.assign(flash.begin() + static_cast<std::ptrdiff_t>(start),
                   flash.begin() + static_cast<std::ptrdiff_t>(start + bytes));
    } else {
        raw.resize(bytes);
        if (!ReadFlash(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(bytes), raw.data()))
            return DownloadReadFailed;
    }
    std::vector<LOGPOS> stored(n);
    for (std::uint32_t j = 0; j < n; ++j)
        stored[j] = LOGPOS::decode(raw.data() + std::size_t(j) * LOGPOS::Size);
    // The running trip ends where the settings block says the recorder is now.
    LOGPOS& last = stored.back();
    // Replaces the end stored in the last record. The count was checked to be above 0, so there is
    // a last record.
    last.StopLat = ZentravoxEE.LastLat;
    last.StopLon = ZentravoxEE.LastLon;
    last.StopYear = ZentravoxEE.LastYear;
    last.StopMonth = ZentravoxEE.LastMonth;
    last.StopDay = ZentravoxEE.LastDay;
    last.StopHour = ZentravoxEE.LastHour;
    last.StopMinute = ZentravoxEE.LastMinute;
    last.Distance = ZentravoxEE.TripLog;

    LogData.assign(n, {});
    std::size_t trips = 0;
    QDateTime previousEnd(QDate(2006, 1, 1), QTime(0, 0));
    const RecorderClock clock = RecorderClock::current();
    qint64 utcMs = 0;
    StatusBeginUpdate();
    for (std::size_t j = 0; j < n; ++j) {
        LOGPOS& t = stored[j];
        QDateTime from, to;
        float distance = t.Distance;
        if (!GoodLatLon(t.StartLat, t.StartLon)) {
            AddStatus(numbered(tr("ogiltiga startkoordinater på post "), j));
            continue;
        }
        if (!GoodLatLon(t.StopLat, t.StopLon)) {
            AddStatus(numbered(tr("ogiltiga slutkoordinater på post "), j));
            continue;
        }
        // The record has no seconds, so times are taken at the full minute.
        if (!goodDateTimeAt(t.StartYear, t.StartMonth, t.StartDay, t.StartHour, t.StartMinute, 0, &from, utcMs, clock)) {
            AddStatus(numbered(tr("ogiltig start tidsstämpel på post "), j));
            continue;
        }
        if (!goodDateTimeAt(t.StopYear, t.StopMonth, t.StopDay, t.StopHour, t.StopMinute, 0, &to, utcMs, clock)) {
            AddStatus(numbered(tr("ogiltig slut tidsstämpel på post "), j));
            continue;
        }
        if (std::isnan(distance)) {
            AddStatus(numbered(tr("NAN (not a number) upptäckt på trippmätaren på post "), j));
            continue;
        }
        if (from > to) {
            AddStatus(numbered(tr("Tidsstämpeln för starttid är senare än sluttid på post "), j));
            continue;
        }
        // Compared with the last accepted trip; a refused record doesn't move the limit. A trip
        // may start in the very minute the previous one ended.
        if (from < previousEnd) {
            AddStatus(tr("Tidstämpeln för startpunkt på post %1 ligger före föregående tidsstämpel").arg(j));
            continue;
        }
        const float line = CalcDistance(t.StartLat, t.StartLon, t.StopLat, t.StopLon);
        if (line > distance + kStraightLineSlackMetres) {
            // A meter that shows at least 30 % of the straight line lost part of the trip;
            // the trip is taken with 1.3 times the line.
            if (line > 0 && distance / line > 0.3f) {
                distance = 1.3f * line;
            } else {
                AddStatus(numbered(tr("Avståndet fågelvägen mellan start och slutpunkt är längre än trippmätaren på post "), j));
                continue;
            }
        }
        if (!(distance > 0)) {
            AddStatus(numbered(tr("Trippmätaren är noll eller negativ på post "), j));
            continue;
        }
        // The slot is taken after the last check, so a refused record leaves no trace in LogData.
        ResbokDataStruct& trip = LogData[trips++];
        trip.StartLat = t.StartLat;
        trip.StartLon = t.StartLon;
        trip.StartTid = from;
        trip.SlutLat = t.StopLat;
        trip.SlutLon = t.StopLon;
        trip.SlutTid = to;
        trip.Distance = distance;
        // The stored trip has no travel type, button mark or driver, so these are set to zero.
        trip.TravelType = 0;
        trip.KnappPunkt = false;
        trip.UserID = 0;
        previousEnd = to;
    }
    StatusEndUpdate();
    LogData.resize(trips);
    return static_cast<int>(trips);
}

// --- Memory use and erasing

float TZentravoxKavlon::ResbokUsage()
{
    // Returns the share of the journal memory in use as a percentage, or -1 if it can't be told.
    // The figures are reset first, so after a failure they read as unknown and not as those of the
    // last call.
    ResbokFirstTrip = ResbokLastTrip = QDateTime();
    ResbokTrips = 0;
    ResbokDaysLeft = -1;
    // Only a look at the recorder: the date-repair state of the last download stays as it was.
    struct Keep {
        TZentravoxKavlon& d;
        // The values are copied when keep is created and put back by its destructor, so each
        // return path below restores them. d must be declared first, because the other members are
        // initialised from it.
        bool bug = d.Date7168Bug, adjusted = d.AutoAdjustDateTime;
        QDateTime bad = d.BadDate, good = d.GoodDate;
        ~Keep()
        {
            d.Date7168Bug = bug;
            d.AutoAdjustDateTime = adjusted;
            d.BadDate = bad;
            d.GoodDate = good;
        }
    } keep{*this};
    if (!IsResbok)
        return -1;

    std::uint32_t used = 0, capacity = 0;
    QDateTime first, last;
    bool haveFirst = false, haveLast = false;
    if (IsKavlon) {
        if (!LoadKavlonEE(true) || !LoadKavlonFlashMap())
            return -1;
        used = KavlonEE.ResbokCount;
        // A capacity of 0 leaves with -1, which also keeps the percentage below from dividing by
        // zero.
        capacity = KavlonFlashRecord.Log.InUse ? KavlonFlashRecord.Log.Records : 0;
        if (capacity == 0)
            return -1;
        // Assumes a start and an end point per trip, so 7 points count as 3 trips. Passage and
        // button points serve as both, which makes this an estimate.
        ResbokTrips = static_cast<int>(used / 2);
        // With fewer points no dates are read, and the days left stay at -1.
        if (used >= 6) {
            std::uint8_t p[LogBook::Size] = {};
            const bool logBook = journalUsesLogBook(false);
            // The buffer has the size of the larger point, so it fits both kinds. A failed read
            // costs only the dates; the percentage is still returned.
            if (ReadFlash(KavlonFlashRecord.Log.Start, logBook ? LogBook::Size : ResbokData::Size, p)) {
                LogBook b = logBook ? LogBook::decode(p) : toLogBook(ResbokData::decode(p));
                haveFirst = GoodDateTime(b.Time.Year, b.Time.Month, b.Time.Day, b.Time.Hour, b.Time.Minute,
                                         b.Time.Second, first);
            }
            // Copies, because a date repair rewrites its arguments and the loaded settings should
            // stay as the recorder sent them.
            std::uint8_t y = KavlonEE.Year, m = KavlonEE.Month, d = KavlonEE.Day;
            haveLast = GoodDateTime(y, m, d, KavlonEE.Hour, KavlonEE.Minute, KavlonEE.Second, last);
        }
    } else if (IsZentravox) {
        if (!LoadZentravoxEE() || ZentravoxEE.MaxLog == 0)
            return -1;
        used = ZentravoxEE.NumLog;
        capacity = ZentravoxEE.MaxLog;
        ResbokTrips = static_cast<int>(used);
        if (used >= 3) {
            std::uint8_t p[LOGPOS::Size] = {};
            if (ReadFlash(std::uint32_t(ZentravoxEE.StartLog) * 16, LOGPOS::Size, p)) {
                LOGPOS t = LOGPOS::decode(p);
                haveFirst = GoodDateTime(t.StartYear, t.StartMonth, t.StartDay, t.StartHour, t.StartMinute, 0, first);
            }
            std::uint8_t y = ZentravoxEE.LastYear, m = ZentravoxEE.LastMonth, d = ZentravoxEE.LastDay;
            haveLast = GoodDateTime(y, m, d, ZentravoxEE.LastHour, ZentravoxEE.LastMinute, 0, last);
        }
    } else {
        return -1;
    }
    const float percent = static_cast<float>(used) / static_cast<float>(capacity) * 100.0f;

    if (haveFirst && haveLast && first < last) {
        ResbokFirstTrip = first;
        ResbokLastTrip = last;
        const double days = first.msecsTo(last) / 86400000.0;
        // Carries the average use so far forward: 200 of 1000 places filled in 10 days leave 800
        // places, or 40 days. A span under 3 days is too short for a rate, and a full memory also
        // leaves -1.
        if (days >= 3 && used > 0 && used < capacity)
            ResbokDaysLeft = static_cast<int>(std::floor(double(capacity - used) * days / used));
    }
    return percent;
}

// Resets the counters in the settings block and saves it; the flash is not touched. The block is
// loaded first so that its other settings are written back as they were.
bool TZentravoxKavlon::DeleteResbokData()
{
    if (!IsResbok)
        return false;
    if (IsKavlon) {
        if (!LoadKavlonEE(true))
            return false;
        KavlonEE.ResbokCount = 0;
        KavlonEE.UploadedLogs = 0;
        return SaveKavlonEE();
    }
    if (IsZentravox) {
        if (!LoadZentravoxEE())
            return false;
        ZentravoxEE.NumLog = 0;
        return SaveZentravoxEE();
    }
    return false;
}

} // namespace resbok::device
