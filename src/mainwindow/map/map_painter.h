#pragma once
// Paints a map model onto a painter the size of its viewport: the plain ground, the tiles that
// are in memory, circles, lines, pins, hint popups and the scale bar. Tiles the view lacks are
// asked for, nearest to the middle first.

#include "mainwindow/map/map_model.h"

#include <QColor>

class QPainter;

namespace resbok {

class MapTiles;

inline const QColor kMapGround {0xE9, 0xE5, 0xDC};

void PaintMap(QPainter& painter, const MapModel& model, MapTiles* tiles);

} // namespace resbok
