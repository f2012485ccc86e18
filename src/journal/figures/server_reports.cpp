/*
 * Turns reports from the server into journal entries in two stages. ParseApiReports and
 * ParseReportFile read the two text forms into the same record, with odometer kilometres made
 * metres and fallback values for unreadable numbers; a file's time comes separately, from
 * ReportFileNameToTime. MergeReports then walks trips and reports together, which needs both in
 * time order, so SortReports has to run first. Locks, built on Distances, lives through one merge
 * and judges each new reading against those already locked, including the ones earlier reports
 * added.
 */
#include "journal/figures/server_reports.h"

#include "journal/records/date_time.h"
#include "journal/figures/fuel_fillups.h"
#include "journal/records/geo.h"
#include "journal/records/number_text.h"
#include "journal/figures/odometer.h"
#include "journal/records/text_field.h"

#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>

namespace resbok {

namespace {

// Times are doubles counted in days, so a difference times this gives minutes: 0.25 is 360
// minutes.
constexpr double kMinutesPerDay = 1440;
constexpr double kMatchWindowMinutes = 1440;  // a report belongs to a trip end within 24 hours
constexpr double kNamesNear = 100;            // metres: the neighbouring trip end takes the name too

QString dateTimeText(double dt)
{
    return QLocale().toString(toQDateTime(dt), QLocale::ShortFormat);
}

// A report object's member as text; numbers and booleans as the server wrote them.
bool memberText(const QJsonObject& o, const char* name, QString& out)
{
    // A missing member gives an undefined value, which like null, an array or an object ends in
    // false with `out` untouched. 17 significant digits bring a double back exactly when the text
    // is parsed later.
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isString())
        out = v.toString();
    else if (v.isDouble())
        out = QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool())
        out = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        return false;
    return true;
}

double dotNumber(const QString& text, bool& ok)
{
    // The C locale keeps the server's decimal point independent of the user's settings.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    ok = ok && std::isfinite(v);
    return v;
}

int dotInteger(const QString& text, bool& ok)
{
    // Whole numbers only: "100" is read, while "100.0" gives 0 with `ok` false, so callers must
    // test `ok`.
    const int v = text.trimmed().toInt(&ok);
    return v;
}

std::optional<double> reportTime(const QString& text)
{
    const QString t = text.trimmed();
    // A format has to match the whole trimmed text, so the forms are tried in turn.
    // "2024-05-02T08:15" fails the first three and is read by the fourth.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid())
            return fromQDateTime(dt);
    }
    return std::nullopt;
}

// The user's number format, "." taken as the decimal separator as well.
double userNumber(QString text, bool& ok)
{
    text = text.trimmed();
    // The user's own format has the first say. With a decimal comma, "12.5" fails here and is read
    // as "12,5" on the second try.
    double v = QLocale().toDouble(text, &ok);
    if (!ok)
        v = QLocale().toDouble(QString(text).replace(QLatin1Char('.'), QLocale().decimalPoint()), &ok);
    ok = ok && std::isfinite(v);
    return v;
}

// Guards the cast to t_type in MergeReports; -1, the mark for no type, fails the test.
bool validTravelType(int t) { return t >= 0 && t <= int(t_tax); }

// Logged distance between reading points, from prefix sums, so each look-up is constant time.
class Distances {
public:
    explicit Distances(const std::vector<ResbokStruct>& records) : sum_(records.size() + 1, 0.0)
    {
        // sum_[k] becomes the logged distance of the first k trips, hence one element more than
        // there are trips.
        for (std::size_t i = 0; i < records.size(); ++i)
            sum_[i + 1] = sum_[i] + double(records[i].o_distance);
    }
    double between(std::size_t a, std::size_t b) const
    {
        // (point + 1) / 2 is the number of trips completed at that point: trip 2 starts at point
        // 4, which gives 2, and ends at point 5, which gives 3. From point 1 to point 4 only trip
        // 1 counts, and from one trip's end to the next start the distance is 0. The clamp keeps a
        // point past the journal inside the sums.
        const std::size_t from = std::min((a + 1) / 2, sum_.size() - 1);
        const std::size_t to = std::min((b + 1) / 2, sum_.size() - 1);
        return to > from ? sum_[to] - sum_[from] : 0.0;
    }

private:
    std::vector<double> sum_;
};

// The locked readings, kept as points (2 i for trip i's start, 2 i + 1 for its end).
class Locks {
public:
    // Keeps a reference to the records. They must outlive this object and keep their number and
    // order, since points and sums are built once, here.
    explicit Locks(const std::vector<ResbokStruct>& records) : records_(records), distances_(records)
    {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].flags.GetBit(rflag::TripInLocked))
                points_.insert(2 * i);
            if (records[i].flags.GetBit(rflag::TripOutLocked))
                points_.insert(2 * i + 1);
        }
    }

    // Whether a reading at the point fits the locked readings before and after it: it goes
    // forward from one to the next, and each span stretches the logged distance within the limit.
    bool fits(std::size_t point, double reading, QString& why) const
    {
        // Written as !(reading >= 0) so that NaN is refused along with negative readings.
        if (!(reading >= 0) || !std::isfinite(reading)) {
            why = QStringLiteral("Negativ mätarställning upptäckt");
            return false;
        }
        // upper_bound, and the step back from lower_bound further down, both leave out the point
        // itself, so the reading is compared with its nearest locked neighbours only.
        auto next = points_.upper_bound(point);
        auto prev = points_.lower_bound(point);
        // Set by the span to the next lock and used when nothing is locked before the point: the
        // logged distance back to the journal's start is then scaled the same way. It stays 1
        // without a later lock or without logged distance up to it.
        double factor = 1.0;
        if (next != points_.end() && !span(point, reading, *next, value(*next), why, factor))
            return false;
        if (prev != points_.begin()) {
            --prev;
            double f = 1.0;
            if (!span(*prev, value(*prev), point, reading, why, f))
                return false;
        } else if (reading - distances_.between(0, point) * factor < -0.5) {
            // Counting back to the journal's first start must not land below zero. With 12 000 m
            // logged before the point, factor 1 and a reading of 10 000 m, the first start would
            // stand at -2 000 m. Up to half a metre below zero still passes.
            why = QStringLiteral("Negativ mätarställning upptäckt");
            return false;
        }
        return true;
    }
    // Must follow each new lock, because the set is not rebuilt from the flags; without it, later
    // reports would not be checked against that reading.
    void add(std::size_t point) { points_.insert(point); }

private:
    double value(std::size_t point) const { return odometerReading(records_, point); }

    bool span(std::size_t a, double ra, std::size_t b, double rb, QString& why, double& factor) const
    {
        const double logged = distances_.between(a, b);
        const double entered = rb - ra;
        // Equal readings pass only where nothing was logged between the points, as between one
        // trip's end and the next trip's start.
        if (!std::isfinite(ra) || !std::isfinite(rb) || entered < 0 || (logged > 0 && entered == 0)) {
            why = QStringLiteral("Mätarställning räknar bakåt");
            return false;
        }
        // With no logged distance to compare with, the odometer may have gone up by any amount,
        // and the caller's factor is left alone.
        if (logged <= 0)
            return true;
        // Distance by the readings over distance logged: 103 km against 100 km gives 1.03, a
        // stretch of 0.03 to hold against kMaxStretch. Too short a distance is refused just like
        // too long a one.
        factor = entered / logged;
        if (factor > 1.0 + kMaxStretch || factor < 1.0 - kMaxStretch) {
            why = QStringLiteral("Körsträckan %1 km passar inte mätarställningarnas %2 km")
                      .arg(fixedText(logged / 1000, 1), fixedText(entered / 1000, 1));
            return false;
        }
        return true;
    }

    const std::vector<ResbokStruct>& records_;
    Distances distances_;
    std::set<std::size_t> points_;
};

void setName(std::array<char16_t, 256>& field, const QString& name)
{
    // Cleared first so that nothing of a longer earlier name remains behind a shorter one.
    field.fill(0);
    StrToWchar(field, name);
}

} // namespace

fuel_type ReportFuel(int code)
{
    // Callers pass 0 for a code they could not read, which ends in the default like an unknown
    // code.
    switch (code) {
    case 1: return diesel;
    case 2: return E85;
    case 3: return BG50;
    case 4: return Electric;
    case 5: return HVO100;
    default: return gasoline95;
    }
}

bool ParseApiReports(const QJsonArray& answer, std::vector<FtpReporterStruct2>& reports)
{
    // Remembered so that a bad element also takes back the good ones appended before it in this
    // call, without touching what the caller already had.
    const std::size_t before = reports.size();
    for (const QJsonValue& element : answer) {
        const QJsonObject o = element.toObject();
        QString stamp, odometer, volume, price, partfuel, fueltype, traveltype, purpose, placename, driver;
        std::optional<double> time;
        // The time is parsed last, inside the condition, so `*time` below is set whenever this
        // test is passed. A member that is present but holds an unreadable number does not stop
        // the reading; it gets a fallback value further down.
        if (!element.isObject() || !memberText(o, "timestamp", stamp) || !memberText(o, "odometer", odometer)
            || !memberText(o, "volume", volume) || !memberText(o, "price", price)
            || !memberText(o, "partfuel", partfuel) || !memberText(o, "fueltype", fueltype)
            || !memberText(o, "traveltype", traveltype) || !memberText(o, "purpose", purpose)
            || !memberText(o, "placename", placename) || !memberText(o, "driver", driver)
            || !(time = reportTime(stamp))) {
            reports.resize(before);
            return false;
        }
        FtpReporterStruct2 r;
        r.TimeStamp = *time;
        bool ok = false;
        const double reading = dotNumber(odometer, ok);
        // -1 marks an unreadable number. HaveTrip and HaveFuel ask for more than 0, so they stay
        // false for it.
        r.TripMeter = ok ? float(reading) : -1;
        const double amount = dotNumber(volume, ok);
        r.fuel_amount = ok ? float(amount) : -1;
        const double cost = dotNumber(price, ok);
        r.fuel_cost = ok ? float(cost) : -1;
        r.partfuel = dotInteger(partfuel, ok);
        // The level becomes 100 when it is unreadable, or when -1 comes with an amount of 0 or
        // more; a -1 without a readable amount stays.
        if (!ok || (r.partfuel == -1 && r.fuel_amount >= 0))
            r.partfuel = 100;
        const int code = dotInteger(fueltype, ok);
        r.fuel = ReportFuel(ok ? code : 0);
        // An unreadable or unknown travel type is none: the trip keeps its own.
        const int type = dotInteger(traveltype, ok);
        r.restyp = ok && validTravelType(type) ? type : -1;
        r.purpose = purpose;
        r.name = placename;
        // The server's "-1" is stored as an empty driver, the same as in a record that names none.
        r.driver = driver == QLatin1String("-1") ? QString() : driver;
        r.HaveFuel = r.fuel_amount > 0;
        r.HaveTrip = r.TripMeter > 0;
        // The server sends kilometres and the record holds metres: 12345.5 becomes 12 345 500.
        // Only a real reading is scaled, so the marker -1 stays -1.
        if (r.HaveTrip)
            r.TripMeter *= 1000;
        reports.push_back(r);
    }
    return true;
}

void ParseReportFile(const QByteArray& text, FtpReporterStruct2& r)
{
    // Values are reset first, so that lines missing from the file leave nothing behind from an
    // earlier use of the record.
    r.TripMeter = r.fuel_amount = r.fuel_cost = -1;
    r.fuel = gasoline95;
    r.partfuel = 100;
    r.restyp = -1;
    r.purpose.clear();
    r.name.clear();
    r.driver.clear();
    r.HaveFuel = r.HaveTrip = false;

    // "\r\n" has to stand before "\r" in the pattern; otherwise it would count as two breaks and
    // push every later value down a line.
    QStringList lines = QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A closing line break leaves an empty last element, which would count as a line in the size
    // tests below. Only one is dropped, since an empty line before it can be a value left blank.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool ok = false;
    if (!lines.isEmpty()) {
        const double km = userNumber(lines[0], ok);
        // A reading of 0 is no reading.
        if (ok && km > 0) {
            r.TripMeter = float(km * 1000);
            r.HaveTrip = true;
        }
    }
    // Amount, price and fuel code are read only when all three lines are there; a shorter file
    // gets 0 for amount and price.
    if (lines.size() >= 4) {
        const double amount = userNumber(lines[1], ok);
        r.fuel_amount = ok ? float(amount) : 0;
        const double price = userNumber(lines[2], ok);
        r.fuel_cost = ok ? float(price) : 0;
        const int code = lines[3].trimmed().toInt(&ok);
        r.fuel = ReportFuel(ok ? code : 0);
        // `ok` is here the outcome of the fuel code, so a good amount with an unreadable code does
        // not count as a fill-up.
        r.HaveFuel = ok && r.fuel_amount > 0;
    } else {
        r.fuel_amount = r.fuel_cost = 0;
    }
    // The remaining lines are optional but go by position: travel type, purpose, place name,
    // driver. A file of six lines ends with the purpose, and a blank line holds the place of a
    // value left out.
    if (lines.size() >= 5) {
        const int type = lines[4].trimmed().toInt(&ok);
        r.restyp = ok && validTravelType(type) ? type : -1;
    }
    if (lines.size() >= 6)
        r.purpose = lines[5];
    if (lines.size() >= 7)
        r.name = lines[6];
    if (lines.size() >= 8)
        r.driver = lines[7];
}

double ReportFileNameToTime(const QString& name)
{
    // A name without "_" is read from its first character.
    const qsizetype bar = name.indexOf(QLatin1Char('_'));
    const QString s = bar >= 0 ? name.mid(bar + 1) : name;
    const double fallback = encodeDateTime(2000, 1, 1);
    if (s.size() < 18)
        return fallback;
    bool ok[7] {};
    // Fixed positions: in 20240502T081500123 the date takes 0 to 7, the character at 8 is not
    // looked at, the time takes 9 to 14 and the milliseconds 15 to 17, which gives 2024-05-02
    // 08:15:00.123. Hence the 18 characters asked for above.
    const int y = s.mid(0, 4).toInt(&ok[0]), mo = s.mid(4, 2).toInt(&ok[1]), d = s.mid(6, 2).toInt(&ok[2]);
    const int h = s.mid(9, 2).toInt(&ok[3]), mi = s.mid(11, 2).toInt(&ok[4]), se = s.mid(13, 2).toInt(&ok[5]);
    const int ms = s.mid(15, 3).toInt(&ok[6]);
    // Digits alone are not enough: month 13 or hour 25 gives the fallback just as letters do.
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || !QDate::isValid(y, mo, d)
        || !QTime::isValid(h, mi, se, ms))
        return fallback;
    return encodeDateTime(y, mo, d, h, mi, se, ms);
}

bool ReportFileBelongsTo(const QString& name, const QString& key)
{
    if (key.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return false;
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    const qsizetype bar = name.indexOf(QLatin1Char('_'));
    // bar > 0 refuses names without "_" and names that begin with it. As the compared part ends at
    // the first "_", a key that itself contains one matches no file.
    return bar > 0 && name.left(bar).compare(key, Qt::CaseInsensitive) == 0;
}

void SortReports(std::vector<FtpReporterStruct2>& reports)
{
    // The order of equal times matters in MergeReports: the first report sets a name or reading,
    // and the next one finds it locked.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const FtpReporterStruct2& a, const FtpReporterStruct2& b) { return a.TimeStamp < b.TimeStamp; });
}

void DropReportsOutsideJournal(const std::vector<ResbokStruct>& records, std::vector<FtpReporterStruct2>& reports)
{
    // front() and back() below need at least one trip; without trips there is no period to measure
    // against and the reports are left as they are.
    if (reports.empty() || records.empty())
        return;
    // Compared in whole milliseconds, so a report exactly an hour away stays.
    constexpr qint64 hourMs = 3600000;
    // These are the journal's limits only if the trips are in time order. With a first start at
    // 08:00, a report from 07:00 stays and one from 06:59 goes.
    const double first = records.front().o_start_date_time;
    const double last = records.back().o_slut_date_time;
    std::erase_if(reports, [&](const FtpReporterStruct2& r) {
        return msBetween(r.TimeStamp, first) > hourMs || msBetween(last, r.TimeStamp) > hourMs;
    });
}

ReportMerge MergeReports(std::vector<ResbokStruct>& records, const std::vector<FtpReporterStruct2>& reports,
                         StatusSink& status)
{
    ReportMerge result;
    Locks locks(records);
    const std::size_t n = records.size();
    std::size_t cursor = 0;  // trips wholly more than a day before the (sorted) reports are passed for good

    // The reading into trip i's start or end, kept only when it fits the other locked readings.
    auto lockReading = [&](std::size_t i, bool end, float reading) {
        ResbokStruct& trip = records[i];
        const int bit = end ? rflag::TripOutLocked : rflag::TripInLocked;
        float& field = end ? trip.trip_out : trip.trip_in;
        // A reading locked in the journal or by an earlier report stands, and the new one is
        // passed over without counting as refused.
        if (trip.flags.GetBit(bit))
            return;
        // Told before the check, so the difference shows for refused readings too: 12 345 000
        // against a field of 12 343 500 is 1.50 km.
        status.SyncMemo(QStringLiteral("Differans: ") + fixedText((double(reading) - field) / 1000, 2)
                        + QStringLiteral("km."));
        QString why;
        const std::size_t point = 2 * i + (end ? 1 : 0);
        if (!locks.fits(point, reading, why)) {
            status.SyncMemo(QStringLiteral("Kunde inte justera mätarställning."));
            if (!why.isEmpty())
                status.SyncMemo(why);
            // Only the reading is refused. The caller carries on with the report's other values,
            // and the report counts as merged as well.
            ++result.refusedReadings;
            return;
        }
        // Field and flag are written before the point is added, since Locks takes the values of
        // its points from the records.
        field = reading;
        trip.flags.SetBit(bit, true);
        locks.add(point);
    };
    auto typeAndPurpose = [&](ResbokStruct& trip, const FtpReporterStruct2& r) {
        // Only a type that came from the places gives way. The new source t_unit also makes the
        // first report win, as a second one for the same trip no longer finds t_places.
        if (validTravelType(r.restyp) && trip.travel_type_source == t_places) {
            trip.travel_type_source = t_unit;
            trip.o_travel_type = static_cast<t_type>(r.restyp);
        }
        // A purpose already in the trip is kept. The message reads the field back, so it shows the
        // text as stored.
        if (!r.purpose.isEmpty() && WcharToStr(trip.purpose).isEmpty()) {
            trip.purpose.fill(0);
            StrToWchar(trip.purpose, r.purpose);
            status.SyncMemo(QStringLiteral("Sätter ärende till: ") + WcharToStr(trip.purpose));
        }
    };

    for (const FtpReporterStruct2& r : reports) {
        const double t = r.TimeStamp;
        status.SyncMemo(QStringLiteral("Behandlar data med tidsstämpel: ") + dateTimeText(t));
        // Holds only while report times rise, as a passed trip is not looked at again. Both ends
        // must be more than a day back: a long trip may have started two days ago and still end
        // close to the report.
        while (cursor < n && records[cursor].o_start_date_time < t - 1 && records[cursor].o_slut_date_time < t - 1)
            ++cursor;
        std::optional<std::size_t> trip;
        bool atEnd = false;
        for (std::size_t i = cursor; i < n; ++i) {
            const double ds = std::abs(t - records[i].o_start_date_time) * kMinutesPerDay;
            const double de = std::abs(t - records[i].o_slut_date_time) * kMinutesPerDay;
            // One end within the window is enough to go on, because the steps below pick the
            // nearer end.
            if (ds > kMatchWindowMinutes && de > kMatchWindowMinutes) {
                if (records[i].o_start_date_time > t)
                    break;  // later trips start later still
                continue;
            }
            if (ds <= de) {
                trip = i;
                break;
            }
            // The trip's end is nearer than its start, but the next start may be as near or
            // nearer, and a tie goes to it. With trips 08:00-09:00 and 10:00-11:00, a report at
            // 09:20 goes to the first trip's end (20 minutes against 40), while one at 09:30 goes
            // to the second trip's start.
            if (i + 1 < n && std::abs(t - records[i + 1].o_start_date_time) * kMinutesPerDay <= de)
                continue;
            trip = i;
            atEnd = true;
            break;
        }
        if (!trip) {
            status.SyncMemo(QStringLiteral("Ingen matchande start/slutpunkt funnen inom 24 timmar"));
            ++result.unmatched;
            continue;
        }
        const std::size_t i = *trip;
        ResbokStruct& rec = records[i];
        ++result.merged;
        if (!atEnd) {
            rec.flags.SetBit(rflag::ServerStart, true);
            if (r.HaveTrip && r.TripMeter > 0)
                lockReading(i, false, r.TripMeter);
            StoreFueling(records, i, static_cast<std::uint32_t>(r.fuel), r.fuel_cost, r.fuel_amount, status);
            typeAndPurpose(rec, r);
            if (!r.name.isEmpty() && !rec.flags.GetBit(rflag::StartNameLocked)) {
                setName(rec.start_name, r.name);
                rec.flags.SetBit(rflag::StartNameLocked, true);
                status.SyncMemo(QStringLiteral("Sätter startpunktens namn till: ") + r.name);
                if (i > 0) {
                    ResbokStruct& prev = records[i - 1];
                    // The previous trip ended where this one starts only if the two points lie
                    // close together; with a longer gap they may be different places, and a locked
                    // name stays in any case.
                    if (!prev.flags.GetBit(rflag::EndNameLocked)
                        && CalcDistance(rec.o_start_lat, rec.o_start_lon, prev.o_slut_lat, prev.o_slut_lon) < kNamesNear) {
                        setName(prev.slut_name, r.name);
                        prev.flags.SetBit(rflag::EndNameLocked, true);
                    }
                }
            }
        } else {
            // Mirrors the start branch: the reading goes into trip_out, and the neighbour that may
            // share the name is the next trip's start.
            rec.flags.SetBit(rflag::ServerEnd, true);
            if (r.HaveTrip && r.TripMeter > 0)
                lockReading(i, true, r.TripMeter);
            // A fill-up reported at the end of a trip belongs to the start of the next one.
            DeleteFueling(records, i, static_cast<std::uint32_t>(r.fuel), r.fuel_cost, r.fuel_amount);
            if (i + 1 < n)
                StoreFueling(records, i + 1, static_cast<std::uint32_t>(r.fuel), r.fuel_cost, r.fuel_amount, status);
            typeAndPurpose(rec, r);
            if (!r.name.isEmpty() && !rec.flags.GetBit(rflag::EndNameLocked)) {
                setName(rec.slut_name, r.name);
                rec.flags.SetBit(rflag::EndNameLocked, true);
                status.SyncMemo(QStringLiteral("Sätter resmålets namn till: ") + r.name);
                if (i + 1 < n) {
                    ResbokStruct& next = records[i + 1];
                    if (!next.flags.GetBit(rflag::StartNameLocked)
                        && CalcDistance(next.o_start_lat, next.o_start_lon, rec.o_slut_lat, rec.o_slut_lon) < kNamesNear) {
                        setName(next.start_name, r.name);
                        next.flags.SetBit(rflag::StartNameLocked, true);
                    }
                }
            }
        }
    }
    return result;
}

} // namespace resbok
