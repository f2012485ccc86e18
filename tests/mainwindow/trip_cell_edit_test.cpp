// The trip grid's editor choice and place lists, without a window.
#include "mainwindow/grid/trip_cell_edit.h"
#include "journal/records/text_field.h"

#include <gtest/gtest.h>

using namespace resbok;

namespace {

// Places sit on one meridian, so the distance between two is just the difference of their kmNorth.
// One km is 0.0089932 degrees of latitude: 0.5 gives about 57.0045. A float near 57 resolves under
// half a metre, enough for the 10 m steps used below.
PlacesStruct place(const QString& name, double kmNorth)
{
    // The braces zero the fields not set here, so ErasedRecord does not start out as garbage.
    PlacesStruct p {};
    p.lat = static_cast<float>(57.0 + kmNorth * 0.0089932);
    p.lon = 12.0f;
    p.radius = 100;
    StrToWchar(p.place_name, name);
    return p;
}

} // namespace

TEST(TripCellEdit, EditorPerColumn)
{
    ResbokIndexStruct row;
    struct Case {
        int column;
        bool startPay, slutPay, fuelPurpose, covered;
        CellEditor expected;
    } cases[] = {
        {tripcol::Restyp, false, false, false, false, CellEditor::Combo},
        {tripcol::Korstracka, false, false, false, true, CellEditor::None},
        {tripcol::Starttid, false, false, false, true, CellEditor::None},
        {tripcol::Sluttid, false, false, false, true, CellEditor::None},
        {tripcol::Startpunkt, false, false, false, true, CellEditor::Combo},
        {tripcol::Startpunkt, false, false, false, false, CellEditor::Line},
        {tripcol::Startpunkt, true, false, false, true, CellEditor::None},   // a passage point keeps its name
        {tripcol::Slutpunkt, false, true, false, true, CellEditor::None},
        {tripcol::Slutpunkt, true, false, false, true, CellEditor::Combo},
        {tripcol::Ingaende, false, false, false, false, CellEditor::Line},
        {tripcol::Arende, false, false, false, false, CellEditor::Line},
        {tripcol::Arende, false, false, true, false, CellEditor::None},     // a fill-up opens its dialog
    };
    for (const Case& c : cases) {
        row.start_pay = c.startPay;
        row.slut_pay = c.slutPay;
        // The row is shared by the cases, so both pay flags are rewritten each time; covered fills
        // both of the last two arguments.
        EXPECT_EQ(TripCellEditor(row, c.column, c.fuelPurpose, c.covered, c.covered), c.expected) << c.column;
    }
}

TEST(TripCellEdit, PlaceListHoldsTheNearestPlacesWithinTheTripsLength)
{
    std::vector<PlacesStruct> places;
    places.push_back(place(QStringLiteral("Hem"), 0));
    places.push_back(place(QStringLiteral("Granne"), 0.5));
    // P0 to P149 lie 1.00 to 2.49 km north and take indexes 2 to 151, after Hem at 0 and Granne at
    // 1.
    for (int i = 0; i < 150; ++i)
        places.push_back(place(QStringLiteral("P%1").arg(i), 1 + i * 0.01));
    places.push_back(place(QStringLiteral("Fjärran"), 30));
    const auto items = PlaceComboItems(places, 0, 1, QStringLiteral("[Anslut mot föregående slutpunkt]"), 10000);
    // 152 places lie within the 10000 m limit, so the count shows a cap of 100: Hem, the connect
    // item and 98 others.
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items[0].text, "Hem");
    EXPECT_TRUE(items[1].connect);
    EXPECT_EQ(items[1].index, 1);
    // The neighbour is offered once, as the connect item, and not again among the nearest.
    EXPECT_EQ(items[2].name, "P0");
    EXPECT_EQ(items[3].name, "P1");
    for (std::size_t i = 2; i < items.size(); ++i) {
        EXPECT_NE(items[i].index, 1) << i;
        EXPECT_NE(items[i].name, "Fjärran");
    }
    // Without the connect item the neighbour is one of the nearest.
    const auto plain = PlaceComboItems(places, 0, 1, {}, 10000);
    // An empty connect text leaves the connect item out, and Granne at 0.5 km comes before P0 at 1
    // km.
    EXPECT_EQ(plain[1].text, "Granne     500m");
    EXPECT_TRUE(PlaceComboItems({}, 0, -1, {}, 1000).empty());
}

TEST(TripCellEdit, AnItemIsAppliedOnlyWhileItStillNamesItsPlace)
{
    std::vector<PlacesStruct> places {place(QStringLiteral("Hem"), 0), place(QStringLiteral("Kontor"), 2)};
    const auto items = PlaceComboItems(places, 0, -1, {}, 5000);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(PlaceItemCurrent(places, items[1]));
    // The register reloaded while the list was open: renamed, erased, or shorter.
    StrToWchar(places[1].place_name, QStringLiteral("Lager"));
    EXPECT_FALSE(PlaceItemCurrent(places, items[1]));
    // The name is put back so that the next check can fail only because of ErasedRecord.
    StrToWchar(places[1].place_name, QStringLiteral("Kontor"));
    places[1].ErasedRecord = true;
    EXPECT_FALSE(PlaceItemCurrent(places, items[1]));
    // One place is left, so the item's index must be checked against the size before the register
    // is read.
    places.pop_back();
    EXPECT_FALSE(PlaceItemCurrent(places, items[1]));
}
