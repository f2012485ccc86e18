#pragma once
// "Ej loggade resor" (TForm52): the stretches between one trip's end and the next trip's start
// on a map of its own.

#include "dialogs/resbok_dialog.h"
#include "mainwindow/map/map_presenter.h"
#include "server/http_client.h"

#include <memory>

namespace resbok {

class MapWidget;

class TForm52 final : public ResbokDialog {
    Q_OBJECT

public:
    TForm52(const QString& tileUrl, const server::HttpOptions& http, QWidget* parent = nullptr);
    ~TForm52() override;

    MapWidget* Map = nullptr;
    TMapPresenter& Presenter() { return *FMap; }

    void ShowRoutes(const TMapRouteArray& routes);
    void Clear();

private:
    std::unique_ptr<TMapPresenter> FMap;
};

} // namespace resbok
