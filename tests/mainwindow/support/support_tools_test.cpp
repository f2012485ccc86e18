#include "../form_fixture.h"

#include "dialogs/journal_viewers.h"
#include "dialogs/price_test_dialog.h"
#include "dialogs/support_window.h"
#include "journal/date_time.h"
#include "journal/journal_archive.h"
#include "mainwindow/status_window.h"
#include "mainwindow/support/gap_map_window.h"
#include "mainwindow/support/support_tools.h"
#include "support/journal_fixture/trip_record.h"
#include "support/pay_fixture/sample_tables.h"
#include "support/window/window_fakes.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kOpen = 0x00000000000000A1ull;

ResbokStruct Trip(int day)
{
    return fixture::tripRecord(encodeDateTime(2024, 3, day, 8), encodeDateTime(2024, 3, day, 8, 30));
}

class SupportToolsTest : public FormTest {
protected:
    std::unique_ptr<TForm1> WithOpenJournal(model_type model)
    {
        auto form = Started();
        const std::vector<ResbokStruct> trips {Trip(4), Trip(5), Trip(6)};
        EXPECT_NE(SaveResbokData(form->Folder, BuildSaveHeader({}, kOpen, trips.size(), "Firmabil", model), trips, nullptr).result,
                  SaveResult::Failed);
        form->LoadLoggList(true);
        form->Journal.ActiveUnit = kOpen;
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        form->UnitSelected();
        return form;
    }
    static bool OutputAt(TForm1& form, void* target)
    {
        device::DeviceOutput& out = form.ab->output();
        return static_cast<void*>(dynamic_cast<QObject*>(out.memo())) == target
               && static_cast<void*>(dynamic_cast<QObject*>(out.bar())) == target
               && static_cast<void*>(dynamic_cast<QObject*>(out.status())) == target;
    }
    static TForm12& Support(QDialog& d) { return dynamic_cast<TForm12&>(d); }
};

TEST_F(SupportToolsTest, OpensFromTheHelpMenuWithTheDeviceOutputAndGivesItBack)
{
    auto form = Started();
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        TForm12& w = Support(d);
        EXPECT_TRUE(OutputAt(*form, &w));
        EXPECT_TRUE(w.Memo1->toPlainText().startsWith(QStringLiteral("Operativsystem: ")));
        EXPECT_TRUE(w.Memo1->toPlainText().contains(QStringLiteral("Användarnamn: ")));
        form->ab->output().ShowMemo(QStringLiteral("från enheten"));
        EXPECT_TRUE(w.Memo1->toPlainText().endsWith(QStringLiteral("från enheten")));
        EXPECT_FALSE(form->MainLayout->isEnabled());
        EXPECT_TRUE(form->Timer1->isActive());
        // No journal, no recorder, no service folder.
        for (QPushButton* b : {w.Button1, w.Button6, w.Button7, w.Button8, w.Button10, w.Button12, w.Button13, w.Button15})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(w.Button16->isEnabled());
        EXPECT_TRUE(w.Button14->isEnabled());
        EXPECT_FALSE(w.Button11->isVisibleTo(&w));
        return mr::Close;
    });
    form->action("Felsupport1")->trigger();
    EXPECT_EQ(runner.shown, QStringList {QStringLiteral("TForm12")});
    EXPECT_TRUE(OutputAt(*form, form->StatusWindow));
    EXPECT_TRUE(form->MainLayout->isEnabled());
}

TEST_F(SupportToolsTest, OutputComesBackWhenAToolThrowsOrTheRecorderIsDetached)
{
    auto form = Started();
    {
        ScriptedModalRunner runner;
        runner.then([](QDialog&) -> int { throw std::runtime_error("the tool failed"); });
        EXPECT_THROW(form->Felsupport1Click(), std::runtime_error);
    }
    EXPECT_TRUE(OutputAt(*form, form->StatusWindow));
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->Timer1->isActive());

    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        d.setResult(0);
        form->Support().RecorderDetached();  // the device poll found the recorder gone
        return d.result();
    });
    form->Felsupport1Click();
    EXPECT_EQ(form->Support().Window()->result(), mr::Close);
    EXPECT_TRUE(OutputAt(*form, form->StatusWindow));
}

TEST_F(SupportToolsTest, JournalToolsOfAnOpenJournal)
{
    auto form = WithOpenJournal(Kavlon);
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        TForm12& w = Support(d);
        for (QPushButton* b : {w.Button6, w.Button7, w.Button10, w.Button12, w.Button14})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

        w.Button6->click();
        EXPECT_TRUE(w.Memo1->toPlainText().contains(QStringLiteral("Antal Poster: 3")));
        EXPECT_TRUE(w.Memo1->toPlainText().endsWith(QStringLiteral("Kontroll slutförd.")));

        w.Button7->click();  // each trip ends 2 km from where the next one starts
        EXPECT_EQ(w.Memo1->toPlainText().count(QStringLiteral("Oregistrerad förflyttning på 2,1km")), 2);
        EXPECT_TRUE(w.Memo1->toPlainText().endsWith(QStringLiteral("Klart.")));

        w.Button10->click();
        w.Button14->click();
        EXPECT_TRUE(w.Layout1->isEnabled());
        return mr::Close;
    });
    runner.then([](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TForm52"));
        return mr::OK;
    });
    runner.then([&](QDialog& d) {
        auto& viewer = dynamic_cast<TForm40&>(d);
        EXPECT_EQ(viewer.Label3->text(), QStringLiteral("3"));
        EXPECT_FALSE(form->Support().Window()->Layout1->isEnabled());
        return mr::OK;
    });
    runner.then([&](QDialog& d) {
        auto& list = dynamic_cast<TForm43&>(d);
        EXPECT_EQ(list.Grid1->rowCount(), 1);
        EXPECT_EQ(list.Grid1->item(0, 0)->text(), QStringLiteral("Firmabil"));
        EXPECT_EQ(list.Grid1->item(0, 5)->text(), QStringLiteral("OK"));
        return mr::OK;
    });
    form->Felsupport1Click();
    EXPECT_EQ(runner.shown.join(u' ').toStdString(), "TForm12 TForm52 TForm40 TForm43");

    form->Journal.lhs.Model = Zentravox;
    EXPECT_FALSE(EnabledSupportTools(form->Support().State()).appCheck);
}

TEST_F(SupportToolsTest, PriceTestNeedsTheTablesAndDateTestTheServiceFolder)
{
    auto form = Started();
    form->Journal.payTables = {};
    form->ServiceFolderExists = true;
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        TForm12& w = Support(d);
        w.Button16->click();
        EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("Betalstationsdata är inte laddad, kan ej fortsätta"));
        EXPECT_TRUE(w.Layout1->isEnabled());

        QTemporaryDir dir;
        EXPECT_TRUE(fixture::writeSampleTables(dir.path()));
        EXPECT_TRUE(LoadPayTables(dir.path(), form->Journal.payTables).ok);
        w.Button16->click();

        EXPECT_TRUE(w.Button11->isVisibleTo(&w));
        w.Button11->click();
        EXPECT_EQ(w.Memo1->toPlainText().split(QLatin1Char('\n')).size(), 367);  // 2024 is a leap year
        return mr::Close;
    });
    runner.then([](QDialog& d) {
        auto& price = dynamic_cast<TForm48&>(d);
        EXPECT_EQ(price.ComboBox1->count(), fixture::kStationCount);
        price.ComboBox1->setCurrentIndex(fixture::kFrizon);
        EXPECT_EQ(price.Label5->text(), QStringLiteral("0kr"));
        return mr::OK;
    });
    form->Felsupport1Click();
    EXPECT_TRUE(runner.steps.empty());
}

} // namespace
