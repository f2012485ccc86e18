/*
 * Shows routes on a map in a dialog of its own, passing them from ShowRoutes to a presenter that
 * draws through the map widget's control.
 */
#include "mainwindow/support/gap_map_window.h"

#include "mainwindow/map/map_widget.h"

#include <QVBoxLayout>

namespace resbok {

TForm52::TForm52(const QString& tileUrl, const server::HttpOptions& http, QWidget* parent) : ResbokDialog(parent)
{
    setObjectName(QStringLiteral("TForm52"));
    setWindowTitle(tr("Ej loggade resor"));
    resize(900, 650);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Map = new MapWidget(this);
    Map->setObjectName(QStringLiteral("TMSFNCMaps1"));
    Map->setTileSource(tileUrl, http);
    layout->addWidget(Map);
    FMap = std::make_unique<TMapPresenter>(Map->control());
    // Routes can be handed over before the dialog is shown, so the presenter is refreshed once the
    // map reports that it is initialised.
    connect(Map, &MapWidget::mapInitialized, this, [this] { FMap->Refresh(); });
}

// The presenter goes before the map it draws on.
TForm52::~TForm52()
{
    FMap.reset();
}

void TForm52::ShowRoutes(const TMapRouteArray& routes)
{
    FMap->ShowRoutes(routes);
}

void TForm52::Clear()
{
    FMap->Clear();
}

} // namespace resbok
