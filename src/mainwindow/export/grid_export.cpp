#include "mainwindow/export/grid_export.h"

#include <QFileInfo>

#include <algorithm>

namespace resbok {

namespace {

void appendRow(QString& out, const DisplayedGrid& grid, int row)
{
    for (int c = 0; c < grid.columnCount(); ++c) {
        if (c > 0)
            out += QLatin1Char('\t');
        out += grid.text(row, c);
    }
    out += QLatin1String("\r\n");
}

} // namespace

QString GridClipboardText(const DisplayedGrid& grid)
{
    return GridClipboardText(grid, 0, grid.rowCount() - 1);
}

QString GridClipboardText(const DisplayedGrid& grid, int firstRow, int lastRow)
{
    QString out;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, grid.rowCount() - 1);
    if (firstRow != 0)
        appendRow(out, grid, 0);
    for (int r = firstRow; r <= lastRow; ++r)
        appendRow(out, grid, r);
    return out;
}

platform::XlsSheet GridSheet(const DisplayedGrid& grid, const QString& sheetName)
{
    platform::XlsSheet sheet;
    sheet.name = sheetName;
    sheet.headerRows = 1;
    // The texts are formed as the writer takes them, one cell after another: no string per cell.
    sheet.cells.rows = grid.rowCount();
    sheet.cells.columns = grid.columnCount();
    sheet.cells.text = [grid](int row, int column, QString& out) { grid.appendText(row, column, out); };
    // A grid of the window's is formed on several threads: the export runs on the window's
    // thread, which waits for them, so the journal and the grid's build stay as they are.
    if (grid.threadText())
        sheet.cells.reader = [grid] { return grid.threadText(); };
    return sheet;
}

QString WithXlsExtension(const QString& chosen)
{
    const QFileInfo info(chosen);
    const QString name = info.fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString dir = chosen.left(chosen.size() - name.size());
    return dir + base + QStringLiteral(".xls");
}

} // namespace resbok
