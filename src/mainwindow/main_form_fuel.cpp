// Fill-ups: the fuel pass over the open journal and the fill-up grid StringGrid6 (the fill-up
// dialogs are opened with the trip grid's commands, grid/main_form_edit.cpp). The pass itself
// is in journal/figures/fuel_fillups.h.

#include "mainwindow/main_form.h"

#include "journal/chain/calculation_chain.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/grid/key_command.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>

namespace resbok {

void TForm1::buildFuelGrid()
{
    connect(StringGrid6->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { Guarded([this, c] { StringGrid6CellClick(c); }); });
    connect(StringGrid6->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { Guarded([this, i] { StringGrid6SelectCell(i.row() + 1); }); });
    // Its popup's one command, also its Insert key.
    auto* add = new QAction(tr("Lägg till ny bränslepåfyllning"), StringGrid6);
    add->setObjectName(QStringLiteral("AddNewFueling"));
    connect(add, &QAction::triggered, this, [this] { Guarded([this] { AddFueling(); }); });
    StringGrid6->addAction(add);
    StringGrid6->setContextMenuPolicy(Qt::ActionsContextMenu);
    new KeyCommand(StringGrid6, Qt::Key_Insert, Qt::NoModifier, [add] {
        add->trigger();
        return true;
    });
}

bool TForm1::FuelHandler()
{
    return resbok::FuelHandler(Journal, chainContext());
}

void TForm1::StringGrid6CellClick(int column)
{
    if (column < 0 || column >= StringGrid6->model()->columnCount())
        return;
    StringGrid6->resizeColumnToContents(column);
    StringGrid6->setColumnWidth(column, StringGrid6->columnWidth(column) + 5);
}

// A fill-up row points the map at where its trip starts, half a second after the last selection.
void TForm1::StringGrid6SelectCell(int row)
{
    if (row <= 0)
        return;
    const auto& index = ResbokIndex();
    for (const ResbokIndexStruct& entry : index) {
        if (entry.Fuel_index != static_cast<std::uint32_t>(row))
            continue;
        if (entry.slut_index < Journal.ResbokData.size()) {
            const ResbokStruct& trip = Journal.ResbokData[entry.slut_index];
            QueueMapPoint(trip.o_start_lat, trip.o_start_lon, QString());
        }
        return;
    }
}

} // namespace resbok
