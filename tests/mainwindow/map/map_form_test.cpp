// The main window's map: a burst of grid selections draws the last one half a second later,
// with the start page giving way to the map; the journal switch drops a queued request; the
// map's first showing puts the presenter's view on it.
#include "../form_fixture.h"

#include "mainwindow/map/map_widget.h"
#include "support/window/wait_for.h"

#include <QDeadlineTimer>
#include <QLayout>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using namespace resbok;
using namespace resbok::test;

namespace {

// The start page that shares the upper area with the map.
QWidget* StartPage(TForm1& form)
{
    auto* page = form.findChild<QWidget*>(QStringLiteral("WebBrowser1"));
    if (!page) {
        page = new QTextBrowser(form.MainLayout);
        page->setObjectName(QStringLiteral("WebBrowser1"));
        form.MainLayout->layout()->addWidget(page);
        page->show();
    }
    return page;
}

} // namespace

TEST_F(FormTest, TheLastOfABurstOfSelectionsIsDrawnHalfASecondLater)
{
    auto form = Started(false);
    QWidget* startPage = StartPage(*form);
    MapModel& map = form->TMSFNCMaps1->model();
    EXPECT_FALSE(form->TMSFNCMaps1->isVisible());

    form->QueueMapCircle(57.7, 11.9, 200);
    form->QueueMapPoint(57.7, 11.9, QStringLiteral("Hemma"));
    const TMapRouteArray last {MakeMapRoute(57.70, 11.97, {}, 57.72, 12.00, {}, {}),
                               MakeMapRoute(57.72, 12.00, {}, 57.80, 12.10, {}, {})};
    form->QueueMapRoutes(last);
    EXPECT_TRUE(form->Timer2->isActive());
    EXPECT_EQ(form->Timer2->interval(), 500);
    EXPECT_TRUE(map.markers().empty());

    ASSERT_TRUE(ticks.Tick(form->Timer2));
    ASSERT_TRUE(WaitFor([&] { return form->TMSFNCMaps1->isVisible(); }));
    EXPECT_FALSE(startPage->isVisible());
    EXPECT_FALSE(form->FMap->HasPending());
    EXPECT_EQ(map.markers().size(), 4u);
    EXPECT_EQ(map.polylines().size(), 2u);
    EXPECT_TRUE(map.circles().empty());

    // Once laid out, the map frames every pin.
    ASSERT_TRUE(WaitFor([&] { return map.viewportSize() == QSizeF(form->TMSFNCMaps1->size()); }));
    const QRectF shown(QPointF(0, 0), map.viewportSize());
    for (const MapMarker& m : map.markers())
        EXPECT_TRUE(shown.contains(map.toScreen(m.position)));
}

TEST_F(FormTest, TheJournalSwitchDropsTheQueuedMapRequest)
{
    auto form = Started(false);
    form->QueueMapPoint(57.7, 11.9, QStringLiteral("Hemma"));
    form->CancelMapRequest();
    EXPECT_FALSE(form->Timer2->isActive());
    EXPECT_FALSE(form->FMap->HasPending());
    EXPECT_FALSE(form->TMSFNCMaps1->isVisible());
}

TEST_F(FormTest, TheMapsFirstShowingPutsThePresentersViewOnIt)
{
    auto form = Started(false);
    MapModel& map = form->TMSFNCMaps1->model();
    form->FMap->ShowPoint(57.7, 11.9, QStringLiteral("Hemma"));
    map.SetZoomLevel(3);  // the map wandered off before it was ever shown
    form->TMSFNCMaps1->show();
    EXPECT_EQ(map.zoom(), kCentreViewZoom);
    const MapCoordinate centre = FromMercator(map.centre());
    EXPECT_NEAR(centre.Latitude, 57.7, 1e-9);
    EXPECT_NEAR(centre.Longitude, 11.9, 1e-9);
}
