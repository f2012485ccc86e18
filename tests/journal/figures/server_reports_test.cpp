// The drivers' app reports: reading both forms, and merging them into the trips they belong to.
#include "journal/records/date_time.h"
#include "journal/figures/fuel_fillups.h"
#include "journal/figures/server_reports.h"
#include "journal/records/text_field.h"
#include "journal/recording_sink.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace resbok;

namespace {

double at(int d, int h, int m = 0) { return encodeDateTime(2024, 5, d, h, m); }

// Trips of 10 km, end to end, each given as (day, start hour:min, end hour:min).
struct TripTimes {
    int day, sh, sm, eh, em;
};
// Each trip starts where the one before ended and runs 0.09 degrees north, about 10 km. The source
// is t_places because a report with a travel type may replace that with t_unit, whereas t_manual
// stays.
std::vector<ResbokStruct> trips(std::initializer_list<TripTimes> times)
{
    std::vector<ResbokStruct> data;
    float lat = 57.0f;
    for (const TripTimes& t : times) {
        ResbokStruct r = newResbokRecord();
        r.o_start_date_time = at(t.day, t.sh, t.sm);
        r.o_slut_date_time = at(t.day, t.eh, t.em);
        r.o_start_lat = lat;
        lat += 0.09f;
        r.o_slut_lat = lat;
        r.o_start_lon = r.o_slut_lon = 12.0f;
        r.o_distance = r.distance = 10000;
        r.fuel_amount = r.fuel_cost = -1;
        r.travel_type_source = t_places;
        data.push_back(r);
    }
    return data;
}

FtpReporterStruct2 report(double t)
{
    FtpReporterStruct2 r;
    r.TimeStamp = t;
    return r;
}

} // namespace

// The closest start or end gets the report. At 08:00 the end at 07:40 is 20 minutes away, but once
// there is a second trip its start at 08:05 is closer, at 5 minutes. At 07:30 both ends are 30
// minutes off and the start wins. The last report comes 25 hours after the trip's end, beyond the
// 24 hour limit.
TEST(ServerReports, EachReportGoesToTheNearestTripEnd)
{
    struct Case {
        const char* what;
        std::vector<ResbokStruct> data;
        double time;
        int trip;   // -1: none
        int bit;    // ServerStart or ServerEnd
    };
    const Case cases[] = {
        {"nearer the end", trips({{2, 7, 0, 7, 40}}), at(2, 8), 0, rflag::ServerEnd},
        {"the next start is nearer still", trips({{2, 7, 0, 7, 40}, {2, 8, 5, 8, 30}}), at(2, 8), 1, rflag::ServerStart},
        {"midway goes to the start", trips({{2, 7, 0, 8, 0}}), at(2, 7, 30), 0, rflag::ServerStart},
        {"25 hours away", trips({{2, 7, 0, 8, 0}}), at(3, 9), -1, 0},
    };
    for (const Case& c : cases) {
        auto data = c.data;
        RecordingSink sink;
        const ReportMerge m = MergeReports(data, {report(c.time)}, sink);
        if (c.trip < 0) {
            EXPECT_EQ(m.unmatched, 1) << c.what;
            EXPECT_TRUE(m.error());
            EXPECT_TRUE(sink.lines.contains(QStringLiteral("Ingen matchande start/slutpunkt funnen inom 24 timmar")));
            // Skips the lookup below, where -1 converted to size_t would index far outside data.
            continue;
        }
        EXPECT_EQ(m.merged, 1) << c.what;
        EXPECT_TRUE(data[std::size_t(c.trip)].flags.GetBit(c.bit)) << c.what;
    }
}

// Readings are in metres. From 12300 km three trips of 10 km lead to the locked 12330 km, so the
// first reading fits. The second is refused and counted, while a reading of 0 is passed over
// without counting as refused.
TEST(ServerReports, OdometerReadingsAreLockedOnlyWhereTheyFit)
{
    auto data = trips({{2, 8, 0, 9, 0}, {3, 8, 0, 9, 0}, {4, 8, 0, 9, 0}});
    data[0].trip_in = 12300000;
    data[2].trip_out = 12330000;
    data[2].flags.SetBit(rflag::TripOutLocked, true);
    data[0].flags.SetBit(rflag::TripInLocked, false);

    FtpReporterStruct2 first = report(at(2, 8));
    first.TripMeter = 12300000;  // fits: 30 km logged up to the locked end reading
    first.HaveTrip = true;
    FtpReporterStruct2 wild = report(at(3, 8));
    wild.TripMeter = 12329000;   // 29 km on the first 10 km: beyond any stretch
    wild.HaveTrip = true;
    FtpReporterStruct2 zero = report(at(4, 9));
    zero.TripMeter = 0;          // no reading: the locked end stays as it is
    zero.HaveTrip = true;
    data[1].trip_in = 12310000;

    RecordingSink sink;
    const ReportMerge m = MergeReports(data, {first, wild, zero}, sink);
    EXPECT_TRUE(data[0].flags.GetBit(rflag::TripInLocked));
    EXPECT_EQ(data[0].trip_in, 12300000);
    EXPECT_FALSE(data[1].flags.GetBit(rflag::TripInLocked));
    EXPECT_EQ(data[1].trip_in, 12310000);  // the refused reading is not left in the record
    EXPECT_EQ(data[2].trip_out, 12330000);
    EXPECT_EQ(m.refusedReadings, 1);
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("Kunde inte justera mätarställning.")));

    // The difference as the user reads it.
    auto one = trips({{2, 8, 0, 9, 0}});
    one[0].trip_in = 12300000;
    FtpReporterStruct2 r = report(at(2, 8));
    // The product is 12345600 as a float, 45600 metres more than trip_in, which the message shows
    // as 45,60km.
    r.TripMeter = 12345.6f * 1000;
    r.HaveTrip = true;
    RecordingSink s2;
    MergeReports(one, {r}, s2);
    EXPECT_TRUE(s2.lines.contains(QStringLiteral("Differans: 45,60km.")));
}

// One report may touch two trips. The one at 09:05 is closest to the end of trip 0, so type,
// purpose and end name go there, while the fill-up and the same name go to trip 1. Trip 2 already
// has a purpose and a manual type, and both win over the report.
TEST(ServerReports, FillUpsPurposesTypesAndNames)
{
    auto data = trips({{2, 8, 0, 9, 0}, {2, 10, 0, 11, 0}, {2, 12, 0, 13, 0}});
    StrToWchar(data[2].purpose, QStringLiteral("Eget"));
    data[2].travel_type_source = t_manual;

    FtpReporterStruct2 end = report(at(2, 9, 5));   // end of trip 0: the fill-up goes on trip 1
    end.fuel = diesel;
    end.fuel_amount = 41.37f;
    end.fuel_cost = 19.93f;
    end.HaveFuel = true;
    end.restyp = 1;
    end.purpose = QStringLiteral("Kundbesök");
    end.name = QStringLiteral("Macken");
    FtpReporterStruct2 start = report(at(2, 12));
    start.restyp = 1;
    start.purpose = QStringLiteral("Annat");
    FtpReporterStruct2 badType = report(at(2, 10));
    badType.restyp = 9;

    RecordingSink sink;
    const ReportMerge m = MergeReports(data, {end, badType, start}, sink);
    EXPECT_FALSE(m.error());
    EXPECT_TRUE(IsFillUp(data[1]));
    EXPECT_EQ(data[1].fuel, diesel);
    EXPECT_FALSE(data[0].flags.GetBit(rflag::FillUp));
    EXPECT_EQ(data[0].travel_type_source, t_unit);
    EXPECT_EQ(data[0].o_travel_type, t_private);
    EXPECT_EQ(data[1].travel_type_source, t_places);  // a travel type outside 0..7 is none
    EXPECT_EQ(data[2].travel_type_source, t_manual);  // the user's own type stays
    EXPECT_EQ(WcharToStr(data[0].purpose), QStringLiteral("Kundbesök"));
    EXPECT_EQ(WcharToStr(data[2].purpose), QStringLiteral("Eget"));
    EXPECT_EQ(WcharToStr(data[0].slut_name), QStringLiteral("Macken"));
    EXPECT_TRUE(data[0].flags.GetBit(rflag::EndNameLocked));
    EXPECT_EQ(WcharToStr(data[1].start_name), QStringLiteral("Macken"));  // trip 1 starts where 0 ended

    // The same reports again change nothing: the fill-up is not doubled, names stay locked.
    const auto before = data;
    RecordingSink again;
    MergeReports(data, {end, badType, start}, again);
    for (std::size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(data[i].fuel_amount, before[i].fuel_amount);
        EXPECT_EQ(data[i].flags, before[i].flags);
    }
    // The fill-up reported for trip 1's start is withdrawn when its end report says so.
    EXPECT_TRUE(DeleteFueling(data, 1, diesel, end.fuel_cost, end.fuel_amount));
}

// Numbers may come as strings, as in the first object, or as plain numbers. An unreadable partfuel
// becomes 100 and an unreadable traveltype -1, while fueltype 7 gives gasoline95. The odometer is
// in kilometres: 12345.6 is stored as 12345600 metres.
TEST(ServerReports, ReportObjectsAreRead)
{
    const QByteArray json = R"([
        {"timestamp": "2024-05-02 08:15", "odometer": "12345.6", "volume": "41.5", "price": "19.9",
         "partfuel": "x", "fueltype": "1", "traveltype": "x", "purpose": "Kundbesök", "placename": "Lager",
         "driver": "-1"},
        {"timestamp": "2024-05-02T09:00:30", "odometer": 0, "volume": 0, "price": 0, "partfuel": false,
         "fueltype": 7, "traveltype": 2, "purpose": "", "placename": "", "driver": "Anna"}
    ])";
    // One element is there from the start to show that parsing appends: the two objects land at
    // index 1 and 2.
    std::vector<FtpReporterStruct2> reports(1);
    ASSERT_TRUE(ParseApiReports(QJsonDocument::fromJson(json).array(), reports));
    ASSERT_EQ(reports.size(), 3u);
    const FtpReporterStruct2& a = reports[1];
    EXPECT_DOUBLE_EQ(a.TimeStamp, at(2, 8, 15));
    EXPECT_TRUE(a.HaveTrip);
    EXPECT_FLOAT_EQ(a.TripMeter, 12345600);
    EXPECT_TRUE(a.HaveFuel);
    EXPECT_EQ(a.fuel, diesel);
    EXPECT_EQ(a.partfuel, 100);
    EXPECT_EQ(a.restyp, -1);
    EXPECT_EQ(a.driver, QString());
    const FtpReporterStruct2& b = reports[2];
    EXPECT_FALSE(b.HaveTrip);
    EXPECT_FALSE(b.HaveFuel);
    EXPECT_EQ(b.fuel, gasoline95);
    EXPECT_EQ(b.restyp, 2);

    // A member missing, or a time that cannot be read: nothing of the answer stays.
    for (const char* bad : {R"([{"timestamp": "2024-05-02 08:15"}])",
                            R"([{"timestamp": "igår", "odometer": 1, "volume": 1, "price": 1, "partfuel": 1,
                                 "fueltype": 1, "traveltype": 1, "purpose": "", "placename": "", "driver": ""}])"}) {
        // A failed parse must leave the count at 1, with no half-read report behind the element
        // already there.
        std::vector<FtpReporterStruct2> r(1);
        EXPECT_FALSE(ParseApiReports(QJsonDocument::fromJson(bad).array(), r)) << bad;
        EXPECT_EQ(r.size(), 1u);
    }
}

// A report file has one value per line, beginning with reading, volume, price, fuel type and
// travel type. Decimals may use a comma or a point.
TEST(ServerReports, ReportFilesAndTheirNames)
{
    FtpReporterStruct2 r;
    ParseReportFile("12345,6\n41.5\n19,90\n2\n7\nLeverans\nLagret\nBo\n", r);
    EXPECT_TRUE(r.HaveTrip);
    EXPECT_FLOAT_EQ(r.TripMeter, 12345600);
    EXPECT_TRUE(r.HaveFuel);
    EXPECT_FLOAT_EQ(r.fuel_amount, 41.5f);
    EXPECT_EQ(r.fuel, E85);
    EXPECT_EQ(r.restyp, 7);
    EXPECT_EQ(r.purpose, QStringLiteral("Leverans"));
    EXPECT_EQ(r.driver, QStringLiteral("Bo"));

    // Reusing r shows that values from a longer file do not survive a shorter one: fuel_amount has
    // to go from 41.5 back to 0.
    ParseReportFile("0\n", r);  // a reading of 0, and no fill-up lines
    EXPECT_FALSE(r.HaveTrip);
    EXPECT_FALSE(r.HaveFuel);
    EXPECT_EQ(r.fuel_amount, 0);

    // After the T come hours, minutes, seconds and milliseconds, so 081530250 is 08:15:30.250. A
    // month of 13 or a name without a time gives 1 January 2000 rather than an error.
    EXPECT_DOUBLE_EQ(ReportFileNameToTime(QStringLiteral("abc_20240502T081530250.txt")),
                     encodeDateTime(2024, 5, 2, 8, 15, 30, 250));
    EXPECT_DOUBLE_EQ(ReportFileNameToTime(QStringLiteral("abc_20241302T081530250.txt")), encodeDateTime(2000, 1, 1));
    EXPECT_DOUBLE_EQ(ReportFileNameToTime(QStringLiteral("abc.txt")), encodeDateTime(2000, 1, 1));

    struct Name {
        const char* name;
        const char* key;
        bool belongs;
    };
    // The part before the underscore must equal the key as a whole, ignoring case; a shared
    // beginning is not enough. A slash, backslash or line break in the rest rules the name out.
    const Name names[] = {
        {"abcde_20240502T081530250.txt", "abcde", true},
        {"ABCDE_20240502T081530250.txt", "abcde", true},
        {"abcdef_20240502T081530250.txt", "abcde", false},  // another recorder's ID that starts alike
        {"ABC123_20240502T081530250.txt", "ABC12", false},
        {"ABC 123_20240502T081530250.txt", "ABC 123", true},
        {"abcde_../x.txt", "abcde", false},
        {"abcde_a/b.txt", "abcde", false},
        {"abcde_a\\b.txt", "abcde", false},
        {"abcde_a\nb.txt", "abcde", false},
    };
    for (const Name& n : names)
        EXPECT_EQ(ReportFileBelongsTo(QString::fromUtf8(n.name), QString::fromUtf8(n.key)), n.belongs) << n.name;
}

// The journal runs from 08:00 on the 2nd to 09:00 on the 4th, and reports up to one hour outside
// it are kept: 07:00 and 10:00 stay, 06:59 and 10:01 go. Six reports become four.
TEST(ServerReports, SortingAndDroppingOutsideTheJournal)
{
    const auto data = trips({{2, 8, 0, 9, 0}, {4, 8, 0, 9, 0}});
    std::vector<FtpReporterStruct2> reports {report(at(4, 10, 0)), report(at(2, 6, 59)), report(at(3, 12)),
                                             report(at(2, 7, 0)), report(at(4, 10, 1))};
    // Marks the earlier of two reports with equal times; the unmarked one is added last, so a sort
    // that is not stable could swap them.
    reports[2].purpose = QStringLiteral("first");
    reports.push_back(report(at(3, 12)));
    SortReports(reports);
    DropReportsOutsideJournal(data, reports);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_DOUBLE_EQ(reports[0].TimeStamp, at(2, 7));
    EXPECT_EQ(reports[1].purpose, QStringLiteral("first"));  // equal times keep their order
    EXPECT_DOUBLE_EQ(reports[3].TimeStamp, at(4, 10));
}
