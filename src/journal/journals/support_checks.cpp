/*
 * Turns journal records, calendar rules, journal files and app reports into Swedish text lines and
 * table rows for checking by eye. The functions keep no state between calls and leave the records
 * they are given unchanged; problems come back as text, not as errors. Two pairs depend on each
 * other: UnloggedMovements finds the gaps that GapLine words, and AppReportRow takes its last cell
 * from AppReportInformation. Records are named by their zero-based index, so the first one is
 * "post 0". Distances and meter readings are held in metres and divided by 1000 for display.
 */
#include "journal/journals/support_checks.h"

#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/rules/holiday_calendar.h"
#include "journal/records/journal_check.h"
#include "journal/records/fuel_text.h"
#include "journal/journals/journal_list.h"
#include "journal/records/number_text.h"
#include "journal/figures/server_reports.h"
#include "journal/records/text_field.h"

#include <QDir>
#include <QLocale>

#include <cmath>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace resbok {

// Index 0 is Sunday and 6 is Saturday; an index outside that range gives an empty string.
QString WeekdayName(int index)
{
    static const char* const names[] = {"Sön", "Mån", "Tis", "Ons", "Tor", "Fre", "Lör"};
    return index >= 0 && index < 7 ? QString::fromUtf8(names[index]) : QString();
}

QStringList CalendarTestLines(int year)
{
    QStringList lines {QStringLiteral("Datum           Veckodag Veckodag Säsong/Halvdag namn")};
    const QString gap(4, QLatin1Char(' '));
    // The loop ends when adding a day reaches the next year, so a leap year gets 366 lines below
    // the heading without a separate case.
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
        const SpecialDay special = GetDayOfWeekSpecial(day, false);
        const Season season = GetSeason(day);
        QString flags;
        if (season.HighSeason)
            flags += QStringLiteral("Hög säsong ");
        if (season.LowSeason)
            flags += QStringLiteral("Låg säsong ");
        if (special.HalfDay)
            flags += QStringLiteral("Halvdag ");
        if (special.PayException)
            flags += QStringLiteral("Trängselskatt Stockholm trots helgdag ");
        // A dayname that merely repeats the weekday is blanked, so the last column shows a name
        // only when it says something more.
        const QString dayName = special.dayname == WeekdayName(special.dow) ? QString() : special.dayname;
        // Qt numbers the days from 1 for Monday to 7 for Sunday; the remainder turns 7 into 0 to
        // fit WeekdayName. The first weekday is the calendar's, the second the one
        // GetDayOfWeekSpecial assigns, so a day treated as another weekday shows up as a
        // difference between the two columns.
        lines << QLocale().toString(day, QLocale::ShortFormat) + gap + WeekdayName(day.dayOfWeek() % 7) + gap
                     + WeekdayName(special.dow) + gap + flags + dayName;
    }
    return lines;
}

namespace {

bool badCoordinate(float value, float bound)
{
    // NaN is neither above nor below a bound, so without the finiteness test it would pass as
    // valid. The bounds themselves are accepted: latitude 90 is good.
    return !std::isfinite(value) || value > bound || value < -bound;
}

} // namespace

// Walks the records three times, for positions and distances, for dates, and for average speeds,
// so the lines are grouped by kind of problem and one record can appear in several groups. A
// journal with nothing to report still gives the headings, the record count and the closing line.
QStringList JournalCheckLines(const std::vector<ResbokStruct>& records, double now)
{
    QStringList out;
    out << QStringLiteral("Kontrollerar aktuell körjournal...")
        << QStringLiteral("Antal Poster: %1").arg(records.size());

    out << QStringLiteral("Kontrollerar koordinater och körsträckor...");
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ResbokStruct& r = records[i];
        const struct { float value; float bound; const char* what; } coords[] = {
            {r.o_start_lat, 90, "start latitud"}, {r.o_start_lon, 180, "start longitud"},
            {r.o_slut_lat, 90, "slut latitud"}, {r.o_slut_lon, 180, "slut longitud"}};
        for (const auto& c : coords)
            if (badCoordinate(c.value, c.bound))
                out << QStringLiteral("Ogiltig %1 (%2) på post %3").arg(QString::fromUtf8(c.what), fixedText(c.value, 5)).arg(i);
        const double d = CalcDistance(r.o_start_lat, r.o_start_lon, r.o_slut_lat, r.o_slut_lon);
        // The non-finite case must come first, since NaN would fail both comparisons below and go
        // unreported. A measured distance may equal the straight line but not be shorter: 1500 m
        // driven against 2300 m straight is reported, as 1.5 and 2.3 km.
        if (!std::isfinite(r.o_distance))
            out << QStringLiteral("Uppmätt avstånd på post %1 är ogiltigt.").arg(i);
        else if (r.o_distance <= 0)
            out << QStringLiteral("Uppmätt avstånd på post %1 är noll eller negativ.").arg(i);
        else if (r.o_distance < d)
            out << QStringLiteral("Uppmätt avstånd på post %1 är %2km, men avståndet fågelvägen mellan startpunkt och "
                                  "slutpunkt är %3km.")
                       .arg(i)
                       .arg(fixedText(r.o_distance / 1000.0, 2), fixedText(d / 1000.0, 2));
    }

    out << QStringLiteral("Kontrollerar datum och tider...");
    // Lowest start accepted for the first record; after that it holds the start of the last record
    // that passed the date and order tests.
    double previous = encodeDateTime(2007, 1, 1);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ResbokStruct& r = records[i];
        if (!ValidResbokDate(r.o_start_date_time, now))
            out << QStringLiteral("Ogiltigt start datum på post %1").arg(i);
        else if (!ValidResbokDate(r.o_slut_date_time, now))
            out << QStringLiteral("Ogiltigt slut datum på post %1").arg(i);
        else if (r.o_start_date_time < previous)
            out << QStringLiteral("Ej kronologisk följd i körjournalen på post %1").arg(i);
        else {
            // An end before the start is reported, but the record still moves the order mark,
            // because its start was in sequence.
            if (r.o_start_date_time > r.o_slut_date_time)
                out << QStringLiteral("Start tid är senare än slut tid på post %1").arg(i);
            // Records that failed do not move the mark. With starts on days 10, 8 and 9, the
            // second and the third are both reported, since each is compared with day 10.
            previous = r.o_start_date_time;
        }
    }

    out << QStringLiteral("Kontrollerar snitthastigheter...");
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ResbokStruct& r = records[i];
        // Invalid dates and distances were reported by the passes above; a speed worked out from
        // them would mean nothing.
        if (!ValidResbokDate(r.o_start_date_time, now) || !ValidResbokDate(r.o_slut_date_time, now)
            || !std::isfinite(r.o_distance))
            continue;
        // Times are counted in days, so a difference of 0.01 is 0.24 hours.
        const double hours = (r.o_slut_date_time - r.o_start_date_time) * 24.0;
        // Trips under 2 km or under 0.05 hours (3 minutes) are too short for a telling average.
        // The test also keeps zero and negative durations away from the division below.
        if (r.o_distance < 2000 || hours < 0.05)
            continue;
        const double speed = r.o_distance / 1000.0 / hours;
        // 36000 m in 0.24 hours is 150 km/h and is reported; exactly 5 or 120 is not.
        if (speed < 5 || speed > 120)
            out << QStringLiteral("Snitthastighet på %1km/t på post %2 kan vara orimlig, körsträcka: %3km")
                       .arg(fixedText(speed, 1))
                       .arg(i)
                       .arg(fixedText(r.o_distance / 1000.0, 1));
    }
    out << QStringLiteral("Kontroll slutförd.");
    return out;
}

std::vector<MovementGap> UnloggedMovements(const std::vector<ResbokStruct>& records)
{
    std::vector<MovementGap> gaps;
    // Written as i + 1 < size() because size() - 1 would wrap around to a huge number for an empty
    // journal.
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        const double d = CalcDistance(records[i].o_slut_lat, records[i].o_slut_lon, records[i + 1].o_start_lat,
                                      records[i + 1].o_start_lon);
        // A gap of exactly 500 m is not listed. The stored index is that of the trip before the
        // gap, which is what GapLine expects.
        if (d > 500)
            gaps.push_back({int(i), d});
    }
    return gaps;
}

// The gap must come from UnloggedMovements on the same, unchanged records: trip and trip + 1 are
// used as indexes without a check.
QString GapLine(const std::vector<ResbokStruct>& records, const MovementGap& gap)
{
    const QLocale locale;
    return QStringLiteral("Oregistrerad förflyttning på %1km mellan tidpunkterna %2 och %3")
        .arg(fixedText(gap.distance / 1000.0, 1),
             locale.toString(toQDateTime(records[gap.trip].o_slut_date_time), QLocale::ShortFormat),
             locale.toString(toQDateTime(records[gap.trip + 1].o_start_date_time), QLocale::ShortFormat));
}

QString RecorderIdCell(quint64 id)
{
    // IDs that fit in 32 bits are shown in decimal, larger ones as 16 hexadecimal digits:
    // 4294967295 stays as it is, and 4294967296 becomes "0000000100000000". Unlike RecorderIdText,
    // this needs no model and writes no "0x".
    if (id < (quint64(1) << 32))
        return QString::number(id);
    return QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper();
}

QString JournalFileStatus(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Opened for writing as well as reading, so a file the user may only read is also reported as
    // impossible to open. Nothing is written to it.
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("Filen kan ej öppnas");
    // Exclusive: no other program may hold the file locked.
    const bool exclusive = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // The size is taken while the lock is held, and closing the descriptor then releases the lock.
    // A failed seek gives -1, which is not 0 and so ends as "Möjligen skadad".
    const off_t size = exclusive ? ::lseek(fd, 0, SEEK_END) : -1;
    ::close(fd);
    if (!exclusive)
        return QStringLiteral("Filen kan ej öppnas");
    // The content is not examined: any file that could be locked and is not empty gets the second
    // text.
    return size == 0 ? QStringLiteral("Filen finns men är tom") : QStringLiteral("Möjligen skadad");
}

QString ListItemOrNumber(const QStringList& items, qint64 value)
{
    // The range is tested on the 64-bit value before it is narrowed to int, so a large number
    // cannot wrap into a valid index. With three items, 1 gives the second item and 3 gives "3".
    return value >= 0 && value < items.size() ? items[int(value)] : QString::number(value);
}

} // namespace resbok

namespace resbok {

QString FormatStopHint(const QString& prefix, double dateTime, const QString& name)
{
    QString hint = prefix + QStringLiteral("\r\n") + QLocale().toString(toQDateTime(dateTime), QLocale::ShortFormat);
    // A name of nothing but white space adds no line, so the hint does not end in a blank one.
    if (!name.trimmed().isEmpty())
        hint += QStringLiteral("\r\n") + name.trimmed();
    return hint;
}

namespace {

// The position in the list is the stored travel type code, so the order must not change; a code
// above 7 is shown as a number by ListItemOrNumber.
QStringList travelTypes()
{
    return {QStringLiteral("Tjänst"), QStringLiteral("Privat"), QStringLiteral("Ignorera"), QStringLiteral("Fråga"),
            QStringLiteral("Auto"), QStringLiteral("Bostad"), QStringLiteral("Arbete"), QStringLiteral("Deklaration")};
}

QString fuelText(std::uint32_t fuel)
{
    QString unit;
    // FuelToStr also fills in a unit, which is not used here. A code it has no name for is shown
    // as its number.
    const QString name = FuelToStr(fuel_type(fuel), unit);
    return name.isEmpty() ? QString::number(fuel) : name;
}

} // namespace

std::vector<RecordField> RecordViewerFields(const ResbokStruct& r)
{
    const QLocale locale;
    const auto dt = [&](double v) { return locale.toString(toQDateTime(v), QLocale::ShortFormat); };
    // Three decimals keep whole metres visible: 12345 m is 12.345 km.
    const auto km = [&](float v) { return fixedText(v / 1000.0, 3); };
    const QStringList types = travelTypes();
    // Indexed by travel_type_source, so the order is fixed by the stored codes.
    const QStringList sources {QStringLiteral("Apparat"), QStringLiteral("Manuellt"), QStringLiteral("Platseditor")};
    return {
        {QStringLiteral("Start Latitude"), fixedText(r.o_start_lat, 5)},
        {QStringLiteral("Slut Latitude"), fixedText(r.o_slut_lat, 5)},
        {QStringLiteral("Start Longitude"), fixedText(r.o_start_lon, 5)},
        {QStringLiteral("Slut Longitude"), fixedText(r.o_slut_lon, 5)},
        {QStringLiteral("Starttid"), dt(r.o_start_date_time)},
        {QStringLiteral("Sluttid"), dt(r.o_slut_date_time)},
        {QStringLiteral("Start namn"), WcharToStr(r.start_name)},
        {QStringLiteral("Slut namn"), WcharToStr(r.slut_name)},
        {QStringLiteral("Ärende"), WcharToStr(r.purpose)},
        {QStringLiteral("Mätarställning In"), km(r.trip_in)},
        {QStringLiteral("Mätarställning Ut"), km(r.trip_out)},
        {QStringLiteral("O Körsträcka"), km(r.o_distance)},
        {QStringLiteral("Framräknad"), km(r.distance)},
        {QStringLiteral("Töjning"), fixedText(r.scalefactor, 5)},
        {QStringLiteral("Medelhastighet"), fixedText(r.avg_speed, 5)},
        {QStringLiteral("O Restyp"), ListItemOrNumber(types, r.o_travel_type)},
        {QStringLiteral("Restyp"), ListItemOrNumber(types, r.travel_type)},
        {QStringLiteral("Restyp Startpunkt"), ListItemOrNumber(types, r.start_travel_type)},
        {QStringLiteral("Restyp Slutpunkt"), ListItemOrNumber(types, r.slut_travel_type)},
        {QStringLiteral("Källa Restyp"), ListItemOrNumber(sources, r.travel_type_source)},
        {QStringLiteral("Bränslemängd"), fixedText(r.fuel_amount, 2)},
        {QStringLiteral("Kostnad för bränsle"), fixedText(r.fuel_cost, 2)},
        {QStringLiteral("Bränsleåtgång"), fixedText(r.fuel_usage, 2)},
        {QStringLiteral("Medelförbrukning"), fixedText(r.fuel_consumption, 2)},
        {QStringLiteral("Bränsletyp"), fuelText(r.fuel)},
        {QStringLiteral("co2"), fixedText(r.co2, 2)},
    };
}

// Returns a pair for every flag in the table, set or not, so the number and order of the pairs are
// the same for each record.
std::vector<std::pair<QString, bool>> RecordViewerFlags(const ResbokStruct& r)
{
    static const struct { int bit; const char* caption; } order[] = {
        {rflag::MergeStart, "Start ihopslag"}, {rflag::MergeEnd, "Slut ihopslag"},
        {rflag::TripInLocked, "Ingående mätarställning låst"}, {rflag::TripOutLocked, "Utgående mätarställning låst"},
        {rflag::StartNameLocked, "Startnamn låst"}, {rflag::EndNameLocked, "Slutnamn låst"},
        {rflag::UserCreated, "Post skapad av användaren"}, {rflag::ButtonPoint, "Extra loggpunkt med knapptryck"},
        {rflag::Passage, "Passagepunkt"}, {rflag::PassageEnd, "Passagepunkt slut"},
        {rflag::PerDiemStart, "Trakramente Start"}, {rflag::FillUp, "Nytankad"},
        {rflag::ServerStart, "Serverdata Startpunkt"}, {rflag::ServerEnd, "Serverdata Slutpunkt"}};
    std::vector<std::pair<QString, bool>> flags;
    for (const auto& f : order)
        flags.emplace_back(QString::fromUtf8(f.caption), r.flags.GetBit(f.bit));
    return flags;
}

// Gives the listed journals first, in list order, then the journal files of the folder that no
// entry refers to, such as those with an unreadable header. "OK" means only that the journal is in
// the list; its file is not opened again here.
std::vector<DataFolderRow> DataFolderJournals(const std::vector<LoggListStruct>& list, const QString& folder,
                                              const std::function<QString(int)>& categoryName)
{
    std::vector<DataFolderRow> rows;
    QStringList names = QDir(folder).entryList({QStringLiteral("Log_*.bin")}, QDir::Files, QDir::Name);
    for (const LoggListStruct& e : list) {
        rows.push_back({e.Name, e.RegNumber, categoryName(e.Category), RecorderIdCell(e.ID), e.Filename,
                        QStringLiteral("OK")});
        // Each file an entry accounts for is struck from the names, so what remains after the loop
        // is unlisted. The break is needed because removeAt shifts the later names down.
        for (int i = 0; i < names.size(); ++i)
            if (QDir(folder).filePath(names[i]) == QDir::cleanPath(e.Filename)) {
                names.removeAt(i);
                break;
            }
    }
    // These rows have only a file name and a status; the name is bare, whereas listed journals
    // show the full path from their entry.
    for (const QString& name : names)
        rows.push_back({{}, {}, {}, {}, name, JournalFileStatus(QDir(folder).filePath(name))});
    return rows;
}

} // namespace resbok

namespace resbok {

namespace {

qint64 minutesBetween(double a, double b)
{
    // Whole minutes, rounded down and without direction: 1 minute 59 seconds either way counts as
    // 1.
    return std::abs(msBetween(a, b)) / 60000;
}

QString readingDiffers(bool haveTrip, float reading, float journal)
{
    // Compared in kilometres as float, and only a difference of exactly zero is silent. Without a
    // trip meter reading there is nothing to compare, and the result is empty.
    if (!haveTrip || float(std::abs(reading / 1000.0f - journal / 1000.0f)) == 0.0f)
        return {};
    return QStringLiteral("För stor skillnad mot körjournalens trippmätare ") + fixedText(journal / 1000.0, 1)
           + QLatin1Char(' ');
}

} // namespace

// Takes the first trip in record order that has its start or end within the window, and decides
// which of the two points the report belongs to. The reading is then compared with trip_in at a
// start or trip_out at an end. An empty result means a point was found and there is nothing to
// remark on.
QString AppReportInformation(const std::vector<ResbokStruct>& records, double time, bool haveFuel, bool haveTrip,
                             float tripMeter)
{
    const qint64 w = kAppReportWindowMinutes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const qint64 s = minutesBetween(time, records[i].o_start_date_time);
        const qint64 e = minutesBetween(time, records[i].o_slut_date_time);
        if (s > w && e > w)
            continue;
        // Nearer the end than the start; at equal distance the start is chosen.
        if (s > e) {
            // 9999 stands for "no next trip" and has to stay above the window, or a report near
            // the end of the last trip would be passed on to a trip that does not exist.
            const qint64 f = i + 1 < records.size() ? minutesBetween(time, records[i + 1].o_start_date_time) : 9999;
            // With the trip's end 100 minutes away and the next start 40, the next trip takes the
            // report. With the next start 300 minutes away, it does so only for a refuelling,
            // provided 300 is within the window, because fuel has to be tied to a start.
            if (f <= e || (f <= w && haveFuel))
                continue;  // the report belongs to the next trip's start
            QString text;
            if (haveFuel)
                text = QStringLiteral("Tankning måste knytas samman med en startpunkt ");
            return text + readingDiffers(haveTrip, tripMeter, records[i].trip_out);
        }
        return readingDiffers(haveTrip, tripMeter, records[i].trip_in);
    }
    return QStringLiteral("Ingen start/slutpunkt funnen inom 24 timmar från denna tidsstämpel");
}

} // namespace resbok

namespace resbok {

// The row has eleven cells whatever the report contains, since missing values become empty cells;
// otherwise later values would slide into the wrong columns.
QStringList AppReportRow(const FtpReporterStruct2& r, const std::vector<ResbokStruct>& records)
{
    static const char* const types[] = {"Tjänst", "Privat", "Ignorera", "Fråga", "Auto", "Bostad", "Arbete"};
    QStringList row;
    row << QLocale().toString(toQDateTime(r.TimeStamp), QLocale::ShortFormat);
    // A negative reading leaves the cell empty, while 0 is shown as a real reading.
    row << (r.TripMeter >= 0 ? fixedText(r.TripMeter / 1000.0, 1) : QString());
    if (r.fuel_amount > 0) {
        QString unit;
        row << fixedText(r.fuel_amount, 2) << fixedText(r.fuel_cost, 2) << FuelToStr(r.fuel, unit) << QString::number(r.partfuel);
    } else {
        // Four empty cells match the amount, cost, fuel name and partfuel written above.
        row << QString() << QString() << QString() << QString();
    }
    // The upper limit 6 is the last index of types; a name added there needs the limit raised too.
    row << (r.restyp >= 0 && r.restyp <= 6 ? QString::fromUtf8(types[r.restyp]) : QString());
    row << r.purpose << r.name << r.driver;
    // With no journal records the cell stays empty, instead of claiming that no start or end point
    // was found.
    row << (records.empty() ? QString()
                            : AppReportInformation(records, r.TimeStamp, r.HaveFuel, r.HaveTrip, r.TripMeter));
    return row;
}

} // namespace resbok
