/*
 * Turns a displayed grid into printed pages and builds the two comma-separated texts for the
 * heading. PrintDisplayedGrid first settles the page count and the column widths, then paints the
 * heading and the rows in a single pass down the pages. Sizes derive from the device's height and
 * width, so the measuring in PrintColumnWidths and the drawing must use the same row height, inset
 * and fonts, or the texts no longer fit their boxes. The painter must already be active on the
 * device, and finishing or aborting the print is left to the caller.
 */
#include "mainwindow/export/print_layout.h"

#include "journal/records/number_text.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace resbok {

namespace {

QString withoutLastComma(QString text)
{
    // The builders end each part with a comma and a space, so trimming comes first to make the
    // comma the last character: "Tjänst, Privat, " becomes "Tjänst, Privat".
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    return text;
}

QFont printFont(double pixels, bool bold)
{
    QFont font(QStringLiteral("Verdana"));
    // The size is in device pixels, so it follows the printer's resolution. Qt wants a pixel size
    // above zero, hence the floor of 1 on a very small device.
    font.setPixelSize(std::max(1, int(pixels)));
    font.setBold(bold);
    return font;
}

void setFont(QPainter& painter, double pixels, bool bold)
{
    painter.setFont(printFont(pixels, bold));
}

// The grid's rows: the cell height on paper out of the page height.
double rowHeight(const QPaintDevice& device)
{
    return 0.02 * device.height() * 0.99;
}

// A cell's text is inset this far from its box's edges.
double cellInset(double W)
{
    return 0.0025 * W;
}

void drawLeft(QPainter& painter, const QRectF& box, const QString& text)
{
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace

int PrintPageCount(int dataRows)
{
    int pages = 0;
    // The first page holds fewer rows because the heading takes space: 42 rows give 1 page, 43 to
    // 89 give 2, 90 give 3. Zero rows give 0.
    for (int n = dataRows; n > 0; ++pages)
        n -= pages == 0 ? kFirstPageRows : kFurtherPageRows;
    return pages;
}

QString IncludedTypesText(bool business, bool privateTrips, bool commute)
{
    QString text;
    if (business) text += QStringLiteral("Tjänst, ");
    if (privateTrips) text += QStringLiteral("Privat, ");
    if (commute) text += QStringLiteral("Arbetsresa, ");
    return withoutLastComma(text);
}

QString PeriodDistancesText(bool business, bool privateTrips, bool commute, double businessMetres,
                            double privateMetres, double commuteMetres)
{
    QString text;
    if (business) text += QStringLiteral("Tjänst: ") + fixedText(businessMetres / 1000, 2) + QStringLiteral("km, ");
    if (privateTrips) text += QStringLiteral("Privat: ") + fixedText(privateMetres / 1000, 2) + QStringLiteral("km, ");
    if (commute) text += QStringLiteral("Arbetsresa: ") + fixedText(commuteMetres / 1000, 2) + QStringLiteral("km, ");
    return withoutLastComma(text);
}

std::vector<double> PrintColumnWidths(const QPaintDevice& device, const DisplayedGrid& grid, double W)
{
    const int columns = grid.columnCount();
    const double R = rowHeight(device);
    // QFontMetricsF wants a device it may not change; measuring does not.
    QPaintDevice* measured = const_cast<QPaintDevice*>(&device);
    // These must stay the fonts drawRow uses, bold for row 0 and plain for the rest, or the
    // measured needs no longer match the print.
    const QFontMetricsF title(printFont(0.48 * R, true), measured);
    const QFontMetricsF cell(printFont(0.48 * R, false), measured);
    std::vector<double> need(std::size_t(columns), 0.0);
    QString text;
    for (int r = 0; r < grid.rowCount(); ++r) {
        const QFontMetricsF& metrics = r == 0 ? title : cell;
        for (int c = 0; c < columns; ++c) {
            text.clear();
            grid.appendText(r, c, text);
            need[std::size_t(c)] = std::max(need[std::size_t(c)], metrics.horizontalAdvance(text));
        }
    }
    // Room for the inset on both sides plus a small margin, 0.006 W in all. The cap of a third of
    // W keeps one long text from taking the page; drawRow clips what does not fit.
    for (double& n : need)
        n = std::min(n + 2 * cellInset(W) + 0.001 * W, W / 3);

    // Columns given what their texts need leave the rest to the others, in proportion to their
    // screen widths; a column that its share would cut joins them, until none is cut.
    std::vector<bool> fixed(std::size_t(columns), false);
    std::vector<double> widths(std::size_t(columns), 0.0);
    // Each repeat fixes at least one more column, so the loop ends. With W 1000, screen widths
    // 100, 100, 200 and needs 300, 100, 100, the first pass gives 250, 250, 500 and fixes the
    // first column at 300; the second shares the remaining 700 as 233 and 467, and nothing is cut.
    for (bool again = true; again;) {
        again = false;
        double room = W, screen = 0;
        for (int c = 0; c < columns; ++c) {
            if (fixed[std::size_t(c)])
                room -= need[std::size_t(c)];
            else
                screen += grid.width(c);
        }
        for (int c = 0; c < columns; ++c) {
            double& w = widths[std::size_t(c)];
            w = fixed[std::size_t(c)] ? need[std::size_t(c)] : screen > 0 ? grid.width(c) / screen * room : 0;
            // Once the fixed columns have used up the width there is nothing left to share, so no
            // more are fixed and the check after the loop decides.
            if (!fixed[std::size_t(c)] && w < need[std::size_t(c)] && room > 0) {
                fixed[std::size_t(c)] = true;
                again = true;
            }
        }
    }
    // More text than the page holds: the widths as on screen.
    double total = 0;
    for (double w : widths)
        total += w;
    // Four columns that each need W / 3 would total 1.33 W and end up here. The small tolerance
    // keeps rounding in the sum from discarding a good layout; a negative width means the fixed
    // columns alone exceeded W.
    if (total > W * 1.0001 || std::any_of(widths.begin(), widths.end(), [](double w) { return w < 0; })) {
        double screen = 0;
        for (int c = 0; c < columns; ++c)
            screen += grid.width(c);
        for (int c = 0; c < columns; ++c)
            widths[std::size_t(c)] = screen > 0 ? grid.width(c) / screen * W : 0;
    }
    return widths;
}

bool PrintDisplayedGrid(QPagedPaintDevice& device, QPainter& painter, const DisplayedGrid& grid,
                        const PrintHeading& heading, const std::function<void(int, int)>& pageStarted)
{
    const double H = device.height() * 0.99;
    // The columns start at 0.02 W and total W, so the grid ends at 1.02 W, about 0.98 of the
    // device width.
    const double W = device.width() * 0.96;
    const double R = rowHeight(device);
    const int dataRows = grid.rowCount() - 1;
    const int pages = PrintPageCount(dataRows);
    const std::vector<double> widths = PrintColumnWidths(device, grid, W);

    const QColor blue(Qt::blue);
    auto pageLabel = [&](int page, const QRectF& box) {
        painter.setPen(blue);
        setFont(painter, 0.016 * H, false);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         QStringLiteral("Sida %1 av %2").arg(page).arg(pages));
    };
    // Draws one grid row with its top edge at the given height; row 0 is the header, bold on grey.
    // It sets its own pen and font, so it does not depend on what was drawn before it.
    auto drawRow = [&](int row, double top) {
        const bool header = row == 0;
        setFont(painter, 0.48 * R, header);
        double x = 0.02 * W;
        const double inset = cellInset(W);
        for (int c = 0; c < grid.columnCount(); ++c) {
            const QRectF box(x, top, widths[std::size_t(c)], R);
            painter.setPen(Qt::black);
            // The fill goes before the border, which it would otherwise partly cover.
            if (header)
                painter.fillRect(box, QColor(0xD3, 0xD3, 0xD3));
            painter.drawRect(box);
            // The clip keeps a long text out of the neighbouring cell. Restoring removes it again,
            // so the next cell's box is not cut by this one.
            painter.save();
            painter.setClipRect(box);
            drawLeft(painter, box.adjusted(inset, 0, -inset, 0), grid.text(row, c));
            painter.restore();
            x += widths[std::size_t(c)];
        }
    };

    // The first page's heading.
    if (pageStarted)
        pageStarted(1, pages);
    painter.setPen(Qt::black);
    setFont(painter, 0.0192 * H, true);
    drawLeft(painter, QRectF(QPointF(0.02 * W, 0.01 * H), QPointF(W, 0.04 * H)), heading.title);
    painter.setPen(blue);
    setFont(painter, 0.016 * H, false);
    drawLeft(painter, QRectF(QPointF(0.02 * W, 0.04 * H), QPointF(W, 0.075 * H)), heading.journalLine);
    drawLeft(painter, QRectF(QPointF(0.02 * W, 0.075 * H), QPointF(W, 0.1 * H)), heading.secondLine);
    if (!heading.distanceLine.isNull())
        drawLeft(painter, QRectF(QPointF(0.02 * W, 0.1 * H), QPointF(W, 0.125 * H)), heading.distanceLine);
    pageLabel(1, QRectF(QPointF(0.9 * W, 0.04 * H), QPointF(W, 0.075 * H)));
    if (!heading.logo.isNull()) {
        // The width is fixed at 0.1 W and the height follows the image's proportions. The null
        // check above also keeps the division from meeting a zero width.
        const double height = 0.1 * W * heading.logo.height() / heading.logo.width();
        painter.drawImage(QRectF(0.9 * W, 0.01 * H, 0.1 * W, height), heading.logo);
    }

    // Runs on across the pages, so each page continues where the last one stopped. Row 0 is the
    // header, so data starts at 1.
    int row = 1;
    double top = 0.125 * H;
    for (int page = 1; page <= pages; ++page) {
        // The painter already stands on the first page, so a new one is requested only from the
        // second on. On a refusal the pages drawn so far stay on the device, and printGrid aborts
        // the print.
        if (page > 1) {
            if (!device.newPage())
                return false;
            if (pageStarted)
                pageStarted(page, pages);
            pageLabel(page, QRectF(QPointF(0.9 * W, 0.01 * H), QPointF(W, 0.03 * H)));
            top = 0.03 * H;
        }
        drawRow(0, top);
        top += R;
        // The row counts are tied to the positions: with rows 0.02 H high, the first page ends at
        // 0.125 + 43 × 0.02 = 0.985 H and a further one at 0.03 + 48 × 0.02 = 0.99 H, header
        // included. A change to the row height or either top must keep these within the page and
        // in step with PrintPageCount.
        const int onPage = page == 1 ? kFirstPageRows : kFurtherPageRows;
        for (int k = 0; k < onPage && row <= dataRows; ++k, ++row) {
            drawRow(row, top);
            top += R;
        }
    }
    return true;
}

} // namespace resbok
