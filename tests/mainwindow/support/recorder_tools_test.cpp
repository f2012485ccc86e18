// The recorder tools of the support window on a real main window against a simulated recorder:
// the date-stamp repair with its dialog shown offscreen through the scripted modal runner.

#include "../form_fixture.h"

#include "device/device_fixture.h"
#include "dialogs/date_repair_dialog.h"
#include "dialogs/support_window.h"
#include "mainwindow/map/map_widget.h"
#include "recording_panel.h"
#include "support/window/window_fakes.h"
#include "support/window/wait_for.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QDeadlineTimer>
#include <QTimer>

using namespace resbok;
using namespace resbok::test;

namespace {

// Trips on 2024-04-01..03 (the fixture's clock reads 2024-05-02); the second stored 1024 weeks
// early, the settings block's current position a day later.
std::vector<sim::SimPoint> journal()
{
    std::vector<sim::SimPoint> points;
    float meter = 100;
    for (int i = 0; i < 3; ++i) {
        QDate day(2024, 4, 1 + i);
        if (i == 1)
            day = day.addDays(-7168);
        sim::SimTrip t {57.70f, 11.97f, {day.year(), day.month(), day.day(), 7, 10, 0}, 57.705f, 12.02f,
                        {day.year(), day.month(), day.day(), 7, 30, 0}, 4500.0f};
        for (const sim::SimPoint& p : sim::tripPoints(t, meter))
            points.push_back(p);
        meter += 4600;
    }
    return points;
}

// The dialog's map once its five-second timer has run: false when no drawing was queued.
bool DrawQueued(QDialog& d)
{
    auto* timer = d.findChild<QTimer*>("Timer1");
    if (!timer || !timer->isActive())
        return false;
    EXPECT_EQ(timer->interval(), 5000);
    timer->start(0);
    while (timer->isActive())
        QCoreApplication::processEvents();
    timer->setInterval(5000);
    return true;
}

const MapModel& DialogMapModel(QDialog& d)
{
    return d.findChild<MapWidget*>("TMSFNCMaps1")->model();
}

class RecorderToolsTest : public FormTest {
protected:
    // The first tick finds the recorder and reads its journal out, which stops at the week-rollover
    // fault with its status-window error; the tools run once that operation is over.
    std::unique_ptr<TForm1> WithRecorder(device::testing::SimulatedRecorder& rec)
    {
        MainFormOptions o = Options();
        o.serial = rec.locations();
        auto form = Started(true, std::move(o));
        closer = std::make_unique<CloseStatusErrors>(*form);
        // The read-out is queued by the tick: wait for it to start, then for it to end.
        EXPECT_TRUE(test::WaitFor([&] { return bool(form->FOpBusy); }, 60000)) << "the first tick started no read-out";
        test::WaitFor([&] { return !form->FOpBusy; }, 60000);
        EXPECT_FALSE(form->FOpBusy);
        return form;
    }
    std::unique_ptr<CloseStatusErrors> closer;
    RecordingPanel panel;
};

} // namespace

TEST_F(RecorderToolsTest, DateRepairShowsCorrectedDatesAndSavesThem)
{
    device::testing::SimulatedRecorder rec(sim::Family::Kavlon);
    sim::KavlonSettings settings;
    settings.year = 2024, settings.month = 4, settings.day = 4;
    const auto points = journal();
    sim::installKavlonJournal(rec.recorder, points, {false, 0x300000, 1000}, settings);
    auto form = WithRecorder(rec);

    ScriptedModalRunner modal;
    int faulty = -1;
    bool saveOffered = false;
    modal.then([&](QDialog& d) {
        auto& dialog = static_cast<TForm46&>(d);
        EXPECT_FALSE(panel.enabled);
        EXPECT_FALSE(form->Timer1->isActive());
        faulty = dialog.findChild<QLabel*>("Label1")->text().split(' ').last().toInt();
        saveOffered = dialog.findChild<QPushButton*>("Button1")->isEnabled();
        // The repaired trip's start: row 2 of the grid (rows 0, 1 are the first trip).
        EXPECT_EQ(dialog.Points()[2].date, QDate(2024, 4, 2));
        EXPECT_FALSE(dialog.SetDate(2, QDate(2024, 4, 3)));  // after the point that follows
        EXPECT_TRUE(dialog.SetDate(2, QDate(2024, 4, 2)));
        // The selected point is drawn on the dialog's map once it shows.
        dialog.show();
        EXPECT_TRUE(DrawQueued(dialog));
        EXPECT_EQ(DialogMapModel(dialog).markers().size(), 1u);
        dialog.findChild<QPushButton*>("Button1")->click();
        return dialog.result();
    });
    form->AdjustDateStamps(panel);
    EXPECT_EQ(modal.shown, QStringList {"TForm46"});
    EXPECT_EQ(faulty, 0);
    EXPECT_TRUE(saveOffered);
    EXPECT_EQ(panel.lines.back(), "Uppdaterade datum är sparade till Kavlon utan fel") << panel.lines.join('\n').toStdString();
    EXPECT_TRUE(panel.enabled);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_FALSE(form->ab->port().PortOpen());
    const device::ResbokData second = device::ResbokData::decode(rec.recorder.readFlash(0x300000 + 2 * 19, 19).data());
    EXPECT_EQ(QDate(2000 + second.year, second.month, second.day), QDate(2024, 4, 2));
}

TEST_F(RecorderToolsTest, DateRepairCancelledOrWithoutRecorderLeavesEverythingAsItWas)
{
    device::testing::SimulatedRecorder rec(sim::Family::Kavlon);
    const auto points = journal();
    sim::installKavlonJournal(rec.recorder, points, {false, 0x300000, 1000});
    const sim::Bytes before = rec.recorder.readFlash(0x300000, 19 * 6);
    auto form = WithRecorder(rec);

    ScriptedModalRunner modal;
    modal.then([](QDialog& d) {
        d.reject();  // Escape or the close box
        return d.result();
    });
    form->AdjustDateStamps(panel);
    EXPECT_EQ(panel.lines.back(), "Operationen avbruten av användaren");
    EXPECT_EQ(rec.recorder.readFlash(0x300000, 19 * 6), before);
    EXPECT_FALSE(form->ab->port().PortOpen());
    EXPECT_TRUE(panel.enabled);
    EXPECT_TRUE(form->Timer1->isActive());

    rec.recorder.unplug();
    rec.fake.removePort("ttyACM0");
    form->AdjustDateStamps(panel);
    EXPECT_EQ(panel.lines, (QStringList {"Ansluter till enheten...", "Kan ej ansluta till enheten..."}));
    EXPECT_TRUE(panel.enabled);
}

TEST_F(RecorderToolsTest, RecorderJournalIsShownRawAndTheRecorderLetGo)
{
    device::testing::SimulatedRecorder rec(sim::Family::Kavlon);
    sim::installKavlonJournal(rec.recorder, journal(), {false, 0x300000, 1000});
    auto form = WithRecorder(rec);

    ScriptedModalRunner modal;
    int tripRows = -1, pointRows = -1;
    bool pointsTab = false;
    modal.then([&](QDialog& d) {
        // The recorder was let go before the viewer opened.
        EXPECT_FALSE(form->ab->port().PortOpen());
        tripRows = d.findChild<QTableWidget*>("Grid1")->rowCount();
        pointRows = d.findChild<QTableWidget*>("Grid2")->rowCount();
        pointsTab = d.findChild<QTabWidget*>("TabControl1")->isTabVisible(1);
        // The first trip is drawn with its start and stop pins, a log point with one; the row
        // already drawn queues nothing.
        EXPECT_TRUE(DrawQueued(d));
        EXPECT_EQ(DialogMapModel(d).markers().size(), 2u);
        d.findChild<QTableWidget*>("Grid2")->selectRow(3);
        EXPECT_TRUE(DrawQueued(d));
        EXPECT_EQ(DialogMapModel(d).markers().size(), 1u);
        d.findChild<QTableWidget*>("Grid2")->selectRow(3);
        EXPECT_FALSE(DrawQueued(d));
        return int(mr::OK);
    });
    form->RecorderJournal(panel, false);
    EXPECT_EQ(modal.shown, QStringList {"TForm42"});
    EXPECT_EQ(tripRows, 3);
    EXPECT_GT(pointRows, 0);
    EXPECT_TRUE(pointsTab);
    EXPECT_EQ(panel.lines.back(), "Behandlar och presenterar datan...");
    EXPECT_TRUE(panel.enabled);
    EXPECT_TRUE(form->Timer1->isActive());

    // The flash-structure check on the same recorder, whose camera area the journal fixture
    // leaves erased: the check reads the flash of this connection and reports it.
    form->FlashStructureCheck(panel);
    EXPECT_EQ(panel.lines.back(), "Följande fel funnet: Ogiltiga fartkamera koordinater funna") << panel.lines.join('\n').toStdString();
    EXPECT_FALSE(form->ab->port().PortOpen());

    // Without a recorder both tools say so instead of ending silently.
    rec.recorder.unplug();
    rec.fake.removePort("ttyACM0");
    form->RecorderJournal(panel, false);
    EXPECT_EQ(panel.lines, (QStringList {"Ansluter till enheten...", "Kan ej ansluta till enheten..."}));
    form->FlashStructureCheck(panel);
    EXPECT_EQ(panel.lines, (QStringList {"Ansluter till enheten...", "Kan ej ansluta till enheten..."}));
    EXPECT_TRUE(panel.enabled);
}

TEST_F(RecorderToolsTest, TheSupportWindowsBarFollowsTheViewerAsItFills)
{
    device::testing::SimulatedRecorder rec(sim::Family::Kavlon);
    sim::installKavlonJournal(rec.recorder, journal(), {false, 0x300000, 1000});
    auto form = WithRecorder(rec);

    // The bar's values from the moment the viewer starts filling (the download before it moves
    // the same bar).
    QList<int> values;
    ScriptedModalRunner modal;
    QList<int> atShow;
    int maximum = -1;
    modal.then([&](QDialog& d) {
        auto& w = dynamic_cast<TForm12&>(d);
        w.show();   // as its modal show would
        QObject::connect(w.ProgressBar1, &QProgressBar::valueChanged, &w, [&](int v) { values << v; });
        QObject::connect(w.Memo1, &QPlainTextEdit::textChanged, &w, [&] {
            if (w.Memo1->toPlainText().endsWith(QStringLiteral("Behandlar och presenterar datan...")))
                values.clear();
        });
        maximum = w.ProgressBar1->maximum();
        EXPECT_TRUE(w.Button13->isEnabled());
        w.Button13->click();
        w.hide();
        return int(mr::Close);
    });
    modal.then([&](QDialog&) {
        atShow = values;
        return int(mr::OK);
    });
    form->action("Felsupport1")->trigger();
    EXPECT_EQ(modal.shown, (QStringList {"TForm12", "TForm42"}));
    // The trips' grid, then the points' grid, each from the start to the end.
    ASSERT_FALSE(atShow.isEmpty());
    EXPECT_TRUE(atShow.contains(0));
    EXPECT_TRUE(std::any_of(atShow.begin(), atShow.end(), [&](int v) { return v > 0 && v < maximum; }));
    EXPECT_EQ(atShow.count(maximum), 2);
    EXPECT_EQ(atShow.back(), maximum);
}

TEST_F(RecorderToolsTest, RefusedPinEndsTheRecorderJournalDisconnected)
{
    device::testing::SimulatedRecorder rec(sim::Family::Kavlon);
    sim::KavlonSettings settings;
    settings.pin = 1234;
    settings.flags8 = 1 << 5;
    sim::installKavlonJournal(rec.recorder, journal(), {false, 0x300000, 1000}, settings);
    ScriptedModalRunner modal;
    const auto refuse = [](QDialog& d) {
        d.reject();
        return d.result();
    };
    modal.then(refuse);  // the first tick's read-out asks too
    auto form = WithRecorder(rec);
    modal.then(refuse);
    form->RecorderJournal(panel, false);
    EXPECT_EQ(modal.shown, (QStringList {"TForm29", "TForm29"}));
    EXPECT_EQ(panel.lines.back(), "Fel pinkod angiven");
    EXPECT_FALSE(form->ab->port().PortOpen());
    EXPECT_TRUE(panel.enabled);
}
