#pragma once
// The printed journal: a landscape page with the journal's heading, then the grid as shown, its
// header row repeated on every page; 42 data rows on the first page and 47 on each further one.
// Everything is placed as a fraction of the page, so any printer or PDF resolution gives the
// same pages.

#include "mainwindow/export/displayed_grid.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace resbok {

struct PrintHeading {
    QString title;         // "Körjournal" or "Arbetsjournal", bold
    QString journalLine;   // journal name and period
    QString secondLine;    // included travel types or the print date
    QString distanceLine;  // the period's distances; empty in the work print (not drawn)
    QImage logo;           // top right of the first page; none when null
};

inline constexpr int kFirstPageRows = 42;
inline constexpr int kFurtherPageRows = 47;

int PrintPageCount(int dataRows);

// "Tjänst, Privat, Arbetsresa" for the checked boxes, without a trailing comma.
QString IncludedTypesText(bool business, bool privateTrips, bool commute);
// "Tjänst: 12,30km, Privat: 0,00km" (metres in, kilometres with two decimals out).
QString PeriodDistancesText(bool business, bool privateTrips, bool commute, double businessMetres,
                            double privateMetres, double commuteMetres);

// The columns' widths on paper out of the width W: each as wide, relative to the others, as on
// screen, but none narrower than its longest text (the title in bold) needs in the print's
// fonts on this device, up to a third of W; the other columns give up that room in proportion.
std::vector<double> PrintColumnWidths(const QPaintDevice& device, const DisplayedGrid& grid, double W);

// Draws the pages on a painter already begun on device; pageStarted(page, pages) is called as
// each page begins. False when the device refused a new page.
bool PrintDisplayedGrid(QPagedPaintDevice& device, QPainter& painter, const DisplayedGrid& grid,
                        const PrintHeading& heading, const std::function<void(int, int)>& pageStarted = {});

} // namespace resbok
