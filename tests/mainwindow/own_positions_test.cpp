// The own-positions window's markers and view, and the window filled for each family.

#include "mainwindow/device/own_positions_window.h"
#include "mainwindow/map/map_widget.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace resbok;

namespace {

// Coordinates are stored in the device's own float form, so they are converted on the way in.
device::FileRecord position(float lat, float lon, const char* name, std::uint8_t bearing)
{
    device::FileRecord r;
    r.Latitude = device::FloatToPic32(lat);
    r.Longitude = device::FloatToPic32(lon);
    // Copies the characters without a terminator; the name must not be longer than the field.
    std::memcpy(r.ShortName.data(), name, std::strlen(name));
    r.Bearing = bearing;
    return r;
}

} // namespace

TEST(OwnPositions, MarkersTitledAndTurnedAndTheViewFramesThem)
{
    const std::vector<device::FileRecord> list = {position(59.0f, 18.0f, "Hem", 0x04), position(0, 0, "", 0),
                                                  position(58.0f, 16.0f, "  ", 0x40)};
    const OwnPositionsView v = BuildOwnPositionsView(list);
    // The record at 0, 0 counts as an empty place and gets no marker.
    ASSERT_EQ(v.markers.size(), 2u);
    EXPECT_EQ(v.markers[0].dataText, QStringLiteral("Hem"));
    // A name of only spaces is replaced by the place in the list, counted from 1. The skipped
    // record still counts, so this is 3 and not 2.
    EXPECT_EQ(v.markers[1].dataText, QStringLiteral("Position 3"));
    EXPECT_EQ(v.markers[0].heading, 180.0); // south
    EXPECT_EQ(v.markers[1].heading, 0.0);   // no valid direction
    // The map turns the arrow: the icon itself stays upright, or it would be turned twice.
    EXPECT_EQ(v.markers[0].icon, ArrowIconURL(0));
    EXPECT_TRUE(v.markers[0].icon.startsWith(QStringLiteral("data:image/svg+xml;charset=utf-8,")));
    EXPECT_TRUE(v.MapValid);
    EXPECT_TRUE(v.MapZoomAll);
    EXPECT_NEAR(v.centre.Latitude, 58.5, 1e-4);
    EXPECT_NEAR(v.centre.Longitude, 17.0, 1e-4);
    // The frame goes an eighth of the span outside the outermost positions: 59 + 1/8 to the north
    // and 16 - 2/8 to the west.
    EXPECT_NEAR(v.ne.Latitude, 59.125, 1e-4);
    EXPECT_NEAR(v.sw.Longitude, 15.75, 1e-4);

    const OwnPositionsView one = BuildOwnPositionsView({position(57.7f, 11.9f, "A", 0)});
    EXPECT_TRUE(one.MapValid);
    // A single position has no extent to frame, so the view is valid without the zoom to all.
    EXPECT_FALSE(one.MapZoomAll);
    EXPECT_FALSE(BuildOwnPositionsView({position(0, 0, "", 0)}).MapValid);
    // The SVG is percent-encoded inside the URL and must be decoded before it can be searched. A
    // negative angle comes out as 0.
    EXPECT_TRUE(QUrl::fromPercentEncoding(ArrowIconURL(-30).toLatin1()).contains(QStringLiteral("rotate(0 32 32)")));
}

TEST(OwnPositions, WindowFilledForEachFamily)
{
    const std::vector<device::FileRecord> list = {position(59.0f, 18.0f, "Hem", 0x04)};
    TForm39 d;
    d.Prepare(list, 1, true, 50);
    EXPECT_EQ(d.Label2->text(), QStringLiteral("1"));
    EXPECT_EQ(d.TMSFNCMaps1->model().markers().size(), 1u);
    // With one position the zoom is a fixed 15 instead of a fit.
    EXPECT_EQ(d.TMSFNCMaps1->model().zoom(), 15);
    EXPECT_TRUE(d.Keep());
    EXPECT_FALSE(d.SaveToFile());
    EXPECT_FALSE(d.SendToMaker());
    EXPECT_EQ(d.Reserved(), 50);
    // isHidden() and not isVisible(): the window is never shown, so nothing in it is visible
    // either way.
    EXPECT_FALSE(d.SpinBox1->isHidden());

    // The same window filled again, so what the first call showed must be taken back. The 50 is
    // passed once more but now counts as 0.
    d.Prepare(list, 1, false, 50);
    EXPECT_TRUE(d.SpinBox1->isHidden());
    EXPECT_EQ(d.Reserved(), 0);
}
