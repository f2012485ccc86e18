// Quick purposes, working hours and fill-ups in the main window: the group box and the trip
// grid's q0..q9 follow the purpose files, a digit key applies a purpose to the selected trips, the
// settings and working-hours dialogs are shown through the scripted runner.
#include "form_fixture.h"
#include "dialogs/modal_result.h"
#include "journal/records/text_field.h"
#include "mainwindow/grid/trip_grid_build.h"
#include "journal/rules/work_days.h"
#include "support/files/full_disk.h"
#include "support/journal_fixture/byte_put.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/window/window_fakes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace purposes_window_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0xC7;

class PurposesWindowTest : public FormTest {
protected:
    // Three trips of 2.5 km, end to end; with fillUps, 20 litres of diesel at the start of the
    // first and 1 litre at the start of the third.
    std::unique_ptr<TForm1> WindowWithJournal(bool fillUps = false)
    {
        fixture::HeaderSpec h;
        h.id = kId;
        h.numRecords = 3;
        QByteArray bytes = fixture::headerBytes(h);
        for (int day : {1, 2, 3}) {
            fixture::TripSpec t = fixture::tripAt(fixture::days(2024, 4, day, 8), 30);
            t.endLat = t.startLat;
            t.endLon = t.startLon;
            QByteArray trip = fixture::tripBytes(t);
            if (fillUps && day != 2) {
                fixture::put(trip, offsetof(ResbokStruct, flags), std::uint32_t(1u << rflag::FillUp));
                fixture::put(trip, offsetof(ResbokStruct, fuel), std::uint32_t(diesel));
                fixture::put(trip, offsetof(ResbokStruct, fuel_amount), day == 1 ? 20.0f : 1.0f);
                fixture::put(trip, offsetof(ResbokStruct, fuel_cost), 20.0f);
            }
            bytes += trip;
        }
        auto form = Started();
        // Written after the first tick, which opens the only journal of the folder by itself.
        EXPECT_TRUE(fixture::writeFile(data.filePath(JournalFileName(kId)),
                                       fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
        EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
        form->Journal.ActiveUnit = kId;
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        return form;
    }
    // The group box's label (the settings dialog, a child of the window, has a Label13 of its own).
    static QString label(const TForm1& f, int n)
    {
        return f.QuickPurposeBox->findChild<QLabel*>(QStringLiteral("Label%1").arg(13 + n))->text();
    }
};

} // namespace

TEST_F(PurposesWindowTest, CaptionsFollowThePurposesAndADigitKeyAppliesOne)
{
    auto form = WindowWithJournal();
    EXPECT_TRUE(QFile::exists(data.filePath("PurposeStrings2.bin")));
    EXPECT_EQ(label(*form, 3), QStringLiteral("3: \"Service\""));
    EXPECT_EQ(label(*form, 6), QStringLiteral("6:"));
    EXPECT_FALSE(form->action("q6")->isVisible());
    EXPECT_EQ(form->action("q3")->text(), QStringLiteral("Ärendesnabbval 3 (Service)"));

    form->PurposeStrings2.TravelType[3] = 2;  // "Ändra till privat"
    form->StringGrid1->selectRow(1);
    form->StringGrid1->setFocus();
    form->activateWindow();
    QTest::keyClick(form->StringGrid1, Qt::Key_3);
    const ResbokStruct& trip = form->Journal.ResbokData[1];
    EXPECT_EQ(WcharToStr(trip.purpose), QStringLiteral("Service"));
    EXPECT_EQ(trip.travel_type, t_private);
    EXPECT_EQ(trip.travel_type_source, t_manual);
    EXPECT_EQ(WcharToStr(form->Journal.ResbokData[0].purpose), QString());
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
}

TEST_F(PurposesWindowTest, FillUpsOfAnOpenedJournalShowWithTheirConsumption)
{
    auto form = WindowWithJournal(true);
    EXPECT_EQ(form->Journal.NumFuelings, 2);
    EXPECT_EQ(form->StringGrid6->model()->rowCount(), 2);
    EXPECT_EQ(form->StringGrid6->model()->index(1, 3).data().toString(), QStringLiteral("1,00 liter"));
    // 1 litre over the 5 km of the first two trips: 2 litres per 10 km.
    const auto& rows = form->ResbokIndex();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].FuelConsumptionUsed);
    EXPECT_FLOAT_EQ(rows[0].FuelConsumption, 2);
    EXPECT_FALSE(rows[2].FuelConsumptionUsed);
    EXPECT_TRUE(WcharToStr(form->Journal.ResbokData[1].purpose).startsWith(QStringLiteral("Bränslepåfyllning 1,00liter")));
}

TEST_F(PurposesWindowTest, AboutWindowCountsTheFillUpsAsTheFuelPassDoes)
{
    auto form = WindowWithJournal(true);
    // A record with the fill-up mark but a fuel code outside the table (as a damaged record
    // arrives before the next fuel pass) is no fill-up.
    form->Journal.ResbokData[1].flags.SetBit(rflag::FillUp, true);
    form->Journal.ResbokData[1].fuel = static_cast<fuel_type>(25);  // codes 0..19 name a fuel
    QString shown;
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "TForm5");
        shown = d.findChild<QLabel*>("Label19")->text();
        return mr::OK;
    });
    form->action("Om1")->trigger();
    EXPECT_EQ(shown, "2");
}

TEST_F(PurposesWindowTest, SettingsDialogEditsAndSavesThePurposes)
{
    auto form = Started();
    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("Kundbesök"));
        EXPECT_EQ(d.findChild<QComboBox*>("ComboBox11")->currentIndex(), 0);
        d.findChild<QLineEdit*>("Edit7")->setText(QStringLiteral("Bank"));
        d.findChild<QComboBox*>("ComboBox7")->setCurrentIndex(4);
        return mr::OK;
    });
    QTest::mouseClick(form->QuickPurposeBox->findChild<QLabel*>("Label15"), Qt::LeftButton);
    EXPECT_EQ(runner.shown, QStringList {"TForm9"});
    EXPECT_EQ(label(*form, 6), QStringLiteral("6: \"Bank\""));
    EXPECT_TRUE(form->action("q6")->isVisible());
    QFile file(data.filePath("PurposeStrings2.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.size(), 20492);
    EXPECT_EQ(bytes[20486], char(4));

    runner.then([](QDialog& d) {
        d.findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("ändrat"));
        return mr::Cancel;
    });
    form->action("QuickPurposeSetting")->trigger();
    EXPECT_EQ(label(*form, 0), QStringLiteral("0: \"Kundbesök\""));

    // A save that fails says which file and why.
    runner.then([](QDialog& d) {
        d.findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("Möte"));
        return mr::OK;
    });
    const std::size_t before = dialogs->shown.size();
    {
        FullDisk full(data.path(), 0);
        form->action("QuickPurposeSetting")->trigger();
    }
    ASSERT_EQ(dialogs->shown.size(), before + 1);
    const QString shown = dialogs->shown.back().text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Kunde inte spara PurposeStrings2.bin."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Inget ledigt utrymme på enheten"))) << shown.toStdString();
    EXPECT_EQ(fixture::readFile(data.filePath("PurposeStrings2.bin")), bytes);
}

TEST_F(PurposesWindowTest, DamagedPurposeFileIsKeptAndTheUserTold)
{
    const QByteArray damaged(20480, '\x01');
    ASSERT_TRUE(fixture::writeFile(data.filePath("PurposeStrings2.bin"), damaged));
    auto form = Started();
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_TRUE(dialogs->shown.back().text.contains(QStringLiteral("PurposeStrings2.bin")));
    EXPECT_EQ(label(*form, 0), QStringLiteral("0: \"Kundbesök\""));
    QFile file(data.filePath("PurposeStrings2.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

TEST_F(PurposesWindowTest, DamagedWorkingHoursFileIsKeptAndTheUserToldOnce)
{
    const QByteArray damaged(100, '\x01');
    ASSERT_TRUE(fixture::writeFile(data.filePath("Workdays.bin"), damaged));
    auto form = Started();
    std::vector<ShownDialog> told;
    for (const ShownDialog& d : dialogs->shown)
        if (d.text.contains(QStringLiteral("Workdays.bin")))
            told.push_back(d);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, DialogKind::Warning);
    EXPECT_TRUE(told[0].text.contains(QStringLiteral("kunde inte läsas in")));
    EXPECT_EQ(encodeWorkDays(form->Journal.WorkDays), encodeWorkDays(SetDefaultWorkDays()));
    QFile file(data.filePath("Workdays.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

// While the dialog is open no tick may switch the journal under it: OK would write the hours
// into another journal. A window that is busy already opens no dialog.
TEST_F(PurposesWindowTest, WorkingHoursDialogHoldsTheBusyFlagWhileOpen)
{
    auto form = Started();
    ASSERT_FALSE(form->ChangeInProgress);
    ScriptedModalRunner runner;
    for (int answer : {mr::OK, mr::Cancel}) {
        bool held = false;
        runner.then([&](QDialog&) {
            held = form->ChangeInProgress;
            return answer;
        });
        form->action("WorkDaysMenu")->trigger();
        EXPECT_TRUE(held) << answer;
        EXPECT_FALSE(form->ChangeInProgress) << answer;
    }

    form->ChangeInProgress = true;
    form->action("WorkDaysMenu")->trigger();
    EXPECT_EQ(runner.shown.size(), 2);
    EXPECT_TRUE(form->ChangeInProgress);  // not given back by a claim that was never made
    form->ChangeInProgress = false;
}

TEST_F(PurposesWindowTest, WorkingHoursDialogKeepsUntouchedTimesAndTakesEditedOnes)
{
    auto form = Started();
    const WorkDaysStruct before = form->Journal.WorkDays;
    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        EXPECT_FALSE(d.findChild<QCheckBox*>("CheckBox1")->isEnabled());  // no journal open
        auto* monday = d.findChild<QComboBox*>("ComboBox1");
        monday->setCurrentIndex(2);
        EXPECT_FALSE(d.findChild<QTimeEdit*>("DateTimePicker1")->isEnabled());
        EXPECT_FALSE(d.findChild<QTimeEdit*>("DateTimePicker2")->isEnabled());
        monday->setCurrentIndex(0);
        EXPECT_TRUE(d.findChild<QTimeEdit*>("DateTimePicker2")->isEnabled());
        d.findChild<QTimeEdit*>("DateTimePicker4")->setTime(QTime(17, 0));  // Tuesday's end
        return mr::OK;
    });
    form->action("WorkDaysMenu")->trigger();
    const WorkDaysStruct& after = form->Journal.WorkDays;
    EXPECT_EQ(after.Workday[1].end, before.Workday[1].end);  // 16:30:59.999 kept to the millisecond
    EXPECT_EQ(after.Workday[1].start, before.Workday[1].start);
    EXPECT_DOUBLE_EQ(after.Workday[2].end, WorkTime(17, 0, 59, 999));
    EXPECT_TRUE(QFile::exists(data.filePath("Workdays.bin")));

    // "Standard inställning" then "Avbryt": the defaults stay in force.
    form->Journal.WorkDays.Workday[3].workday = 0;
    runner.then([](QDialog& d) {
        d.findChild<QPushButton*>("Button3")->click();
        EXPECT_EQ(d.findChild<QComboBox*>("ComboBox3")->currentIndex(), 0);
        return mr::Abort;
    });
    form->action("WorkDaysMenu")->trigger();
    EXPECT_EQ(form->Journal.WorkDays.Workday[3].workday, 1);
}

}  // namespace purposes_window_test
