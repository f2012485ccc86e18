#include "support/export/xls_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>

namespace resbok::test {

namespace {

const char* kScript = R"PY(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            xf = book.xf_list[cell.xf_index]
            font = book.font_list[xf.font_index]
            b = xf.border
            row.append({
                "number": cell.ctype == xlrd.XL_CELL_NUMBER,
                "value": cell.value if cell.ctype == xlrd.XL_CELL_NUMBER else 0,
                "text": cell.value if cell.ctype == xlrd.XL_CELL_TEXT else ("" if cell.ctype == xlrd.XL_CELL_EMPTY or cell.ctype == xlrd.XL_CELL_BLANK else repr(cell.value)),
                # Bold as readers show it: the option bit, and the weight that goes with it.
                "bold": bool(font.bold) and font.weight >= 700,
                "bordered": b.left_line_style == 1 and b.right_line_style == 1 and b.top_line_style == 1 and b.bottom_line_style == 1,
            })
        rows.append(row)
    widths = [sheet.colinfo_map[c].width if c in sheet.colinfo_map else -1 for c in range(sheet.ncols)]
    out.append({"name": sheet.name, "rows": rows, "widths": widths})
json.dump(out, sys.stdout)
)PY";

} // namespace

XlsReadBook ReadXls(const QString& path)
{
    XlsReadBook book;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kScript), path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        book.error = QString::fromUtf8(python.readAllStandardError());
        return book;
    }
    const QJsonArray sheets = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const QJsonValue& s : sheets) {
        XlsReadSheet sheet;
        sheet.name = s[QStringLiteral("name")].toString();
        for (const QJsonValue& r : s[QStringLiteral("rows")].toArray()) {
            std::vector<XlsReadCell> row;
            for (const QJsonValue& c : r.toArray())
                row.push_back({c[QStringLiteral("text")].toString(), c[QStringLiteral("number")].toBool(),
                               c[QStringLiteral("value")].toDouble(), c[QStringLiteral("bold")].toBool(),
                               c[QStringLiteral("bordered")].toBool()});
            sheet.rows.push_back(std::move(row));
        }
        for (const QJsonValue& w : s[QStringLiteral("widths")].toArray())
            sheet.widths.push_back(w.toInt());
        book.sheets.push_back(std::move(sheet));
    }
    book.ok = true;
    return book;
}

double NumberOfCellText(const QString& text, bool* ok)
{
    QString plain = text;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    return QLocale::c().toDouble(plain, ok);
}

} // namespace resbok::test
