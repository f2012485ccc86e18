// The rules behind the stored window layout and the grid selection, without a window: widths
// read back with their fallbacks and clamps, the column order check, placement and pane clamps,
// derived rows and their trips, and the selection summary over merged rows.
#include "mainwindow/grid/grid_settings.h"
#include "platform/settings_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resbok;

namespace {

class StoredSettings : public ::testing::Test {
protected:
    platform::SettingsStore& Store()
    {
        if (!store)
            store = std::make_unique<platform::SettingsStore>(dir.path() + QStringLiteral("/Resbok.conf"));
        return *store;
    }
    QTemporaryDir dir;
    std::unique_ptr<platform::SettingsStore> store;
};

TEST_F(StoredSettings, MissingWidthsFallBackAndDamagedOnesAreClamped)
{
    auto& s = Store();
    // Work grid saved with seven columns; per-diem grid without 5..7; place grid without 10/11.
    for (int c = 0; c < 7; ++c)
        s.setValue(QStringLiteral("MainForm/WorkGrid/Col%1").arg(c), 100 + c);
    s.remove(QStringLiteral("MainForm/WorkGrid/Col6"));
    for (int c = 0; c < 5; ++c)
        s.setValue(QStringLiteral("MainForm/TraktamenteGrid/Col%1").arg(c), 40 + c);
    for (int c = 0; c < 10; ++c)
        s.setValue(QStringLiteral("MainForm/PlaceGrid/Col%1").arg(c), 50);
    // Edited or damaged values; Col4 of the trip grid missing.
    const int tripStored[] = {0, 5, -7, 1000000000, -1, 10, 3000, 3001, 99};
    for (int d = 0; d < 9; ++d)
        if (d != 4)
            s.setValue(QStringLiteral("MainForm/ResbokGrid/Col%1").arg(d), tripStored[d]);

    const WindowSettings w = ReadWindowSettings(s);
    EXPECT_EQ(w.widthsOf(StoredGrid::Work), (std::vector<int> {100, 101, 102, 103, 104, 105, 105, 85, 85, 85}));
    EXPECT_EQ(w.widthsOf(StoredGrid::Traktamente), (std::vector<int> {40, 41, 42, 43, 44, 42, 42, 42}));
    EXPECT_EQ(w.widthsOf(StoredGrid::Place).at(10), 100);
    EXPECT_EQ(w.widthsOf(StoredGrid::Place).at(11), 150);
    EXPECT_EQ(w.widthsOf(StoredGrid::Resbok), (std::vector<int> {10, 10, 10, 3000, 250, 10, 3000, 3000, 99}));
    // No subkey: the grid keeps its design widths (none read).
    EXPECT_TRUE(w.widthsOf(StoredGrid::Fueling).empty());
}

TEST_F(StoredSettings, StoredColumnOrderIsTakenOnlyAsAPermutation)
{
    struct Case {
        std::vector<int> stored;
        ColumnOrder expected;
    };
    const ColumnOrder id = IdentityColumnOrder();
    const Case cases[] = {
        {{1, 2, 3, 0, 4, 5, 6, 7, 8}, {1, 2, 3, 0, 4, 5, 6, 7, 8}},
        {{1, 1, 3, 0, 4, 5, 6, 7, 8}, id},   // repeated
        {{9, 2, 3, 0, 4, 5, 6, 7, 1}, id},   // out of range
        {{-1, 2, 3, 0, 4, 5, 6, 7, 1}, id},
        {{1, 2, 3, 0, 4, 5, 6, 7}, id},      // Col8Type missing
    };
    for (const Case& c : cases) {
        QTemporaryDir d;
        platform::SettingsStore s(d.path() + QStringLiteral("/Resbok.conf"));
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            s.setValue(QStringLiteral("MainForm/ResbokGrid/Col%1Type").arg(i), c.stored[i]);
        EXPECT_EQ(ReadWindowSettings(s).tripOrder, c.expected) << c.stored[0] << c.stored[1];
    }
    EXPECT_EQ(DisplayPositions({1, 2, 3, 0, 4, 5, 6, 7, 8}), (ColumnOrder {3, 0, 1, 2, 4, 5, 6, 7, 8}));
}

TEST_F(StoredSettings, ClosingMinimizedKeepsPlacementAndThePayVersionIsLeftAlone)
{
    auto& s = Store();
    s.setValue(QStringLiteral("MainForm/Left"), 12);
    s.setValue(QStringLiteral("MainForm/PayVer"), 12);
    WindowSettings w;
    w.left = 500, w.top = 1, w.width = 2, w.height = 3, w.gridHeight = 44;
    w.widthsOf(StoredGrid::Work) = {1, 2, 3, 4, 5, 6, 7};  // the work grid showing seven columns
    WriteWindowSettings(s, w, true);
    EXPECT_EQ(s.value(QStringLiteral("MainForm/Left")).toInt(), 12);
    EXPECT_FALSE(s.contains(QStringLiteral("MainForm/GridHeight")));
    EXPECT_EQ(s.value(QStringLiteral("MainForm/PayVer")).toInt(), 12);
    EXPECT_TRUE(s.contains(QStringLiteral("MainForm/WorkGrid/Col6")));
    EXPECT_FALSE(s.contains(QStringLiteral("MainForm/WorkGrid/Col7")));
    EXPECT_EQ(s.value(QStringLiteral("MainForm/StampFormat")).toInt(), 0);

    WriteWindowSettings(s, w, false);
    const WindowSettings back = ReadWindowSettings(s);
    EXPECT_EQ(back.left, 500);
    EXPECT_EQ(back.gridHeight, 44);
    EXPECT_EQ(back.widthsOf(StoredGrid::Work).at(8), 85);
}

TEST(WindowPlacement, StoredPlacementIsPulledIntoTheWorkArea)
{
    const QRect area(0, 0, 1400, 900);
    const QRect design(0, 0, 1452, 972);
    auto placed = [&](std::optional<int> l, std::optional<int> t, std::optional<int> w, std::optional<int> h) {
        WindowSettings s;
        s.hasMainForm = true;
        s.left = l, s.top = t, s.width = w, s.height = h;
        return PlaceWindow(s, design, area);
    };
    EXPECT_EQ(placed(100, 50, 800, 600), QRect(100, 50, 800, 600));
    EXPECT_EQ(placed(-500, -20, 3000, 2000), QRect(0, 0, 1400, 900));   // saved on a larger monitor
    EXPECT_EQ(placed(1200, 800, 800, 600), QRect(600, 300, 800, 600));  // off the right and bottom
    EXPECT_EQ(placed(10, 10, 0, -5), QRect(0, 0, 1400, 900));           // damaged size: the design size, clamped
    EXPECT_EQ(placed(std::nullopt, 20, 700, 500), QRect(0, 20, 700, 500));  // left missing: design position
    WindowSettings first;  // no "MainForm": centred
    EXPECT_EQ(PlaceWindow(first, QRect(0, 0, 800, 600), area), QRect(300, 150, 800, 600));
}

TEST(WindowPlacement, PaneHeightsStayUsable)
{
    struct Case {
        int free;
        std::optional<int> grid;
        int upper, lower;
    };
    const Case cases[] = {
        {800, 300, 500, 300},
        {800, 100000, 320, 480},  // above the client height: the upper pane keeps 320
        {800, 50, 600, 200},      // the lower pane keeps 200
        {800, std::nullopt, 400, 400},
        {300, 280, 150, 150},     // too small for both minimums: halves
    };
    for (const Case& c : cases) {
        const PaneHeights p = SplitPanes(c.free, c.grid, 400);
        EXPECT_EQ(p.upper, c.upper) << c.free << " " << c.grid.value_or(-1);
        EXPECT_EQ(p.lower, c.lower) << c.free << " " << c.grid.value_or(-1);
    }
    EXPECT_EQ(ClampSplitter(900, 800, 200), 600);
    EXPECT_EQ(ClampSplitter(50, 800, 200), 200);
    EXPECT_EQ(ClampSplitter(300, 800, 200), 300);
    EXPECT_EQ(ClampSplitter(300, 100, 200), 50);
    EXPECT_EQ(ClampSplitter(300, 0, 200), 300);
}

// Rows: 1 = records 0..2 merged (a stop inside), 2 = record 3, 3 = record 4 (private).
struct SelectionFixture {
    SelectionFixture()
    {
        auto trip = [&](double startMin, double endMin, t_type type, float metres) {
            ResbokStruct r {};
            r.o_start_date_time = 45000 + startMin / 1440.0;
            r.o_slut_date_time = 45000 + endMin / 1440.0;
            r.travel_type = type;
            r.distance = metres;
            records.push_back(r);
        };
        trip(0, 10, t_buisness, 5000);
        trip(20, 30, t_buisness, 5000);  // inner stop of 10 minutes
        trip(40, 60, t_buisness, 10000);
        trip(90, 100, t_buisness, 2500);
        trip(130, 140, t_private, 1000);
        auto row = [&](std::uint32_t s, std::uint32_t e, float metres, std::uint32_t pay, std::uint32_t fuel) {
            ResbokIndexStruct x;
            x.start_index = s, x.slut_index = e, x.distance = metres, x.merged = s != e;
            x.DateTime = records[s].o_start_date_time;
            x.Betal_index = pay, x.Fuel_index = fuel;
            build.ResbokIndex.push_back(x);
        };
        row(0, 2, 20000, 0, 1);
        row(3, 3, 2500, 1, 1);
        row(4, 4, 1000, 1, 2);
    }
    std::vector<ResbokStruct> records;
    GridBuild build;
};

TEST(GridSelection, SummaryOfSeveralRowsCountsMergedRowsWhole)
{
    SelectionFixture f;
    // Driving: 60 + 10 + 10 minutes; stops: 30 + 30 minutes; business 22.5 km, private 1 km.
    EXPECT_EQ(SelectionSummary(f.build, f.records, 3, 1, 3),
              "Markering: 1 - 3 Tjänst: 22,50km Privat: 1,00km Körtid: 1 timmar, 20 minuter. "
              "Stopptid: 1 timmar.");
    f.build.ResbokIndex[1].avg_speed = 15;
    f.build.ResbokIndex[1].CO2Used = true;
    f.build.ResbokIndex[1].CO2 = 0.5f;
    EXPECT_EQ(SelectionSummary(f.build, f.records, 2, 2, 2), "Rad: 2    Medelhast.: 15,0km/t    CO2: 0,50kg");
    EXPECT_EQ(SelectionSummary(f.build, f.records, 0, 1, 3), "");  // nothing selected yet
    EXPECT_EQ(SelectionSummary(f.build, f.records, 2, 1, 4), "");  // beyond the rows
}

TEST(GridSelection, DerivedRowsAndTheirTrips)
{
    SelectionFixture f;
    EXPECT_EQ(TripRowOfDerivedRow(f.build, 3, 1), 2);  // the first trip row of that passage
    EXPECT_EQ(TripRowOfDerivedRow(f.build, 5, 2), 3);
    EXPECT_EQ(TripRowOfDerivedRow(f.build, 3, 0), -1);
    EXPECT_EQ(TripRowOfDerivedRow(f.build, 2, 1), -1);  // no work rows
    EXPECT_EQ(DerivedRowOfTrip(f.build, 3, 1), 0);      // no passage at or before it
    EXPECT_EQ(DerivedRowOfTrip(f.build, 5, 3), 2);
    EXPECT_EQ(TripRowAtTime(f.build, 0), 1);
    EXPECT_EQ(TripRowAtTime(f.build, 45000 + 80 / 1440.0), 2);
    EXPECT_EQ(TripRowAtTime(f.build, 46000), 3);
    EXPECT_EQ(TripRowAtTime(GridBuild {}, 45000), 0);
}

TEST(GridSelection, NearestTripRowOfAPlace)
{
    SelectionFixture f;
    // Row ends: row 1 at record 2, row 2 at record 3, row 3 at record 4. A place at 57.7, 12.0.
    const float lat = 57.7f, lon = 12.0f;
    f.records[2].o_slut_lat = 57.7009f, f.records[2].o_slut_lon = 12.0f;  // about 100 m
    f.records[3].o_slut_lat = 57.7004f, f.records[3].o_slut_lon = 12.0f;  // about 45 m
    f.records[4].o_slut_lat = 57.7004f, f.records[4].o_slut_lon = 12.0f;  // as near: the earlier row wins
    f.records[0].o_slut_lat = lat, f.records[0].o_slut_lon = lon;         // inside a merged row: not its end
    EXPECT_EQ(NearestTripRowOfPlace(f.build, f.records, lat, lon, 150, 3), 2);
    EXPECT_EQ(NearestTripRowOfPlace(f.build, f.records, lat, lon, 150, 1), 1);  // only the rows shown
    EXPECT_EQ(NearestTripRowOfPlace(f.build, f.records, lat, lon, 20, 3), -1);
}

} // namespace
