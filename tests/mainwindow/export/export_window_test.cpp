// The export commands of a real window over a journal read from the data folder: .xls files
// read back by an independent reader, the spreadsheet commands, the clipboard, KML and the print.

#include "../form_fixture.h"
#include "mainwindow/export/displayed_grid.h"
#include "mainwindow/grid/grid_models.h"
#include "platform/data_folder.h"
#include "support/export/xls_reader.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/places_bytes.h"
#include "journal/places/places_file.h"
#include "support/window/fake_desktop_helper.h"
#include "support/window/window_fakes.h"
#include "mainwindow/status_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <thread>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace export_window_test {

using namespace resbok;
using namespace resbok::test;

namespace {

// The one journal's id. It names the file in the data folder and selects the journal as the active
// unit, so both places must use the same value.
constexpr quint64 kId = 0xE7;

// The fixture opens a real window over one small journal of known trips, and the tests trigger its
// commands by name. Fakes stand in for the desktop, the file chooser and the modal dialogs: they
// supply answers set beforehand and record what they were asked. The written files are then read
// back and held against the cells of the grid.
class ExportWindowTest : public FormTest {
protected:
    // Five trips in March 2024 between named places; today is 2 May.
    std::unique_ptr<TForm1> WindowWithJournal(const QString& name = QStringLiteral("Firmabilen ÅÄÖ: [grå]"))
    {
        fixture::HeaderSpec h;
        h.id = kId;
        h.name = name;
        h.numRecords = 5;
        QByteArray bytes = fixture::headerBytes(h);
        for (int i = 0; i < 5; ++i) {
            // Trip i has a distance of 1000 * (i + 1) metres and ends 0.01 degrees of latitude
            // further north than the one before, from 57.71 to 57.75. Each row can thus be told
            // apart in the files read back.
            fixture::TripSpec t = fixture::tripAt(fixture::days(2024, 3, 1 + i, 8), 30, 1000.0f * (i + 1));
            t.startName = QStringLiteral("Start %1").arg(i);
            t.endName = QStringLiteral("Mål %1").arg(i);
            t.endLat = 57.71f + 0.01f * i;
            bytes += fixture::tripBytes(t);
        }
        // A test may call this more than once. A journal left from the previous call would be
        // opened by the new window's first tick, so such files are removed before it starts.
        for (const QString& left : QDir(data.path()).entryList({QStringLiteral("Log_*")}, QDir::Files))
            QFile::remove(data.path() + QLatin1Char('/') + left);
        auto form = Started();
        // Written after the first tick, which opens the only journal of the folder by itself.
        EXPECT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + JournalFileName(kId),
                                       fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
        EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
        // The load reads whichever unit is active, so the unit is set first.
        form->Journal.ActiveUnit = kId;
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        form->UnitSelected();  // the journal's commands, as a switch leaves them
        return form;
    }

    ScriptedDialogs& Dialogs() { return *dialogs; }
    static QString Cell(QTableView* grid, int row, int column)
    {
        // The column is the model's own index, so moving or hiding columns in the view does not
        // change which text is returned.
        return grid->model()->index(row, column).data().toString();
    }
    // The print dialog's step: print to this PDF file.
    static ScriptedModalRunner::Step PrintTo(const QString& pdf)
    {
        // The path is captured by value, because the step runs after this function has returned.
        return [pdf](QDialog& dialog) {
            auto& print = dynamic_cast<QPrintDialog&>(dialog);
            print.printer()->setOutputFormat(QPrinter::PdfFormat);
            print.printer()->setOutputFileName(pdf);
            // The dialog is never operated. Returning Accepted makes the window print with the
            // settings just made on the dialog's printer.
            return int(QDialog::Accepted);
        };
    }
    QString Out(const QString& name) { QDir().mkpath(out.path()); return out.filePath(name); }

    // The files chosen in the chooser go here, apart from the journals in the data folder, and the
    // folder is deleted along with the fixture.
    QTemporaryDir out;
};

TEST_F(ExportWindowTest, TripXlsHoldsTheGridAsShownAndOpensIt)
{
    auto form = WindowWithJournal();
    QTableView* grid = form->StringGrid1;
    ASSERT_EQ(grid->model()->rowCount(), 5);
    // The user moved "Körsträcka" to the front and hid "Ärende": the file follows the screen.
    grid->horizontalHeader()->moveSection(1, 0);
    // Hiding takes the model's column index. Column 8 also stands in place 8, since the move above
    // swapped just the first two.
    grid->horizontalHeader()->hideSection(8);

    RecordingDesktopOpener desktop;
    ScriptedFileChooser files;
    // The chosen name has another extension. The export must go to resa.xls instead and leave no
    // resa.txt behind.
    files.answers = {Out(QStringLiteral("resa.txt"))};
    form->action("SaveResbokXLS")->trigger();

    const QString written = Out(QStringLiteral("resa.xls"));
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(written));
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("resa.txt"))));

    const XlsReadBook book = ReadXls(written);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    ASSERT_EQ(book.sheets.size(), 1u);
    // Sheet names may have at most 31 characters, and this one has exactly 31. The cut also falls
    // before the colon and brackets of the journal's name, which a sheet name may not contain.
    EXPECT_EQ(book.sheets[0].name, QStringLiteral("Brastavik Körjournal, Firmabile"));
    const auto& rows = book.sheets[0].rows;
    // One column is hidden and must be missing from the file.
    const int columns = grid->model()->columnCount() - 1;
    // Five trips below one header row.
    ASSERT_EQ(int(rows.size()), 6);
    EXPECT_EQ(rows[0][0].text, QStringLiteral("Körsträcka"));
    EXPECT_TRUE(rows[0][0].bold);
    for (int r = 0; r < 5; ++r) {
        ASSERT_EQ(int(rows[std::size_t(r + 1)].size()), columns);
        for (int v = 0; v < columns; ++v) {
            // Turns a column of the file into the model's column, stepping over the hidden one in
            // place 8. File column 0 gives model column 1 and 1 gives 0, because of the move,
            // while file column 8 is read from place 9.
            const int logical = grid->horizontalHeader()->logicalIndex(v + (v >= 8 ? 1 : 0));
            const QString shown = Cell(grid, r, logical);
            const XlsReadCell& cell = rows[std::size_t(r + 1)][std::size_t(v)];
            // A cell is stored either as a number or as text. Numbers are compared through the
            // parsed screen text, so the file may not carry more decimals than the grid shows.
            if (cell.number) {
                bool ok = false;
                EXPECT_DOUBLE_EQ(cell.value, NumberOfCellText(shown, &ok)) << r << "," << v;
                EXPECT_TRUE(ok);
            } else {
                EXPECT_EQ(cell.text, shown) << r << "," << v;
            }
        }
        // The distance column was moved to the front. Stored as text, it could not be summed in a
        // spreadsheet.
        EXPECT_TRUE(rows[std::size_t(r + 1)][0].number) << "distances are numbers";
    }
}

// The .xls export forms a grid's texts on several threads: a reader for another thread forms
// the texts the grid shows, header included, in the order shown.
TEST_F(ExportWindowTest, GridTextsFormedOnAnotherThreadAreTheShownOnes)
{
    auto form = WindowWithJournal();
    QTableView* grid = form->StringGrid1;
    grid->horizontalHeader()->moveSection(3, 0);
    grid->horizontalHeader()->hideSection(8);
    const DisplayedGrid shown = DisplayedGrid::OfView(*grid);
    // The reader is obtained on the window's thread and then handed to the other one, which forms
    // the texts through it alone.
    const auto text = shown.threadText();
    ASSERT_TRUE(text);
    QStringList expected;
    for (int r = 0; r < shown.rowCount(); ++r)
        for (int c = 0; c < shown.columnCount(); ++c)
            expected << shown.text(r, c);
    QStringList formed;
    // The thread is joined at once, so the captured list is never used by two threads at the same
    // time, and it is complete when compared.
    std::thread([&] {
        for (int r = 0; r < shown.rowCount(); ++r) {
            for (int c = 0; c < shown.columnCount(); ++c) {
                QString out;
                text(r, c, out);
                formed << out;
            }
        }
    }).join();
    EXPECT_EQ(formed, expected);
    // The row count includes the header. It also shows that the lists compared above were not
    // empty.
    EXPECT_EQ(shown.rowCount(), 6);
}

TEST_F(ExportWindowTest, ExistingFileIsReplacedOnlyAfterYesAndAFailedWriteOpensNothing)
{
    auto form = WindowWithJournal();
    RecordingDesktopOpener desktop;
    ScriptedFileChooser files;
    const QString path = Out(QStringLiteral("befintlig.xls"));
    // The old content is no workbook, so a later successful read proves that the file was
    // replaced.
    ASSERT_TRUE(fixture::writeFile(path, "old"));

    // The name is given without its extension, so the question can only concern the file if it is
    // asked after .xls has been added.
    files.answers = {Out(QStringLiteral("befintlig"))};
    Dialogs().answers = {mr::No};
    form->action("SaveResbokXLS")->trigger();
    ASSERT_EQ(Dialogs().shown.size(), 1u);
    EXPECT_EQ(Dialogs().shown[0].kind, DialogKind::WarningYesNo);
    EXPECT_TRUE(Dialogs().shown[0].text.contains(QStringLiteral("befintlig.xls")));
    EXPECT_EQ(fixture::readFile(path), QByteArray("old"));
    EXPECT_TRUE(desktop.opened.empty());

    files.answers = {path};
    Dialogs().answers = {mr::Yes};
    form->action("SaveResbokXLS")->trigger();
    // After Yes the same path must hold a readable workbook, and this is the first time anything
    // is opened.
    EXPECT_TRUE(ReadXls(path).ok);
    EXPECT_EQ(desktop.opened.size(), 1u);

    // A name that cannot be written (here a folder holding an older export): the error names
    // it, what was there stays, and nothing is opened as if it were the export.
    const QString blocked = Out(QStringLiteral("upptagen.xls"));
    // A folder that has the export's name and is not empty cannot be replaced by a file, so the
    // write fails after the user has agreed to it.
    QDir().mkpath(blocked);
    ASSERT_TRUE(fixture::writeFile(blocked + QStringLiteral("/gammal.xls"), "older"));
    files.answers = {blocked};
    Dialogs().shown.clear();
    Dialogs().answers = {mr::Yes};
    form->action("SaveResbokXLS")->trigger();
    // Two dialogs are expected: first the question about the existing name, then the error.
    ASSERT_EQ(Dialogs().shown.size(), 2u);
    EXPECT_EQ(Dialogs().shown[1].kind, DialogKind::Error);
    EXPECT_TRUE(Dialogs().shown[1].text.contains(blocked)) << Dialogs().shown[1].text.toStdString();
    EXPECT_EQ(fixture::readFile(blocked + QStringLiteral("/gammal.xls")), QByteArray("older"));
    // Still the one from the successful export.
    EXPECT_EQ(desktop.opened.size(), 1u);
}

TEST_F(ExportWindowTest, NothingToExportWarnsAndAsksNothing)
{
    auto form = WindowWithJournal();
    RecordingDesktopOpener desktop;
    ScriptedFileChooser files;
    form->ComboBox6->setCurrentIndex(3);  // "Denna månaden": no trips in May, only the header row
    ASSERT_EQ(form->StringGrid1->model()->rowCount(), 0);
    // The load made places of the trips' ends; the user deletes them one by one.
    ASSERT_GT(form->StringGrid2->model()->rowCount(), 0);
    while (form->StringGrid2->model()->rowCount() > 0)
        form->DeletePlaceLine(0);

    struct Case { const char* command; const char* warning; };
    // Saving to a file and opening in the spreadsheet share one warning for each grid. The places
    // have just the save command in this list.
    const Case cases[] = {
        {"SaveResbokXLS", "Finns ingen körjournaldata att överföra till Excel"},
        {"ExportExcel", "Finns ingen körjournaldata att överföra till Excel"},
        {"SaveWorkXLS", "Finns ingen arbetsjournal att överföra till Excel"},
        {"ExportWorkToExcel", "Finns ingen arbetsjournal att överföra till Excel"},
        {"SavePayXLS", "Finns inga betalstationspasseringar att överföra till Excel"},
        {"ExportPayStationToExcel", "Finns inga betalstationspasseringar att överföra till Excel"},
        {"SaveTraktXLS", "Finns inga traktamenten att överföra till Excel"},
        {"ExportTraktToExcel", "Finns inga traktamenten att överföra till Excel"},
        {"SaveFuelXLS", "Finns inga drivmedelspåfyllningar att överföra till Excel"},
        {"ExportFuelingToExcel", "Finns inga drivmedelspåfyllningar att överföra till Excel"},
        {"SavePlacesXLS", "Finns ingen platseditordata att överföra till Excel"},
    };
    for (const Case& c : cases) {
        Dialogs().shown.clear();
        form->action(c.command)->trigger();
        ASSERT_EQ(Dialogs().shown.size(), 1u) << c.command;
        EXPECT_EQ(Dialogs().shown[0].kind, DialogKind::Warning) << c.command;
        EXPECT_EQ(Dialogs().shown[0].text, QString::fromUtf8(c.warning)) << c.command;
    }
    // The check for data comes before the file chooser, so the user is not asked for a name that
    // would not be used.
    EXPECT_TRUE(files.captions.isEmpty());
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(ExportWindowTest, SpreadsheetCommandsShownWithAHandlerAndOpenAPrivateWorkbook)
{
    // The desktop answers late: until it has, the commands are hidden as with no program, and
    // they appear when a program is named.
    RecordingDesktopOpener desktop;
    // Questions to the desktop are held back until answerQueries is called, which lets the test
    // look at the window while the answer is still pending.
    desktop.holdQueries = true;
    // The first round has no program for the type and the second has one. Before the answer both
    // must look the same, and afterwards they must differ.
    for (const bool program : {false, true}) {
        desktop.handlers.clear();
        if (program)
            desktop.handlers.insert(QStringLiteral("application/vnd.ms-excel"), QStringLiteral("kalkyl.desktop"));
        auto form = WindowWithJournal();
        EXPECT_FALSE(form->ExcelOleConnection);
        EXPECT_FALSE(form->action("ExportExcel")->isVisible());
        EXPECT_FALSE(form->action("ExportFuelingToExcel")->isVisible());
        // The question must already have been put, or the hidden commands would prove nothing
        // about a late answer.
        ASSERT_TRUE(desktop.queried.contains(QStringLiteral("application/vnd.ms-excel")));
        desktop.answerQueries();
        EXPECT_EQ(form->ExcelOleConnection, program);
        EXPECT_EQ(form->action("ExportExcel")->isVisible(), program);
        EXPECT_EQ(form->action("ExportFuelingToExcel")->isVisible(), program);
    }
    // The program registered in the second round is still there, so this window finds it without
    // the answer being held back.
    desktop.holdQueries = false;
    auto form = WindowWithJournal();
    ASSERT_TRUE(WaitFor([&] { return form->ExcelOleConnection; }));
    EXPECT_TRUE(form->action("ExportExcel")->isVisible());

    form->action("ExportExcel")->trigger();
    ASSERT_EQ(desktop.opened.size(), 1u);
    const QString path = desktop.opened[0].toLocalFile();
    // The workbook is made without asking for a name, so it has to lie in the program's private
    // folder for temporary files.
    EXPECT_TRUE(path.startsWith(platform::privateTempFolder())) << path.toStdString();
    const XlsReadBook book = ReadXls(path);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    ASSERT_EQ(book.sheets[0].rows.size(), 6u);
    // Row 5 of the sheet is trip 4 of the grid, because the header takes row 0.
    EXPECT_EQ(book.sheets[0].rows[5][2].text, Cell(form->StringGrid1, 4, 2));
    // The file lies outside the fixture's own folders, so the test removes it itself.
    QFile::remove(path);

    // No program took the file: the user is told, when the desktop has said so.
    desktop.answer = false;
    form->action("ExportExcel")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Dialogs().shown.empty(); }));
    EXPECT_EQ(Dialogs().shown.back().kind, DialogKind::Error);
    EXPECT_EQ(Dialogs().shown.back().text, QStringLiteral("Kan ej skapa OLE koppling till Excel"));
    QFile::remove(desktop.opened.back().toLocalFile());
}

// The export itself succeeds here and just the opening fails, so the message has to give the path
// where the user finds the finished file.
TEST_F(ExportWindowTest, ASavedFileTheDesktopCannotOpenIsReportedWithWhereItLies)
{
    auto form = WindowWithJournal();
    RecordingDesktopOpener desktop;
    desktop.answer = false;
    ScriptedFileChooser files;
    files.answers = {Out(QStringLiteral("resa"))};
    form->action("SaveResbokXLS")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Dialogs().shown.empty(); }));
    ASSERT_EQ(Dialogs().shown.size(), 1u);
    EXPECT_EQ(Dialogs().shown[0].kind, DialogKind::Error);
    const QString text = Dialogs().shown[0].text;
    // The text about OLE belongs to the commands that go straight to the spreadsheet. A saved file
    // needs its own explanation.
    EXPECT_FALSE(text.contains(QStringLiteral("OLE"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("xls-filer"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(Out(QStringLiteral("resa.xls"))))) << text.toStdString();

    // Nothing on the desktop opens .kml: the map commands say so instead of doing nothing.
    form->action("ShowGoogleEarth")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Dialogs().shown.size() >= 2; }));
    // The wait accepts two or more dialogs, so the exact count is checked afterwards to catch a
    // message shown twice.
    ASSERT_EQ(Dialogs().shown.size(), 2u);
    EXPECT_EQ(Dialogs().shown[1].kind, DialogKind::Info);
    EXPECT_TRUE(Dialogs().shown[1].text.contains(QStringLiteral("KML"))) << Dialogs().shown[1].text.toStdString();
    // A map program that does not start: where the file lies.
    desktop.handlers.insert(QStringLiteral("application/vnd.google-earth.kml+xml"), QStringLiteral("karta.desktop"));
    form->action("ShowGoogleEarth")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Dialogs().shown.size() >= 3; }));
    // The type now has a program, but the desktop still answers no. The command gets further than
    // before and reports the file it wrote.
    ASSERT_EQ(Dialogs().shown.size(), 3u);
    EXPECT_TRUE(Dialogs().shown[2].text.contains(QStringLiteral("resbok.kml"))) << Dialogs().shown[2].text.toStdString();
}

// The desktop's own xdg-open, slow to find that nothing opens .xls files (a busy machine): the
// window runs on meanwhile, and the refusal is told when it comes.
TEST_F(ExportWindowTest, ASavedFileTheDesktopRefusesLateIsStillReported)
{
    FakeDesktopHelper xdgOpen(QStringLiteral("xdg-open"), kWaitForGate + "exit 3");
    auto form = WindowWithJournal();
    ScriptedFileChooser files;
    files.answers = {Out(QStringLiteral("sen"))};
    form->action("SaveResbokXLS")->trigger();
    ASSERT_TRUE(WaitFor([&] { return xdgOpen.started(); }));
    bool handled = false;
    // A timer of zero runs from the event loop. If it fires while the helper is still blocked, the
    // window is not waiting for the helper.
    QTimer::singleShot(0, form.get(), [&] { handled = true; });
    ASSERT_TRUE(WaitFor([&] { return handled; }));
    // Nothing may be reported before the helper has given its verdict.
    EXPECT_TRUE(Dialogs().shown.empty());
    xdgOpen.release();
    ASSERT_TRUE(WaitFor([&] { return !Dialogs().shown.empty(); }));
    EXPECT_EQ(Dialogs().shown[0].kind, DialogKind::Error);
    EXPECT_TRUE(Dialogs().shown[0].text.contains(QDir::toNativeSeparators(Out(QStringLiteral("sen.xls")))))
        << Dialogs().shown[0].text.toStdString();
}

TEST_F(ExportWindowTest, ClipboardHoldsTheHeaderAndTheSelectedRows)
{
    auto form = WindowWithJournal();
    QTableView* grid = form->StringGrid1;
    const int columns = grid->model()->columnCount();
    // The selection covers rows 2 and 3 across the full width of the grid.
    grid->selectionModel()->select(QItemSelection(grid->model()->index(2, 0), grid->model()->index(3, columns - 1)),
                                   QItemSelectionModel::ClearAndSelect);
    form->action("CopySelectedLogg")->trigger();
    const QString text = QApplication::clipboard()->text();
    ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    // The last line end is cut off first, otherwise the split would give a fourth, empty line.
    // What is left is the header and two rows.
    const QStringList lines = text.chopped(2).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Restyp\tKörsträcka\tStartpunkt")));
    QStringList third;
    for (int c = 0; c < columns; ++c)
        third << Cell(grid, 2, c);
    EXPECT_EQ(lines[1], third.join(QLatin1Char('\t')));
    for (const QString& line : lines)
        EXPECT_EQ(line.count(QLatin1Char('\t')), columns - 1);

    // This command copies the whole grid and ignores the selection that still stands: the header
    // and five trips make six lines.
    form->action("CopyLogg")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().count(QStringLiteral("\r\n")), 6);

    // Ctrl+C over two rows of the work grid copies them with its header; over one row the key
    // is the grid's own.
    // Business trips, each starting where the one before ended: a visit, so a work row, between
    // each two.
    auto& trips = form->Journal.ResbokData;
    for (std::size_t i = 0; i < trips.size(); ++i) {
        // The types and positions are changed in memory, not in the file, so the journal is not
        // loaded again.
        trips[i].travel_type = trips[i].slut_travel_type = t_buisness;
        if (i > 0) {
            trips[i].o_start_lat = trips[i - 1].o_slut_lat;
            trips[i].o_start_lon = trips[i - 1].o_slut_lon;
        }
    }
    // The grids still show the trips as loaded. They have to be built again before the work grid
    // can show the visits.
    form->UpdateResbokStringGrid(false);
    QTableView* work = form->StringGrid3;
    ASSERT_GE(work->model()->rowCount(), 2);
    work->selectionModel()->select(QItemSelection(work->model()->index(0, 0), work->model()->index(1, 0)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(work, Qt::Key_C, Qt::ControlModifier);
    // The header and the two selected rows.
    EXPECT_EQ(QApplication::clipboard()->text().count(QStringLiteral("\r\n")), 3);
    // Cleared so that the text of the previous copy cannot be taken for the result of the next
    // one.
    QApplication::clipboard()->clear();
    work->selectRow(0);
    QTest::keyClick(work, Qt::Key_C, Qt::ControlModifier);
    // With one row selected the key gives no line ends at all, so the window's own copy with a
    // header did not run.
    EXPECT_EQ(QApplication::clipboard()->text().count(QStringLiteral("\r\n")), 0);
}

TEST_F(ExportWindowTest, KmlOfTripsWrittenForTheMapProgram)
{
    auto form = WindowWithJournal();
    RecordingDesktopOpener desktop;
    // Answers the message that the first attempt shows when no program is registered for .kml.
    Dialogs().answers = {mr::OK};
    form->action("ShowGoogleEarth")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Dialogs().shown.empty(); }));
    EXPECT_TRUE(desktop.opened.empty()) << "no program for .kml: nothing is written or opened";

    // The program is registered while the window is open, so the command has to ask the desktop
    // again instead of keeping its first answer.
    desktop.handlers.insert(QStringLiteral("application/vnd.google-earth.kml+xml"), QStringLiteral("karta.desktop"));
    form->action("ShowGoogleEarth")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !desktop.opened.empty(); }));
    ASSERT_EQ(desktop.opened.size(), 1u);
    const QString path = desktop.opened[0].toLocalFile();
    // The name is fixed and not chosen by the user, and the file lies in the private temporary
    // folder.
    EXPECT_EQ(path, platform::privateTempFolder() + QStringLiteral("resbok.kml"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList names, coordinates;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("name"))
            names << xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QStringLiteral("coordinates"))
            coordinates << xml.readElementText();
    }
    // Broken XML would end the loop early, so the reader's error comes before the counts.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(names.size(), 5);
    // The index counts trips from 1, and type and distance are the texts shown in the grid.
    EXPECT_EQ(names[0], QStringLiteral("Index: 1 Restyp: ") + Cell(form->StringGrid1, 0, 0)
                            + QStringLiteral(" Körsträcka: ") + Cell(form->StringGrid1, 0, 1) + QStringLiteral("km"));
    // The line goes from start to end, with longitude before latitude and no height. The trips
    // share their start, and the third ends at 57.71 + 0.02 = 57.73.
    EXPECT_EQ(coordinates[0], QStringLiteral("11.97000,57.70000 12.00000,57.71000"));
    EXPECT_EQ(coordinates[2], QStringLiteral("11.97000,57.70000 12.00000,57.73000"));
}

TEST_F(ExportWindowTest, PrintToPdfShowsTheHeadingAndTheRows)
{
    auto form = WindowWithJournal();
    const QString pdf = Out(QStringLiteral("utskrift.pdf"));
    ScriptedModalRunner modal;
    modal.then(PrintTo(pdf));
    form->action("PrintResbok")->trigger();
    EXPECT_EQ(modal.shown, QStringList {QStringLiteral("PrintDialog1")});

    QProcess text;
    // The layout option keeps the texts arranged as on the page, so a heading printed on one line
    // can be searched for as one line.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Körjournal: Firmabilen ÅÄÖ: [grå]"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Inkluderade restyper: Tjänst, Privat, Arbetsresa"))) << printed.toStdString();
    // Five rows are well below the 42 that fit on the first page.
    EXPECT_TRUE(printed.contains(QStringLiteral("Sida 1 av 1")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Starttid")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Mål 3")));
    // The fifth trip is the last one, so finding it shows that the rows were printed to the end.
    EXPECT_TRUE(printed.contains(Cell(form->StringGrid1, 4, 3))) << Cell(form->StringGrid1, 4, 3).toStdString();
}

} // namespace

namespace {

TEST_F(ExportWindowTest, PrintThatCannotStartIsReportedNotTakenForPrinted)
{
    auto form = WindowWithJournal();
    // The subfolder is never created, so the printer cannot open its output file and printing
    // fails at the start.
    const QString pdf = Out(QStringLiteral("saknas/utskrift.pdf"));
    ScriptedModalRunner modal;
    modal.then(PrintTo(pdf));
    form->action("PrintResbok")->trigger();
    ASSERT_EQ(Dialogs().shown.size(), 1u);
    EXPECT_EQ(Dialogs().shown[0].kind, DialogKind::Error);
    EXPECT_EQ(Dialogs().shown[0].text, QStringLiteral("Utskriften misslyckades och avbröts."));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // The status window must not be left standing after the failure.
    EXPECT_FALSE(form->StatusWindow->isVisible());
}

} // namespace

namespace {

TEST_F(ExportWindowTest, KmlOfThePlacesRegister)
{
    fixture::PlaceSpec office;
    office.lat = 57.71f;
    office.lon = 12.0f;
    office.radius = 200;
    office.name = QStringLiteral("Kontoret");
    office.travelType = t_work;
    // The register must be on disk before the window is made, because the helper below loads the
    // places while setting it up.
    ASSERT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + kPlacesFileName,
                                   fixture::zipOf({{QStringLiteral("Places.bin"),
                                                    fixture::placesEntry(5248, 1, {fixture::placeBytes(office)})}})));
    auto form = WindowWithJournal();
    RecordingDesktopOpener desktop;
    desktop.handlers.insert(QStringLiteral("application/vnd.google-earth.kml+xml"), QStringLiteral("karta.desktop"));
    form->action("ShowPlacesInGoogleEarth")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !desktop.opened.empty(); }));
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0].toLocalFile(), platform::privateTempFolder() + QStringLiteral("places.kml"));
    const QByteArray kml = fixture::readFile(desktop.opened[0].toLocalFile());
    QXmlStreamReader xml(kml);
    QStringList names;
    // readNext returns the kind of token it has moved to, so one condition both advances the
    // reader and picks the name elements.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("name"))
            names << xml.readElementText();
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The register may also hold places made from the trips' ends when the journal is loaded, so
    // the name is looked for among the others and the count is left open.
    EXPECT_TRUE(names.contains(QStringLiteral("Kontoret"))) << names.join(',').toStdString();
    // The place was written with the type t_work, and its circle must refer to the style of that
    // type.
    EXPECT_TRUE(kml.contains("<styleUrl>#Work</styleUrl>"));
}

} // namespace

}  // namespace export_window_test
