/*
 * Checks the support functions that report on a journal, its records and its data folder, mostly
 * by comparing the exact Swedish text. Trips come from TripOn or the shared fixture, have single
 * fields changed to provoke one condition, and are passed to the check, viewer or report function
 * under test. Findings strips the framing lines from the journal check so that a test sees just
 * the complaints. The data folder test works on files on disk and holds a lock on one of them
 * while the rows are built.
 */
#include "journal/records/date_time.h"
#include "journal/journals/journal_list.h"
#include "journal/journals/support_checks.h"
#include "support/default_locale.h"
#include "support/journal_fixture/trip_record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace resbok;

namespace {

// Lasts from 08:00 to 08:30. The default 2500 m exceeds the 2,10 km between the fixture's points
// and gives 5 km/h, so an unchanged trip produces no distance or speed finding. Tests that alter
// the distance or the points have to keep both limits in mind.
ResbokStruct TripOn(int year, int month, int day, float distance = 2500.0f)
{
    ResbokStruct r = fixture::tripRecord(encodeDateTime(year, month, day, 8), encodeDateTime(year, month, day, 8, 30));
    r.o_distance = distance;
    return r;
}

// The finding lines only: the heading, pass and closing lines left out.
QStringList Findings(const std::vector<ResbokStruct>& records)
{
    // The second argument is a fixed time after the records' dates, so the lines do not depend on
    // the day the tests run.
    QStringList lines = JournalCheckLines(records, encodeDateTime(2024, 6, 1));
    QStringList out;
    // The prefix Kontroll matches both the heading, Kontrollerar..., and the closing line. A
    // finding that began with this word would be dropped too.
    for (const QString& l : lines)
        if (!l.startsWith(QStringLiteral("Kontroll")) && !l.startsWith(QStringLiteral("Antal Poster")))
            out << l;
    return out;
}

} // namespace

TEST(SupportCalendarTest, OneLinePerDayOfTheYearWithTheDayClassAndName)
{
    const QStringList leap = CalendarTestLines(2024);
    ASSERT_EQ(leap.size(), 367);  // heading + 366 days
    EXPECT_EQ(leap[0], QStringLiteral("Datum           Veckodag Veckodag Säsong/Halvdag namn"));
    EXPECT_EQ(CalendarTestLines(2023).size(), 366);
    // The first weekday is the real one, the second the class the day counts as: New Year's Day is
    // a Monday but counts as a Sunday.
    EXPECT_EQ(leap[1], QStringLiteral("2024-01-01    Mån    Sön    Låg säsong Nyårsdagen"));
    EXPECT_EQ(leap[2], QStringLiteral("2024-01-02    Tis    Tis    Låg säsong "));  // the plain name is dropped
    // With the heading at index 0, the index equals the day of the year: 31 + 29 + 28 = 88 is 28
    // March in a leap year. This Thursday counts as a Saturday.
    EXPECT_EQ(leap[88], QStringLiteral("2024-03-28    Tor    Lör    Hög säsong Halvdag Trängselskatt Stockholm trots helgdag Skärtorsdagen"));
}

TEST(SupportCalendarTest, WeekdayNamesAndOutOfRange)
{
    // Days run from 0 for Sunday to 6 for Saturday; a number on either side gives an empty name.
    EXPECT_EQ(WeekdayName(0), QStringLiteral("Sön"));
    EXPECT_EQ(WeekdayName(6), QStringLiteral("Lör"));
    EXPECT_EQ(WeekdayName(7), QString());
    EXPECT_EQ(WeekdayName(-1), QString());
}

TEST(SupportJournalCheckTest, FindingsOfDamagedRecords)
{
    // With both points equal and nothing driven, the zero distance is the sole finding; 0 km in
    // half an hour brings no speed warning as well.
    ResbokStruct still = TripOn(2020, 1, 2, 0.0f);
    still.o_slut_lat = still.o_start_lat;
    still.o_slut_lon = still.o_start_lon;

    // An invalid coordinate does not stop the distance comparison, so this record and the next one
    // each give two findings, the coordinate first.
    ResbokStruct badLat = TripOn(2020, 1, 2);
    badLat.o_start_lat = 91.0f;
    ResbokStruct nanLon = TripOn(2020, 1, 2);
    nanLon.o_slut_lon = std::numeric_limits<float>::quiet_NaN();

    ResbokStruct shortLogged = TripOn(2020, 1, 2, 1000.0f);  // the points lie 2.2 km apart

    ResbokStruct slow = TripOn(2020, 1, 2, 3000.0f);
    slow.o_slut_date_time = encodeDateTime(2020, 1, 2, 10);  // 3 km in two hours
    // The time runs from 08:00 on 2 January to midnight before 5 January, 64 hours, or about 0.02
    // km/h. The points are moved to about 111 m apart, because the fixture's 2,10 km would exceed
    // the 1.5 km logged and cause a distance finding.
    ResbokStruct shortTrip = TripOn(2020, 1, 2, 1500.0f);
    shortTrip.o_slut_date_time = encodeDateTime(2020, 1, 5);  // 1.5 km never gets a speed warning
    shortTrip.o_slut_lat = shortTrip.o_start_lat + 0.001f;
    shortTrip.o_slut_lon = shortTrip.o_start_lon;

    const struct {
        const char* what;
        ResbokStruct record;
        QStringList expected;
    } cases[] = {
        {"coinciding points, nothing logged", still, {"Uppmätt avstånd på post 0 är noll eller negativ."}},
        {"latitude beyond the pole", badLat,
         {"Ogiltig start latitud (91,00000) på post 0",
          "Uppmätt avstånd på post 0 är 2,50km, men avståndet fågelvägen mellan startpunkt och slutpunkt är 3702,72km."}},
        {"end longitude not a number", nanLon,
         {"Ogiltig slut longitud (NAN) på post 0",
          "Uppmätt avstånd på post 0 är 2,50km, men avståndet fågelvägen mellan startpunkt och slutpunkt är 6372,80km."}},
        {"logged less than the crow flies", shortLogged,
         {"Uppmätt avstånd på post 0 är 1,00km, men avståndet fågelvägen mellan startpunkt och slutpunkt är 2,10km."}},
        {"walking pace", slow, {"Snitthastighet på 1,5km/t på post 0 kan vara orimlig, körsträcka: 3,0km"}},
        {"short trip over days", shortTrip, {}},
    };
    // The lines are joined before comparing, so a missing, extra or reordered finding fails as
    // well as a wrong text.
    for (const auto& c : cases)
        EXPECT_EQ(Findings({c.record}).join(u'|').toStdString(), c.expected.join(u'|').toStdString()) << c.what;
}

TEST(SupportJournalCheckTest, OrderIsJudgedAgainstTheLastRecordInOrder)
{
    // Record 1 is two days earlier than record 0, while record 2 is later than both, so one line
    // is expected. Records are numbered from 0 in the messages.
    const QStringList lines = JournalCheckLines({TripOn(2020, 1, 3), TripOn(2020, 1, 1), TripOn(2020, 1, 4)},
                                                encodeDateTime(2024, 6, 1));
    EXPECT_EQ(lines.filter(QStringLiteral("Ej kronologisk")),
              QStringList {QStringLiteral("Ej kronologisk följd i körjournalen på post 1")});
    EXPECT_EQ(lines.first(), QStringLiteral("Kontrollerar aktuell körjournal..."));
    EXPECT_EQ(lines[1], QStringLiteral("Antal Poster: 3"));
    EXPECT_EQ(lines.last(), QStringLiteral("Kontroll slutförd."));
}

TEST(SupportJournalCheckTest, GapsLongerThan500Metres)
{
    // A gap runs from the end of one trip to the start of the next, so the start points are placed
    // relative to the previous end. Keeping the longitude equal makes the distance depend on
    // latitude alone, at about 111 km per degree.
    ResbokStruct a = TripOn(2020, 1, 2);
    ResbokStruct near = TripOn(2020, 1, 3);
    near.o_start_lat = a.o_slut_lat + 0.004f;  // about 445 m north
    near.o_start_lon = a.o_slut_lon;
    ResbokStruct far = TripOn(2020, 1, 4);
    far.o_start_lat = near.o_slut_lat + 0.005f;  // about 556 m north
    far.o_start_lon = near.o_slut_lon;
    const std::vector<ResbokStruct> trips {a, near, far};
    const std::vector<MovementGap> gaps = UnloggedMovements(trips);
    ASSERT_EQ(gaps.size(), 1u);
    // The index names the trip before the gap: 1 is near, whose end lies 556 m from the start of
    // far.
    EXPECT_EQ(gaps[0].trip, 1);
    EXPECT_NEAR(gaps[0].distance, 556, 2);
    // The gap holds an index, so GapLine needs the same vector that the gaps were computed from.
    // The 556 m are rounded to 0,6 km.
    EXPECT_TRUE(GapLine(trips, gaps[0]).startsWith(QStringLiteral("Oregistrerad förflyttning på 0,6km mellan tidpunkterna ")));
    // A single trip has no following start to measure to.
    EXPECT_TRUE(UnloggedMovements({a}).empty());
}

TEST(SupportJournalViewerTest, ListValuesOutsideTheirListShowTheNumber)
{
    ResbokStruct r = TripOn(2020, 1, 2);
    r.o_travel_type = t_tax;
    // The casts make values that have no name in their lists. The viewer must then show the bare
    // number, so that damaged data stays visible.
    r.travel_type = t_type(99);
    r.travel_type_source = t_source(5);
    r.fuel = fuel_type(42);
    r.flags.SetBit(rflag::ButtonPoint, true);
    // Keyed by label, so the checks do not depend on the order of the fields. A label that is
    // missing reads as an empty string and fails the comparison.
    std::map<QString, QString> shown;
    for (const RecordField& f : RecordViewerFields(r))
        shown[f.label] = f.text;
    EXPECT_EQ(shown["O Restyp"], QStringLiteral("Deklaration"));
    EXPECT_EQ(shown["Restyp"], QStringLiteral("99"));
    EXPECT_EQ(shown["Restyp Startpunkt"], QStringLiteral("Tjänst"));
    EXPECT_EQ(shown["Källa Restyp"], QStringLiteral("5"));
    EXPECT_EQ(shown["Bränsletyp"], QStringLiteral("42"));
    // Distances are stored in metres and shown in kilometres with three decimals, so 2500 becomes
    // 2,500.
    EXPECT_EQ(shown["O Körsträcka"], QStringLiteral("2,500"));

    const auto flags = RecordViewerFlags(r);
    ASSERT_EQ(flags.size(), 14u);
    // The flags are checked by position, so inserting one before these changes the indexes.
    EXPECT_EQ(flags[7], std::make_pair(QStringLiteral("Extra loggpunkt med knapptryck"), true));
    EXPECT_EQ(flags[8].first, QStringLiteral("Passagepunkt"));
}

// A west longitude and a trip without a fill-up (-1) show an ASCII hyphen-minus (U+002D), not the
// Swedish locale's U+2212, decimals with the user's comma and no group separators.
TEST(SupportJournalViewerTest, NumbersShowAHyphenMinusAndTheDecimalComma)
{
    const test::DefaultLocale swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
    ResbokStruct r = TripOn(2020, 1, 2);
    r.o_start_lon = -11.97f;
    r.o_slut_lat = -0.5f;
    r.fuel_usage = -1;
    r.fuel_consumption = -1;
    // Large enough to need a group separator if one were used: 12345678 m is 12345,678 km. The
    // number is below 2^24 = 16777216, so a float holds it exactly and the last digit can be
    // checked.
    r.trip_out = 12345678.0f;
    std::map<QString, QString> shown;
    for (const RecordField& f : RecordViewerFields(r))
        shown[f.label] = f.text;
    const struct {
        const char* label;
        const char* expected;
    } cases[] = {
        {"Start Longitude", "-11,97000"},
        {"Slut Latitude", "-0,50000"},
        {"Bränsleåtgång", "-1,00"},
        {"Medelförbrukning", "-1,00"},
        {"Mätarställning Ut", "12345,678"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown[QString::fromUtf8(c.label)].toStdString(), c.expected) << c.label;

    // A coordinate out of range in the journal check.
    ResbokStruct west = TripOn(2020, 1, 3);
    west.o_start_lon = -200.0f;
    // Takes just the first finding, since a bad coordinate may add a distance finding after it.
    // value(0) gives an empty string when there is none, so the test fails without reading past
    // the end.
    EXPECT_EQ(Findings({west}).value(0).toStdString(), "Ogiltig start longitud (-200,00000) på post 0");
}

TEST(SupportDataFolderTest, ListedJournalsAndTheFilesTheListDidNotTake)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // The file is closed when f goes out of scope, so its bytes are written out before the folder
    // is examined.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringLiteral("Log_00000000000000A1.bin"), "listed");
    write(QStringLiteral("Log_00000000000000B2.bin"), "");
    write(QStringLiteral("Log_00000000000000C3.bin"), "garbage");
    write(QStringLiteral("Log_00000000000000D4.bin"), "held");
    write(QStringLiteral("Places.bin"), "not a journal");
    const int held = ::open(QFile::encodeName(folder + QStringLiteral("Log_00000000000000D4.bin")).constData(), O_RDWR);
    ASSERT_GE(held, 0);
    // The lock belongs to this open descriptor, so another open of the file conflicts with it even
    // within the same process. LOCK_NB makes the test fail at once rather than wait. The rows must
    // be built before held is closed, because closing releases the lock.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    LoggListStruct entry;
    entry.Name = QStringLiteral("Firmabil");
    entry.RegNumber = QStringLiteral("ABC123");
    entry.Category = 1;
    // This is 2^32, the smallest ID here that is shown as 16 hex digits. The second entry has 2^32
    // - 1 and is shown in decimal, so the pair marks the limit between the two forms.
    entry.ID = 4294967296ull;
    entry.Filename = folder + QStringLiteral("Log_00000000000000A1.bin");
    LoggListStruct small = entry;
    small.ID = 4294967295ull;
    small.Filename = folder + QStringLiteral("Log_gone.bin");
    const std::vector<DataFolderRow> rows
        = DataFolderJournals({entry, small}, folder, [](int c) { return QStringLiteral("Grupp %1").arg(c); });
    ::close(held);

    // The two entries come first in the order given, then the three journal files without an
    // entry. Places.bin is left out, and the A1 file gets no second row.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].id, QStringLiteral("0000000100000000"));
    EXPECT_EQ(rows[0].category, QStringLiteral("Grupp 1"));
    // The bytes in this file are no journal, yet its status is OK because an entry names it;
    // similar bytes in the C3 file, which has no entry, are reported as possibly damaged.
    EXPECT_EQ(rows[0].status, QStringLiteral("OK"));
    EXPECT_EQ(rows[1].id, QStringLiteral("4294967295"));
    const struct { const char* file; const char* status; } rest[] = {
        {"Log_00000000000000B2.bin", "Filen finns men är tom"},
        {"Log_00000000000000C3.bin", "Möjligen skadad"},
        {"Log_00000000000000D4.bin", "Filen kan ej öppnas"}};
    // Rows 2 to 4 follow the file names' order. Their names are empty because no entry supplies
    // one.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[std::size_t(i) + 2].file, QString::fromLatin1(rest[i].file));
        EXPECT_EQ(rows[std::size_t(i) + 2].status, QString::fromUtf8(rest[i].status));
        EXPECT_TRUE(rows[std::size_t(i) + 2].name.isEmpty());
    }
}

TEST(SupportAppReportTest, ReportsAreTiedToTheNearestStartOrEnd)
{
    // Trip 0 on 2 March 08:00-08:30, trip 1 the same day 09:00-09:20, trip 2 on 5 March.
    std::vector<ResbokStruct> trips {
        fixture::tripRecord(encodeDateTime(2024, 3, 2, 8), encodeDateTime(2024, 3, 2, 8, 30)),
        fixture::tripRecord(encodeDateTime(2024, 3, 2, 9), encodeDateTime(2024, 3, 2, 9, 20)),
        fixture::tripRecord(encodeDateTime(2024, 3, 5, 8), encodeDateTime(2024, 3, 5, 8, 30))};
    // The readings form a chain in metres: trip 0 ends at 1000000 where trip 1 starts, and trip 1
    // ends at 1012000 where trip 2 starts.
    trips[0].trip_out = 1000000;
    trips[1].trip_in = 1000000;
    trips[1].trip_out = 1012000;
    trips[2].trip_in = 1012000;
    // The meter is compared when trip is set, so the values 0 and -1 in the rows without it have
    // no effect. A fill-up needs a start: at 08:40 the 09:00 start is chosen although the 08:30
    // end is nearer, but at 09:25 the next start is days away and a message results. The last row
    // lies exactly 24 hours before the first start, so that limit is inclusive.
    const struct {
        const char* what;
        double time;
        bool fuel, trip;
        float meter;
        const char* expected;
    } cases[] = {
        {"fill-up 10 min after an end, next start 20 min later: the next start", encodeDateTime(2024, 3, 2, 8, 40),
         true, true, 1000000, ""},
        {"fill-up 5 min after an end, next start days later", encodeDateTime(2024, 3, 2, 9, 25), true, false, 0,
         "Tankning måste knytas samman med en startpunkt "},
        {"odometer at the end, 1 m off", encodeDateTime(2024, 3, 2, 9, 25), false, true, 1012001,
         "För stor skillnad mot körjournalens trippmätare 1012,0 "},
        {"odometer at a start, agrees", encodeDateTime(2024, 3, 5, 7, 55), false, true, 1012000, ""},
        {"no trip within a day", encodeDateTime(2024, 3, 10, 12), false, true, 1, "Ingen start/slutpunkt funnen inom 24 timmar från denna tidsstämpel"},
        {"a day before the first start is still tied", encodeDateTime(2024, 3, 1, 8), false, false, -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppReportInformation(trips, c.time, c.fuel, c.trip, c.meter).toStdString(), std::string(c.expected))
            << c.what;
}
