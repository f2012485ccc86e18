// The place tab as the user drives it: edits, keys, sorting and deletion in StringGrid2 reach
// "Places.bin" through the places process, and another program instance on the folder sees them;
// the popup's dialogs.
#include "form_fixture.h"

#include "journal/places/place_editor.h"
#include "journal/places/places_register.h"
#include "journal/records/date_time.h"
#include "journal/rules/purpose_strings.h"
#include "journal/records/text_field.h"
#include "mainwindow/map/map_presenter.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

#include "dialogs/modal_result.h"
#include "support/window/window_fakes.h"

using namespace resbok;
using namespace resbok::test;

namespace {

// Another program instance on the same data folder.
struct OtherInstance : PlacesUi {
    std::unique_ptr<PlacesRegister> reg;
    OtherInstance(const WorkingFolder& folder)
    {
        PlacesTimings t;
        t.step = std::chrono::milliseconds(2);
        reg = std::make_unique<PlacesRegister>(folder, QStringLiteral("lager.bo"), this, nullptr, t);
    }
    void ProcessMessages() override { reg->PlacesProcess(); }
    void ShowWaitWindow(PlacesWait, bool) override {}
    bool WaitCancelled(PlacesWait) override { return false; }
    bool AskRemoveStaleLock(const QString&) override { return false; }
    void ShowPlacesActivity(PlacesActivity) override {}
    void PlacesFileProblem(const QString&) override {}
    QStringList names() const
    {
        QStringList out;
        for (const PlacesStruct& p : reg->Places().records())
            out << WcharToStr(p.place_name);
        return out;
    }
};

class PlaceEditorTest : public FormTest {
protected:
    std::unique_ptr<TForm1> Window()
    {
        MainFormOptions o = Options();
        o.placesTimings.step = std::chrono::milliseconds(2);
        auto form = std::make_unique<TForm1>(std::move(o));
        // Only the tick at the end may fill the place grid: it is filled once, at the first tick
        // that finds the register loaded, so a tick that found it loaded before the places below
        // were added (the first one, slow on a busy machine, or one of the running timer) would
        // leave it empty. Timer1 is stopped after the first tick, and the places process runs
        // only where a test runs it: the register loads here, and each write a test expects
        // (WritePlaces giving Written) is that run's, not one of a tick landing in a wait.
        ticks.Hold(form->Timer3);
        form->show();
        Shown(*form);
        FirstTick(*form);
        form->Timer1->stop();
        EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
        PlacesRegister& reg = *form->PlacesReg;
        EXPECT_TRUE(reg.AddPlace(57.70f, 11.97f, 0, 100, "kiosken", t_auto, false));
        EXPECT_TRUE(reg.AddPlace(57.71f, 12.00f, 0, 200, "Kontoret", t_work, false));
        EXPECT_TRUE(reg.AddPlace(57.72f, 12.02f, 0, 300, "Affären", t_private, false));
        EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
        form->Timer1Timer();   // the grid is filled once the register is loaded
        return form;
    }
    QString cell(TForm1& form, int row, int column) const
    {
        return form.StringGrid2->model()->index(row, column).data().toString();
    }
    WorkingFolder shared {data.path()};   // the other instance's view of the folder
};

} // namespace

TEST_F(PlaceEditorTest, TheGridShowsTheRegisterWithItsTitles)
{
    auto form = Window();
    QAbstractItemModel* model = form->StringGrid2->model();
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), 12);
    EXPECT_EQ(model->headerData(10, Qt::Horizontal).toString(), "Giltighet");
    EXPECT_EQ(cell(*form, 1, 0), "57,71000");
    EXPECT_EQ(cell(*form, 1, 2), "200");
    EXPECT_EQ(cell(*form, 1, 3), "Arbete");
    EXPECT_EQ(cell(*form, 1, 4), "Kontoret");
    EXPECT_EQ(cell(*form, 1, 10), "Alla ");
}

TEST_F(PlaceEditorTest, EditsKeysAndDeletionReachTheFileAndAnotherInstance)
{
    auto form = Window();
    OtherInstance other(shared);
    ASSERT_EQ(other.reg->PlacesProcess(), PlacesStep::Loaded);
    QAbstractItemModel* model = form->StringGrid2->model();

    // A name and a radius typed with decimals; a radius of 0 is refused.
    EXPECT_TRUE(model->setData(model->index(0, 4), "Kiosken vid torget", Qt::EditRole));
    EXPECT_TRUE(model->setData(model->index(2, 2), "120,6", Qt::EditRole));
    EXPECT_FALSE(model->setData(model->index(1, 2), "0", Qt::EditRole));
    EXPECT_TRUE(model->setData(model->index(1, 3), 5, Qt::EditRole));
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(*form, 2, 2), "121");

    // The key B makes the selected place a home and moves to the next row.
    form->StringGrid2->setFocus();
    form->StringGrid2->selectRow(0);
    QTest::keyClick(form->StringGrid2, Qt::Key_B);
    EXPECT_EQ(form->PlacesReg->Places()[0].travel_type, t_home);
    EXPECT_EQ(form->StringGrid2->currentIndex().row(), 1);
    EXPECT_EQ(form->PlacesRow, 2);

    // A digit copies its quick purpose; an empty one changes nothing.
    form->PurposeStrings2 = DefaultPurposeStrings();
    form->StringGrid2->selectRow(2);
    QTest::keyClick(form->StringGrid2, Qt::Key_0);
    EXPECT_EQ(WcharToStr(form->PlacesReg->Places()[2].purpose), PurposeText(form->PurposeStrings2, 0));
    form->StringGrid2->selectRow(2);
    QTest::keyClick(form->StringGrid2, Qt::Key_9);
    EXPECT_EQ(form->StringGrid2->currentIndex().row(), 2);

    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
    EXPECT_EQ(other.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_FALSE(WcharToStr(other.reg->Places()[2].purpose).isEmpty());
    ASSERT_EQ(other.names(), (QStringList {"Kiosken vid torget", "Kontoret", "Affären"}));
    EXPECT_EQ(other.reg->Places()[0].travel_type, t_home);
    EXPECT_EQ(other.reg->Places()[1].travel_type, t_home);
    EXPECT_EQ(other.reg->Places()[1].radius, 200);
    EXPECT_EQ(other.reg->Places()[2].radius, 121);

    // Delete erases the place everywhere.
    form->StringGrid2->selectRow(1);
    QTest::keyClick(form->StringGrid2, Qt::Key_Delete);
    EXPECT_EQ(form->StringGrid2->model()->rowCount(), 2);
    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
    EXPECT_EQ(other.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_EQ(other.names(), (QStringList {"Kiosken vid torget", "Affären"}));
}

TEST_F(PlaceEditorTest, ATitleClickSortsAndASelectedPlaceQueuesItsCircle)
{
    auto form = Window();
    form->StringGrid2->horizontalHeader()->sectionClicked(4);
    EXPECT_EQ(cell(*form, 0, 4), "Affären");
    EXPECT_EQ(cell(*form, 1, 4), "Kontoret");
    EXPECT_EQ(cell(*form, 2, 4), "kiosken");   // small letters after capitals
    form->StringGrid2->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(cell(*form, 0, 4), "kiosken");

    form->StringGrid2->selectRow(2);
    EXPECT_EQ(form->PlacesRow, 3);
    EXPECT_TRUE(form->Timer2->isActive());
    EXPECT_TRUE(form->FMap->HasPending());
}

TEST_F(PlaceEditorTest, NamingARowKeepsTheWindowDrawingButTakesNoInput)
{
    auto form = Window();
    ASSERT_TRUE(form->PlacesReg->AddPlace(59.33f, 18.06f, 0, 100, {}, t_ask, false));
    ASSERT_EQ(WritePlaces(*form), PlacesStep::Written);
    form->StringGrid2CellClick(0);   // sorted by latitude (the order stays) and refilled
    ASSERT_EQ(form->StringGrid2->model()->rowCount(), 4);
    // A slow answer from the geocoding service.
    control(*server_, QJsonObject {{"fail", QJsonObject {{"match", "latlng=59.33000"},
                                                         {"status", 200},
                                                         {"body", "<GeocodeResponse><status>OK</status><result>"
                                                                  "<type>route</type><address_component>"
                                                                  "<long_name>Drottninggatan</long_name><type>route"
                                                                  "</type></address_component></result>"
                                                                  "</GeocodeResponse>"},
                                                         {"content_type", "text/xml"},
                                                         {"delay", 0.4},
                                                         {"count", 1}}}});
    bool ranMeanwhile = false, inputWasOff = false;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        ranMeanwhile = true;
        inputWasOff = !form->MainLayout->isEnabled() && !form->menuBar()->isEnabled();
        probe.stop();
    });
    form->StringGrid2->setFocus();
    form->StringGrid2->selectRow(3);
    probe.start();
    QTest::keyClick(form->StringGrid2, Qt::Key_U);
    EXPECT_TRUE(ranMeanwhile);
    EXPECT_TRUE(inputWasOff);
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_EQ(cell(*form, 3, 4), "Drottninggatan");
    EXPECT_EQ(form->PlacesReg->QueuedChanges(), 1u);
}

// "U" on a place the geocoding service cannot name: the user is told why, and the place stays.
TEST_F(PlaceEditorTest, NamingARowThatFailsTellsWhyAndChangesNothing)
{
    auto form = Window();
    ASSERT_TRUE(form->PlacesReg->AddPlace(59.33f, 18.06f, 0, 100, "Hörnet", t_ask, false));
    ASSERT_EQ(WritePlaces(*form), PlacesStep::Written);
    form->StringGrid2CellClick(0);   // sorted by latitude (the order stays) and refilled
    ASSERT_EQ(form->StringGrid2->model()->rowCount(), 4);
    struct Case {
        int status;
        const char* body;
        const char* told;
    };
    const Case cases[] = {
        {503, "upptagen", "Adressen kunde inte hämtas: Misslyckad anslutning till Google"},
        {200, "<GeocodeResponse><status>ZERO_RESULTS</status></GeocodeResponse>",
         "Adressen kunde inte hämtas: Tomt svar från Google"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        control(*server_, QJsonObject {{"fail", QJsonObject {{"match", "latlng=59.33000"},
                                                             {"status", c.status},
                                                             {"body", c.body},
                                                             {"content_type", "text/xml"},
                                                             {"count", 1}}}});
        const std::size_t before = dialogs->shown.size();
        form->StringGrid2->setFocus();
        form->StringGrid2->selectRow(3);
        QTest::keyClick(form->StringGrid2, Qt::Key_U);
        ASSERT_EQ(dialogs->shown.size(), before + 1);
        EXPECT_EQ(dialogs->shown.back().text, QString::fromUtf8(c.told));
        EXPECT_EQ(cell(*form, 3, 4), "Hörnet");
        EXPECT_EQ(form->PlacesReg->QueuedChanges(), 0u);
    }
}

TEST_F(PlaceEditorTest, TheRadiusDialogErasesTheChosenNeighboursEverywhere)
{
    auto form = Window();
    OtherInstance other(shared);
    ASSERT_EQ(other.reg->PlacesProcess(), PlacesStep::Loaded);
    form->StringGrid2->selectRow(1);   // Kontoret, radius 200
    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        auto* grow = d.findChild<QPushButton*>("Button1");
        grow->click();   // swallows the shop (1.6 km away, radius 300)
        grow->click();   // and the kiosk (2.1 km away, radius 100)
        auto* keep = d.findChild<QListWidget*>("ListBox1");
        keep->setCurrentRow(0);
        d.findChild<QPushButton*>("Button5")->click();   // the kiosk goes
        keep->setCurrentRow(0);
        d.findChild<QPushButton*>("Button5")->click();   // the shop goes
        d.findChild<QPushButton*>("Button2")->click();   // ... but shrinking releases the kiosk again
        return mr::OK;
    });
    form->AdjustRadiusClick();
    // Only the shop is erased; the kiosk, left outside the circle, stays.
    ASSERT_EQ(form->StringGrid2->model()->rowCount(), 2);
    EXPECT_EQ(cell(*form, 0, 4), "kiosken");
    EXPECT_EQ(cell(*form, 1, 4), "Kontoret");
    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);
    EXPECT_EQ(other.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_EQ(other.names(), (QStringList {"kiosken", "Kontoret"}));
    EXPECT_GT(other.reg->Places()[1].radius, 1900);
}

TEST_F(PlaceEditorTest, MoreInformationShowsTheSelectedPlacesDatesAndVersion)
{
    auto form = Window();
    {
        PlacesHold hold(*form->PlacesReg, true);
        ASSERT_TRUE(hold);
        PlacesStruct& office = form->PlacesReg->Places().edit(1);
        office.place_creation = encodeDateTime(2024, 3, 1, 8, 15);
        office.first_visit = encodeDateTime(2024, 3, 4, 7, 5);
        office.Modified = encodeDateTime(2024, 5, 2, 16, 40);
        office.Version = 12;
    }
    form->StringGrid2->selectRow(1);  // Kontoret
    QStringList shown;
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        for (const char* name : {"Label2", "Label4", "Label6", "Label8"})
            shown << d.findChild<QLabel*>(name)->text();
        d.findChild<QPushButton*>("Button1")->click();  // "Stäng"
        return d.result();
    });
    form->findChild<QAction*>("MorePlaceInfo")->trigger();
    EXPECT_EQ(runner.shown, QStringList {"TForm51"});
    EXPECT_EQ(shown, (QStringList {"2024-03-01 08:15", "2024-03-04 07:05", "2024-05-02 16:40", "12"}));
    EXPECT_TRUE(runner.steps.empty());
}

TEST_F(PlaceEditorTest, APlaceAddedAtAFoundAddressIsNamed)
{
    auto form = Window();
    // The user looks the address up, takes the result found and, when asked to, moves it by hand.
    const auto add = [&](bool moveByHand) {
        ScriptedModalRunner runner;
        runner.then([&](QDialog& d) {
            d.show();   // as its modal show would
            auto* address = d.findChild<QLineEdit*>("Edit1");
            address->setFocus();
            address->setText(QStringLiteral("Storgatan 1, Göteborg"));   // typed (keyClicks takes ASCII only)
            QTest::keyClick(address, Qt::Key_Return);
            auto* list = d.findChild<QListWidget*>("ListBox1");
            EXPECT_EQ(list->count(), 1);
            EXPECT_EQ(list->currentItem() ? list->currentItem()->text() : QString(), "Storgatan 1, 411 38 Göteborg");
            if (moveByHand)
                d.findChild<QDoubleSpinBox*>("SpinBox1")->stepUp();
            d.findChild<QPushButton*>("Button3")->click();
            d.hide();
            return d.result();
        });
        const std::size_t before = form->PlacesReg->Places().size();
        form->AddPlaceLine();
        EXPECT_EQ(form->PlacesReg->Places().size(), before + 1);
        EXPECT_EQ(form->PlacesRow, static_cast<int>(before) + 1);
        return form->PlacesReg->Places()[static_cast<std::uint32_t>(before)];
    };

    // The service has no name for the position: the place keeps the address it was found at.
    const PlacesStruct found = add(false);
    EXPECT_NEAR(found.lat, 57.70887, 1e-5);
    EXPECT_NEAR(found.lon, 11.97456, 1e-5);
    EXPECT_EQ(WcharToStr(found.place_name), QStringLiteral("Storgatan 1, 411 38, Göteborg"));
    EXPECT_EQ(WcharToStr(found.description), QStringLiteral("Storgatan 1, 411 38, Göteborg"));
    EXPECT_EQ(WcharToStr(found.address), QStringLiteral("Storgatan 1"));
    EXPECT_EQ(WcharToStr(found.zip), QStringLiteral("411 38"));
    EXPECT_EQ(WcharToStr(found.city), QStringLiteral("Göteborg"));
    EXPECT_EQ(WcharToStr(found.country), QStringLiteral("Sverige"));
    EXPECT_EQ(cell(*form, 3, 4), QStringLiteral("Storgatan 1, 411 38, Göteborg"));
    EXPECT_EQ(WritePlaces(*form), PlacesStep::Written);

    // The service names the position: its name, as for any new place.
    control(*server_, QJsonObject {{"fail", QJsonObject {{"match", "latlng=57.70887"}, {"status", 200},
        {"body", "<GeocodeResponse><status>OK</status><result><type>street_address</type>"
                 "<address_component><long_name>3</long_name><type>street_number</type></address_component>"
                 "<address_component><long_name>Storgatan</long_name><type>route</type></address_component>"
                 "<address_component><long_name>411 38</long_name><type>postal_code</type></address_component>"
                 "</result></GeocodeResponse>"},
        {"content_type", "text/xml"}, {"count", 1}}}});
    EXPECT_EQ(WcharToStr(add(false).place_name), QStringLiteral("Storgatan 3, 411 38"));

    // Moved away from the address by hand, only the position's own name would do.
    EXPECT_TRUE(PlaceIsUnnamed(add(true)));
}
