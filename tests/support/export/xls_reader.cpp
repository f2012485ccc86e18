#include "support/export/xls_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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

struct ScriptRun {
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

// Runs the script on the file with posix_spawn, its output and complaints going to temporary
// files. Not QProcess: it starts the program from a child that shares this process's memory
// (clone with CLONE_VM | CLONE_VFORK), and under the thread sanitizer that child runs the
// runtime's after-fork code on the calling thread's own sanitizer state. The thread is then left
// with its atomics' synchronisation unrecorded, and threaded code run after a read reports races
// that are not there.
ScriptRun runScript(const QString& path)
{
    ScriptRun run;
    QTemporaryFile out;
    QTemporaryFile err;
    if (!out.open() || !err.open()) {
        run.err = "no temporary file for the reader's output";
        return run;
    }
    QByteArray program = "/usr/bin/python3";
    QByteArray option = "-c";
    QByteArray script = kScript;
    QByteArray file = QFile::encodeName(path);
    char* argv[] = {program.data(), option.data(), script.data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.handle(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.handle(), 2);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        run.err = "python3 did not start: " + QByteArray(std::strerror(started));
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            run.err = "lost the reader's process";
            return run;
        }
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The files' offsets moved on with the child's writes: read them from the start.
    out.seek(0);
    err.seek(0);
    run.out = out.readAll();
    run.err = err.readAll();
    return run;
}

} // namespace

XlsReadBook ReadXls(const QString& path)
{
    XlsReadBook book;
    const ScriptRun run = runScript(path);
    if (!run.ok) {
        book.error = QString::fromUtf8(run.err);
        return book;
    }
    const QJsonArray sheets = QJsonDocument::fromJson(run.out).array();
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
