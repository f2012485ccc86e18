/*
 * Turns raw recorder values into verdicts, Swedish status texts and journal records, through free
 * functions that keep no state between calls. The status texts share one layout, "(port) name --
 * memory", which portEnd splits for both the fitting and the essential text. For a read-out,
 * ReadoutDue decides whether it is needed and ConvertReadout builds the records, placing the start
 * odometer on the first one. Once those records are merged, StartOdometerTaken looks for that
 * first record, so the caller must keep a copy of it before handing the records on.
 */
#include "mainwindow/device/device_rules.h"

#include "journal/records/date_time.h"
#include "journal/records/number_text.h"
#include "journal/figures/odometer.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
#include <cmath>

namespace resbok {

QString UnexpectedErrorText(const std::exception& e)
{
    // typeid names are mangled ("St13runtime_error"); the user reads the class as it is written.
    const char* mangled = typeid(e).name();
    int status = -1;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. A status
    // other than 0 means no readable name, and the mangled one is shown instead.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    const QString name = status == 0 && readable ? QString::fromLatin1(readable.get()) : QString::fromLatin1(mangled);
    return QStringLiteral("Oväntat fel: ") + name + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
}

bool InvalidUnitId(quint64 id)
{
    // The 32-bit all-ones value needs its own test, as it does not equal the 64-bit one once
    // widened. The attach passes 0 when the serial cannot be read, so that case is refused here
    // too.
    return id == 0 || id == 1 || id == 0xFFFFFFFFull || id == 0xFFFFFFFFFFFFFFFFull;
}

QString SerialText(quint64 id, bool firstFamily)
{
    if (firstFamily)
        return QString::number(id);
    // Only the digits go through toUpper, so the prefix keeps its small x: 0x1a2b becomes
    // 0x0000000000001A2B.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper();
}

QString ProvisionalJournalName(quint64 id, bool firstFamily)
{
    if (firstFamily)
        return QStringLiteral("Zentravox ") + SerialText(id, true);
    return QStringLiteral("Kavlon ") + QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper();
}

bool ZentravoxConfigUnusable(const device::CFG& cfg, int majorVersion)
{
    // One match is enough. The memory type counts only from major version 2; an older recorder
    // passes with any type.
    return cfg.MaxPos == 0xFFAA || cfg.MaxPos == 0xFF55 || cfg.MaxPos == 0xFFFF || cfg.FlashLayoutVersion != 0
        || cfg.CheckNumber == 0 || cfg.CheckNumber == 0xFFFFFFFFu || (cfg.MemoryType != 5 && majorVersion >= 2);
}

// A NaN share fails the comparison just as a negative one does, so both give an empty text.
QString UnitMemoryStatusText(float usage, int daysLeft)
{
    // The recorder could not tell (its journal area is unknown): no share is shown.
    if (!(usage >= 0))
        return {};
    QString text = QStringLiteral(" -- Använt körjournalsminne: ") + fixedText(usage, 2) + QLatin1Char('%');
    // Zero days is a known value and is shown; only a negative count drops this part.
    if (daysLeft >= 0)
        text += QStringLiteral(", ca ") + QString::number(daysLeft) + QStringLiteral(" dagar kvar");
    return text;
}

namespace {

// Where the port's path ends in "(port) name -- memory"; 0 when the text names no port.
qsizetype portEnd(const QString& text)
{
    // Gives the index of the closing parenthesis: 5 for "(COM3) Kavlon", so the name starts at 5 +
    // 2. Empty parentheses put it at 1 and count as no port.
    const qsizetype close = text.indexOf(QLatin1String(") "));
    return text.startsWith(QLatin1Char('(')) && close > 1 ? close : 0;
}

} // namespace

QString RecorderStateEssentialText(const QString& text)
{
    const qsizetype close = portEnd(text);
    return close > 0 ? text.mid(close + 2) : text;
}

QString FitRecorderStateText(const QString& text, const QFontMetrics& metrics, int room)
{
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    const qsizetype close = portEnd(text);
    if (close == 0)
        return metrics.elidedText(text, Qt::ElideRight, room);
    const QString rest = text.mid(close);
    // The rest begins with the closing parenthesis, so this subtracts everything but the path
    // itself. The result can be negative.
    const int portRoom = room - metrics.horizontalAdvance(QLatin1Char('(') + rest);
    const QString port = metrics.elidedText(text.mid(1, close - 1), Qt::ElideMiddle, portRoom);
    // Measured again because the shortened path may be empty or still too wide; then the port is
    // dropped altogether.
    if (!port.isEmpty() && metrics.horizontalAdvance(port) <= portRoom)
        return QLatin1Char('(') + port + rest;
    // The memory part is what the user reads the state for: the name gives way to it.
    const QString essential = RecorderStateEssentialText(text);
    if (metrics.horizontalAdvance(essential) <= room)
        return essential;
    const qsizetype memory = essential.indexOf(QLatin1String(" -- "));
    if (memory > 0) {
        const QString tail = essential.mid(memory);
        // The memory part's width is reserved first, and the name gets what remains.
        const QString name = metrics.elidedText(essential.left(memory), Qt::ElideRight,
                                                room - metrics.horizontalAdvance(tail));
        if (!name.isEmpty() && metrics.horizontalAdvance(name + tail) <= room)
            return name + tail;
    }
    return metrics.elidedText(essential, Qt::ElideRight, room);
}

QString AttachErrorText(int generalAttachError)
{
    switch (generalAttachError) {
    case -2:
        return QStringLiteral("Porten är upptagen");
    case -1:
        return QStringLiteral("Ej ansluten till Zentravox/Kavlon");
    default:
        return {};
    }
}

bool ReadoutDue(const QDateTime& latestLogg, bool journalHasTrips, double lastTripEnd)
{
    // Without a valid latest entry there is nothing to compare, so no read-out is started.
    if (!latestLogg.isValid())
        return false;
    const double latest = fromQDateTime(latestLogg);
    if (!journalHasTrips)
        return latest > fromQDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    // Strictly newer: an entry equal to the last trip's end is already in the journal and must not
    // start another read-out.
    return latest > lastTripEnd;
}

bool FirmwareAdvisoryDue(const FirmwareFacts& f)
{
    // Same packing as indexVersion, so plain integers compare: 2.5 becomes 2 * 256 + 5 = 517.
    int v = f.major * 256 + f.minor;
    if (f.firstFamily)
        return f.updateable && f.indexVersion >= 0 && v < f.indexVersion;
    if (f.serverAnswer >= 0)
        return f.serverAnswer == 0;
    // Letters a and b rank just below the plain version: 2.5a counts as 516 and is due against an
    // index of 517, while 2.5 is not.
    if (f.versionLetter == 'a' || f.versionLetter == 'b')
        --v;
    return f.indexVersion >= 0 && v < f.indexVersion;
}

std::vector<ResbokStruct> ConvertReadout(const std::vector<device::ResbokDataStruct>& trips, std::size_t n,
                                         float startOdometerKm, bool journalEmpty)
{
    // The count comes from the download; capping it keeps the loop inside the vector.
    n = std::min(n, trips.size());
    std::vector<ResbokStruct> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const device::ResbokDataStruct& t = trips[i];
        ResbokStruct& r = out[i];
        r.o_start_lat = t.StartLat;
        r.o_start_lon = t.StartLon;
        r.o_start_date_time = fromQDateTime(t.StartTid);
        r.o_slut_lat = t.SlutLat;
        r.o_slut_lon = t.SlutLon;
        r.o_slut_date_time = fromQDateTime(t.SlutTid);
        r.o_distance = t.Distance;
        r.scalefactor = 1.0f;
        // Only types 1 and 2 are credited to the recorder; the others get t_places as their
        // source, and an unknown byte becomes t_auto.
        switch (t.TravelType) {
        case 1:
            r.o_travel_type = t_buisness;
            r.travel_type_source = t_unit;
            break;
        case 2:
            r.o_travel_type = t_private;
            r.travel_type_source = t_unit;
            break;
        case device::kPassageTravelType:
            r.o_travel_type = t_ignore;
            r.travel_type_source = t_places;
            r.flags.SetBit(rflag::Passage, true);
            break;
        default:
            r.o_travel_type = t_auto;
            r.travel_type_source = t_places;
            break;
        }
        if (t.KnappPunkt)
            r.flags.SetBit(rflag::ButtonPoint, true);
    }
    if (!out.empty()) {
        // The header is cleared by the caller once the record is in the journal.
        ResbokHeaderStructVer1 header {};
        // A temporary header carries the reading into applyStartOdometer, so the journal's own
        // header stays untouched here.
        header.in_odo = startOdometerKm;
        applyStartOdometer(header, out.front(), journalEmpty);
    }
    return out;
}

bool StartOdometerTaken(const std::vector<ResbokStruct>& records, const ResbokStruct& carrier)
{
    // A first record without the lock carries no start odometer, so the header must keep its
    // value.
    if (!carrier.flags.GetBit(rflag::TripInLocked))
        return false;
    // Start, lock and reading must match in the same record. A stored trip with the same start but
    // another reading does not count, and the typed value stays in the header.
    return std::any_of(records.begin(), records.end(), [&](const ResbokStruct& r) {
        return r.o_start_date_time == carrier.o_start_date_time && r.flags.GetBit(rflag::TripInLocked)
            && r.trip_in == carrier.trip_in;
    });
}

} // namespace resbok
