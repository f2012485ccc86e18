// Editing trips through the real trip grid on the offscreen platform: a place chosen in the
// in-place list, travel-type keys over a filtered selection, and inserting, splitting and deleting
// trips with their dialogs answered by the scripted modal runner.
#include "form_fixture.h"
#include "journal/records/date_time.h"
#include "journal/figures/fuel_fillups.h"
#include "journal/records/fuel_text.h"
#include "journal/pay/pay_tables.h"
#include "journal/places/places_file.h"
#include "journal/records/journal_file.h"
#include "journal/chain/journal_state.h"
#include "journal/records/text_field.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/places_bytes.h"
#include "support/pay_fixture/sample_tables.h"
#include "mainwindow/status_window.h"
#include "support/window/window_fakes.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <map>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace trip_editing_window_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0xE7;
// Four places on one meridian: A, M 5.6 km north of it, B 11.1 km, C 22.2 km.
constexpr float kLon = 11.97f;
constexpr float kA = 57.70f, kM = 57.75f, kB = 57.80f, kC = 57.90f;

class TripEditingTest : public FormTest {
protected:
    // A->B, B->A, C->B (a gap of 22 km before it), B->A; 12 km each. The first reading is
    // locked at 0 and, unless lockedEnds says otherwise, the last at 48 km (trip index: metres).
    std::unique_ptr<TForm1> WindowWithJournal(const std::map<std::size_t, float>& lockedEnds = {{3, 48000.0f}})
    {
        std::vector<QByteArray> places;
        for (auto [name, lat] : {std::pair {"A", kA}, {"M", kM}, {"B", kB}, {"C", kC}}) {
            fixture::PlaceSpec p;
            p.lat = lat;
            p.lon = kLon;
            p.name = QString::fromLatin1(name);
            p.travelType = t_auto;
            places.push_back(fixture::placeBytes(p));
        }
        EXPECT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + kPlacesFileName,
                                       fixture::zipOf({{QStringLiteral("Places.bin"),
                                                        fixture::placesEntry(5248, 4, places)}})));
        struct Trip {
            float from, to;
            double start;
        } trips[] = {{kA, kB, fixture::days(2024, 3, 1, 8)},
                     {kB, kA, fixture::days(2024, 3, 1, 12)},
                     {kC, kB, fixture::days(2024, 3, 2, 8)},
                     {kB, kA, fixture::days(2024, 3, 3, 8)}};
        fixture::HeaderSpec h;
        h.id = kId;
        h.numRecords = std::size(trips);
        QByteArray bytes = fixture::headerBytes(h);
        for (std::size_t i = 0; i < std::size(trips); ++i) {
            fixture::TripSpec t = fixture::tripAt(trips[i].start, 30, 12000.0f);
            t.startLat = trips[i].from;
            t.endLat = trips[i].to;
            t.startLon = t.endLon = kLon;
            if (i == 0)
                t.flags |= 1u << rflag::TripInLocked;
            const auto locked = lockedEnds.find(i);
            if (locked != lockedEnds.end())
                t.flags |= 1u << rflag::TripOutLocked;
            QByteArray b = fixture::tripBytes(t);
            const float reading = locked != lockedEnds.end() ? locked->second : 0.0f;
            std::memcpy(b.data() + offsetof(ResbokStruct, trip_out), &reading, sizeof reading);
            bytes += b;
        }
        auto form = Started();
        EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
        // Written after the first tick, which would open the only journal of the folder itself.
        EXPECT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + JournalFileName(kId),
                                       fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
        form->Journal.ActiveUnit = kId;
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        form->ChangeInProgress = false;
        return form;
    }

    static void Select(TForm1& form, std::initializer_list<int> rows)
    {
        auto* selection = form.StringGrid1->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(form.StringGrid1->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(form.StringGrid1->model()->index(*rows.begin(), 0), QItemSelectionModel::NoUpdate);
    }

    // Opens the "Ärende" cell's editor on a row and types a text into it, without Enter (insert():
    // QTest::keyClicks takes ASCII only). The editor, or null when none opened.
    static QLineEdit* TypePurposeInto(TForm1& form, int row, const QString& text)
    {
        Select(form, {row});
        form.StringGrid1->edit(form.StringGrid1->model()->index(row, tripcol::Arende));
        auto* edit = form.StringGrid1->viewport()->findChild<QLineEdit*>(QStringLiteral("InplaceEdit"));
        if (edit) {
            edit->clear();
            edit->insert(text);
        }
        return edit;
    }

    static QString StartName(const TForm1& form, std::size_t i) { return WcharToStr(form.Journal.ResbokData[i].start_name); }
    static QString EndName(const TForm1& form, std::size_t i) { return WcharToStr(form.Journal.ResbokData[i].slut_name); }

    // The odometer runs from the first locked reading to the last one through every trip.
    static void ExpectConsistent(const TForm1& form)
    {
        const auto& r = form.Journal.ResbokData;
        double sum = 0;
        for (std::size_t i = 0; i < r.size(); ++i) {
            sum += r[i].distance;
            EXPECT_NEAR(r[i].trip_out - r[i].trip_in, r[i].distance, 1) << i;
            if (i > 0) {
                EXPECT_FLOAT_EQ(r[i].trip_in, r[i - 1].trip_out) << i;
            }
        }
        EXPECT_FLOAT_EQ(r.front().trip_in, 0);
        EXPECT_FLOAT_EQ(r.back().trip_out, 48000);
        EXPECT_NEAR(sum, 48000, 2);
    }

    // The status window the refused scaling opens, closed as the user would.
    void CloseStatusWindowWhenShown(TForm1& form, QString& shown)
    {
        QTimer::singleShot(50, &form, [&form, &shown] {
            shown = form.StatusWindow->Memo1->toPlainText();
            form.StatusWindow->Button1->click();
        });
    }
};

TEST_F(TripEditingTest, APlaceChosenInTheListNamesTheTripAndItsNeighbour)
{
    auto form = WindowWithJournal();
    ASSERT_EQ(form->StringGrid1->model()->rowCount(), 4);
    ASSERT_EQ(StartName(*form, 1), "B");
    ASSERT_EQ(EndName(*form, 0), "B");

    // The start of the second trip: B covers it; M and A lie within its 12 km.
    const QModelIndex cell = form->StringGrid1->model()->index(1, 2);
    Select(*form, {1});
    form->StringGrid1->edit(cell);
    auto* box = form->StringGrid1->viewport()->findChild<QComboBox*>(QStringLiteral("InplaceCombo"));
    ASSERT_NE(box, nullptr);
    ASSERT_GE(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "B");
    EXPECT_TRUE(box->itemText(1).startsWith("M     5")) << box->itemText(1).toStdString();
    Q_EMIT box->activated(1);
    QTRY_COMPARE(StartName(*form, 1), QStringLiteral("M"));
    EXPECT_EQ(EndName(*form, 0), "M");
    EXPECT_TRUE(form->Journal.ResbokData[1].flags.GetBit(rflag::StartNameLocked));
    EXPECT_TRUE(form->Journal.ResbokData[0].flags.GetBit(rflag::EndNameLocked));
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->StringGrid1->model()->index(1, 2).data().toString().trimmed(), "M");

    // Closed without a choice: the lock stays.
    form->StringGrid1->edit(form->StringGrid1->model()->index(1, 2));
    box = form->StringGrid1->viewport()->findChild<QComboBox*>(QStringLiteral("InplaceCombo"));
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_TRUE(form->Journal.ResbokData[1].flags.GetBit(rflag::StartNameLocked));
}

TEST_F(TripEditingTest, ATypedOdometerReadingIsLockedAndABadOneRefused)
{
    auto form = WindowWithJournal();
    Select(*form, {1});
    EXPECT_TRUE(form->StringGrid1CellEditValidateData(2, 7, QStringLiteral("24,5")));
    EXPECT_FLOAT_EQ(form->Journal.ResbokData[1].trip_out, 24500.0f);
    EXPECT_TRUE(form->Journal.ResbokData[1].flags.GetBit(rflag::TripOutLocked));
    const auto before = form->Journal.ResbokData;
    EXPECT_FALSE(form->StringGrid1CellEditValidateData(2, 7, QStringLiteral("tolv")));
    EXPECT_FALSE(form->StringGrid1CellEditValidateData(2, 7, QStringLiteral("-3")));
    EXPECT_EQ(std::memcmp(before.data(), form->Journal.ResbokData.data(), before.size() * sizeof(ResbokStruct)), 0);
}

TEST_F(TripEditingTest, ATypeKeyOrAQuickPurposeOnASelectionChangesOnlyTheShownRows)
{
    auto form = WindowWithJournal();
    form->Edit2->setText(QStringLiteral("A"));  // trips ending at A: the second and the fourth
    ASSERT_EQ(form->StringGrid1->model()->rowCount(), 2);
    Select(*form, {0, 1});
    form->StringGrid1->setFocus();
    QTest::keyClick(form->StringGrid1, Qt::Key_P);
    const auto& r = form->Journal.ResbokData;
    for (std::size_t i : {1u, 3u}) {
        EXPECT_EQ(r[i].travel_type_source, t_manual) << i;
        EXPECT_EQ(r[i].travel_type, t_private) << i;
    }
    for (std::size_t i : {0u, 2u})
        EXPECT_NE(r[i].travel_type_source, t_manual) << i;
    EXPECT_TRUE(form->Journal.MustSaveResbokData);

    form->PurposeStrings2.TravelType[3] = 1;  // "Ändra till tjänst"
    Select(*form, {0, 1});
    form->action("q3")->trigger();
    for (std::size_t i : {1u, 3u}) {
        EXPECT_EQ(WcharToStr(r[i].purpose), QStringLiteral("Service")) << i;
        EXPECT_EQ(r[i].travel_type, t_buisness) << i;
    }
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(WcharToStr(r[i].purpose), QString()) << i;
        EXPECT_NE(r[i].travel_type_source, t_manual) << i;
    }
}

TEST_F(TripEditingTest, DeletingKeepsTheOdometerAndARefusedScalingLeavesTheJournal)
{
    auto form = WindowWithJournal();
    ScriptedModalRunner runner;

    // Two of the four trips: the rest would have to stretch to twice their length.
    Select(*form, {1, 2});
    const auto before = form->Journal.ResbokData;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>("Label3")->text(), "2");
        EXPECT_EQ(d.findChild<QLabel*>("Label7")->text(), "24,0km");
        return int(mr::Yes);
    });
    QString shown;
    CloseStatusWindowWhenShown(*form, shown);
    form->StringGrid1->setFocus();
    QTest::keyClick(form->StringGrid1, Qt::Key_Delete);
    EXPECT_FALSE(shown.isEmpty());
    ASSERT_EQ(form->Journal.ResbokData.size(), 4u);
    EXPECT_EQ(std::memcmp(before.data(), form->Journal.ResbokData.data(), before.size() * sizeof(ResbokStruct)), 0);

    // One trip: the others stretch to the locked readings.
    Select(*form, {1});
    runner.then([](QDialog&) { return int(mr::Yes); });
    QTest::keyClick(form->StringGrid1, Qt::Key_Delete);
    ASSERT_EQ(form->Journal.ResbokData.size(), 3u);
    ExpectConsistent(*form);
    EXPECT_EQ(form->StringGrid1->model()->rowCount(), 3);

    // "Nej" keeps everything; with a name in the filter the command does nothing.
    runner.then([](QDialog&) { return int(mr::No); });
    QTest::keyClick(form->StringGrid1, Qt::Key_Delete);
    EXPECT_EQ(form->Journal.ResbokData.size(), 3u);
    form->Edit2->setText(QStringLiteral("A"));
    Select(*form, {0});
    dialogs->shown.clear();
    QTest::keyClick(form->StringGrid1, Qt::Key_Delete);
    EXPECT_EQ(form->Journal.ResbokData.size(), 3u);
    EXPECT_EQ(runner.shown, QStringList({"TForm20", "TForm20", "TForm20"}));
    ASSERT_EQ(dialogs->shown.size(), 1u) << "the user is told why nothing was deleted";
    EXPECT_TRUE(dialogs->shown[0].text.contains(QStringLiteral("namnfiltret"))) << dialogs->shown[0].text.toStdString();
}

TEST_F(TripEditingTest, InsertingATripIntoTheGapKeepsTheOdometer)
{
    auto form = WindowWithJournal();
    ScriptedModalRunner runner;
    Select(*form, {2});  // C->B, 22 km from where the previous trip ended
    runner.then([](QDialog& d) {
        // The two placements sit together in their group box, the gap before the trip chosen.
        auto* placement = d.findChild<QGroupBox*>("GroupBox1");
        EXPECT_EQ(placement ? placement->title() : QString(), "Var skall resan läggas till?");
        EXPECT_EQ(d.findChild<QRadioButton*>("RadioButton1")->parentWidget(), placement);
        EXPECT_EQ(d.findChild<QRadioButton*>("RadioButton2")->parentWidget(), placement);
        EXPECT_TRUE(d.findChild<QRadioButton*>("RadioButton1")->isChecked());
        EXPECT_NEAR(d.findChild<QDoubleSpinBox*>("SpinBox1")->value(), 28.9, 0.1);
        EXPECT_TRUE(d.findChild<QComboBox*>("ComboBox1")->currentText().startsWith("A"));
        EXPECT_EQ(d.findChild<QComboBox*>("ComboBox2")->currentText(), "C");
        auto* ok = d.findChild<QPushButton*>("Button1");
        EXPECT_TRUE(ok->isEnabled());
        // Shorter than the straight line between the places: no OK.
        d.findChild<QDoubleSpinBox*>("SpinBox1")->setValue(20);
        EXPECT_FALSE(ok->isEnabled());
        d.findChild<QDoubleSpinBox*>("SpinBox1")->setValue(25);
        EXPECT_TRUE(ok->isEnabled());
        return int(mr::OK);
    });
    form->StringGrid1->setFocus();
    QTest::keyClick(form->StringGrid1, Qt::Key_Insert);
    ASSERT_EQ(runner.shown, QStringList({"TForm19"}));
    ASSERT_EQ(form->Journal.ResbokData.size(), 5u);
    const ResbokStruct& added = form->Journal.ResbokData[2];
    EXPECT_TRUE(added.flags.GetBit(rflag::UserCreated));
    EXPECT_EQ(StartName(*form, 2), "A");
    EXPECT_EQ(EndName(*form, 2), "C");
    EXPECT_FLOAT_EQ(added.o_distance, 25000);
    EXPECT_GE(added.o_start_date_time, form->Journal.ResbokData[1].o_slut_date_time);
    EXPECT_LE(added.o_slut_date_time, form->Journal.ResbokData[3].o_start_date_time);
    ExpectConsistent(*form);
    EXPECT_EQ(form->StringGrid1->model()->rowCount(), 5);
}

TEST_F(TripEditingTest, SplittingATripAtAStopKeepsTheOdometer)
{
    auto form = WindowWithJournal();
    ScriptedModalRunner runner;
    Select(*form, {0});  // A->B passes M
    runner.then([](QDialog& d) {
        auto* list = d.findChild<QComboBox*>("ComboBox1");
        auto* ok = d.findChild<QPushButton*>("Button1");
        EXPECT_EQ(list->count(), 1);
        EXPECT_FALSE(ok->isEnabled());
        list->setCurrentIndex(0);
        EXPECT_TRUE(ok->isEnabled());
        d.findChild<QSpinBox*>("SpinEdit1")->setValue(6);
        return int(mr::OK);
    });
    form->PopupMenu1Popup();
    QAction* split = form->PopupMenu1->findChild<QAction*>("AddInBetweenTravel");
    ASSERT_TRUE(split->isEnabled());
    split->trigger();
    ASSERT_EQ(form->Journal.ResbokData.size(), 5u);
    EXPECT_EQ(EndName(*form, 0), "M");
    EXPECT_EQ(StartName(*form, 1), "M");
    EXPECT_NEAR(form->Journal.ResbokData[0].o_distance, 6000, 100);
    ExpectConsistent(*form);
}

TEST_F(TripEditingTest, ADoubleClickOnTheStartTimeSetsItWithinItsLimits)
{
    auto form = WindowWithJournal();
    ScriptedModalRunner runner;
    Select(*form, {1});  // 12:00 to 12:30; the previous trip ended 08:30
    runner.then([](QDialog& d) {
        auto* time = d.findChild<QTimeEdit*>("TimeEdit1");
        auto* ok = d.findChild<QPushButton*>("Button1");
        EXPECT_EQ(time->time(), QTime(12, 0));
        time->setTime(QTime(8, 29, 59));
        EXPECT_FALSE(ok->isEnabled());
        time->setTime(QTime(12, 31));
        EXPECT_FALSE(ok->isEnabled());
        time->setTime(QTime(11, 45));
        EXPECT_TRUE(ok->isEnabled());
        return int(mr::OK);
    });
    form->StringGrid1CellClick(3, 2);
    form->StringGrid1DblClick();
    ASSERT_EQ(runner.shown, QStringList({"TForm47"}));
    EXPECT_EQ(toQDateTime(form->Journal.ResbokData[1].o_start_date_time).time(), QTime(11, 45));
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_FALSE(form->ChangeInProgress);
}

TEST_F(TripEditingTest, MergingAndUnmergingRows)
{
    auto form = WindowWithJournal();
    // One popup on the grid holds the copy, edit and quick-purpose commands.
    EXPECT_EQ(form->StringGrid1->contextMenuPolicy(), Qt::CustomContextMenu);
    Select(*form, {0, 1, 2});
    form->PopupMenu1Popup();
    QStringList names;
    for (QAction* a : form->PopupMenu1->actions())
        names << a->objectName();
    for (const char* name : {"CopyLogg", "CopySelectedLogg", "MergeSelected", "DeleteResbokLine1", "q0", "q9"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    QAction* merge = form->PopupMenu1->findChild<QAction*>("MergeSelected");
    ASSERT_TRUE(merge->isEnabled());
    merge->trigger();
    ASSERT_EQ(form->StringGrid1->model()->rowCount(), 2);
    Select(*form, {0});
    form->PopupMenu1Popup();
    EXPECT_TRUE(form->PopupMenu1->findChild<QAction*>("UnMergeSelected")->isEnabled());
    EXPECT_FALSE(form->PopupMenu1->findChild<QAction*>("AddInBetweenTravel")->isEnabled());
    form->PopupMenu1->findChild<QAction*>("UnMergeSelected")->trigger();
    EXPECT_EQ(form->StringGrid1->model()->rowCount(), 4);

    // Two shown rows with a trip between them that the filter hides: no merge, the hidden trip
    // keeps its type and marks.
    form->Edit2->setText(QStringLiteral("A"));  // trips ending at A: the second and the fourth
    ASSERT_EQ(form->StringGrid1->model()->rowCount(), 2);
    const auto before = form->Journal.ResbokData;
    Select(*form, {0, 1});
    form->PopupMenu1Popup();
    EXPECT_FALSE(merge->isEnabled());
    form->MergeSelectedClick();
    EXPECT_EQ(std::memcmp(before.data(), form->Journal.ResbokData.data(), before.size() * sizeof(ResbokStruct)), 0);
}

TEST_F(TripEditingTest, ReportedFillUpOfAFuelNotInTheListIsKeptByBothDialogs)
{
    auto form = WindowWithJournal();
    form->UnitSelected();
    auto& r = form->Journal.ResbokData;
    ScriptedModalRunner modal;
    for (const fuel_type code : {E5, Electric, HVO100}) {
        QString unit;
        const QString name = FuelToStr(code, unit);
        SCOPED_TRACE(name.toStdString());
        // The drivers' app reported a fill-up at the start of the second trip.
        r[1].flags.SetBit(rflag::FillUp, false);
        r[1].fuel_amount = r[1].fuel_cost = -1;
        ASSERT_TRUE(StoreFueling(r, 1, code, 2.5, 40, *form));
        form->UpdateResbokStringGrid(false);

        // Opened from the popup and closed with OK as it is shown.
        modal.then([&](QDialog& d) {
            auto* box = d.findChild<QComboBox*>("ComboBox1");
            EXPECT_EQ(box->currentText(), name);
            EXPECT_TRUE(d.findChild<QPushButton*>("Button1")->isEnabled());
            d.findChild<QPushButton*>("Button1")->click();
            return d.result();
        });
        Select(*form, {1});
        form->PopupMenu1Popup();
        form->PopupMenu1->findChild<QAction*>("Fuel")->trigger();
        EXPECT_EQ(r[1].fuel, code);
        EXPECT_TRUE(r[1].flags.GetBit(rflag::FillUp));

        // The manual dialog on that trip (1 March, the second start of the day) shows it too.
        modal.then([&](QDialog& d) {
            d.findChild<QDateEdit*>("DateTimePicker1")->setDate(QDate(2024, 3, 1));
            d.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(1);
            EXPECT_EQ(d.findChild<QComboBox*>("ComboBox2")->currentText(), name);
            // The first trip of the day has no fill-up: its fuel is chosen among the listed ones.
            d.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(0);
            EXPECT_EQ(d.findChild<QComboBox*>("ComboBox2")->findText(name), -1);
            d.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(1);
            EXPECT_TRUE(d.findChild<QPushButton*>("Button1")->isEnabled());
            d.findChild<QPushButton*>("Button1")->click();
            return d.result();
        });
        form->action("AddFuelingMenu")->trigger();
        EXPECT_EQ(r[1].fuel, code);
        EXPECT_FLOAT_EQ(r[1].fuel_amount, 40);
    }
    EXPECT_TRUE(modal.steps.empty());
}

TEST_F(TripEditingTest, FillUpsFromThePopupTheMenuAndTheFillUpGrid)
{
    auto form = WindowWithJournal();
    form->UnitSelected();
    const auto& r = form->Journal.ResbokData;
    ScriptedModalRunner modal;
    // The popup on the second trip: 40 litres of diesel at 18,50 where it starts.
    modal.then([](QDialog& d) {
        d.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(diesel);
        d.findChild<QLineEdit*>("Edit1")->setText("40");
        d.findChild<QLineEdit*>("Edit2")->setText("18,50");
        d.findChild<QPushButton*>("Button1")->click();
        return d.result();
    });
    Select(*form, {1});
    form->PopupMenu1Popup();
    QAction* fuel = form->PopupMenu1->findChild<QAction*>("Fuel");
    ASSERT_TRUE(fuel->isEnabled() && fuel->isVisible());
    fuel->trigger();
    EXPECT_TRUE(r[1].flags.GetBit(rflag::FillUp));
    EXPECT_FLOAT_EQ(r[1].fuel_amount, 40);
    EXPECT_FLOAT_EQ(r[1].fuel_cost, 18.5f);
    EXPECT_EQ(r[1].fuel, diesel);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_TRUE(form->MainLayout->isEnabled());

    // By date and start time from the menu: the trip of 3 March, the fourth.
    modal.then([](QDialog& d) {
        d.findChild<QDateEdit*>("DateTimePicker1")->setDate(QDate(2024, 3, 3));
        d.findChild<QComboBox*>("ComboBox2")->setCurrentIndex(diesel);
        d.findChild<QLineEdit*>("Edit1")->setText("30");
        d.findChild<QLineEdit*>("Edit2")->setText("17");
        d.findChild<QPushButton*>("Button1")->click();
        return d.result();
    });
    ASSERT_TRUE(form->action("AddFuelingMenu")->isEnabled());
    form->action("AddFuelingMenu")->trigger();
    EXPECT_TRUE(r[3].flags.GetBit(rflag::FillUp));
    EXPECT_FLOAT_EQ(r[3].fuel_amount, 30);
    EXPECT_FLOAT_EQ(r[3].fuel_cost, 17);
    // Its consumption is worked out from the two fill-ups.
    EXPECT_GT(r[1].fuel_consumption, 0);

    // The fill-up grid's Insert key opens the same dialog; "Avbryt" changes nothing.
    modal.then([](QDialog& d) {
        d.findChild<QPushButton*>("Button2")->click();
        return d.result();
    });
    const auto before = r;
    QTest::keyClick(form->StringGrid6, Qt::Key_Insert);
    EXPECT_EQ(modal.shown, (QStringList {"TForm21", "TForm38", "TForm38"}));
    EXPECT_EQ(std::memcmp(before.data(), r.data(), before.size() * sizeof(ResbokStruct)), 0);

    // "Ta bort Bränslepåfyllning" on the second trip takes its fill-up off.
    modal.then([](QDialog& d) {
        d.findChild<QPushButton*>("Button3")->click();
        return d.result();
    });
    Select(*form, {1});
    form->FuelClick();
    EXPECT_FALSE(r[1].flags.GetBit(rflag::FillUp));
    EXPECT_FLOAT_EQ(r[1].fuel_amount, -1);
}

TEST_F(TripEditingTest, APassageAddedByHandSplitsTheTripAtTheStation)
{
    auto form = WindowWithJournal();
    const fixture::SampleTables t = fixture::sampleTables();
    ASSERT_TRUE(DecodePayTables(t.stations, t.schedules, t.defs, form->Journal.payTables).ok);
    // The first trip (12 km logged) runs past the bridge: 3.3 km before it, 1.1 km after.
    const fixture::SampleStation& bron = fixture::sampleStation(fixture::kBron);
    auto& r = form->Journal.ResbokData;
    r[0].o_start_lat = bron.lat - 0.03f;
    r[0].o_slut_lat = bron.lat + 0.01f;
    r[0].o_start_lon = r[0].o_slut_lon = bron.lon;

    ScriptedModalRunner modal;
    modal.then([](QDialog& d) {
        // The one station is chosen already.
        EXPECT_EQ(d.findChild<QComboBox*>("ComboBox1")->currentIndex(), 0);
        d.findChild<QPushButton*>("Button2")->click();
        return d.result();
    });
    Select(*form, {0});
    form->PopupMenu1Popup();
    QAction* add = form->PopupMenu1->findChild<QAction*>("AddPayStation");
    ASSERT_TRUE(add->isEnabled() && add->isVisible());
    add->trigger();
    EXPECT_EQ(modal.shown, QStringList {"TForm49"});
    ASSERT_EQ(r.size(), 5u);
    EXPECT_TRUE(r[0].flags.GetBit(rflag::PassageEnd));
    EXPECT_TRUE(r[1].flags.GetBit(rflag::Passage));
    EXPECT_TRUE(r[1].flags.GetBit(rflag::UserCreated));
    EXPECT_EQ(r[0].o_slut_lat, bron.lat);
    EXPECT_EQ(r[1].o_start_lat, bron.lat);
    EXPECT_EQ(r[0].o_slut_date_time, r[1].o_start_date_time);
    ExpectConsistent(*form);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
}

TEST_F(TripEditingTest, OdometerReadingsAreLockedAndReleasedFromThePopup)
{
    auto form = WindowWithJournal();
    const auto& r = form->Journal.ResbokData;
    const auto popupItem = [&](const char* name) { return form->PopupMenu1->findChild<QAction*>(name); };
    // The first trip's start reading is locked: only its release is offered.
    Select(*form, {0});
    form->PopupMenu1Popup();
    EXPECT_TRUE(popupItem("ReleaseIn")->isEnabled());
    EXPECT_FALSE(popupItem("LockIn")->isEnabled());
    EXPECT_TRUE(popupItem("LockOut")->isEnabled());
    EXPECT_TRUE(popupItem("N10")->isVisible());

    // Locking the second trip's end keeps every reading and the journal consistent.
    const auto choose = [&](int row, const char* name) {
        Select(*form, {row});
        form->PopupMenu1Popup();
        ASSERT_TRUE(popupItem(name)->isEnabled()) << name;
        popupItem(name)->trigger();
    };
    choose(1, "LockOut");
    EXPECT_TRUE(r[1].flags.GetBit(rflag::TripOutLocked));
    ExpectConsistent(*form);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    choose(1, "ReleaseOut");
    EXPECT_FALSE(r[1].flags.GetBit(rflag::TripOutLocked));
    ExpectConsistent(*form);

    // With the start reading released one lock is left: every trip counts its logged length and
    // the readings run back from the last one.
    choose(0, "ReleaseIn");
    EXPECT_FALSE(r[0].flags.GetBit(rflag::TripInLocked));
    for (const ResbokStruct& t : r)
        EXPECT_FLOAT_EQ(t.scalefactor, 1.0f);
    EXPECT_FLOAT_EQ(r.back().trip_out, 48000);
}

// A span left out of limits by the file (0 to 60 km over the first two trips' 24 km) does not
// undo a lock or release elsewhere; one that makes a span wrong itself is undone and says which.
TEST_F(TripEditingTest, OdometerLockHoldsBesideASpanThatIsAlreadyWrong)
{
    auto form = WindowWithJournal({{1, 60000.0f}, {3, 80000.0f}});
    const auto& r = form->Journal.ResbokData;
    ASSERT_FALSE(form->Journal.Scaling.ok);
    const auto popupItem = [&](const char* name) { return form->PopupMenu1->findChild<QAction*>(name); };
    const auto choose = [&](int row, const char* name) {
        Select(*form, {row});
        form->PopupMenu1Popup();
        ASSERT_TRUE(popupItem(name)->isEnabled()) << name;
        popupItem(name)->trigger();
    };

    // Every status-window error is read and closed as the user would.
    QStringList shown;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        TForm4* w = form->StatusWindow;
        if (w->isVisible() && w->isModal() && w->Button1->isEnabled()) {
            shown << w->Memo1->toPlainText();
            w->Button1->click();
        }
    });
    closer.start();

    // Inside the good span (60 to 80 km): the lock holds, the readings stay.
    form->Journal.MustSaveResbokData = false;
    choose(2, "LockOut");
    EXPECT_TRUE(r[2].flags.GetBit(rflag::TripOutLocked));
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_NEAR(r[2].trip_out, 70000, 1);
    choose(2, "ReleaseOut");
    EXPECT_FALSE(r[2].flags.GetBit(rflag::TripOutLocked));
    EXPECT_NEAR(r[3].trip_out, 80000, 1);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();

    // Inside the wrong span: both halves are as wrong as the whole, so the lock is undone and
    // the message is about the span it would have made.
    choose(0, "LockOut");
    EXPECT_FALSE(r[0].flags.GetBit(rflag::TripOutLocked));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("Töjningsfel mellan låst mätarställningspunkt 2 och 3")) << shown[0].toStdString();

    // Releasing the wrong reading mends the journal: 0 to 80 km over 48 km is within limits.
    choose(1, "ReleaseOut");
    EXPECT_FALSE(r[1].flags.GetBit(rflag::TripOutLocked));
    EXPECT_TRUE(form->Journal.Scaling.ok);
    EXPECT_NEAR(r[3].trip_out, 80000, 1);
}


} // namespace

TEST_F(TripEditingTest, ATypeKeyOrADigitMovesOnFromASingleRowOnly)
{
    auto form = WindowWithJournal();
    form->StringGrid1->setFocus();
    auto selected = [&form] {
        QList<int> rows;
        for (const QModelIndex& i : form->StringGrid1->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    // From one row: the type key and a quick purpose each go on to the next row.
    Select(*form, {0});
    QTest::keyClick(form->StringGrid1, Qt::Key_T);
    EXPECT_EQ(form->Journal.ResbokData[0].travel_type, t_buisness);
    EXPECT_EQ(selected(), QList<int> {1});
    QTest::keyClick(form->StringGrid1, Qt::Key_3);   // "Service"
    EXPECT_EQ(WcharToStr(form->Journal.ResbokData[1].purpose), QStringLiteral("Service"));
    EXPECT_EQ(selected(), QList<int> {2});
    // A digit whose purpose is empty changes nothing and stays.
    QTest::keyClick(form->StringGrid1, Qt::Key_6);
    EXPECT_EQ(WcharToStr(form->Journal.ResbokData[2].purpose), QString());
    EXPECT_EQ(selected(), QList<int> {2});

    // From several rows: both change every row and stay within the selection.
    Select(*form, {1, 2});
    QTest::keyClick(form->StringGrid1, Qt::Key_P);
    for (std::size_t i : {1u, 2u})
        EXPECT_EQ(form->Journal.ResbokData[i].travel_type, t_private) << i;
    EXPECT_EQ(selected(), QList<int> {1});
    Select(*form, {0, 1});
    QTest::keyClick(form->StringGrid1, Qt::Key_3);
    EXPECT_EQ(WcharToStr(form->Journal.ResbokData[0].purpose), QStringLiteral("Service"));
    EXPECT_EQ(selected(), QList<int> {0});
}

// A click on one row of a selection selects that row alone, as in any grid: a type key then
// changes that trip only. The click opens no editor; a double click does.
TEST_F(TripEditingTest, AClickInsideASelectionSelectsTheClickedRowAlone)
{
    auto form = WindowWithJournal();
    form->Timer1->stop();
    QTableView* grid = form->StringGrid1;
    grid->setFocus();
    std::vector<t_type> before;
    for (const ResbokStruct& r : form->Journal.ResbokData) {
        ASSERT_NE(r.travel_type, t_private);
        before.push_back(r.travel_type);
    }
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(grid->selectionModel()->selectedRows().size(), 4);

    const auto editor = [grid] { return grid->viewport()->findChild<QLineEdit*>(QStringLiteral("InplaceEdit")); };
    const QModelIndex cell = grid->model()->index(2, tripcol::Arende);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    // A view that edits on a click into a selection opens the editor only once no second click
    // can make it a double click: a timer of the double-click interval, started in the click.
    // This clock starts after it, and the events that came due meanwhile run after its end, so
    // such an editor would be open by then, however slowly the machine runs.
    QElapsedTimer sinceClick;
    sinceClick.start();
    WaitFor([&] { return sinceClick.hasExpired(2 * QApplication::doubleClickInterval()); });
    QCoreApplication::processEvents();
    EXPECT_EQ(editor(), nullptr);
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), 2);
    QTest::keyClick(grid, Qt::Key_P);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(form->Journal.ResbokData[i].travel_type, i == 2 ? t_private : before[i]) << i;
    // A double click: a press and release, then the second press.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QLineEdit* edit = editor();
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Escape);
}

// The double click that opens a drop-down cell shows its list at once, as a drop-down does on
// its first click: one more click chooses. The list opens when the button goes up after the
// double click, so that release chooses nothing.
TEST_F(TripEditingTest, ADoubleClickOnADropDownCellShowsItsList)
{
    auto form = WindowWithJournal();
    form->Timer1->stop();
    QTableView* grid = form->StringGrid1;
    grid->setFocus();
    const std::vector<ResbokStruct> before = form->Journal.ResbokData;
    const auto doubleClick = [grid](const QModelIndex& cell) {
        const QPoint at = grid->visualRect(cell).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);  // the second press
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
        return grid->viewport()->findChild<QComboBox*>(QStringLiteral("InplaceCombo"));
    };

    // The start and the end of the first trip lie in places A and B: each cell is a list of places.
    for (int column : {tripcol::Startpunkt, tripcol::Slutpunkt}) {
        QPointer<QComboBox> box = doubleClick(grid->model()->index(0, column));
        ASSERT_NE(box, nullptr) << column;
        EXPECT_TRUE(WaitFor([&] { return box && box->view()->isVisible(); }, 5000)) << column;
        ASSERT_TRUE(box);
        box->hidePopup();
        QTest::keyClick(box, Qt::Key_Escape);
        WaitFor([&] { return !box; }, 5000, DeferredDeletes::Run);
    }
    EXPECT_EQ(StartName(*form, 0), WcharToStr(before[0].start_name));
    EXPECT_EQ(EndName(*form, 0), WcharToStr(before[0].slut_name));

    // The type: the list is there after the double click, and one click on "Privat" takes it.
    QPointer<QComboBox> box = doubleClick(grid->model()->index(1, tripcol::Restyp));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitFor([&] { return box && box->view()->isVisible(); }, 5000));
    EXPECT_EQ(form->Journal.ResbokData[1].travel_type, before[1].travel_type);  // nothing chosen yet
    const QModelIndex privat = box->model()->index(TravelTypeItem(t_private), 0);
    ASSERT_EQ(privat.data().toString(), QStringLiteral("Privat"));
    QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {}, box->view()->visualRect(privat).center());
    EXPECT_TRUE(WaitFor([&] { return form->Journal.ResbokData[1].travel_type == t_private; }, 5000));
    EXPECT_EQ(form->Journal.ResbokData[1].travel_type_source, t_manual);
    for (std::size_t i : {0u, 2u, 3u})
        EXPECT_EQ(form->Journal.ResbokData[i].travel_type, before[i].travel_type) << i;
}

// A purpose being typed when the window is closed (its close box, no Enter) is kept as Enter would
// keep it, and saved with the journal. (The typed text used to be handed over after the close had
// let the journal go, and was written through a trip that no longer existed.)
TEST_F(TripEditingTest, APurposeBeingTypedWhenTheWindowClosesIsSavedWithTheJournal)
{
    auto form = WindowWithJournal();
    form->Timer1->stop();
    QLineEdit* edit = TypePurposeInto(*form, 1, QStringLiteral("Kundbesök"));
    ASSERT_NE(edit, nullptr);

    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    QCoreApplication::processEvents();  // whatever was queued for the window runs now
    QString error;
    auto stream = IsOkResbokFile(data.path() + QLatin1Char('/') + JournalFileName(kId), error);
    ASSERT_TRUE(stream) << error.toStdString();
    std::vector<ResbokStruct> records;
    ASSERT_TRUE(LoadResbokStruct(std::move(*stream), records));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(WcharToStr(records[1].purpose), QStringLiteral("Kundbesök"));
    EXPECT_TRUE(WcharToStr(records[0].purpose).isEmpty());
    EXPECT_TRUE(WcharToStr(records[2].purpose).isEmpty());
}

// A typed cell is applied on a later turn of the event loop: when its journal has been closed
// meanwhile, it lands nowhere (it once wrote through a trip that was gone), not even on the trip
// of the journal opened next that was driven at the same times.
TEST_F(TripEditingTest, ATypedCellWhoseJournalIsClosedBeforeItLandsIsDropped)
{
    auto form = WindowWithJournal();
    form->Timer1->stop();
    const std::vector<ResbokStruct> trips = form->Journal.ResbokData;
    QLineEdit* edit = TypePurposeInto(*form, 1, QStringLiteral("Möte"));
    ASSERT_NE(edit, nullptr);
    // Handed over and closed as Enter does (Enter itself does it on the next turn of the loop).
    QAbstractItemDelegate* delegate = form->StringGrid1->itemDelegate();
    Q_EMIT delegate->commitData(edit);
    Q_EMIT delegate->closeEditor(edit, QAbstractItemDelegate::NoHint);
    // Before the typed text lands, the journal is closed and another recorder's journal, with the
    // same trips, takes its place in the grid.
    ClearJournal(form->Journal, form->Folder, form.get());
    form->Journal.ActiveUnit = kId + 1;
    form->Journal.ResbokData = trips;
    form->UpdateResbokStringGrid(false);
    QCoreApplication::processEvents();

    ASSERT_EQ(form->Journal.ResbokData.size(), trips.size());
    for (std::size_t i = 0; i < trips.size(); ++i)
        EXPECT_TRUE(WcharToStr(form->Journal.ResbokData[i].purpose).isEmpty()) << i;
    EXPECT_FALSE(form->Journal.MustSaveResbokData);
    // Nor was the closed journal's file written with it.
    QString error;
    auto stream = IsOkResbokFile(data.path() + QLatin1Char('/') + JournalFileName(kId), error);
    ASSERT_TRUE(stream) << error.toStdString();
    std::vector<ResbokStruct> records;
    ASSERT_TRUE(LoadResbokStruct(std::move(*stream), records));
    for (const ResbokStruct& r : records)
        EXPECT_TRUE(WcharToStr(r.purpose).isEmpty());
}

}  // namespace trip_editing_window_test
