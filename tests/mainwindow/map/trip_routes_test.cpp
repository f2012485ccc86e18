// The routes a trip-grid selection puts on the map.
#include "mainwindow/map/trip_routes.h"

#include "journal/records/date_time.h"
#include "journal/records/text_field.h"

#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace trip_routes_test {

using namespace resbok;

namespace {

ResbokStruct Trip(float lat1, float lon1, float lat2, float lon2, double start, double end, const char* from = "",
                  const char* to = "")
{
    // The coordinates are stored as float, which is why the tests compare them as float and not as
    // double.
    ResbokStruct r;
    r.o_start_lat = lat1;
    r.o_start_lon = lon1;
    r.o_slut_lat = lat2;
    r.o_slut_lon = lon2;
    r.o_start_date_time = start;
    r.o_slut_date_time = end;
    // The names go in as wide characters; reading the argument as UTF-8 keeps letters outside
    // ASCII whole.
    StrToWchar(r.start_name, QString::fromUtf8(from));
    StrToWchar(r.slut_name, QString::fromUtf8(to));
    return r;
}

} // namespace

TEST(TripMapRoutes, OneRouteARowWithTimesNamesAndDistance)
{
    const std::vector<ResbokStruct> records {
        Trip(57.70f, 11.97f, 57.71f, 11.98f, encodeDateTime(2024, 5, 2, 8, 15), encodeDateTime(2024, 5, 2, 8, 40),
             "Kontoret", ""),
        Trip(57.71f, 11.98f, 57.72f, 11.99f, encodeDateTime(2024, 5, 2, 9), encodeDateTime(2024, 5, 2, 9, 20)),
        Trip(57.72f, 11.99f, 57.80f, 12.10f, encodeDateTime(2024, 5, 2, 23, 30), encodeDateTime(2024, 5, 3),
             "", "Lager"),
    };
    // A merged row (records 1 and 2) runs from the start of its first record to the end of its last.
    const std::vector<TripRowSpan> rows {{0, 0, QStringLiteral(" 12,34 ")}, {1, 2, QString()}, {3, 3, QStringLiteral("1")}};
    const TMapRouteArray routes = TripMapRoutes(records, rows);

    // The last row points at record 3, but the records end at 2.
    ASSERT_EQ(routes.size(), 2u);  // the row without records is left out
    EXPECT_FLOAT_EQ(float(routes[0].StartLat), 57.70f);
    // The locale's date and long time; a time of midnight shows as the date alone.
    EXPECT_EQ(routes[0].StartHint, QStringLiteral("2024-05-02 08:15:00\r\nKontoret"));
    // The stop has no name, so the hint is the time alone, without an empty second line.
    EXPECT_EQ(routes[0].StopHint, QStringLiteral("2024-05-02 08:40:00"));
    // The spaces around the cell's text are taken off before the unit is added.
    EXPECT_EQ(routes[0].LineHint, QStringLiteral("Körsträcka: 12,34 km"));
    // The start comes from record 1 and the stop from record 2; the point where they meet, 57.72,
    // is not in the route.
    EXPECT_FLOAT_EQ(float(routes[1].StartLon), 11.98f);
    EXPECT_FLOAT_EQ(float(routes[1].StopLat), 57.80f);
    EXPECT_EQ(routes[1].StartHint, QStringLiteral("2024-05-02 09:00:00"));
    EXPECT_EQ(routes[1].StopHint, QStringLiteral("2024-05-03\r\nLager"));
    // No distance in the row gives no hint, rather than a label without a number.
    EXPECT_TRUE(routes[1].LineHint.isEmpty());
}

TEST(TripMapRoutes, MoreThanAHundredRowsGiveOneRouteOverTheSelection)
{
    std::vector<ResbokStruct> records;
    std::vector<TripRowSpan> rows;
    // 101 rows is the first count over the limit. Each trip is a day later than the one before, as
    // whole numbers in these times are days.
    for (int i = 0; i < 101; ++i) {
        records.push_back(Trip(57 + i * 0.01f, 12, 57 + i * 0.01f + 0.005f, 12.1f, encodeDateTime(2024, 5, 1) + i,
                               encodeDateTime(2024, 5, 1) + i + 0.01));
        rows.push_back({i, i, QStringLiteral("5")});
    }
    const TMapRouteArray routes = TripMapRoutes(records, rows);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_FLOAT_EQ(float(routes[0].StartLat), 57.0f);
    // The start of the first row and the end of the last, 57 + 1.00 + 0.005 = 58.005.
    EXPECT_FLOAT_EQ(float(routes[0].StopLat), 57 + 100 * 0.01f + 0.005f);
    // Every row has a distance, yet the joined route shows none.
    EXPECT_TRUE(routes[0].LineHint.isEmpty());

    rows.pop_back();
    // Exactly a hundred rows still give a route each, though the records are one more than the
    // rows.
    EXPECT_EQ(TripMapRoutes(records, rows).size(), 100u);
}

TEST(TripGridRoutes, TheSelectedRowsInEitherOrderWithTheirDistanceCells)
{
    JournalState journal;
    for (int i = 0; i < 3; ++i)
        journal.ResbokData.push_back(Trip(57 + i * 0.1f, 12, 57 + i * 0.1f + 0.05f, 12.1f,
                                          encodeDateTime(2024, 5, 2, 8 + i), encodeDateTime(2024, 5, 2, 8 + i, 30)));
    GridBuild build;
    build.ResbokIndex.push_back({});
    build.ResbokIndex.back().start_index = 0;
    build.ResbokIndex.back().slut_index = 0;
    // Shown below as 12,34 km: the number is divided by a thousand and written with a decimal
    // comma.
    build.ResbokIndex.back().distance = 12340;
    build.ResbokIndex.push_back({});
    build.ResbokIndex.back().start_index = 1;
    build.ResbokIndex.back().slut_index = 2;  // a merged row

    // Grid rows count from 1 here, row 1 being the first entry of the build. The selection is
    // given backwards, and the routes still come in grid order.
    const TMapRouteArray routes = TripGridRoutes(build, journal, 2, 1);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].LineHint, QStringLiteral("Körsträcka: 12,34 km"));
    EXPECT_FLOAT_EQ(float(routes[1].StartLat), 57.1f);
    // Record 2 starts at 57.2 and ends 0.05 further north.
    EXPECT_FLOAT_EQ(float(routes[1].StopLat), 57.25f);

    // A range reaching outside the rows, row 0 here and row 3 below, gives nothing at all, not
    // just the part that exists.
    EXPECT_TRUE(TripGridRoutes(build, journal, 0, 1).empty());
    EXPECT_TRUE(TripGridRoutes(build, journal, 1, 3).empty());
}

}  // namespace trip_routes_test
