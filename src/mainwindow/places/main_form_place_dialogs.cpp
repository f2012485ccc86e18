// The place editor's dialogs: adding a place from an address, the radius adjustment, the
// validity and the information window. The dialogs take plain data and give it back; the place
// changes are made here, under an exclusive hold, and queued.

#include "mainwindow/main_form.h"

#include "dialogs/add_place_dialog.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/place_dialogs.h"
#include "journal/records/date_time.h"
#include "journal/records/text_field.h"
#include "mainwindow/map/dialog_map_binding.h"
#include "mainwindow/map/map_widget.h"

#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace resbok {

// Adds a place through the dialog in a fixed order: append under the hold, name it by look-up,
// refill the grid, then select the new row. The dialog and its map are made at the first use and
// kept for later calls.
void TForm1::AddPlaceLine()
{
    if (!PlacesReg)
        return;
    if (!Form16) {
        Form16 = new TForm16(this);
        MapWidget* map = AddPanelMap(Form16->mapPanel(), MapTileUrl(), NetHTTPClient1->options());
        form16Map_ = std::make_unique<TMapPresenter>(map->control());
        // Both callbacks outlive this call, so they capture the window and read form16Map_ when
        // they run, not a local.
        Form16->lookUp = [this](const QString& address, double lat, double lon) {
            return GoogleAddress(address, lat, lon);
        };
        Form16->showCircle = [this](double lat, double lon, double radius) {
            form16Map_->ShowCircle(lat, lon, radius);
            return true;
        };
    }
    bool added = false;
    std::uint32_t index = 0;
    {
        // Kept for as long as the dialog is open, so the room found below is still there when OK
        // adds the place.
        PlacesHold hold(*PlacesReg, true);
        if (!hold)
            return;
        // Asked before the dialog opens, so the user does not fill it in for nothing.
        if (!PlacesReg->Places().roomFor(1)) {
            ShowErrorDialog(tr("Platsregistret är fullt (högst %1 platser): ingen plats kan läggas till")
                                .arg(PlacesArray::kMaxPlaces));
            return;
        }
        Form16->Open();
        MainLayout->setEnabled(false);
        const int result = ExecModal(*Form16);
        MainLayout->setEnabled(true);
        if (result == mr::OK) {
            added = PlacesReg->AddPlace(static_cast<float>(Form16->Latitude()), static_cast<float>(Form16->Longitude()),
                                        fromQDateTime(Now()), static_cast<std::int32_t>(std::lround(Form16->Radius())),
                                        QString(), t_auto, true);
            // A new place is taken to be the last in the array. When the add failed this value
            // means nothing, and the added flag keeps it from being used.
            index = PlacesReg->Places().size() - 1;
        }
    }
    // Named once the hold is given back: the naming takes its own on a worker.
    if (added)
        GoogleGeoCode(static_cast<int>(index));
    // Comes after the naming, so the refilled grid can show the name that was found. It also runs
    // after a cancelled dialog.
    UpdatePlacesStringGrid();
    if (added) {
        StringGrid2->selectRow(static_cast<int>(index));
        // The view counts rows from 0 and PlacesRow from 1: index 41 is row 42.
        PlacesRow = static_cast<int>(index) + 1;
    }
    StringGrid2->setFocus();
}

// Changes the selected place's radius and, on OK, removes the places the user marked inside the
// new circle. Each changed or removed place is queued on its own.
void TForm1::AdjustRadiusClick()
{
    Timer5->stop();
    if (!PlacesReg || PlacesRow < 1)
        return;
    const auto placeIndex = static_cast<std::uint32_t>(PlacesRow - 1);
    bool changed = false;
    {
        // Exclusive: OK edits the radius and erases places.
        PlacesHold hold(*PlacesReg, true);
        if (!hold || placeIndex >= PlacesReg->Places().size())
            return;
        const auto places = PlacesReg->Places().records();
        PlacesAdjustList = FillPlacesAdjustList(places, placeIndex);
        QStringList names;
        for (const PlacesStruct& p : places)
            names << WcharToStr(p.place_name);
        if (!Form26)
            Form26 = new TForm26(this);
        // The dialog gets the list by pointer, and PlacesToErase reads the same list after OK. It
        // must therefore stay filled until then and is cleared only at the end.
        Form26->Open(&PlacesAdjustList, names, PlaceRadii(places), placeIndex, places[placeIndex].radius);
        if (ExecModal(*Form26) == mr::OK) {
            PlacesStruct& place = PlacesReg->Places().edit(placeIndex);
            place.radius = static_cast<std::int32_t>(std::lround(Form26->radius));
            // Queued before the removals below, because they can move the records and leave this
            // reference pointing at another place.
            PlacesReg->AddPlaceToChangeStream(place, false);
            // Only places still inside the circle and marked for removal go; from the last, so
            // the indexes before stay put.
            std::vector<std::uint32_t> erase = PlacesToErase(PlacesAdjustList, placeIndex);
            std::sort(erase.rbegin(), erase.rend());
            // With 3 and 7 marked, 7 goes first. Removing 3 first would have moved the old 7 to 6,
            // and the wrong place would go next.
            for (std::uint32_t i : erase) {
                PlacesStruct& gone = PlacesReg->Places().edit(i);
                // The mark must be set and queued while the record is still in the array; after
                // remove() the reference may no longer be used.
                gone.ErasedRecord = true;
                PlacesReg->AddPlaceToChangeStream(gone, false);
                PlacesReg->Places().remove(i);
            }
            changed = true;
        }
        PlacesAdjustList.clear();
    }
    if (changed)
        UpdatePlacesStringGrid();
}

// Edits whom and which period the selected place is valid for. The dialog works on copies, and the
// register is written only after OK.
void TForm1::ChangePlaceValidityClick()
{
    Timer5->stop();
    if (!PlacesReg || PlacesRow < 1)
        return;
    const auto index = static_cast<std::uint32_t>(PlacesRow - 1);
    bool changed = false;
    {
        PlacesHold hold(*PlacesReg, true);
        if (!hold || index >= PlacesReg->Places().size())
            return;
        const PlacesStruct& p = PlacesReg->Places()[index];
        // Filled by position, so the order here must follow the members of PlaceValidity. The
        // dialog's result is formed from this copy as well.
        const PlaceValidity before {p.ValidFor, p.Category, p.ID_Number, p.ValidFrom, p.ValidTo};
        ValidityChoices choices;
        if (!LoggList.exists())
            LoadLoggList(false);
        // Names and IDs are added in step: the same position in both lists means the same journal.
        for (const LoggListStruct& entry : LoggList.entries()) {
            choices.journalNames << entry.Name;
            choices.journalIds.push_back(entry.ID);
        }
        if (CategoryList.exists() && CategoryList.CategoriesIsUsed()) {
            for (const CategoryListStruct& group : CategoryList.slots()) {
                // Skipping a free slot makes list position and slot differ, which is why the
                // group's own Category value is stored. With slots 0 and 2 in use, the second
                // entry carries the category of slot 2.
                if (group.InUse) {
                    choices.groupNames << group.Name;
                    choices.groupIds.push_back(group.Category);
                }
            }
        }
        if (!Form37)
            Form37 = new TForm37(this);
        Form37->Open(before, choices);
        if (ExecModal(*Form37) == mr::OK) {
            const PlaceValidity v = Form37->Result(before);
            PlacesStruct& place = PlacesReg->Places().edit(index);
            place.ValidFor = v.scope;
            place.Category = v.category;
            place.ID_Number = v.journalId;
            place.ValidFrom = v.validFrom;
            place.ValidTo = v.validTo;
            PlacesReg->AddPlaceToChangeStream(place, false);
            changed = true;
        }
    }
    if (changed)
        UpdatePlacesStringGrid();
}

// Shows the selected place's dates and version. The record is copied under a shared hold that ends
// before the dialog opens, so the register is not held while the user reads.
void TForm1::MorePlaceInfoClick()
{
    if (!PlacesReg || PlacesRow < 1)
        return;
    PlacesStruct shown;
    {
        PlacesHold hold(*PlacesReg, false);
        if (!hold || static_cast<std::uint32_t>(PlacesRow - 1) >= PlacesReg->Places().size())
            return;
        shown = PlacesReg->Places()[static_cast<std::uint32_t>(PlacesRow - 1)];
    }
    if (!Form51)
        Form51 = new TForm51(this);
    Form51->Open(shown.place_creation, shown.first_visit, shown.Modified, shown.Version);
    ExecModal(*Form51);
}

} // namespace resbok
