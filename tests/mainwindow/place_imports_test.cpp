// The place imports from the menu "In" against real files: place lines, journal texts and CSV
// lists reach the register (and "Places.bin"), the journal gets the imported trips, and a broken
// line is named without leaving anything half done.
#include "form_fixture.h"

#include "journal/places/places_file.h"
#include "journal/places/places_register.h"
#include "journal/records/text_field.h"
#include "journal/records/geo.h"
#include "mainwindow/status_window.h"
#include "support/files/full_disk.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/window/window_fakes.h"
#include "dialogs/csv_import_dialog.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTabWidget>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace place_imports_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0xA7;

class PlaceImportsTest : public FormTest {
protected:
    std::unique_ptr<TForm1> Window(bool withJournal)
    {
        MainFormOptions o = Options();
        o.placesTimings.step = std::chrono::milliseconds(2);
        auto form = Started(true, o);
        EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
        // The places process runs only where a test runs it: a write a test expects
        // (WritePlaces giving Written) is not one of a tick landing in an import's waits.
        ticks.Hold(form->Timer3);
        if (withJournal) {
            // Written after the first tick, which would open the only journal of the folder itself.
            fixture::HeaderSpec h;
            h.id = kId;
            h.name = QStringLiteral("Firmabilen");
            h.numRecords = 1;
            QByteArray bytes = fixture::headerBytes(h);
            bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 2, 1, 8), 30));
            EXPECT_TRUE(fixture::writeFile(File(JournalFileName(kId)),
                                           fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
            form->Journal.ActiveUnit = kId;
            // No tick during the load's waits may be what fills the place grid.
            form->Timer1->stop();
            EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
            WritePlaces(*form);
        }
        return form;
    }
    QString File(const QString& name) const { return data.path() + QLatin1Char('/') + name; }
    QString Write(const QString& name, const QByteArray& content) const
    {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    }
    // The CSV import looks addresses up on a worker: triggered, and waited for until its end has
    // been shown (the window's busy flag is given back last).
    static void ImportCsv(TForm1& form)
    {
        form.action("ImportPlacesCSV")->trigger();
        EXPECT_TRUE(WaitFor([&] { return !form.ChangeInProgress; }, 30000));
    }
    static QStringList Names(const PlacesRegister& reg)
    {
        QStringList out;
        for (const PlacesStruct& p : reg.Places().records())
            out << WcharToStr(p.place_name);
        return out;
    }
    ScriptedFileChooser files;
};

} // namespace

TEST_F(PlaceImportsTest, PlacesTxtFillsTheGridAndCountsRefusedLines)
{
    auto form = Window(false);
    files.answers = {Write("places.txt", "0;Lat_Namn;Beskrivning;Lat;Lon;Radie;Restyp\r\n"
                                         "1;Kontoret;Huvudkontor;59.30000;18.00000;100;0\r\n"
                                         "2;Fel;Negativ radie;59.40000;18.10000;-100;0\r\n"
                                         "3;Lagret;;59,50000;18,20000;250;4\r\n")};
    form->action("ImporteraPlacestxt1")->trigger();
    EXPECT_EQ(Names(*form->PlacesReg), (QStringList {"Kontoret", "Lagret"}));
    EXPECT_EQ(form->StringGrid2->model()->rowCount(), 2);
    const QString memo = form->StatusWindow->Memo1->toPlainText();
    EXPECT_TRUE(memo.contains("Antal platsdata: 2")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("Felaktiga platsrader som inte lästes in: 1 (rad 3)")) << memo.toStdString();
    EXPECT_FALSE(form->StatusWindow->isVisible());
    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
}

TEST_F(PlaceImportsTest, PlacesExportWritesANewFileAndNeverOverwritesOne)
{
    auto form = Window(false);
    files.answers = {Write("places.txt", "0;Lat_Namn;Beskrivning;Lat;Lon;Radie;Restyp\r\n"
                                         "1;Kontoret;;59.30000;18.00000;100;0\r\n"
                                         "2;Lagret;;59.50000;18.20000;250;4\r\n")};
    form->action("ImporteraPlacestxt1")->trigger();
    ASSERT_TRUE(form->action("ExportPlaces")->isEnabled());

    files.answers = {File("kopia")};
    form->action("ExportPlaces")->trigger();
    PlacesArray copy;
    ASSERT_TRUE(ReadPlacesFile(File("kopia.PlacesData"), copy, {}).ok());
    EXPECT_EQ(copy.size(), 2u);

    const QByteArray written = fixture::readFile(File("kopia.PlacesData"));
    const CloseStatusErrors closer(*form);
    files.answers = {File("kopia.PlacesData")};
    form->action("ExportPlaces")->trigger();
    EXPECT_TRUE(form->StatusWindow->Memo1->toPlainText().contains("Filen finns redan, operationen avbryts..."));
    EXPECT_EQ(fixture::readFile(File("kopia.PlacesData")), written);

    // A full disk: the writer's reason is shown with the refusal.
    QTemporaryDir full;
    files.answers = {full.filePath("kopia")};
    {
        FullDisk disk(full.path(), 0);
        form->action("ExportPlaces")->trigger();
    }
    const QString memo = form->StatusWindow->Memo1->toPlainText();
    EXPECT_TRUE(memo.contains("Kunde ej skapa filen, operationen avbryts...")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("Inget ledigt utrymme på enheten")) << memo.toStdString();
    EXPECT_TRUE(QDir(full.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(PlaceImportsTest, AlogTripsAreMergedAndABrokenLineStopsWithItsNumber)
{
    auto form = Window(true);
    const std::size_t before = form->Journal.ResbokData.size();
    const QByteArray places = ";[Places]\r\n;1;Kunden;;59.40000;18.10000;100;0\r\n;[End Places]\r\n";
    const QByteArray trip = "59.30000;18.00000;24;3;1;8;0;59.40000;18.10000;24;3;1;8;30;15000;0;Hemma;Kunden\r\n";

    files.answers = {Write("resa.alog", places + trip + "59.3;18.0;24;3;2;8;0;59.4;x;24;3;2;8;30;15000;0;;\r\n")};
    form->ImportAlogClick();   // the journal switch enables the command; here the journal is opened directly
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_TRUE(dialogs->shown.back().text.contains("Rad 5")) << dialogs->shown.back().text.toStdString();
    EXPECT_EQ(form->Journal.ResbokData.size(), before);   // nothing of the trips
    EXPECT_TRUE(Names(*form->PlacesReg).contains("Kunden"));   // the places stay queued
    EXPECT_FALSE(form->StatusWindow->isVisible());
    EXPECT_FALSE(form->ChangeInProgress);

    files.answers = {Write("resa2.alog", places + trip)};
    form->ImportAlogClick();   // the journal switch enables the command; here the journal is opened directly
    ASSERT_EQ(form->Journal.ResbokData.size(), before + 1);
    EXPECT_EQ(WcharToStr(form->Journal.ResbokData.back().slut_name), "Kunden");
}

TEST_F(PlaceImportsTest, CsvRowsBecomePlacesAndAMissingPositionIsLookedUp)
{
    control(*server_, QJsonObject {{"geocode",
                                    QJsonObject {{"address=Storgatan 1, 411 38 Göteborg, Sverige",
                                                  QJsonArray {QJsonObject {{"type", "street_address"},
                                                                           {"formatted", "Storgatan 1"},
                                                                           {"lat", 57.70887},
                                                                           {"lng", 11.97456}}}}}}});
    auto form = Window(false);
    const QString csv = Write("lista.csv", "Namn\tLat\tLon\tAdress\tPostnummer\tStad\n"
                                           "Kontoret\t59.3\t18.0\t\t\t\n"
                                           "Butiken\t\t\tStorgatan 1\t411 38\tGöteborg\n");
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        auto& f = static_cast<TForm27&>(d);
        d.findChild<QComboBox*>("ComboBox5")->setCurrentIndex(2);   // tab
        d.findChild<QComboBox*>("ComboBox2")->setCurrentIndex(5);   // UTF-8
        f.Filename = csv;
        f.LoadFile();
        const int types[] {CsvName, CsvLat, CsvLon, CsvAddress, CsvZip, CsvCity};
        for (int c = 0; c < 6; ++c)
            d.findChild<QComboBox*>(QStringLiteral("FieldChoice%1").arg(c))->setCurrentIndex(types[c]);
        d.findChild<QLineEdit*>("Edit8")->clear();
        return mr::OK;
    });
    ImportCsv(*form);

    ASSERT_EQ(Names(*form->PlacesReg), (QStringList {"Kontoret", "Butiken"}));
    EXPECT_FLOAT_EQ(form->PlacesReg->Places()[0].lat, 59.3f);
    EXPECT_NEAR(form->PlacesReg->Places()[1].lat, 57.70887, 1e-4);
    EXPECT_EQ(WcharToStr(form->PlacesReg->Places()[1].country), "Sverige");
    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
}

// A row without coordinates whose address the geocoding service does not find, or cannot be asked
// about, and a row at 0,0, never reach the shared register: the rows that have a position do,
// and one message afterwards names the rows left out and why.
TEST_F(PlaceImportsTest, CsvRowsWithoutAPositionAreLeftOutAndNamed)
{
    control(*server_, QJsonObject {{"geocode",
                                    QJsonObject {{"address=Storgatan 1, 411 38 Göteborg, Sverige",
                                                  QJsonArray {QJsonObject {{"type", "street_address"},
                                                                           {"formatted", "Storgatan 1"},
                                                                           {"lat", 57.70887},
                                                                           {"lng", 11.97456}}}}}}});
    control(*server_, QJsonObject {{"fail", QJsonObject {{"match", "Avbrottsgatan"}, {"status", 503}, {"count", 10}}}});
    auto form = Window(false);
    const QString csv = Write("lista.csv", "Namn\tLat\tLon\tAdress\tPostnummer\tStad\n"
                                           "Kontoret\t59.3\t18.0\t\t\t\n"
                                           "Okänd\t\t\tIngengatan 9\t999 99\tIngenstans\n"
                                           "Butiken\t\t\tStorgatan 1\t411 38\tGöteborg\n"
                                           "Avbrott\t\t\tAvbrottsgatan 2\t411 38\tGöteborg\n"
                                           "Nollpunkten\t0\t0\t\t\t\n");
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        auto& f = static_cast<TForm27&>(d);
        d.findChild<QComboBox*>("ComboBox5")->setCurrentIndex(2);   // tab
        d.findChild<QComboBox*>("ComboBox2")->setCurrentIndex(5);   // UTF-8
        f.Filename = csv;
        f.LoadFile();
        const int types[] {CsvName, CsvLat, CsvLon, CsvAddress, CsvZip, CsvCity};
        for (int c = 0; c < 6; ++c)
            d.findChild<QComboBox*>(QStringLiteral("FieldChoice%1").arg(c))->setCurrentIndex(types[c]);
        d.findChild<QLineEdit*>("Edit8")->clear();
        return mr::OK;
    });
    const std::size_t before = dialogs->shown.size();
    ImportCsv(*form);

    ASSERT_EQ(Names(*form->PlacesReg), (QStringList {"Kontoret", "Butiken"}));
    for (const PlacesStruct& p : form->PlacesReg->Places().records())
        EXPECT_TRUE(GoodLatLon(p.lat, p.lon)) << WcharToStr(p.place_name).toStdString();
    ASSERT_EQ(dialogs->shown.size(), before + 1);
    EXPECT_EQ(dialogs->shown.back().text,
              "3 platsrader i CSV-filen lades inte in i platsregistret:\r\n"
              "Rad 2 (Okänd): koordinater saknas och adressen hittades inte\r\n"
              "Rad 4 (Avbrott): koordinater saknas och adressen kunde inte slås upp (ingen kontakt med adresstjänsten)\r\n"
              "Rad 5 (Nollpunkten): ogiltig position");
    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
    PlacesArray written;
    ASSERT_TRUE(ReadPlacesFile(File("Places.bin"), written, {}).ok());
    EXPECT_EQ(written.size(), 2u);
}

// The look-ups of a CSV list run on a worker: the command returns to the event loop at once, the
// status window names the row and the address being looked up, and its "Avbryt" stops the
// look-ups. The address service holds its answer for one row until the user has stopped: that
// row and the rows found before it are kept, as is every row with a position of its own; the
// rows not looked up yet are left out and named.
TEST_F(PlaceImportsTest, CsvLookUpsLeaveTheWindowAnsweringAndAStopKeepsWhatWasFound)
{
    const auto result = [](const char* formatted, double lat) {
        return QJsonArray {QJsonObject {{"type", "street_address"}, {"formatted", formatted}, {"lat", lat}, {"lng", 11.97}}};
    };
    control(*server_, QJsonObject {{"geocode", QJsonObject {{"address=Storgatan 1, 411 38 Göteborg, Sverige", result("Storgatan 1", 57.70)},
                                                            {"address=Hamngatan 3, 411 38 Göteborg, Sverige", result("Hamngatan 3", 57.71)},
                                                            {"address=Verkstadsgatan 4, 411 38 Göteborg, Sverige",
                                                             result("Verkstadsgatan 4", 57.72)}}}});
    holdNext(*server_, QStringLiteral("Hamngatan"));
    auto form = Window(false);
    const QString csv = Write("lista.csv", "Namn\tLat\tLon\tAdress\tPostnummer\tStad\n"
                                           "Kontoret\t59.3\t18.0\t\t\t\n"
                                           "Butiken\t\t\tStorgatan 1\t411 38\tGöteborg\n"
                                           "Lagret\t\t\tHamngatan 3\t411 38\tGöteborg\n"
                                           "Verkstaden\t\t\tVerkstadsgatan 4\t411 38\tGöteborg\n"
                                           "Torget\t59.4\t18.1\t\t\t\n");
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        auto& f = static_cast<TForm27&>(d);
        d.findChild<QComboBox*>("ComboBox5")->setCurrentIndex(2);   // tab
        d.findChild<QComboBox*>("ComboBox2")->setCurrentIndex(5);   // UTF-8
        f.Filename = csv;
        f.LoadFile();
        const int types[] {CsvName, CsvLat, CsvLon, CsvAddress, CsvZip, CsvCity};
        for (int c = 0; c < 6; ++c)
            d.findChild<QComboBox*>(QStringLiteral("FieldChoice%1").arg(c))->setCurrentIndex(types[c]);
        d.findChild<QLineEdit*>("Edit8")->clear();
        return mr::OK;
    });

    // Once the held look-up has reached the address service: what the window shows, then the
    // user stops and the service answers.
    bool asked = false, rowShown = false, stoppable = false, inputOff = false;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        bool reached = false;
        for (const QJsonValue& r : received(*server_).value("requests").toArray())
            reached = reached || r.toObject().value("path").toString().contains("Hamngatan");
        if (!reached)
            return;
        probe.stop();
        asked = true;
        rowShown = form->StatusWindow->isVisible()
            && form->StatusWindow->Memo1->toPlainText().endsWith("Rad 3 av 5: slår upp Hamngatan 3, 411 38 Göteborg, Sverige");
        stoppable = form->StatusWindow->Button1->isEnabled() && form->StatusWindow->Button1->text() == "Avbryt";
        inputOff = !form->MainLayout->isEnabled() && !form->Menu.in->menuAction()->isEnabled();
        QTest::mouseClick(form->StatusWindow->Button1, Qt::LeftButton);
        release(*server_, QStringLiteral("Hamngatan"));
    });
    probe.start();
    const std::size_t before = dialogs->shown.size();
    form->action("ImportPlacesCSV")->trigger();
    // The held answer comes only after the probe has run in the event loop.
    const bool runningAfterCommand = form->ChangeInProgress && form->StatusWindow->isVisible();
    ASSERT_TRUE(WaitFor([&] { return asked && !form->ChangeInProgress; }, 30000));

    EXPECT_TRUE(runningAfterCommand);
    EXPECT_TRUE(rowShown) << form->StatusWindow->Memo1->toPlainText().toStdString();
    EXPECT_TRUE(stoppable);
    EXPECT_TRUE(inputOff);
    EXPECT_EQ(Names(*form->PlacesReg), (QStringList {"Kontoret", "Butiken", "Lagret", "Torget"}));
    EXPECT_EQ(form->StringGrid2->model()->rowCount(), 4);
    ASSERT_EQ(dialogs->shown.size(), before + 1);
    EXPECT_EQ(dialogs->shown.back().text,
              "Importen avbröts. Antal platser som lades in i platsregistret: 4.\r\n"
              "Bland dem platsrader vars adress hann slås upp:\r\n"
              "Rad 2 (Butiken)\r\n"
              "Rad 3 (Lagret)\r\n"
              "\r\n"
              "1 platsrader i CSV-filen lades inte in i platsregistret:\r\n"
              "Rad 4 (Verkstaden): koordinater saknas och adressen slogs inte upp, eftersom importen avbröts");
    EXPECT_FALSE(form->StatusWindow->isVisible());
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->Menu.in->menuAction()->isEnabled());
    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
}

TEST_F(PlaceImportsTest, ATripLeadsToThePlaceAtItsEnd)
{
    auto form = Window(true);   // the load made places for the trip's two ends
    ASSERT_EQ(form->PlacesReg->Places().size(), 2u);
    form->SelectGridRow(form->StringGrid1, 1);
    form->slutClick();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->PlacesSheet);
    const int row = form->StringGrid2->currentIndex().row();
    ASSERT_GE(row, 0);
    const ResbokStruct& trip = form->Journal.ResbokData[0];
    const PlacesStruct& place = form->PlacesReg->Places()[static_cast<std::uint32_t>(row)];
    EXPECT_FLOAT_EQ(place.lat, trip.o_slut_lat);
    EXPECT_FLOAT_EQ(place.lon, trip.o_slut_lon);
}

// Every refusal says why: a CSV file the chosen decoding cannot read, a places export that does
// not read, and the damaged places inside one that does.
TEST_F(PlaceImportsTest, RefusedImportsNameTheirReason)
{
    auto form = Window(false);
    const QString csv = Write("lista.csv", "Namn;Lat;Lon\nKontoret;59.3;18.0\nFel \xC3\x28;59.4;18.1\n");
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        d.findChild<QComboBox*>("ComboBox2")->setCurrentIndex(5);   // UTF-8
        static_cast<TForm27&>(d).Filename = csv;
        static_cast<TForm27&>(d).LoadFile();
        return mr::OK;
    });
    const std::size_t before = dialogs->shown.size();
    form->action("ImportPlacesCSV")->trigger();
    ASSERT_EQ(dialogs->shown.size(), before + 1);
    EXPECT_TRUE(dialogs->shown.back().text.startsWith("Filen kan inte läsas med den valda avkodningen (UTF8)"))
        << dialogs->shown.back().text.toStdString();
    EXPECT_EQ(form->PlacesReg->Places().size(), 0u);

    files.answers = {Write("trasig.PlacesData", QByteArray("Inte en platsfil alls, bara text som är lång nog"))};
    form->action("ImportPlaces")->trigger();
    ASSERT_EQ(dialogs->shown.size(), before + 2);
    EXPECT_TRUE(dialogs->shown.back().text.endsWith(": Ogiltig fil, ingen platseditordata fil"))
        << dialogs->shown.back().text.toStdString();

    PlacesArray incoming;
    PlacesStruct good;
    good.lat = 59.3f;
    good.lon = 18.0f;
    good.radius = 100;
    StrToWchar(good.place_name, QStringLiteral("Kontoret"));
    PlacesStruct huge = good;
    huge.lat = 59.4f;
    huge.radius = 2000000000;
    StrToWchar(huge.place_name, QStringLiteral("Hela världen"));
    ASSERT_TRUE(incoming.append(good) && incoming.append(huge));
    files.answers = {File("skadad.PlacesData")};
    ASSERT_EQ(ExportPlaces(File("skadad.PlacesData"), incoming).result, PlacesExportResult::Written);
    form->action("ImportPlaces")->trigger();
    ASSERT_EQ(dialogs->shown.size(), before + 3);
    EXPECT_TRUE(dialogs->shown.back().text.contains("1 (Hela världen)")) << dialogs->shown.back().text.toStdString();
    EXPECT_EQ(Names(*form->PlacesReg), QStringList {"Kontoret"});
}

}  // namespace place_imports_test
