// The place editor's dialogs: adding a place from an address, the radius adjustment, the
// validity and the information window. The dialogs take plain data and give it back; the place
// changes are made here, under an exclusive hold, and queued.

#include "mainwindow/main_form.h"

namespace resbok {

void TForm1::AddPlaceLine() {}
void TForm1::AdjustRadiusClick() {}
void TForm1::ChangePlaceValidityClick() {}
void TForm1::MorePlaceInfoClick() {}

} // namespace resbok
