/*
 * Drives the support window, its buttons and the dialogs they open, from a main window that runs
 * without a recorder. A ScriptedModalRunner stands in for modal execution: each queued step
 * receives the dialog being shown and returns its result. A click inside the first step can open a
 * further dialog, which takes the next step, so the steps are queued in order of appearance before
 * Felsupport1Click starts the chain. Around that chain the tests check who holds the device
 * output, whether the layouts are usable, and what the memo says.
 */
#include "../form_fixture.h"

#include "dialogs/journal_viewers.h"
#include "dialogs/price_test_dialog.h"
#include "dialogs/support_window.h"
#include "journal/records/date_time.h"
#include "journal/journals/journal_archive.h"
#include "mainwindow/status_window.h"
#include "mainwindow/support/gap_map_window.h"
#include "mainwindow/support/support_tools.h"
#include "support/journal_fixture/byte_put.h"
#include "support/journal_fixture/journal_bytes.h"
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
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace resbok;
using namespace resbok::test;

namespace {

// The saved header, Journal.ActiveUnit and the file name from JournalFileName all use this id;
// they have to agree for the load to find the saved file.
constexpr quint64 kOpen = 0x00000000000000A1ull;

// Builds a half-hour trip, 08:00 to 08:30 on the given day of March 2024. The day is the sole
// difference between two trips, so each has the same start and end places.
ResbokStruct Trip(int day)
{
    return fixture::tripRecord(encodeDateTime(2024, 3, day, 8), encodeDateTime(2024, 3, day, 8, 30));
}

class SupportToolsTest : public FormTest {
protected:
    // Goes through the disk instead of filling the journal in memory: three trips are saved, the
    // list is reloaded, and the file is read back before the window is told of the selection. The
    // checks are EXPECT because gtest's ASSERT macros need a function returning void; a failed
    // save therefore does not stop the test here.
    std::unique_ptr<TForm1> WithOpenJournal(model_type model)
    {
        auto form = Started();
        const std::vector<ResbokStruct> trips {Trip(4), Trip(5), Trip(6)};
        EXPECT_NE(SaveResbokData(form->Folder, BuildSaveHeader({}, kOpen, trips.size(), "Firmabil", model), trips, nullptr).result,
                  SaveResult::Failed);
        form->LoadLoggList(true);
        // Set before the load, which is given no id of its own.
        form->Journal.ActiveUnit = kOpen;
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        form->UnitSelected();
        return form;
    }
    // True when memo, bar and status all belong to the target, so a partly moved output counts as
    // false. The three are reached through different interface types whose addresses may differ
    // within one object; casting each to QObject first gives addresses that can be compared.
    static bool OutputAt(TForm1& form, void* target)
    {
        device::DeviceOutput& out = form.ab->output();
        return static_cast<void*>(dynamic_cast<QObject*>(out.memo())) == target
               && static_cast<void*>(dynamic_cast<QObject*>(out.bar())) == target
               && static_cast<void*>(dynamic_cast<QObject*>(out.status())) == target;
    }
    // A cast to a reference throws std::bad_cast when another dialog turns up, so a step out of
    // order fails at once.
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
        // Sent through the device output and not to the window, which shows that the redirected
        // output really writes to this memo, after the system details already there.
        form->ab->output().ShowMemo(QStringLiteral("från enheten"));
        EXPECT_TRUE(w.Memo1->toPlainText().endsWith(QStringLiteral("från enheten")));
        // The main window is locked while the support window is open, yet its timer keeps running.
        EXPECT_FALSE(form->MainLayout->isEnabled());
        EXPECT_TRUE(form->Timer1->isActive());
        // No journal, no recorder, no service folder.
        for (QPushButton* b : {w.Button1, w.Button6, w.Button7, w.Button8, w.Button10, w.Button12, w.Button13, w.Button15})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(w.Button16->isEnabled());
        EXPECT_TRUE(w.Button14->isEnabled());
        // The runner need not have shown the window, so isVisible could be false for that reason
        // alone. isVisibleTo asks whether the button would appear if the window did.
        EXPECT_FALSE(w.Button11->isVisibleTo(&w));
        return mr::Close;
    });
    form->action("Felsupport1")->trigger();
    EXPECT_EQ(runner.shown, QStringList {QStringLiteral("TForm12")});
    EXPECT_TRUE(OutputAt(*form, form->StatusWindow));
    EXPECT_TRUE(form->MainLayout->isEnabled());
}

TEST_F(SupportToolsTest, StatusLinesReachTheSupportWindowWhileItIsShown)
{
    auto form = Started();
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        TForm12& w = Support(d);
        w.show();  // as its modal show would
        form->EnableStatusWindow(true);
        form->DisplayStatus(QStringLiteral("Läser ut enheten..."));
        EXPECT_TRUE(form->StatusWindow->Memo1->toPlainText().endsWith(QStringLiteral("Läser ut enheten...")));
        // The leading newline shows that the status text was added as a line of its own below the
        // earlier text.
        EXPECT_TRUE(w.Memo1->toPlainText().endsWith(QStringLiteral("\nLäser ut enheten...")));
        form->CloseStatus(false);
        w.hide();
        return mr::Close;
    });
    form->action("Felsupport1")->trigger();
    ASSERT_EQ(runner.shown, QStringList {QStringLiteral("TForm12")});
    // Closed, it takes no more lines.
    const QString logged = form->Support().Window()->Memo1->toPlainText();
    // The window object outlives its closing, so its memo can still be compared: this line must
    // reach the status window and leave the support memo as it was.
    form->DisplayStatus(QStringLiteral("Klart"));
    EXPECT_EQ(form->Support().Window()->Memo1->toPlainText(), logged);
    EXPECT_TRUE(form->StatusWindow->Memo1->toPlainText().endsWith(QStringLiteral("Klart")));
    form->CloseStatus(true);
}

TEST_F(SupportToolsTest, OutputComesBackWhenAToolThrowsOrTheRecorderIsDetached)
{
    auto form = Started();
    {
        // Scoped so that this runner is gone before the next one is set up.
        ScriptedModalRunner runner;
        // Without a return statement the lambda's type would be deduced as void; the explicit int
        // lets it serve as a step that yields a dialog result.
        runner.then([](QDialog&) -> int { throw std::runtime_error("the tool failed"); });
        // Called directly because Qt does not support exceptions leaving a slot that a signal
        // invoked.
        EXPECT_THROW(form->Felsupport1Click(), std::runtime_error);
    }
    EXPECT_TRUE(OutputAt(*form, form->StatusWindow));
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->Timer1->isActive());

    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        // Cleared first, so the mr::Close checked at the end has to come from RecorderDetached.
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
    // The clicks in this step open further dialogs before it returns; the steps queued below
    // answer them, nested inside this one.
    runner.then([&](QDialog& d) {
        TForm12& w = Support(d);
        for (QPushButton* b : {w.Button6, w.Button7, w.Button10, w.Button12, w.Button14})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

        w.Button6->click();
        EXPECT_TRUE(w.Memo1->toPlainText().contains(QStringLiteral("Antal Poster: 3")));
        EXPECT_TRUE(w.Memo1->toPlainText().endsWith(QStringLiteral("Kontroll slutförd.")));

        w.Button7->click();  // each trip ends 2 km from where the next one starts
        // Three trips leave two gaps, 4 to 5 March and 5 to 6 March, hence two lines.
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
        // The support window's own buttons are locked while a tool's dialog is open; the first
        // step checks that they are released afterwards.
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

    // The choice of tools follows the model in the open journal's header, so changing that field
    // is enough and no window has to be opened.
    form->Journal.lhs.Model = Zentravox;
    EXPECT_FALSE(EnabledSupportTools(form->Support().State()).appCheck);
}

TEST_F(SupportToolsTest, DataFolderIsNotSentWhileTheOpenJournalsChangesCannotBeWritten)
{
    auto form = WithOpenJournal(Kavlon);
    // Memory now holds two trips and the file three, which is how the end of the test can tell
    // that the edit survived.
    form->Journal.ResbokData.pop_back();  // an edit not yet written
    form->Journal.MustSaveResbokData = true;
    // A folder stands where the journal is written, so no save can replace it.
    const QString file = data.filePath(JournalFileName(kOpen));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    // Asks the server anew at each call. Comparing before and after, instead of expecting none,
    // keeps archives sent by other tests from mattering.
    const auto sentArchives = [&] {
        QStringList names = received(*server_).value(QStringLiteral("uploads")).toObject().keys();
        return names.filter(QStringLiteral("ResbokSite_"));
    };
    const QStringList before = sentArchives();

    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        TForm12& w = Support(d);
        w.Button2->click();
        // The upload count drops to zero when the work has ended; qWaitFor keeps handling events
        // meanwhile, for at most 30 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->FUploadsRunning == 0; }, 30000));
        const QString memo = w.Memo1->toPlainText();
        EXPECT_TRUE(memo.contains(QStringLiteral("FEL: Körjournalen kunde inte sparas"))) << memo.toStdString();
        EXPECT_FALSE(memo.contains(QStringLiteral("Överföring klar"))) << memo.toStdString();
        EXPECT_TRUE(w.Layout1->isEnabled());
        return mr::Close;
    });
    form->Felsupport1Click();
    EXPECT_EQ(sentArchives(), before);
    // After the failed save the journal stays marked as unsaved and keeps its two records, so the
    // edit can still be written later.
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
}

TEST_F(SupportToolsTest, PriceTestNeedsTheTablesAndDateTestTheServiceFolder)
{
    auto form = Started();
    form->Journal.payTables = {};
    form->ServiceFolderExists = true;
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        TForm12& w = Support(d);
        // With no tables loaded the click ends in a message and opens no dialog, so the TForm48
        // step stays queued for the second click.
        w.Button16->click();
        EXPECT_EQ(dialogs->shown.back().text, QStringLiteral("Betalstationsdata är inte laddad, kan ej fortsätta"));
        EXPECT_TRUE(w.Layout1->isEnabled());

        QTemporaryDir dir;
        EXPECT_TRUE(fixture::writeSampleTables(dir.path()));
        EXPECT_TRUE(LoadPayTables(dir.path(), form->Journal.payTables).ok);
        w.Button16->click();

        EXPECT_TRUE(w.Button11->isVisibleTo(&w));
        w.Button11->click();
        // Splitting gives one part more than there are newlines: 367 parts mean 366 newlines, the
        // number of days that year.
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
    // An empty queue proves that the price dialog did open once the tables were loaded.
    EXPECT_TRUE(runner.steps.empty());
}

TEST_F(SupportToolsTest, AppReportCheckListsTheJournalsReportsWithWhereTheyTie)
{
    constexpr quint64 kId = 0xABCDE;  // "00000000000abcde"; its report files are named "abcde_..."
    fixture::HeaderSpec h;
    h.id = kId;
    h.model = 1;
    h.regplate = QStringLiteral("ABC123");
    // Has to match the two trips appended to the header below.
    h.numRecords = 2;
    QByteArray bytes = fixture::headerBytes(h);
    for (int day : {1, 4})
        bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 4, day, 8), 30, 10000));
    ASSERT_TRUE(fixture::writeFile(data.filePath(JournalFileName(kId)),
                                   fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
    auto form = Started();
    form->Journal.ActiveUnit = kId;
    ASSERT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
    // Numbers travel as strings. The fixed fueltype and traveltype of "1" come out in the list as
    // Diesel and Privat.
    const auto report = [](const char* time, const char* odometer, const char* volume, const char* purpose) {
        return QJsonObject {{"timestamp", time}, {"odometer", odometer}, {"volume", volume}, {"price", "20"},
                            {"partfuel", "100"}, {"fueltype", "1"}, {"traveltype", "1"}, {"purpose", purpose},
                            {"placename", ""}, {"driver", "-1"}};
    };
    // The trips run 08:00 to 08:30 on 1 and 4 April. The first report falls on a start and the
    // second five minutes after an end. The third, 2 April 20:00, is 35.5 hours after the first
    // trip and 36 hours before the second, outside the 24-hour limit on both sides.
    control(*server_, QJsonObject {{"reports", QJsonObject {{"00000000000abcde", QJsonArray {
        report("2024-04-01 08:00", "12345", "-1", "Kundbesök"),
        report("2024-04-01 08:35", "-1", "40", "Tankat"),  // a fill-up at an end with no start near
        report("2024-04-02 20:00", "-1", "0", "Ingenstans"),
    }}}}});
    putFile(*server_, "quindle/reporter/abcde_20240405T080000000.txt", "\n0\n0\nx\n1\nFrån fil\n");
    // This name also begins with "abcde", so matching the id without the underscore after it would
    // wrongly take the file in.
    putFile(*server_, "quindle/reporter/abcdef_20240405T083000000.txt", "\n0\n0\nx\n\n\nFel bil\n");

    const QString tiedRead = QStringLiteral("För stor skillnad mot körjournalens trippmätare ");
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        TForm12& w = Support(d);
        EXPECT_TRUE(w.Button12->isEnabled());
        w.Button12->click();
        // Three reports from the server and one from the file.
        EXPECT_TRUE(w.Memo1->toPlainText().contains(QStringLiteral("4 poster funna")));
        return mr::Close;
    });
    runner.then([&](QDialog& d) {
        auto& list = dynamic_cast<TForm41&>(d);
        EXPECT_EQ(list.Grid1->columnCount(), 11);
        EXPECT_EQ(list.Grid1->rowCount(), 4);  // not the other recorder's "abcdef" file
        // item() gives null for a row that does not exist and the cell helper would dereference
        // it, so the step leaves early on a wrong count.
        if (list.Grid1->rowCount() != 4)
            return mr::OK;
        const auto cell = [&](int r, int c) { return list.Grid1->item(r, c)->text(); };
        EXPECT_EQ(cell(0, 7), QStringLiteral("Kundbesök"));
        EXPECT_EQ(cell(0, 1), QStringLiteral("12345,0"));
        EXPECT_EQ(cell(0, 6), QStringLiteral("Privat"));
        EXPECT_TRUE(cell(0, 10).startsWith(tiedRead)) << cell(0, 10).toStdString();
        EXPECT_EQ(cell(1, 2), QStringLiteral("40,00"));
        EXPECT_EQ(cell(1, 4), QStringLiteral("Diesel"));
        EXPECT_EQ(cell(1, 10), QStringLiteral("Tankning måste knytas samman med en startpunkt "));
        EXPECT_EQ(cell(2, 10), QStringLiteral("Ingen start/slutpunkt funnen inom 24 timmar från denna tidsstämpel"));
        EXPECT_EQ(cell(3, 7), QStringLiteral("Från fil"));
        return mr::OK;
    });
    form->Felsupport1Click();
    EXPECT_EQ(runner.shown.join(u' ').toStdString(), "TForm12 TForm41");
    // The other recorder's file is not merely left out of the list; it is never requested.
    EXPECT_EQ(StandInRequestCount(*server_, "/quindle/reporter/abcdef_20240405T083000000.txt"), 0);

    // The server refuses: said in the memo, no list.
    FailNextStandInRequest(*server_, QStringLiteral("GetReports"), 500);
    // One step is enough here: when the fetch fails the tool reports it in the memo and no list
    // dialog follows.
    ScriptedModalRunner again;
    again.then([&](QDialog& d) {
        TForm12& w = Support(d);
        w.Button12->click();
        EXPECT_TRUE(w.Memo1->toPlainText().endsWith(QStringLiteral("Fel vid anslutning till server.")));
        return mr::Close;
    });
    form->Felsupport1Click();
    EXPECT_EQ(again.shown, QStringList {QStringLiteral("TForm12")});
}

} // namespace
