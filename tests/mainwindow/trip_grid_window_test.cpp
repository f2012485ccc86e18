// The open journal in the main window: a journal read from the data folder fills the trip grid,
// the filter group box and the period combo narrow it, the derived grids' tabs come and go with
// their rows, the automatic-merge box reaches the classification, the statistics tab shows the
// figures of the shown period, and the menus start in their first-show states.
#include "form_fixture.h"
#include "journal_file_fixture.h"
#include "journal/figures/trip_statistics.h"
#include "mainwindow/grid/grid_models.h"
#include "journal/places/places_file.h"
#include "support/journal_fixture/byte_put.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/places_bytes.h"

#include <QTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace trip_grid_window_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0xB5;

class TripGridWindowTest : public FormTest {
protected:
    // Two trips in March and two in April 2024, half an hour each at 08:00 (today is 2 May),
    // typed by the places they run between.
    void WriteJournal()
    {
        WriteTripsJournal(data.path(), kId, QStringLiteral("Firmabilen"),
                          {fixture::days(2024, 3, 1, 8), fixture::days(2024, 3, 2, 8), fixture::days(2024, 4, 10, 8),
                           fixture::days(2024, 4, 11, 8)});
    }

    std::unique_ptr<TForm1> WindowWithJournal()
    {
        auto form = Started();
        // Written after the first tick, which opens the only journal of the folder by itself.
        WriteJournal();
        EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
        form->Journal.ActiveUnit = kId;
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        return form;
    }

    static int Rows(QTableView* grid) { return grid->model()->rowCount(); }
    static QString Cell(QTableView* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }
    static bool TabShown(const TForm1& form, QWidget* sheet)
    {
        return form.PageControl1->isTabVisible(form.PageControl1->indexOf(sheet));
    }
};

TEST_F(TripGridWindowTest, JournalFromTheDataFolderFillsTheGridAndTheFilterNarrowsIt)
{
    auto form = WindowWithJournal();
    QTableView* grid = form->StringGrid1;
    ASSERT_EQ(Rows(grid), 4);
    EXPECT_TRUE(Cell(grid, 0, 3).startsWith("2024-03-01")) << Cell(grid, 0, 3).toStdString();
    EXPECT_EQ(Cell(grid, 0, 1), "12,35");
    EXPECT_EQ(grid->currentIndex().row(), 3) << "a journal opens on its last trip";
    EXPECT_EQ(form->ComboBox6->currentIndex(), 0);
    EXPECT_TRUE(form->DatePicker1->isEnabled() && form->DatePicker2->isEnabled()) << "\"Datum nedan\" opens the pickers";
    EXPECT_EQ(form->DatePicker1->date(), QDate(2024, 3, 1));
    EXPECT_EQ(form->DatePicker2->date(), QDate(2024, 4, 11));
    EXPECT_TRUE(form->Label9->isVisible() || !form->isVisible());
    EXPECT_TRUE(form->Label9->text().startsWith("Totalt ")) << form->Label9->text().toStdString();

    // The period combo: last month is April; the pickers follow and are locked.
    form->ComboBox6->setCurrentIndex(8);  // "Förra månaden"
    EXPECT_EQ(Rows(grid), 2);
    EXPECT_EQ(form->DatePicker1->date(), QDate(2024, 4, 1));
    EXPECT_EQ(form->DatePicker2->date(), QDate(2024, 4, 30));
    EXPECT_FALSE(form->DatePicker1->isEnabled());
    form->ComboBox6->setCurrentIndex(3);  // "Denna månaden": nothing in May
    EXPECT_EQ(Rows(grid), 0);
    EXPECT_TRUE(form->Label9->isHidden());
    form->ComboBox6->setCurrentIndex(1);  // "Allt tillgängligt"
    EXPECT_EQ(Rows(grid), 4);

    // Picking a start day: the rebuild follows once the picker's event has returned.
    form->ComboBox6->setCurrentIndex(0);  // "Datum nedan"
    ASSERT_TRUE(form->DatePicker1->isEnabled());
    form->DatePicker1->setDate(QDate(2024, 3, 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Rows(grid) == 3 && !form->FilterChanging; }, 5000));

    // The name text: no trip ends at a place of that name; "*" shows them all again.
    form->Edit2->setText(QStringLiteral("ingen sådan plats"));
    EXPECT_EQ(Rows(grid), 0);
    form->Edit2->setText(QStringLiteral("*"));
    EXPECT_EQ(Rows(grid), 3);
}

TEST_F(TripGridWindowTest, DerivedGridsShowTheirRowsAndTheirTabsOnlyWithContent)
{
    auto form = WindowWithJournal();
    EXPECT_FALSE(TabShown(*form, form->FuelSheet));
    EXPECT_FALSE(TabShown(*form, form->PaySheet));

    // A fill-up of 40 litres at 18.50 on the second trip, and a free passage on the third.
    ResbokStruct& fill = form->Journal.ResbokData[1];
    fill.flags.SetBit(rflag::FillUp, true);
    fill.fuel_amount = 40.0f;
    fill.fuel_cost = 18.5f;
    ResbokStruct& passage = form->Journal.ResbokData[2];
    passage.flags.SetBit(rflag::Passage, true);
    PayIndexStruct pay {};
    pay.ResbokIndex = 2;
    pay.Valid = true;
    form->Journal.PayData = {pay};
    form->action("IgnoreFreePayStations")->trigger();  // checked: free passages are left out

    EXPECT_TRUE(TabShown(*form, form->FuelSheet));
    ASSERT_EQ(Rows(form->StringGrid6), 1);
    EXPECT_EQ(Cell(form->StringGrid6, 0, 6), "740,00");
    EXPECT_FALSE(TabShown(*form, form->PaySheet));
    EXPECT_EQ(Rows(form->StringGrid4), 0);
    // The fill-up's cost reaches the statistics tab as the market value.
    EXPECT_EQ(form->Edit1->text(), "740,00");

    form->action("IgnoreFreePayStations")->trigger();  // unchecked: the free passage is shown
    EXPECT_TRUE(TabShown(*form, form->PaySheet));
    EXPECT_EQ(Rows(form->StringGrid4), 1);

    // Filtered away, the fill-up's row and tab go with its trip.
    form->ComboBox6->setCurrentIndex(8);  // "Förra månaden": April only
    EXPECT_FALSE(TabShown(*form, form->FuelSheet));
    EXPECT_EQ(Rows(form->StringGrid6), 0);
}

TEST_F(TripGridWindowTest, PriceMenuItemsChooseWhichPassagesAndPricesTheGridShows)
{
    // Out through a city pay station at 08:10 (16 kr by its sign) and back through it at 08:40
    // (9 kr); within the hour the tax decision charges only the higher one.
    const float station[] = {57.7205f, 11.98f};
    auto leg = [](double start, double end, float fromLat, float fromLon, float toLat, float toLon, std::uint32_t flags) {
        fixture::TripSpec t = fixture::tripAt(start, (end - start) * 1440);
        t.startLat = fromLat, t.startLon = fromLon, t.endLat = toLat, t.endLon = toLon, t.flags = flags;
        return fixture::tripBytes(t);
    };
    fixture::HeaderSpec h;
    h.id = kId;
    h.numRecords = 3;
    const QByteArray bytes = fixture::headerBytes(h)
        + leg(fixture::days(2024, 3, 1, 7, 40), fixture::days(2024, 3, 1, 8, 10), 57.70f, 11.97f, station[0], station[1],
              1u << rflag::PassageEnd)
        + leg(fixture::days(2024, 3, 1, 8, 10), fixture::days(2024, 3, 1, 8, 40), station[0], station[1], station[0],
              station[1], 1u << rflag::Passage | 1u << rflag::PassageEnd)
        + leg(fixture::days(2024, 3, 1, 8, 40), fixture::days(2024, 3, 1, 9, 0), station[0], station[1], 57.70f, 11.97f,
              1u << rflag::Passage);
    ASSERT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + JournalFileName(kId),
                                   fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
    auto form = Started();  // the first tick installs the stand-in's pay-station tables
    form->Timer3Timer();
    form->Journal.ActiveUnit = kId;
    ASSERT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
    QTableView* pay = form->StringGrid4;
    ASSERT_EQ(Rows(pay), 2);
    EXPECT_EQ(Cell(pay, 0, 3), "16,00");
    EXPECT_EQ(Cell(pay, 1, 3), "0,00");

    form->action("IgnoreFreePayStations")->trigger();
    ASSERT_EQ(Rows(pay), 1);
    EXPECT_EQ(Cell(pay, 0, 3), "16,00");

    form->action("ShowSign")->trigger();
    EXPECT_FALSE(form->action("ShowTS")->isChecked());
    ASSERT_EQ(Rows(pay), 2);
    EXPECT_EQ(Cell(pay, 1, 3), "9,00");
    EXPECT_EQ(Cell(pay, 1, 1), "Tingstadstunneln 9,00kr");  // the passage's name carries the shown price

    form->action("ShowTS")->trigger();
    EXPECT_EQ(Rows(pay), 1);
    EXPECT_EQ(Cell(pay, 0, 1), "Tingstadstunneln 16,00kr");
}

TEST_F(TripGridWindowTest, AutomaticMergeBoxReachesTheClassification)
{
    // The trips run between two places the user ignores ("Lastkaj" and "Infart"): with the box
    // checked, the chain through them is one merged row.
    fixture::PlaceSpec dock;
    dock.name = QStringLiteral("Lastkaj");
    dock.travelType = t_ignore;
    fixture::PlaceSpec gate = dock;
    gate.lat = 57.71f;
    gate.lon = 12.00f;
    gate.name = QStringLiteral("Infart");
    const QByteArray places = fixture::placesEntry(5248, 2, {fixture::placeBytes(dock), fixture::placeBytes(gate)});
    ASSERT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + kPlacesFileName,
                                   fixture::zipOf({{QStringLiteral("Places.bin"), places}})));
    auto form = WindowWithJournal();
    ASSERT_EQ(Rows(form->StringGrid1), 1);
    EXPECT_EQ(form->StringGrid1->model()->index(0, 2).data(Qt::BackgroundRole).value<QBrush>().color(),
              QColor(0xE0, 0xE0, 0xE0));

    form->CheckBox4->setChecked(false);
    EXPECT_EQ(Rows(form->StringGrid1), 4);
    form->CheckBox4->setChecked(true);
    EXPECT_EQ(Rows(form->StringGrid1), 1);
}

TEST_F(TripGridWindowTest, StatisticsTabShowsTheFiguresOfTheShownPeriod)
{
    auto form = WindowWithJournal();
    EXPECT_TRUE(TabShown(*form, form->StatSheet));

    // The memo is what the statistics give for the pass's period sums and the tab's inputs.
    StatisticsInput in;
    in.records = 4;
    in.from = QDate(2024, 3, 1);
    in.to = QDate(2024, 4, 11);
    in.distance_t = form->Grids->distance_t;
    in.distance_p = form->Grids->distance_p;
    in.distance_w = form->Grids->distance_w;
    in.distance_f = form->Grids->distance_f;
    in.fuelCost = -1;
    in.marketValue = QStringLiteral("0,00");
    EXPECT_FLOAT_EQ(in.distance_t + in.distance_p + in.distance_w + in.distance_f, 4 * 12345.0f);
    EXPECT_EQ(form->Memo1->toPlainText(), CalcStatistics(in).lines.join('\n'));
    EXPECT_EQ(form->Edit1->text(), "okänd");

    form->RadioButton3->setChecked(true);  // the driver pays: mileage allowance
    EXPECT_TRUE(form->Memo1->toPlainText().contains("Milersättning:"));
    EXPECT_FALSE(form->Edit1->isEnabled());

    form->CheckBox2->setChecked(false);  // a travel type filtered away: no figures
    EXPECT_TRUE(form->Memo1->toPlainText().contains("Vissa restyper är filtrerade i filtret"));
}

TEST_F(TripGridWindowTest, FirstShowMenusAndTabs)
{
    auto form = Started();
    const QStringList tabs = [&] {
        QStringList shown;
        for (int i = 0; i < form->PageControl1->count(); ++i)
            if (form->PageControl1->isTabVisible(i))
                shown << form->PageControl1->tabText(i);
        return shown;
    }();
    EXPECT_EQ(tabs, QStringList({"Körjournal", "Platseditor"}));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->ResbokSheet);

    EXPECT_TRUE(form->action("DatumTidVeckodag1")->isChecked());
    for (const char* other : {"DatumTid1", "Datum1", "DatumTidVeckodag2"})
        EXPECT_FALSE(form->action(other)->isChecked()) << other;
    EXPECT_FALSE(form->action("ShowSign")->isChecked());
    EXPECT_TRUE(form->action("ShowTS")->isChecked());
    EXPECT_FALSE(form->action("IgnoreFreePayStations")->isChecked());
    // A menu without any built command is not offered.
    for (QAction* top : form->menuBar()->actions())
        EXPECT_EQ(top->isVisible(), !top->menu()->actions().isEmpty()) << top->text().toStdString();

    // A time format applies at once and is the only one checked.
    form->Journal.ActiveUnit = kId;
    WriteJournal();
    form->Timer3Timer();
    ASSERT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
    form->action("Datum1")->trigger();
    EXPECT_EQ(Cell(form->StringGrid1, 0, 3), "2024-03-01");
    EXPECT_TRUE(form->action("Datum1")->isChecked());
    EXPECT_FALSE(form->action("DatumTidVeckodag1")->isChecked());
}

TEST_F(TripGridWindowTest, HeaderClickFitsThePerDiemKilometresAsAPair)
{
    auto form = WindowWithJournal();
    QTableView* trakt = form->StringGrid5;
    trakt->setColumnWidth(5, 20);
    trakt->setColumnWidth(6, 300);
    Q_EMIT trakt->horizontalHeader()->sectionClicked(5);
    EXPECT_LT(trakt->columnWidth(6), 300);
    EXPECT_EQ(trakt->columnWidth(5), trakt->columnWidth(6));
}

} // namespace

}  // namespace trip_grid_window_test
