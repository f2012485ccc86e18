#pragma once
// What the grids' export commands make of a displayed grid: the clipboard text, a workbook
// sheet, and the names of the file and sheet.

#include "mainwindow/export/displayed_grid.h"
#include "platform/xls_workbook.h"

namespace resbok {

// Tab-separated cells, every row ended by CR LF. With a selection (firstRow..lastRow, rows of the
// displayed grid, header 0) the header row comes first and only once.
QString GridClipboardText(const DisplayedGrid& grid);
QString GridClipboardText(const DisplayedGrid& grid, int firstRow, int lastRow);

// The whole grid as one sheet, header row first.
platform::XlsSheet GridSheet(const DisplayedGrid& grid, const QString& sheetName);

// The chosen name with its extension replaced by ".xls" ("a.txt" -> "a.xls", "a" -> "a.xls").
QString WithXlsExtension(const QString& chosen);

} // namespace resbok
