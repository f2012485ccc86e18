#pragma once
// Reads a .xls file back with an independent reader (Debian's python3-xlrd), so the writer is
// checked against a program we did not write.

#include <QString>
#include <QStringList>

#include <vector>

namespace resbok::test {

struct XlsReadCell {
    QString text;        // the text, or the number as Python prints it
    bool number = false;
    double value = 0;
    bool bold = false;
    bool bordered = false;  // thin lines on all four sides
};

struct XlsReadSheet {
    QString name;
    std::vector<std::vector<XlsReadCell>> rows;
    std::vector<int> widths;  // column widths in 1/256 characters
};

struct XlsReadBook {
    bool ok = false;
    QString error;  // the reader's complaint when it could not open the file
    std::vector<XlsReadSheet> sheets;
};

XlsReadBook ReadXls(const QString& path);

// The number a grid cell text shows ("-1,50" -> -1.5).
double NumberOfCellText(const QString& text, bool* ok);

} // namespace resbok::test
