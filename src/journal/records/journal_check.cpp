#include "journal/records/journal_check.h"

#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/records/number_text.h"

#include <cmath>

namespace resbok {

static const double kJournalEpoch = encodeDateTime(2007, 1, 1);

bool ValidResbokDate(double dateTime, double now)
{
    if (!std::isfinite(dateTime))
        return false;
    if (now == 0)
        now = nowDateTime();
    return dateTime >= kJournalEpoch && dateTime <= now + kClockSlackDays;
}

namespace {

bool badLat(double v) { return !std::isfinite(v) || v > 90.0 || v < -90.0; }
bool badLon(double v) { return !std::isfinite(v) || v > 180.0 || v < -180.0; }
bool nearZero(double lat, double lon) { return lat > -1.0 && lat < 1.0 && lon > -1.0 && lon < 1.0; }
bool between(double v, double lo, double hi) { return v > lo && v < hi; }

// Positions and distance; false when the record is to be dropped. The distance repair is made
// in place.
bool checkPositions(ResbokStruct& r, qsizetype n, StatusSink& sink)
{
    const double slat = r.o_start_lat, slon = r.o_start_lon, elat = r.o_slut_lat, elon = r.o_slut_lon;
    const QString post = QString::number(n);
    bool found = false;
    bool posFault = false;
    auto report = [&](const QString& line, bool position) {
        sink.SyncMemo(line);
        found = true;
        posFault = posFault || position;
    };
    if (badLat(slat))
        report(QStringLiteral("Ogiltig start latitud (%1) på post %2").arg(fixedText(slat, 5), post), true);
    if (badLon(slon))
        report(QStringLiteral("Ogiltig start longitud (%1) på post %2").arg(fixedText(slon, 5), post), true);
    if (badLat(elat))
        report(QStringLiteral("Ogiltig slut latitud (%1) på post %2").arg(fixedText(elat, 5), post), true);
    if (badLon(elon))
        report(QStringLiteral("Ogiltig slut longitud (%1) på post %2").arg(fixedText(elon, 5), post), true);
    if (nearZero(slat, slon))
        report(QStringLiteral("Ogiltig start koordinat (lat: %1 lon: %2) på post %3")
                   .arg(fixedText(slat, 5), fixedText(slon, 5), post), true);
    if (nearZero(elat, elon))
        report(QStringLiteral("Ogiltig slut koordinat (lat: %1 lon: %2) på post %3")
                   .arg(fixedText(elat, 5), fixedText(elon, 5), post), true);

    const double d = r.o_distance;
    if (!std::isfinite(d)) {
        report(QStringLiteral("körsträcka på post %1 är ogiltigt.").arg(post), false);
    } else if (d == 0) {
        report(QStringLiteral("körsträcka på post %1 noll.").arg(post), false);
    } else if (d < 0) {
        report(QStringLiteral("körsträcka på post %1 är negativ.").arg(post), false);
    } else if (d <= 25) {
        report(QStringLiteral("körsträcka på post %1 är mindre än 25 meter.").arg(post), false);
    } else if (d > kMaxTripDistance) {
        report(QStringLiteral("körsträcka på post %1 är orimligt lång.").arg(post), false);
    } else if (!posFault) {
        const double s = CalcDistance(r.o_start_lat, r.o_start_lon, r.o_slut_lat, r.o_slut_lon);
        if (s > d + 1000.0) {
            if (d / s > 0.33) {
                // The recorder lost part of the track; the straight line is the better estimate.
                r.o_distance = static_cast<float>(s * 1.3);
            } else {
                report(QStringLiteral("körsträcka på post %1 är %2km, men avståndet fågelvägen mellan startpunkt och slutpunkt är %3km.")
                           .arg(post, fixedText(d / 1000.0, 2), fixedText(s / 1000.0, 2)), false);
            }
        }
    }
    if (!found && between(slat, 57.702, 57.7022) && between(slon, 11.9776, 11.9778) && between(elat, 57.9299, 57.9301)
        && between(elon, 12.5328, 12.533) && r.o_distance == 50000.0f) {
        report(QStringLiteral("Testdata funnen och raderad"), false);
    }
    return !found;
}

// Pass 2: dates and time order. True when a record was dropped. The next record's passage mark is
// read before the slot it sits in can be overwritten.
bool checkTimes(std::vector<ResbokStruct>& records, double now, StatusSink& sink)
{
    std::size_t kept = 0;
    double refEnd = kJournalEpoch;
    double refStart = kJournalEpoch;
    const std::size_t count = records.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ResbokStruct& r = records[i];
        const QString post = QString::number(i);
        const double start = r.o_start_date_time;
        const double end = r.o_slut_date_time;
        if (!ValidResbokDate(start, now)) {
            sink.SyncMemo(QStringLiteral("Ogiltigt start datum på post %1").arg(post));
            continue;
        }
        if (!ValidResbokDate(end, now)) {
            sink.SyncMemo(QStringLiteral("Ogiltigt slut datum på post %1").arg(post));
            continue;
        }
        if (refEnd > start) {
            sink.SyncMemo(QStringLiteral("Ej kronologisk följd i körjournalen på post %1").arg(post));
            continue;
        }
        bool drop = false;
        if (start == refEnd && start == refStart) {
            sink.SyncMemo(QStringLiteral("Dublett resa med samma start och sluttid på post %1").arg(post));
            drop = true;
        }
        if (start > end) {
            sink.SyncMemo(QStringLiteral("Start tid är senare än slut tid på post %1").arg(post));
            drop = true;
        }
        const bool nextIsPassage = i + 1 < count && records[i + 1].flags.GetBit(rflag::Passage);
        if (std::llabs(msBetween(start, end)) < 10000 && !r.flags.GetBit(rflag::Passage) && !nextIsPassage) {
            sink.SyncMemo(QStringLiteral("Mindre än 10 sekunder lång resa på post %1").arg(post));
            drop = true;
        }
        if (drop)
            continue;
        refEnd = end;
        refStart = start;
        if (kept != i)
            records[kept] = records[i];
        ++kept;
    }
    records.resize(kept);
    return kept != count;
}

// Pass 3: passage records must join the trip before them. True when a mark was taken away.
bool checkPassages(std::vector<ResbokStruct>& records, StatusSink& sink)
{
    bool changed = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        ResbokStruct& r = records[i];
        if (!r.flags.GetBit(rflag::Passage))
            continue;
        if (i == 0) {
            sink.SyncMemo(QStringLiteral("Betalstation på index 0, då saknas en resa fram till betalstationen"));
            r.flags.SetBit(rflag::Passage, false);
            changed = true;
            continue;
        }
        ResbokStruct& prev = records[i - 1];
        bool unjoined = false;
        if (CalcDistance(r.o_start_lat, r.o_start_lon, prev.o_slut_lat, prev.o_slut_lon) > 1.0f) {
            sink.SyncMemo(QStringLiteral("Betalstationens koordinat, är inte samma på slutpunkten/startpunkten för betalstationen på post %1").arg(i));
            unjoined = true;
        }
        if (std::llabs(msBetween(prev.o_slut_date_time, r.o_start_date_time)) >= 10000) {
            sink.SyncMemo(QStringLiteral("Betalstationens tidpunkt, är inte samma på slutpunkten/startpunkten för betalstationen på post %1").arg(i));
            unjoined = true;
        }
        if (unjoined) {
            r.flags.SetBit(rflag::Passage, false);
            prev.flags.SetBit(rflag::PassageEnd, false);
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool CheckResbokStruct(std::vector<ResbokStruct>& records, StatusSink& sink, double now)
{
    if (records.empty())
        return true;
    if (now == 0)
        now = nowDateTime();
    // A trip may be stamped a little ahead of a computer clock that runs slow; dropping it would
    // lose it from the file at the next save. ValidResbokDate allows for that.
    sink.SyncStatus(QStringLiteral("Kontrollerar körjournal..."));
    bool clean = true;

    // Passes 1 and 2 compact the array in place: kept records move down over dropped ones, so a
    // clean journal is neither copied nor reallocated.

    // Pass 1: positions and distance.
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (checkPositions(records[i], static_cast<qsizetype>(i), sink)) {
                if (kept != i)
                    records[kept] = records[i];
                ++kept;
            } else {
                clean = false;
            }
        }
        records.resize(kept);
        if (records.empty())
            return false;
    }

    // Passes 2 and 3. A short trip is kept for its own passage mark or the next record's; when
    // pass 3 takes such a mark away, or pass 2 drops the passage, the trip has lost what kept it.
    // Both passes run again until neither changes anything, so that validating the result once
    // more finds nothing; otherwise the trip would silently disappear at a later open.
    for (;;) {
        const bool dropped = checkTimes(records, now, sink);
        if (records.empty())
            return false;
        const bool unmarked = checkPassages(records, sink);
        if (!dropped && !unmarked)
            break;
        clean = false;
    }
    return clean;
}

} // namespace resbok
