/*
 * Exercises the support window's tool switching and closing rules, the passage price test and the
 * read-only record viewer. Tool availability is computed by a plain function from the connection
 * and journal state and then applied to the form. While a SupportToolRun object lives or the busy
 * check says so, the window refuses to close; the run's destructor gives the controls back. The
 * price form recomputes on each change of station, date or time, and the viewer reads records
 * through a pointer, so the vector must outlive its use.
 */
#include "dialogs/journal_viewers.h"
#include "dialogs/modal_result.h"
#include "dialogs/price_test_dialog.h"
#include "dialogs/support_window.h"
#include "journal/records/date_time.h"
#include "support/journal_fixture/trip_record.h"
#include "support/pay_fixture/sample_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <gtest/gtest.h>

using namespace resbok;

TEST(SupportWindowTest, ToolsEnabledByState)
{
    using S = SupportState;
    // The states give connection, journal, second family and service menu in that order. A second
    // family without a journal opens nothing; with one it adds the app check. NoResbok still
    // allows the two flash tools but not the recorder's journal or date repair.
    const struct {
        S state;
        SupportToolStates tools;  // flash dump, flash structure, recorder journal, date repair, journal tools, app check, date test
    } cases[] = {
        {{S::Disconnected, false, false, false}, {false, false, false, false, false, false, false}},
        {{S::Connected, false, false, false}, {true, true, true, true, false, false, false}},
        {{S::NoResbok, false, false, false}, {true, true, false, false, false, false, false}},
        {{S::Disconnected, true, false, false}, {false, false, false, false, true, false, false}},
        {{S::Disconnected, true, true, false}, {false, false, false, false, true, true, false}},
        {{S::Disconnected, false, true, false}, {false, false, false, false, false, false, false}},
        {{S::Connected, true, true, true}, {true, true, true, true, true, true, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnabledSupportTools(c.state), c.tools)
            << "connect " << c.state.connect << " journal " << c.state.journal << " second family "
            << c.state.secondFamily << " service " << c.state.serviceMenu;
}

TEST(SupportWindowTest, EscapeAndCloseAreRefusedWhileAToolRuns)
{
    TForm12 form;
    bool deviceBusy = false;
    form.SetBusyCheck([&] { return deviceBusy; });
    form.ApplyToolStates(EnabledSupportTools({SupportState::Connected, true, true, true}));
    // isVisibleTo asks whether the button would show with its form; isVisible would be false here
    // because the form itself is never shown.
    EXPECT_TRUE(form.Button11->isVisibleTo(&form));
    EXPECT_FALSE(form.Button3->isEnabled());
    // A known start value, so a refused close shows up as a result that is still 0.
    form.setResult(0);
    {
        // Lives to the end of the block. Within it both reject and Button4 have to leave the
        // result alone.
        SupportToolRun run(form, true);
        EXPECT_FALSE(form.Layout1->isEnabled());
        form.reject();
        form.Button4->click();
        EXPECT_EQ(form.result(), 0);
    }
    // The run has ended, so from here the busy check alone must hold the window open.
    deviceBusy = true;
    form.reject();
    EXPECT_EQ(form.result(), 0);
    deviceBusy = false;
    EXPECT_TRUE(form.Layout1->isEnabled());
    form.reject();
    EXPECT_EQ(form.result(), mr::Close);
}

TEST(SupportWindowTest, ControlsComeBackWhenAToolThrows)
{
    TForm12 form;
    form.AppendLine(QStringLiteral("kvar"));
    // The exception unwinds the block and destroys run on its way out, which is what enables
    // Layout1 again; code placed after the throw would not be reached.
    EXPECT_THROW(
        {
            SupportToolRun run(form, false);
            throw std::runtime_error("tool failed");
        },
        std::runtime_error);
    EXPECT_TRUE(form.Layout1->isEnabled());
    form.setProgress(1, 3);
    // The bar counts in thousandths: 1 of 3 gives 333, with the fraction dropped.
    EXPECT_EQ(form.ProgressBar1->value(), 333);
}

TEST(SupportPriceTestTest, PriceFollowsStationDateAndTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(fixture::writeSampleTables(dir.path()));
    PayTables tables;
    ASSERT_TRUE(LoadPayTables(dir.path(), tables).ok);

    TForm48 form;
    form.Fill(tables, QDateTime(QDate(2024, 5, 2), QTime(3, 0)));  // a Thursday night
    ASSERT_EQ(form.ComboBox1->count(), fixture::kStationCount);
    EXPECT_EQ(form.ComboBox1->itemText(0), QString::fromUtf8(fixture::sampleStation(0).name));
    EXPECT_EQ(form.Label5->text(), QString());  // no station chosen yet

    form.ComboBox1->setCurrentIndex(fixture::kEssingeleden);
    EXPECT_EQ(form.Label5->text(), QStringLiteral("0kr"));
    form.TimeEdit1->setTime(QTime(7, 45));  // the time alone recomputes
    const QString rush = form.Label5->text();
    EXPECT_TRUE(rush.endsWith(QStringLiteral("kr")));
    EXPECT_NE(rush, QStringLiteral("0kr"));
    EXPECT_EQ(rush, PriceTestText(tables, fixture::kEssingeleden, QDateTime(QDate(2024, 5, 2), QTime(7, 45))));
    // The time is still 07:45, which cost money on the Thursday, so the zero comes from the date
    // alone.
    form.DateEdit1->setDate(QDate(2024, 5, 4));  // Saturday
    EXPECT_EQ(form.Label5->text(), QStringLiteral("0kr"));
    form.ComboBox1->setCurrentIndex(-1);
    EXPECT_EQ(form.Label5->text(), QString());
}

TEST(SupportRecordViewerTest, StepsThroughTheRecordsReadOnly)
{
    std::vector<ResbokStruct> trips {fixture::tripRecord(encodeDateTime(2024, 3, 4, 8), encodeDateTime(2024, 3, 4, 9)),
                                     fixture::tripRecord(encodeDateTime(2024, 3, 5, 8), encodeDateTime(2024, 3, 5, 9))};
    trips[1].o_distance = 12345.0f;
    trips[1].o_travel_type = t_type(1000);
    TForm40 form;
    // The predicate decides by latitude only, so the fixture's start, south of 57.705, is near and
    // its end is not.
    form.SetRecords(&trips, [](float lat, float) { return lat < 57.705f; });
    EXPECT_EQ(form.Label3->text(), QStringLiteral("2"));
    EXPECT_EQ(form.SpinBox1->maximum(), 1);
    EXPECT_FALSE(form.Panel1->isEnabled());
    // Metres shown as kilometres with three decimals: 2500 reads "2,500", and the second record's
    // 12345 reads "12,345".
    EXPECT_EQ(form.FieldText(QStringLiteral("O Körsträcka")), QStringLiteral("2,500"));
    EXPECT_TRUE(form.NearStart->isChecked());
    EXPECT_FALSE(form.NearEnd->isChecked());
    form.SpinBox1->setValue(1);
    EXPECT_EQ(form.FieldText(QStringLiteral("O Körsträcka")), QStringLiteral("12,345"));
    EXPECT_EQ(form.FieldText(QStringLiteral("O Restyp")), QStringLiteral("1000"));
    // An empty function is allowed and counts as near nothing.
    form.SetRecords(&trips, {});
    EXPECT_FALSE(form.NearStart->isChecked());
}
