/*
 * Repairs journal dates that are off by whole GPS week-count periods. RunDateRepair reads the
 * points from flash, DatePoints turns them into an editable list with suggested dates, the
 * caller's dialog changes that list, and the dates go back to the flash area they came from. The
 * list is one longer than the journal: its last element is the current position from the settings
 * block, and its date is saved there instead. MarkDates and DateEditAllowed apply the order rules
 * to the same list, and the refusals and the user's answer come before the first write.
 */
#include "device/support/date_repair.h"

#include "journal/records/date_time.h"
#include "journal/records/number_text.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace resbok::device {

QDate CorrectedDate(std::uint8_t year, std::uint8_t month, std::uint8_t day, const QDateTime& now)
{
    // The stored year has two digits: 79 is read as 2079 and 80 as 1980.
    QDate date(year < 80 ? 2000 + year : 1900 + year, month, day);
    if (!date.isValid())
        return {};
    const QDate today = now.date();
    const QDate limit = today.addDays(-kRolloverDays);
    // The limit is the latest date that can move forward one period without passing today. With
    // 7168 days and today 2024-06-01 it is 2004-10-16, which becomes 2024-06-01 itself. Only one
    // period is added.
    if (date <= limit)
        return date.addDays(kRolloverDays);
    // A future date steps back by whole periods until it is no longer ahead: on 2024-06-01, a
    // stored 2030-01-01 becomes 2010-05-18. Dates in March from 2060 on are left as they are.
    if (date > today && (date.year() < 2060 || date.month() != 3)) {
        QDate d = date;
        while (d > today)
            d = d.addDays(-kRolloverDays);
        // If stepping back lands before the earliest repair date, the stored future date is kept,
        // and MarkDates then reports it as faulty.
        if (d >= kEarliestRepairDate && d <= today)
            date = d;
    }
    return date;
}

std::vector<DatePoint> DatePoints(const std::vector<ResbokData>& stored, const EEPROM_data& ee, const QDateTime& now)
{
    std::vector<DatePoint> points;
    points.reserve(stored.size() + 1);
    for (const ResbokData& r : stored)
        points.push_back({r, {}, false});
    ResbokData current;
    current.lat = ee.lat;
    current.lon = ee.lon;
    current.trip = ee.LogTrip;
    current.year = ee.Year;
    current.month = ee.Month;
    current.day = ee.Day;
    current.hour = ee.Hour;
    current.minute = ee.Minute;
    current.second = ee.Second;
    // Type 6 falls in the range that DatePointRow labels as an end point.
    current.point_logg_type = 6;
    points.push_back({current, {}, false});
    for (DatePoint& p : points) {
        p.date = CorrectedDate(p.rec.year, p.rec.month, p.rec.day, now);
        // The time is judged apart from the date because only the date can be edited: a bad time
        // stays bad, and DateEditAllowed then refuses the row.
        p.timeValid = QTime::isValid(p.rec.hour, p.rec.minute, p.rec.second);
    }
    return points;
}

QDateTime PointDateTime(const DatePoint& p)
{
    if (!p.date.isValid() || !p.timeValid)
        return {};
    return QDateTime(p.date, QTime(p.rec.hour, p.rec.minute, p.rec.second), Qt::UTC);
}

DateMarks MarkDates(const std::vector<DatePoint>& points, const QDateTime& now)
{
    DateMarks out;
    // Only a date marked Normal moves this reference on, so a faulty future date doesn't make the
    // points after it look out of order. After 2020-07-01, both 2020-06-01 and 2020-06-15 are
    // OutOfOrder. Equal dates are Normal, and times are not compared.
    QDate previous = kEarliestRepairDate;
    for (const DatePoint& p : points) {
        DateMark m = DateMark::Normal;
        if (!p.date.isValid() || p.date < kEarliestRepairDate || p.date > now.date())
            m = DateMark::Faulty;
        else if (p.date < previous)
            m = DateMark::OutOfOrder;
        else
            previous = p.date;
        out.faulty += m != DateMark::Normal;
        out.marks.push_back(m);
    }
    return out;
}

bool DateEditAllowed(const std::vector<DatePoint>& points, std::size_t row, const QDate& date, const QDateTime& now)
{
    if (row >= points.size() || !date.isValid() || !points[row].timeValid)
        return false;
    DatePoint edited = points[row];
    edited.date = date;
    const QDateTime at = PointDateTime(edited);
    // PointDateTime is invalid for a bad time as well as a bad date, so a neighbour with either
    // one blocks the edit. Row 0 has no previous point and must not reach row - 1, which would
    // wrap.
    const QDateTime lower = row == 0 ? QDateTime(kEarliestRepairDate, QTime(0, 0), Qt::UTC)
                                     : PointDateTime(points[row - 1]);
    const QDateTime upper = row + 1 == points.size() ? now.toUTC() : PointDateTime(points[row + 1]);
    // A neighbour without a valid date gives no bound that could be kept.
    if (!lower.isValid() || !upper.isValid())
        return false;
    return lower <= at && at <= upper;
}

bool AllDatesValid(const std::vector<DatePoint>& points)
{
    // An empty list also answers true.
    return std::all_of(points.begin(), points.end(), [](const DatePoint& p) { return p.date.isValid(); });
}

QStringList DatePointRow(const DatePoint& p, std::size_t index, const QString& placeName)
{
    const QLocale locale;
    // Only the low four bits hold the type. Types 11, 14 and 15 have no text and leave the cell
    // empty.
    const int type = p.rec.point_logg_type & 0x0F;
    QString typeText;
    if (type <= 5)
        typeText = QStringLiteral("Startpunkt");
    else if (type <= 10)
        typeText = QStringLiteral("Slutpunkt");
    else if (type == 12)
        typeText = QStringLiteral("Knapp");
    else if (type == 13)
        typeText = QStringLiteral("Betalstation");
    return {QString::number(index),
            fixedText(p.rec.lat, 5),
            fixedText(p.rec.lon, 5),
            TZentravoxKavlon::GoodLatLon(p.rec.lat, p.rec.lon) ? placeName : QStringLiteral("Ogiltig koordinat"),
            p.date.isValid() ? locale.toString(p.date, QLocale::ShortFormat) : QString(),
            p.timeValid ? locale.toString(QTime(p.rec.hour, p.rec.minute, p.rec.second), LongTimeFormat(locale))
                        : QString(),
            typeText};
}

void RunDateRepair(TZentravoxKavlon& d, const QDateTime& now, const DateRepairUi& ui)
{
    ui.line(QStringLiteral("Ansluter till enheten..."));
    const RecorderConnection connection(d);
    if (!connection) {
        ui.line(QStringLiteral("Kan ej ansluta till enheten..."));
        return;
    }
    if (!d.IsKavlon || !d.IsResbok) {
        ui.line(QStringLiteral("Justering kan endast göras på Kavlon med körjournal"));
        return;
    }
    // Units that store 22-byte journal points: 19-byte records written there would corrupt the
    // journal, so they are left alone.
    if (d.Kavlon_Type.config_lo.getBit(1)) {
        ui.line(QStringLiteral("Justering kan ej göras på denna enhetstyp"));
        return;
    }
    // Both are needed: the settings block gives the number of points, the flash map gives the
    // place and size of the journal area.
    if (!d.LoadKavlonEE(true) || !d.LoadKavlonFlashMap()) {
        ui.line(QStringLiteral("Fel vid utläsning av data"));
        return;
    }
    // A caller that leaves pinOk unset skips the PIN check.
    if (ui.pinOk && !ui.pinOk()) {
        ui.line(QStringLiteral("Fel pinkod angiven"));
        return;
    }
    const std::uint32_t n = d.KavlonEE.ResbokCount;
    if (n == 0) {
        ui.line(QStringLiteral("Inga körjournaldata funna"));
        return;
    }
    // The points are written back where they were read: a count from the settings block that
    // the flash index's journal area cannot hold would reach past it into other data.
    const MapDataStruct& area = d.KavlonFlashRecord.Log;
    // The product is taken in 64 bits so that a large count can't wrap and pass. With 19-byte
    // records, 1000 points need 19000 bytes in the area.
    if (!area.InUse || area.Records < n || area.bytes() < std::uint64_t(n) * ResbokData::Size) {
        ui.line(QStringLiteral("Inställningarna anger %1 körjournalspunkter, men körjournalens minnesområde rymmer %2, "
                               "justering kan ej göras")
                    .arg(n)
                    .arg(area.InUse ? std::min<std::uint64_t>(area.Records, area.bytes() / ResbokData::Size) : 0));
        return;
    }
    ui.line(QStringLiteral("Läser körjournal..."));
    const std::uint32_t start = area.Start;
    std::vector<std::uint8_t> bytes(std::size_t(n) * ResbokData::Size);
    if (!d.ReadFlash(start, static_cast<std::uint32_t>(bytes.size()), bytes.data())) {
        ui.line(QStringLiteral("Fel vid läsning av körjournaldata"));
        return;
    }
    std::vector<ResbokData> stored;
    stored.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        stored.push_back(ResbokData::decode(bytes.data() + std::size_t(i) * ResbokData::Size));
    std::vector<DatePoint> points = DatePoints(stored, d.KavlonEE, now);
    ui.line(QStringLiteral("Presenterar data..."));

    if (!ui.edit(points)) {
        ui.line(QStringLiteral("Operationen avbruten av användaren"));
        return;
    }
    // Nothing is written from a point without a date.
    if (points.size() != std::size_t(n) + 1 || !AllDatesValid(points)) {
        ui.line(QStringLiteral("Operationen avbruten av användaren"));
        return;
    }
    // The dialog had the list by reference, so its length was checked again above: the loops below
    // index n points and take the last one for the settings block. The year is stored as two
    // digits, 2024 as 24, which CorrectedDate reads back as 2024.
    for (DatePoint& p : points) {
        p.rec.year = static_cast<std::uint8_t>(p.date.year() % 100);
        p.rec.month = static_cast<std::uint8_t>(p.date.month());
        p.rec.day = static_cast<std::uint8_t>(p.date.day());
    }
    // Stops at n, so the current position is not written into the journal area. Each record is
    // encoded over the bytes it was read from, which keeps the order and the total length.
    for (std::uint32_t i = 0; i < n; ++i)
        points[i].rec.encode(bytes.data() + std::size_t(i) * ResbokData::Size);
    ui.line(QStringLiteral("Skriver till Kavlon..."));
    if (!d.ProgramFlash(start, static_cast<std::uint32_t>(bytes.size()), bytes.data(), true)) {
        ui.line(QStringLiteral("Fel vid skrivning till Kavlon Flash"));
        return;
    }
    // The settings block is changed only once the flash has been programmed. If saving it fails,
    // the journal already holds the new dates.
    d.KavlonEE.Year = points.back().rec.year;
    d.KavlonEE.Month = points.back().rec.month;
    d.KavlonEE.Day = points.back().rec.day;
    if (!d.SaveKavlonEE()) {
        ui.line(QStringLiteral("Fel vid skrivning till Kavlon EEPROM"));
        return;
    }
    ui.line(QStringLiteral("Uppdaterade datum är sparade till Kavlon utan fel"));
}

} // namespace resbok::device
