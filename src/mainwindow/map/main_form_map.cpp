// The main window's map: the widget beside the start page, the presenter on it, and Timer2,
// which commits the grids' last selection half a second after it was made.

#include "mainwindow/main_form.h"

#include "deploy/deployment.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/map/map_widget.h"

#include <QBoxLayout>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace resbok {

namespace {

constexpr int kMapDelayMs = 500;

} // namespace

void TForm1::buildMap(const server::HttpOptions& http)
{
    TMSFNCMaps1 = new MapWidget(MainLayout);
    TMSFNCMaps1->setObjectName(QStringLiteral("TMSFNCMaps1"));
    // Beside the start page: in its stack when the window has one, else in the upper area or
    // above the tabs. The start page shows until a grid selection is drawn.
    if (auto* stack = findChild<QStackedWidget*>(QStringLiteral("Panel4"))) {
        stack->addWidget(TMSFNCMaps1);
    } else {
        TMSFNCMaps1->hide();
        if (auto* upper = findChild<QWidget*>(QStringLiteral("UpperLayout")); upper && upper->layout())
            upper->layout()->addWidget(TMSFNCMaps1);
        else if (auto* column = qobject_cast<QBoxLayout*>(MainLayout->layout()))
            column->insertWidget(column->indexOf(PageControl1), TMSFNCMaps1, 1);
    }

    TMSFNCMaps1->setTileSource(MapTileUrl(), http);

    FMap = std::make_unique<TMapPresenter>(TMSFNCMaps1->control());
    connect(TMSFNCMaps1, &MapWidget::mapInitialized, this, [this] { Guarded([this] { TMSFNCMaps1MapInitialized(); }); });
}

QString TForm1::MapTileUrl() const
{
    return options_.mapTileUrl.isEmpty() ? QString::fromLatin1(deploy::deployment().mapTileUrl) : options_.mapTileUrl;
}

void TForm1::QueueMapRoutes(const TMapRouteArray& routes)
{
    Timer2->stop();
    FMap->QueueRoutes(routes);
    Timer2->start(kMapDelayMs);
}

void TForm1::QueueMapPoint(double lat, double lon, const QString& hint)
{
    Timer2->stop();
    FMap->QueuePoint(lat, lon, hint);
    Timer2->start(kMapDelayMs);
}

void TForm1::QueueMapCircle(double lat, double lon, double radius)
{
    Timer2->stop();
    FMap->QueueCircle(lat, lon, radius);
    Timer2->start(kMapDelayMs);
}

void TForm1::CancelMapRequest()
{
    Timer2->stop();
    FMap->CancelPending();
}

// Timer2: the start page gives way to the map, which draws the queued request.
void TForm1::CommitMapRequest()
{
    Timer2->stop();
    Timer2->setInterval(kMapDelayMs);
    if (!FMap->HasPending())
        return;
    if (auto* stack = qobject_cast<QStackedWidget*>(TMSFNCMaps1->parentWidget())) {
        stack->setCurrentWidget(TMSFNCMaps1);
    } else {
        if (auto* startPage = findChild<QWidget*>(QStringLiteral("WebBrowser1")))
            startPage->hide();
        TMSFNCMaps1->show();
    }
    FMap->Commit();
}

void TForm1::TMSFNCMaps1MapInitialized()
{
    FMap->Refresh();
}

} // namespace resbok
