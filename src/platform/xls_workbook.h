#pragma once
// A spreadsheet workbook in the .xls format: our own BIFF8 records (shared strings, fonts,
// formats, cell styles with thin borders, column widths) inside a compound-file container
// of our own. Each sheet is a table of display texts with its header rows in bold; a column whose
// data cells are all numbers (decimal comma or point, ASCII minus) is written as numbers with as
// many decimals as the texts show, every other cell as text.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

namespace resbok::platform {

// Limits of the format.
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxColumns = 256;
inline constexpr int kXlsMaxCellChars = 32767;
inline constexpr int kXlsMaxSheetNameChars = 31;
inline constexpr int kXlsMaxColumnWidthChars = 255;

// A sheet's cells formed when the writer asks, for large sheets: no string is kept per cell.
// `text` adds the text of (row, column) to the end of `out`; it may be asked more than once for
// a cell and must give the same text each time.
struct XlsCellSource {
    using Text = std::function<void(int row, int column, QString& out)>;
    int rows = 0;
    int columns = 0;
    Text text;
    // When set, the writer forms the texts of ranges of rows on several threads at once, each
    // through a `Text` of its own that `reader` gives. `reader` is asked on the calling thread,
    // which waits while the others form texts; the file is the same as through `text` alone.
    std::function<Text()> reader;
};

struct XlsSheet {
    QString name;
    std::vector<QStringList> rows;  // row 0 first; rows may be shorter than the widest one
    int headerRows = 1;             // written in bold
    XlsCellSource cells {};         // the cells instead, when `rows` is empty
};

struct XlsResult {
    bool ok = false;
    QString error;  // Swedish, for the user
    explicit operator bool() const { return ok; }
};

// A sheet name the format accepts: ":", "\", "/", "?", "*", "[" and "]" become "_", and the name is
// cut to 31 characters; an empty name becomes "Blad1".
QString XlsSheetName(const QString& name);

// Why these sheets cannot be written whole (too many rows or columns); empty when they can.
// Checked before anything is written.
QString XlsLimitProblem(const std::vector<XlsSheet>& sheets);

// The whole file's bytes; empty when a limit is passed. `threads`: how many threads may form a
// sheet's texts (0: as many as the machine has, up to four); the bytes are the same whatever it is.
QByteArray XlsWorkbookBytes(const std::vector<XlsSheet>& sheets, QString* error = nullptr, int threads = 0);

// Writes the workbook to path through a temporary file in the same folder, so a failed write
// leaves whatever was there before. Texts longer than a cell holds are cut to 32,767 characters.
XlsResult WriteXlsWorkbook(const QString& path, const std::vector<XlsSheet>& sheets);

// The number a cell text shows ("-12,50" -> -12.5, decimals 2); false for any other text.
bool XlsNumberOfText(QStringView text, double& value, int& decimals);

} // namespace resbok::platform
