// The grids leave the program: .xls files, a workbook opened in the desktop's spreadsheet
// program, the clipboard, KML for a map program and the print. Each reads its grid as shown; the
// work is in grid_export.h, kml_export.h, print_layout.h and the workbook writer.

#include "mainwindow/main_form.h"

#include "dialogs/fit_to_texts.h"
#include "dialogs/modal_runner.h"
#include "dialogs/program_windows.h"
#include "mainwindow/export/displayed_grid.h"
#include "mainwindow/export/grid_export.h"
#include "mainwindow/export/kml_export.h"
#include "mainwindow/export/print_layout.h"
#include "platform/atomic_file.h"
#include "platform/data_folder.h"
#include "platform/desktop_opener.h"
#include "platform/file_chooser.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>

namespace resbok {

namespace {

const char* const kExcelCommands[] = {"ExportExcel", "ExportWorkToExcel", "ExportPayStationToExcel",
                                      "ExportTraktToExcel", "ExportFuelingToExcel"};

// First and last selected row of a view, in displayed-grid rows (header 0); nullopt without a
// selection.
std::optional<std::pair<int, int>> selectedRows(const QTableView& view)
{
    const QItemSelectionModel* selection = view.selectionModel();
    if (!selection)
        return std::nullopt;
    int first = -1, last = -1;
    for (const QItemSelectionRange& range : selection->selection()) {
        first = first < 0 ? range.top() : std::min(first, range.top());
        last = std::max(last, range.bottom());
    }
    if (first < 0)
        return std::nullopt;
    return std::make_pair(first + 1, last + 1);
}

} // namespace

// --- Spreadsheet program --------------------------------------------------------------------

namespace {

void showExcelCommands(TForm1& form, bool shown)
{
    form.ExcelOleConnection = shown;
    for (const char* name : kExcelCommands)
        if (QAction* a = form.action(name))
            a->setVisible(shown);
}

} // namespace

// The desktop's answer can take seconds: until it comes the commands are as with no program for
// .xls files, hidden.
void TForm1::ProbeExcel()
{
    showExcelCommands(*this, false);
    platform::Desktop().QueryDefaultHandler(QStringLiteral("application/vnd.ms-excel"), this,
                                            [this](const QString& program) { showExcelCommands(*this, !program.isEmpty()); });
}

bool TForm1::exportRefused(bool condition, const QString& warning)
{
    if (condition)
        return false;
    ShowWarningDialog(warning);
    return true;
}

// The workbook goes to a new file of the private temporary folder, so a workbook still open in
// the spreadsheet program is never written over.
bool TForm1::GridToExcel(QTableView* grid, const QString& sheetName)
{
    const DisplayedGrid shown = DisplayedGrid::OfView(*grid);
    if (shown.columnCount() == 0 || !shown.hasDataRows())
        return false;
    if (shown.rowCount() > platform::kXlsMaxRows || shown.columnCount() > platform::kXlsMaxColumns) {
        ShowErrorDialog(tr("Tabellen har %1 rader; en xls-fil rymmer högst %2 rader. Välj en kortare period.")
                            .arg(shown.rowCount()).arg(platform::kXlsMaxRows));
        return false;
    }
    QTemporaryFile file(platform::privateTempFolder() + QStringLiteral("Resbok-XXXXXX.xls"));
    file.setAutoRemove(false);
    if (!file.open()) {
        ShowErrorDialog(tr("Kunde inte skapa en fil i den tillfälliga mappen %1.").arg(platform::privateTempFolder()));
        return false;
    }
    const QString path = file.fileName();
    file.close();
    SetBusyCursor();
    const platform::XlsResult written = platform::WriteXlsWorkbook(path, {GridSheet(shown, sheetName)});
    RestoreCursor();
    if (!written) {
        ShowErrorDialog(tr("Kunde inte spara %1.\n%2").arg(QDir::toNativeSeparators(path), written.error));
        return false;
    }
    // The spreadsheet program's own text: this command hands the workbook to it. The desktop's
    // answer may come seconds later; a refusal is told whenever it comes.
    platform::Desktop().Open(QUrl::fromLocalFile(path), this, [this](bool opened) {
        if (!opened)
            ShowErrorDialog(tr("Kan ej skapa OLE koppling till Excel"));
    });
    return true;
}

void TForm1::ExportExcelClick()
{
    if (exportRefused(!Journal.ResbokData.empty() && StringGrid1->model()->rowCount() > 0,
                      tr("Finns ingen körjournaldata att överföra till Excel")))
        return;
    GridToExcel(StringGrid1, tr("Brastavik Körjournal, ") + Journal.ResbokName);
}

void TForm1::ExportWorkToExcelClick()
{
    if (exportRefused(PageControl1->isTabVisible(PageControl1->indexOf(WorkSheet)),
                      tr("Finns ingen arbetsjournal att överföra till Excel")))
        return;
    GridToExcel(StringGrid3, tr("Brastavik Arbetsjournal, ") + Journal.ResbokName);
}

void TForm1::ExportPayStationToExcelClick()
{
    if (exportRefused(PageControl1->isTabVisible(PageControl1->indexOf(PaySheet)),
                      tr("Finns inga betalstationspasseringar att överföra till Excel")))
        return;
    GridToExcel(StringGrid4, tr("Brastavik Betalstationer, ") + Journal.ResbokName);
}

void TForm1::ExportTraktToExcelClick()
{
    if (exportRefused(PageControl1->isTabVisible(PageControl1->indexOf(TraktamenteSheet)),
                      tr("Finns inga traktamenten att överföra till Excel")))
        return;
    GridToExcel(StringGrid5, tr("Brastavik Traktamente, ") + Journal.ResbokName);
}

void TForm1::ExportFuelingToExcelClick()
{
    if (exportRefused(PageControl1->isTabVisible(PageControl1->indexOf(FuelSheet)),
                      tr("Finns inga drivmedelspåfyllningar att överföra till Excel")))
        return;
    GridToExcel(StringGrid6, tr("Brastavik Drivmedel, ") + Journal.ResbokName);
}

// --- .xls files -----------------------------------------------------------------------------

// The name to write, with the extension ".xls"; an existing file only with the user's yes. Empty
// when the user cancelled or declined.
QString TForm1::chooseXlsFile()
{
    const QString chosen = platform::Files().SaveFileCommandAsks(this, tr("Spara som xls-fil"), QString(), tr("Excel (*.xls)"));
    if (chosen.isEmpty())
        return {};
    const QString path = WithXlsExtension(chosen);
    if (QFileInfo::exists(path)
        && !ShowWarningYesNoDialog(tr("Filen %1 finns redan.\nVill du skriva över den?").arg(QDir::toNativeSeparators(path))))
        return {};
    return path;
}

// Writes the workbook and opens it; a failed write names the file and opens nothing. A saved file
// the desktop cannot open is reported with where it lies, when the desktop says so (the "Excel"
// commands have their own text). True when the file was written.
bool TForm1::writeAndOpenXls(const QString& path, const std::vector<platform::XlsSheet>& sheets)
{
    SetBusyCursor();
    const platform::XlsResult written = platform::WriteXlsWorkbook(path, sheets);
    RestoreCursor();
    if (!written) {
        ShowErrorDialog(tr("Kunde inte spara %1.\n%2").arg(QDir::toNativeSeparators(path), written.error));
        return false;
    }
    platform::OpenOrTell(QUrl::fromLocalFile(path), this, [this](const QString& failure) { ShowErrorDialog(failure); });
    return true;
}

void TForm1::saveGridXls(QTableView* grid, const QString& sheetName)
{
    const DisplayedGrid shown = DisplayedGrid::OfView(*grid);
    // Refused before anything is asked or written: a cut-off sheet would look complete.
    if (shown.rowCount() > platform::kXlsMaxRows) {
        ShowErrorDialog(tr("Tabellen har %1 rader; en xls-fil rymmer högst %2 rader. Välj en kortare period.")
                            .arg(shown.rowCount()).arg(platform::kXlsMaxRows));
        return;
    }
    const QString path = chooseXlsFile();
    if (path.isEmpty())
        return;
    writeAndOpenXls(path, {GridSheet(shown, sheetName)});
}

void TForm1::SaveResbokXLSClick()
{
    if (exportRefused(!Journal.ResbokData.empty() && StringGrid1->model()->rowCount() > 0,
                      tr("Finns ingen körjournaldata att överföra till Excel")))
        return;
    saveGridXls(StringGrid1, tr("Brastavik Körjournal, ") + Journal.ResbokName);
}

void TForm1::SavePlacesXLSClick()
{
    if (exportRefused(PlacesReg && !PlacesReg->Places().empty() && StringGrid2->model()
                          && StringGrid2->model()->rowCount() > 0,
                      tr("Finns ingen platseditordata att överföra till Excel")))
        return;
    saveGridXls(StringGrid2, tr("Brastavik Platseditor data"));
}

void TForm1::SaveWorkXLSClick()
{
    if (exportRefused(PageControl1->isTabVisible(PageControl1->indexOf(WorkSheet)),
                      tr("Finns ingen arbetsjournal att överföra till Excel")))
        return;
    saveGridXls(StringGrid3, tr("Brastavik Arbetsjournal, ") + Journal.ResbokName);
}

void TForm1::SavePayXLSClick()
{
    if (exportRefused(PageControl1->isTabVisible(PageControl1->indexOf(PaySheet)),
                      tr("Finns inga betalstationspasseringar att överföra till Excel")))
        return;
    saveGridXls(StringGrid4, tr("Brastavik Betalstationer, ") + Journal.ResbokName);
}

void TForm1::SaveTraktXLSClick()
{
    if (exportRefused(PageControl1->isTabVisible(PageControl1->indexOf(TraktamenteSheet)),
                      tr("Finns inga traktamenten att överföra till Excel")))
        return;
    saveGridXls(StringGrid5, tr("Brastavik Traktamente, ") + Journal.ResbokName);
}

void TForm1::SaveFuelXLSClick()
{
    if (exportRefused(PageControl1->isTabVisible(PageControl1->indexOf(FuelSheet)),
                      tr("Finns inga drivmedelspåfyllningar att överföra till Excel")))
        return;
    saveGridXls(StringGrid6, tr("Brastavik Drivmedel, ") + Journal.ResbokName);
}

// --- Clipboard ------------------------------------------------------------------------------

void TForm1::GridToClipboard(QTableView* grid, bool selectedOnly)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !grid->model())
        return;
    const DisplayedGrid shown = DisplayedGrid::OfView(*grid);
    QString text;
    if (!selectedOnly) {
        text = GridClipboardText(shown);
    } else {
        const auto rows = selectedRows(*grid);
        if (!rows)
            return;
        text = GridClipboardText(shown, rows->first, rows->second);
    }
    clipboard->setText(text);
}

void TForm1::CopyLoggClick()
{
    if (!Journal.ResbokData.empty())
        GridToClipboard(StringGrid1, false);
}

void TForm1::CopySelectedLoggClick()
{
    if (!Journal.ResbokData.empty())
        GridToClipboard(StringGrid1, true);
}

void TForm1::CopyWorkClick()
{
    if (!Journal.ResbokData.empty())
        GridToClipboard(StringGrid3, false);
}

void TForm1::CopySelectedWorkClick()
{
    if (!Journal.ResbokData.empty())
        GridToClipboard(StringGrid3, true);
}

void TForm1::CopyTraktClick()
{
    GridToClipboard(StringGrid5, false);
}

void TForm1::CopyPayClick()
{
    GridToClipboard(StringGrid4, false);
}

// The work grid's "copy selection" is offered only when the selection spans more than one row.
void TForm1::PopupMenu2Popup()
{
    const auto rows = selectedRows(*StringGrid3);
    const bool several = rows && rows->second - rows->first > 0;
    if (QAction* a = action("CopySelectedWork")) {
        a->setEnabled(several);
        a->setVisible(several);
    }
}

// The grids' popup menus with the copy commands; other commands of the same popups join them
// where their areas are built.
void TForm1::buildExportMenus()
{
    auto popup = [this](QTableView* grid, const char* name, void (TForm1::*onPopup)()) {
        QMenu* menu = grid->findChild<QMenu*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (!menu) {
            menu = new QMenu(grid);
            menu->setObjectName(QString::fromLatin1(name));
            grid->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(grid, &QWidget::customContextMenuRequested, menu, [this, grid, menu, onPopup](const QPoint& pos) {
                if (onPopup)
                    (this->*onPopup)();
                menu->popup(grid->viewport()->mapToGlobal(pos));
            });
        }
        return menu;
    };
    QMenu* trips = popup(StringGrid1, "PopupMenu1", nullptr);
    addCommand(trips, tr("Kopiera Körjournal till utklipp"), "CopyLogg", &TForm1::CopyLoggClick);
    addCommand(trips, tr("Kopiera markerad Körjournal till utklipp"), "CopySelectedLogg", &TForm1::CopySelectedLoggClick);
    QMenu* work = popup(StringGrid3, "PopupMenu2", &TForm1::PopupMenu2Popup);
    addCommand(work, tr("Kopiera Arbetsjournal till utklipp"), "CopyWork", &TForm1::CopyWorkClick);
    addCommand(work, tr("Kopiera markerad arbetsjournal till utklipp"), "CopySelectedWork", &TForm1::CopySelectedWorkClick);
    addCommand(popup(StringGrid5, "PopupMenu4", nullptr), tr("Kopiera Traktementdata till utklipp"), "CopyTrakt",
               &TForm1::CopyTraktClick);
    addCommand(popup(StringGrid4, "PopupMenu5", nullptr), tr("Kopiera Betalstationer till utklipp"), "CopyPay",
               &TForm1::CopyPayClick);
}

// --- KML ------------------------------------------------------------------------------------

void TForm1::KmlOpensInGoogleEarth(std::function<void(bool opens)> answer)
{
    platform::Desktop().QueryDefaultHandler(QStringLiteral("application/vnd.google-earth.kml+xml"), this,
                                            [answer = std::move(answer)](const QString& program) { answer(!program.isEmpty()); });
}

namespace {

// Writes a KML file of the private temporary folder, replacing the previous one; false when the
// write failed.
bool writeKml(const QString& name, const QByteArray& document, QString& path, QString& error)
{
    path = platform::privateTempFolder() + name;
    const platform::WriteResult written = platform::writeFileAtomically(path, document);
    error = written.error;
    return written.ok;
}

} // namespace

namespace {

// Nothing on the desktop for .kml files: the command says so instead of doing nothing.
void sayNoKmlProgram(TForm1& form)
{
    form.ShowInfoDialog(TForm1::tr("Inget program för KML-filer (till exempel Google Earth) är installerat, "
                                   "så kartdata kan inte visas."));
}

} // namespace

// Both map commands first ask the desktop for a program for .kml files; the file is written and
// opened when it has answered, from what is shown then.
void TForm1::ShowGoogleEarthClick()
{
    const auto hasTrips = [this] { return !Journal.ResbokData.empty() && StringGrid1->model()->rowCount() > 0; };
    if (!hasTrips())
        return;
    KmlOpensInGoogleEarth([this, hasTrips](bool opens) {
        if (!opens) {
            sayNoKmlProgram(*this);
            return;
        }
        if (!hasTrips())
            return;
        writeAndOpenKml(QStringLiteral("resbok.kml"),
                        TripsKml(DisplayedGrid::OfView(*StringGrid1), ResbokIndex(), Journal.ResbokData));
    });
}

void TForm1::ShowPlacesInGoogleEarthClick()
{
    const auto hasPlaces = [this] { return PlacesReg && !PlacesReg->Places().empty(); };
    if (!hasPlaces())
        return;
    KmlOpensInGoogleEarth([this, hasPlaces](bool opens) {
        if (!opens) {
            sayNoKmlProgram(*this);
            return;
        }
        if (!hasPlaces())
            return;
        writeAndOpenKml(QStringLiteral("places.kml"), PlacesKml(PlacesReg->Places().records()));
    });
}

void TForm1::writeAndOpenKml(const QString& name, const QByteArray& document)
{
    QString path, error;
    if (!writeKml(name, document, path, error)) {
        ShowErrorDialog(tr("Kunde inte spara %1.\n%2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    platform::OpenOrTell(QUrl::fromLocalFile(path), this, [this](const QString& failure) { ShowErrorDialog(failure); });
}

// --- Printing -------------------------------------------------------------------------------

void TForm1::PrintResbokClick()
{
    printGrid(StringGrid1, true);
}

void TForm1::PrintWorkClick()
{
    printGrid(StringGrid3, false);
}

void TForm1::printGrid(QTableView* grid, bool tripPrint)
{
    if (Journal.ResbokData.empty() || !grid->model() || grid->model()->rowCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    FitFrameworkDialog(dialog);  // the printer's name and the options whole
    if (ExecModal(dialog) != QDialog::Accepted || printer.printerState() == QPrinter::Active)
        return;

    EnableStatusWindow(true);
    DisplayStatus(tr("Förbereder utskrift..."));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(tripPrint ? tr("Körjournal") : tr("Arbetsjournal"));
    printer.setResolution(1200);

    const QLocale locale;
    const QString printed = locale.toString(Now(), QLocale::ShortFormat);
    PrintHeading heading;
    heading.title = tripPrint ? tr("Körjournal") : tr("Arbetsjournal");
    heading.journalLine = tr("Körjournal: ") + Journal.ResbokName + tr("     Period: ")
                          + locale.toString(DatePicker1->date(), QLocale::ShortFormat) + QStringLiteral(" - ")
                          + locale.toString(DatePicker2->date(), QLocale::ShortFormat);
    if (tripPrint) {
        const bool b = CheckBox1->isChecked(), p = CheckBox2->isChecked(), w = CheckBox3->isChecked();
        heading.secondLine = tr("Inkluderade restyper: ") + IncludedTypesText(b, p, w) + tr("     Utskriftsdatum: ") + printed;
        heading.distanceLine = tr("Körsträckor under perioden: ")
                               + (Grids ? PeriodDistancesText(b, p, w, Grids->distance_t, Grids->distance_p, Grids->distance_w)
                                        : QString());
    } else {
        heading.secondLine = tr("Utskriftsdatum: ") + printed;
    }
    heading.logo = ResbokLogo(450);

    bool drawn = false;
    QString failure;
    QPainter painter;
    try {
        if (painter.begin(&printer)) {
            drawn = PrintDisplayedGrid(printer, painter, DisplayedGrid::OfView(*grid), heading, [this](int page, int pages) {
                DisplayStatus(tr("Skriver ut sida %1 av %2").arg(page).arg(pages));
            });
        }
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    CloseStatus(true);
    // A print that failed half-way is cancelled, never finished as if it were whole.
    if (!drawn) {
        if (painter.isActive())
            printer.abort();
        ShowErrorDialog(tr("Utskriften misslyckades och avbröts.") + (failure.isEmpty() ? QString() : QStringLiteral("\n") + failure));
        return;
    }
    if (!painter.end()) {
        printer.abort();
        ShowErrorDialog(tr("Utskriften kunde inte avslutas och avbröts."));
    }
}

} // namespace resbok
