#pragma once
// A dialog's map from the window's side: a map widget in the dialog's map panel with a presenter
// of its own, drawing what the dialog asks for. Made after the dialog and gone before it.

#include "dialogs/dialog_map.h"
#include "mainwindow/map/map_presenter.h"
#include "server/http_client.h"

#include <memory>

namespace resbok {

class MapWidget;

// A map widget filling panel (which has a layout), with tiles from the template.
MapWidget* AddPanelMap(QWidget* panel, const QString& tileUrl, const server::HttpOptions& http);

class DialogMapBinding {
public:
    DialogMapBinding(DialogMap& map, const QString& tileUrl, const server::HttpOptions& http);
    ~DialogMapBinding();
    DialogMapBinding(const DialogMapBinding&) = delete;
    DialogMapBinding& operator=(const DialogMapBinding&) = delete;

    MapWidget* Widget() const { return widget_; }
    TMapPresenter& Presenter() { return *presenter_; }

private:
    DialogMap& map_;
    MapWidget* widget_;
    std::unique_ptr<TMapPresenter> presenter_;
};

} // namespace resbok
