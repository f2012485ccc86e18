#pragma once
// Paints a map model onto a painter the size of its viewport: the plain ground, the tiles that
// are in memory, circles, lines, pins, hint popups and the scale bar. Tiles the view lacks are
// asked for, nearest to the middle first.

#include "mainwindow/map/map_model.h"

#include <QColor>
#include <QFont>

class QImage;
class QPainter;

namespace resbok {

class MapTiles;

inline const QColor kMapGround {0xE9, 0xE5, 0xDC};

void PaintMap(QPainter& painter, const MapModel& model, MapTiles* tiles);

// The same drawing into frame (the viewport's size in device pixels, any opaque or premultiplied
// format), pixel for pixel: ground and tiles on the calling thread, the overlays (with font for
// their texts) on an idle thread of the global pool when there is one, where the raster engine
// fills each shape itself rather than handing pieces of it to other threads. Returns when the
// frame is whole.
void RenderMap(QImage& frame, const MapModel& model, MapTiles* tiles, const QFont& font = {});

} // namespace resbok
