// The window's layout across a restart (placement, pane height, options, every grid's widths and
// the trip grid's moved columns), the same trip found again on another tab, the splash closed by
// the first tick, and a required update that the user leaves with Escape.
#include "form_fixture.h"
#include "journal_file_fixture.h"
#include "dialogs/program_windows.h"
#include "mainwindow/map/map_presenter.h"
#include "support/window/window_fakes.h"
#include "support/window/wait_for.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace window_settings_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0xC7;

class WindowSettingsTest : public FormTest {
protected:
    // Four half-hour trips; fill-ups on the second and the fourth.
    std::unique_ptr<TForm1> WindowWithJournal()
    {
        auto form = Started();
        // Written after the first tick, which opens the only journal of the folder by itself.
        WriteTripsJournal(data.path(), kId, QStringLiteral("Servicebilen"),
                          {fixture::days(2024, 3, 1, 8), fixture::days(2024, 3, 2, 8), fixture::days(2024, 4, 10, 8),
                           fixture::days(2024, 4, 11, 8)});
        EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
        form->Journal.ActiveUnit = kId;
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        for (int r : {1, 3}) {
            ResbokStruct& fill = form->Journal.ResbokData[r];
            fill.flags.SetBit(rflag::FillUp, true);
            fill.fuel_amount = 40.0f;
            fill.fuel_cost = 18.5f;
        }
        form->UpdateResbokStringGrid(false);
        return form;
    }

    static void WaitFor(const std::function<bool()>& done)
    {
        test::WaitFor(done, 5000, test::DeferredDeletes::Run);
    }
};

TEST_F(WindowSettingsTest, LayoutSurvivesARestartAlsoAfterColumnsWereMoved)
{
    auto form = Started();
    // The offscreen screen is 800 x 800 and the window's content needs about that width.
    form->setGeometry(0, 40, 800, 700);
    WaitFor([&] { return form->geometry().height() == 700; });
    QHeaderView* header = form->StringGrid1->horizontalHeader();
    header->moveSection(0, 3);  // "Restyp" dragged to display position 3
    EXPECT_EQ(form->ResbokColumnOrder2(), (ColumnOrder {1, 2, 3, 0, 4, 5, 6, 7, 8}));
    EXPECT_EQ(form->ResbokColumnOrder(), (ColumnOrder {3, 0, 1, 2, 4, 5, 6, 7, 8}));
    form->StringGrid1->setColumnWidth(0, 77);   // the moved column
    form->StringGrid1->setColumnWidth(8, 133);
    form->StringGrid3->setColumnWidth(6, 91);
    form->StringGrid5->setColumnWidth(6, 123);
    form->StringGrid6->setColumnWidth(1, 222);
    const QList<int> sizes = form->Splitter1->sizes();
    form->Splitter1->setSizes({sizes[0] - 40, sizes[1] + 40});
    const int lower = form->LowerLayout->height();
    form->action("Datum1")->trigger();
    form->action("ShowSign")->trigger();
    form->action("IgnoreFreePayStations")->trigger();
    form->CheckBox4->setChecked(false);
    ASSERT_TRUE(form->FormClose());
    form.reset();

    auto again = Started();
    WaitFor([&] { return again->geometry().height() == 700; });
    // The offscreen platform keeps a 2-pixel frame margin at the screen's edge.
    EXPECT_NEAR(again->geometry().left(), 0, 2);
    EXPECT_EQ(again->geometry().top(), 40);
    EXPECT_NEAR(again->geometry().width(), 800, 1);
    EXPECT_EQ(again->geometry().height(), 700);
    EXPECT_EQ(again->ResbokColumnOrder2(), (ColumnOrder {1, 2, 3, 0, 4, 5, 6, 7, 8}));
    EXPECT_EQ(again->StringGrid1->columnWidth(0), 77);
    EXPECT_EQ(again->StringGrid1->columnWidth(8), 133);
    EXPECT_EQ(again->StringGrid3->columnWidth(6), 91);
    EXPECT_EQ(again->StringGrid5->columnWidth(6), 123);
    EXPECT_EQ(again->StringGrid6->columnWidth(1), 222);
    EXPECT_EQ(again->LowerLayout->height(), lower);
    EXPECT_EQ(again->StampFormat, StampFormat::Date);
    EXPECT_TRUE(again->action("Datum1")->isChecked());
    EXPECT_TRUE(again->Journal.ShowSignPrice);
    EXPECT_TRUE(again->action("ShowSign")->isChecked());
    EXPECT_TRUE(again->action("IgnoreFreePayStations")->isChecked());
    EXPECT_FALSE(again->CheckBox4->isChecked());
    // A window far larger than the screen, as after a move to a smaller monitor, opens inside it.
    again->setGeometry(0, 0, 3000, 2000);
    ASSERT_TRUE(again->FormClose());
    again.reset();
    auto third = Started();
    const QRect g = third->geometry();
    EXPECT_LE(g.width(), 801);
    EXPECT_LE(g.height(), 800);
    EXPECT_GE(g.top(), 0);
    EXPECT_LE(g.left(), 2);
}

TEST_F(WindowSettingsTest, DerivedRowSelectsItsTripAndTheTripItsDerivedRow)
{
    auto form = WindowWithJournal();
    ASSERT_EQ(form->StringGrid6->model()->rowCount(), 2);

    // The second fill-up chosen on its tab: the trip tab opens on its trip, the fourth row.
    form->PageControl1->setCurrentWidget(form->FuelSheet);
    form->CurrentPage = 5;
    form->SelectGridRow(form->StringGrid6, 2);
    form->PageControl1->setCurrentWidget(form->ResbokSheet);
    EXPECT_EQ(form->SelectedGridRow(form->StringGrid1), 4);
    EXPECT_EQ(form->ResbokRow, 4);
    EXPECT_EQ(form->Journal.CurrentLineDateTime, fixture::days(2024, 4, 11, 8));

    // The third trip chosen: its fill-up is the first one, at or before it.
    form->CurrentPage = 0;
    form->SelectGridRow(form->StringGrid1, 3);
    form->PageControl1->setCurrentWidget(form->FuelSheet);
    EXPECT_EQ(form->SelectedGridRow(form->StringGrid6), 1);

    // Several trip rows: the status bar sums them, and the map gets their routes.
    form->FMap->CancelPending();
    QItemSelectionModel* selection = form->StringGrid1->selectionModel();
    selection->select(QItemSelection(form->StringGrid1->model()->index(0, 0), form->StringGrid1->model()->index(1, 8)),
                      QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(form->StatusText2->text().startsWith("Markering: 1 - 2")) << form->StatusText2->text().toStdString();
    EXPECT_TRUE(form->StatusText2->text().contains("Körtid: 1 timmar.")) << form->StatusText2->text().toStdString();
    EXPECT_TRUE(form->FMap->HasPending());
    // After a rebuild the map follows the selection the rebuild left (the trip it kept), so it
    // never goes on showing a trip that was deleted or filtered away.
    form->FMap->CancelPending();
    form->UpdateResbokStringGrid(true);
    EXPECT_TRUE(form->FMap->HasPending());
}

TEST_F(WindowSettingsTest, TitleClickFitsTripColumnsAndTheirPairs)
{
    auto form = WindowWithJournal();
    QTableView* grid = form->StringGrid1;
    grid->horizontalHeader()->moveSection(4, 0);  // a moved column is still "Slutpunkt"
    grid->setColumnWidth(3, 5);    // "Starttid"
    grid->setColumnWidth(5, 400);  // "Sluttid"
    grid->setColumnWidth(8, 600);  // "Ärende"
    grid->setColumnWidth(1, 3);    // "Körsträcka"
    Q_EMIT grid->horizontalHeader()->sectionClicked(5);
    EXPECT_LT(grid->columnWidth(5), 400);
    EXPECT_GT(grid->columnWidth(5), 5);
    EXPECT_EQ(grid->columnWidth(3), grid->columnWidth(5));
    Q_EMIT grid->horizontalHeader()->sectionClicked(1);
    EXPECT_GT(grid->columnWidth(1), 3);
    EXPECT_EQ(grid->columnWidth(8), 600);  // the other columns stay
    EXPECT_EQ(TripColumnPair(2), 4);
    EXPECT_EQ(TripColumnPair(7), 6);
    EXPECT_EQ(TripColumnPair(8), -1);
}

TEST_F(WindowSettingsTest, SelectGridRowClampsToTheGrid)
{
    auto form = WindowWithJournal();
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {2, 2}, {99, 4}};
    for (auto [asked, selected] : cases) {
        form->SelectGridRow(form->StringGrid1, asked);
        EXPECT_EQ(form->SelectedGridRow(form->StringGrid1), selected) << asked;
    }
    form->SelectNextRow(form->StringGrid1);
    EXPECT_EQ(form->SelectedGridRow(form->StringGrid1), 4);
    form->SelectGridRow(form->StringGrid4, 1);  // no rows: nothing happens
    EXPECT_EQ(form->SelectedGridRow(form->StringGrid4), 0);
}

TEST_F(WindowSettingsTest, FirstTickClosesTheSplash)
{
    auto form = Started(false);
    QPointer<TForm13> splash = new TForm13(QStringLiteral("notis"), [this] { return now; });
    splash->show();
    form->SetSplash(splash);
    EXPECT_FALSE(form->FormCloseQuery());  // no closing while the splash shows
    form->Timer1Timer();
    WaitFor([&] { return splash.isNull(); });
    EXPECT_TRUE(splash.isNull());
}

TEST_F(WindowSettingsTest, RequiredUpdateLeftWithEscapeEndsTheProgram)
{
    putFile(*server_, QStringLiteral("resbok.txt"),
            "CURR_WIN64_VER 225\r\nCURR_WIN64_BETA 224\r\nMIN_WIN64_VER 225\r\nPAY_VER 12\r\n"
            "LATEST_WIN64_VERSION https://www.brastavik.test/x.exe\r\n");
    ScriptedModalRunner runner;
    runner.then([](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "TForm3");
        EXPECT_FALSE(dialog.findChild<QPushButton*>("Button2")->isEnabled());
        EXPECT_TRUE(dialog.findChild<QPushButton*>("Button1")->isEnabled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return dialog.result();
    });
    auto form = Started(false);
    form->Timer1Timer();
    EXPECT_EQ(runner.shown, QStringList {"TForm3"});
    EXPECT_EQ(terminated, 1);
}

} // namespace

}  // namespace window_settings_test
