// The window thread's longest gap in the real main window (offscreen) during the moments that
// once froze it: the automatic save of a changed 50,000-trip journal, a recorder attached while
// the open journal has changes, the device poll's connect, a read-out of 10,000 new trips,
// start-up with that journal (also its very first open, which adds places to the register), and
// the app report check against the stand-in server. A 1 ms
// timer on the window thread notes the longest time between two of its ticks; the counter
// longest_gap_ms is that time, worst of the iterations.
//   QT_QPA_PLATFORM=offscreen bench_window_gaps --benchmark_counters_tabular=true
// (GAP_TRAP=<ms> under gdb stops in the first gap that long: see app()).

#include "bench_support.h"
#include "fleet_data.h"

#include "dialogs/csv_import_dialog.h"
#include "dialogs/modal_result.h"
#include "dialogs/support_window.h"
#include "journal/places/place_import.h"
#include "journal/places/places_file.h"
#include "journal/records/date_time.h"
#include "journal/records/journal_file.h"
#include "mainwindow/main_form.h"
#include "mainwindow/message_dialogs.h"
#include "mainwindow/status_window.h"
#include "platform/zip_archive.h"
#include "support/recorder_sim/fake_sysfs.h"
#include "support/recorder_sim/recorder_sim.h"
#include "support/recorder_sim/sim_records.h"
#include "support/stand_in_server/stand_in_server.h"
#include "support/stand_in_server/stand_in_http.h"
#include "support/window/fake_desktop_helper.h"
#include "support/window/window_fakes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <csignal>
#include <thread>

using namespace resbok;

namespace {

constexpr int kStored = 50000, kNew = 10000;
constexpr quint64 kId = 0x0123456789ABCDEFull;  // the simulated recorder's serial number
constexpr quint64 kOtherId = 0x0123456789ABCDF0ull;  // a second journal of the same size (the switch)

// Every dialog answered at once: No for questions, Abort for retry questions, else OK.
class QuietDialogs final : public MessageDialogs {
public:
    int Show(DialogKind kind, const QString&, const QString& text) override
    {
        last = text;
        if (kind == DialogKind::RetryAbort)
            return mr::Abort;
        if (kind == DialogKind::WarningYesNo || kind == DialogKind::ConfirmationYesNo)
            return mr::No;
        return mr::OK;
    }
    QString last;
};

// The longest time between two ticks of a 1 ms timer on the window thread.
class GapMeter {
public:
    GapMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        worst_ = 0;
        last_ = std::chrono::steady_clock::now();
        lastTick = last_.time_since_epoch().count();
        running = true;
        timer_.start();
    }
    double stop()
    {
        note();
        timer_.stop();
        running = false;
        return worst_;
    }

    double worst() const { return worst_; }
    // Called after every tick: a moment's part can note the worst gap up to its end.
    std::function<void()> afterTick;

    // For the gap trap below: the last tick, and whether a meter runs.
    static inline std::atomic<long long> lastTick {0};
    static inline std::atomic<bool> running {false};

private:
    void note()
    {
        const auto now = std::chrono::steady_clock::now();
        lastTick = now.time_since_epoch().count();
        worst_ = std::max(worst_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
        if (afterTick)
            afterTick();
    }
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    double worst_ = 0;
};

// Turns the event loop until done() holds or the deadline passes; false on the deadline.
bool runUntil(const std::function<bool()>& done, int ms = 120000)
{
    QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QApplication& app()
{
    // Where a gap comes from: with GAP_TRAP=<ms> a watcher raises SIGTRAP once the window thread
    // has not ticked for that long, so a debugger shows the main thread's stack.
    static std::thread* trap = new std::thread([] {
        const long long limit = qEnvironmentVariableIntValue("GAP_TRAP") * 1000000LL;
        if (limit == 0)
            return;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (GapMeter::running && std::chrono::steady_clock::now().time_since_epoch().count() - GapMeter::lastTick > limit) {
                raise(SIGTRAP);
                std::this_thread::sleep_for(std::chrono::seconds(3));
            }
        }
    });
    (void)trap;
    static int argc = 1;
    static char name[] = "bench_window_gaps";
    static char* argv[] = {name, nullptr};
    // Left to the end of the process: windows and workers may still refer to it at exit.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// The fleet car's register and journal, made once: the journal file and the places file are
// copied into each window's data folder.
struct Fleet {
    QTemporaryDir dir;
    PlacesArray places;
    QByteArray journalFile, placesFile;
    QByteArray otherJournalFile;  // the same trips as a second car's journal
    // The files as they were made, before any window opened them: the journal's trip ends that no
    // place covers are still to be added to the register.
    QByteArray unopenedJournalFile, unopenedPlacesFile;
    std::vector<sim::SimPoint> readoutPoints;  // 10,000 new trips between registered places
    Fleet()
    {
        places = benchdata::makePlaces({20000, 1, benchdata::kGothenburg});
        const PayTables tables = benchdata::makePayTables();
        const std::vector<ResbokStruct> trips = benchdata::makeFleetJournal(places, tables, kStored);
        const QString folder = dir.path() + QLatin1Char('/');
        SaveResbokData(WorkingFolder(folder), BuildSaveHeader({}, kId, trips.size(), "Fleet", Kavlon), trips, nullptr);
        SavePlaces(WorkingFolder(folder), places);
        journalFile = readAll(folder + JournalFileName(kId));
        placesFile = readAll(folder + kPlacesFileName);
        unopenedJournalFile = journalFile;
        unopenedPlacesFile = placesFile;
        SaveResbokData(WorkingFolder(folder), BuildSaveHeader({}, kOtherId, trips.size(), "Fleet 2", Kavlon), trips,
                       nullptr);
        otherJournalFile = readAll(folder + JournalFileName(kOtherId));

        // The read-out: trips from place to place, ten minutes apart, after the journal's last.
        QDateTime t(QDate(2026, 9, 20), QTime(6, 0), Qt::UTC);
        float meter = 1000;
        std::uint32_t at = 0;
        for (int i = 0; i < kNew; ++i) {
            const std::uint32_t to = (at + 61 + static_cast<std::uint32_t>(i % 7) * benchdata::kTowns) % places.size();
            sim::SimTrip trip;
            trip.startLat = places[at].lat;
            trip.startLon = places[at].lon;
            trip.stopLat = places[to].lat;
            trip.stopLon = places[to].lon;
            trip.start = simTime(t);
            t = t.addSecs(6 * 60);
            trip.stop = simTime(t);
            t = t.addSecs(4 * 60);
            trip.metres = CalcDistance(trip.startLat, trip.startLon, trip.stopLat, trip.stopLon) * 1.2f + 200;
            for (const sim::SimPoint& p : sim::tripPoints(trip, meter))
                readoutPoints.push_back(p);
            meter += trip.metres + 10;
            at = to;
        }
    }
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static sim::SimTime simTime(const QDateTime& t)
    {
        return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
    }
};

Fleet& fleet()
{
    static Fleet f;
    return f;
}

test::StandInServer& standIn()
{
    static test::StandInServer* server = [] {
        auto* s = new test::StandInServer;
        if (!s->start())
            qFatal("stand-in server: %s", qPrintable(s->error()));
        QFile index(s->webRoot() + QStringLiteral("/resbok.txt"));
        if (index.open(QIODevice::WriteOnly))
            index.write("CURR_WIN64_VER 224\r\nCURR_WIN64_BETA 224\r\nMIN_WIN64_VER 200\r\nPAY_VER 12\r\n"
                        "LATEST_WIN64_VERSION https://www.brastavik.test/x.exe\r\n");
        return s;
    }();
    return *server;
}

// One window in its own data folder, the simulated recorder unplugged until plug().
class Window {
public:
    // unopened: the fleet's files as made, never opened by a window (else as the first open left them).
    explicit Window(bool withJournal = true, bool unopened = false)
        : recorder(sim::Family::Kavlon), sysfs(devices.path().toStdString())
    {
        app();
        if (withJournal) {
            write(data.path() + QLatin1Char('/') + JournalFileName(kId),
                  unopened ? fleet().unopenedJournalFile : fleet().journalFile);
            write(data.path() + QLatin1Char('/') + kPlacesFileName,
                  unopened ? fleet().unopenedPlacesFile : fleet().placesFile);
        }
        // A recorder with nothing newer than the journal.
        sim::KavlonSettings settings;
        settings.resbokCount = 0;
        recorder.setKavlonEeprom(sim::kavlonEepromBytes(settings));

        test::StandInServer& server = standIn();
        MainFormOptions o;
        o.http = test::standInOptions(server);
        o.webServer = server.baseUrl();
        o.restPort = server.port();
        o.mapTileUrl = server.baseUrl() + QStringLiteral("maptiles/{z}/{x}/{y}.png");
        o.geocoderUrl = server.baseUrl(QStringLiteral("maps.elsewhere.test")) + QStringLiteral("maps/api/geocode/xml");
        o.certGuard = &guard;
        o.homePath = data.path();
        o.settingsFile = data.path() + QStringLiteral("/Resbok.conf");
        o.serial = {QString::fromStdString(sysfs.sysfsRoot()), QString::fromStdString(sysfs.devRoot())};
        o.dialogs = dialogs;
        o.terminate = [](int) {};
        form = std::make_unique<TForm1>(std::move(o));
        // Status-window errors wait for "Stäng": closed as soon as they show.
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            TForm4* w = form->StatusWindow;
            if (w->isVisible() && w->isModal() && w->Button1->isEnabled())
                w->Button1->click();
        });
        closer.start();
    }
    ~Window()
    {
        closer.stop();
        form->close();
        form.reset();
    }

    // Shown, through the first tick, the journal open and the place grid filled.
    bool started()
    {
        form->show();
        return runUntil([this] { return ready(); });
    }
    bool ready() const
    {
        return !form->FirstLoad && !form->FirstShow && form->PlacesReg && form->PlacesReg->PlacesIsLoaded()
            && form->Journal.ResbokData.size() >= static_cast<std::size_t>(kStored) && !form->ChangeInProgress
            && form->StringGrid2->model() && form->StringGrid2->model()->rowCount() == static_cast<int>(form->PlacesReg->Places().size());
    }
    void plug() { sysfs.addPort("ttyACM0", recorder.portPath()); }

    QTemporaryDir data, devices;
    sim::RecorderSim recorder;
    sim::FakeSysfs sysfs;
    server::TCertGuard guard {server::deployedPins()};
    std::shared_ptr<QuietDialogs> dialogs = std::make_shared<QuietDialogs>();
    std::unique_ptr<TForm1> form;
    QTimer closer;

private:
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
};

// Started, and what the first open changed (places it added) written, so that only the moment
// measured saves.
bool startedAndQuiet(Window& w)
{
    return w.started() && w.form->SaveResbokDataToDisc()
        && runUntil([&w] { return w.form->PlacesReg->QueuedChanges() == 0 && !w.form->PlacesReg->MustSavePlaces(); });
}

// The fleet's files as the program leaves them after its first open of the journal (which adds
// places for the trip ends no place covered), so that every moment starts from a settled folder.
bool settled()
{
    static const bool done = [] {
        Window w;
        if (!startedAndQuiet(w))
            return false;
        fleet().journalFile = Fleet::readAll(w.data.path() + QLatin1Char('/') + JournalFileName(kId));
        fleet().placesFile = Fleet::readAll(w.data.path() + QLatin1Char('/') + kPlacesFileName);
        return true;
    }();
    return done;
}

// Runs one moment per iteration in a fresh window: prepare (not measured), then the meter runs
// from begin() until done() holds. With `part`, the counter part_gap_ms is the longest gap up to
// the first tick at which part() holds (the moment's own work, before what follows it).
void measure(benchmark::State& state, const std::function<bool(Window&)>& prepare,
             const std::function<void(Window&)>& begin, const std::function<bool(Window&)>& done,
             bool unopened = false, const std::function<bool(Window&)>& part = {})
{
    double worst = 0, worstOfPart = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!settled()) {
            state.SkipWithError("the fleet's folder could not be made");
            return;
        }
        Window w(true, unopened);
        if (!prepare(w)) {
            state.SkipWithError("the window could not be prepared");
            return;
        }
        GapMeter meter;
        bool partEnded = false;
        if (part)
            meter.afterTick = [&] {
                if (!partEnded && part(w)) {
                    partEnded = true;
                    worstOfPart = std::max(worstOfPart, meter.worst());
                }
            };
        state.ResumeTiming();
        meter.start();
        begin(w);
        const bool finished = runUntil([&] { return done(w); });
        worst = std::max(worst, meter.stop());
        state.PauseTiming();
        if (!finished) {
            fprintf(stderr, "connect %d trips %zu op %d busy %d dialog '%s' memo '%s'\n", int(w.form->ConnectStatus.load()),
                    w.form->Journal.ResbokData.size(), int(w.form->FOpBusy.load()), int(w.form->ChangeInProgress.load()),
                    qPrintable(w.dialogs->last), qPrintable(w.form->StatusWindow->Memo1->toPlainText().right(2000)));
            state.SkipWithError("the moment did not end in time");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = worst;
    if (part)
        state.counters["part_gap_ms"] = worstOfPart;
}

void BM_AutosaveOf50000Trips(benchmark::State& state)
{
    measure(
        state, startedAndQuiet,
        [](Window& w) {
            // Changed more than a minute ago: the next Timer1 tick saves.
            w.form->Journal.MustSaveResbokData = true;
            w.form->Journal.ResbokSaveDateTime = fromQDateTime(QDateTime::currentDateTime().addSecs(-120));
        },
        [](Window& w) { return !w.form->Journal.MustSaveResbokData && !w.form->ChangeInProgress; });
}
BENCHMARK(BM_AutosaveOf50000Trips)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AttachWithUnsavedChanges(benchmark::State& state)
{
    measure(
        state, startedAndQuiet,
        [](Window& w) {
            // Changed just now, so the automatic save would wait a minute: the attach saves.
            w.form->Journal.MustSaveResbokData = true;
            w.form->Journal.ResbokSaveDateTime = fromQDateTime(QDateTime::currentDateTime());
            w.plug();
        },
        [](Window& w) {
            return w.form->ConnectStatus == TForm1::Connected && !w.form->Journal.MustSaveResbokData
                && !w.form->ChangeInProgress;
        });
}
BENCHMARK(BM_AttachWithUnsavedChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PollConnect(benchmark::State& state)
{
    measure(
        state, startedAndQuiet, [](Window& w) { w.plug(); },
        [](Window& w) { return w.form->ConnectStatus == TForm1::Connected && !w.form->ChangeInProgress && !w.form->FOpBusy; });
}
BENCHMARK(BM_PollConnect)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadoutOf10000Trips(benchmark::State& state)
{
    measure(
        state,
        [](Window& w) {
            sim::installKavlonJournal(w.recorder, fleet().readoutPoints, {false, 0x300000, 2 * kNew + 100});
            return startedAndQuiet(w);
        },
        [](Window& w) { w.plug(); },
        [](Window& w) {
            return w.form->ConnectStatus == TForm1::Connected
                && w.form->Journal.ResbokData.size() > static_cast<std::size_t>(kStored) && !w.form->FOpBusy
                && !w.form->ChangeInProgress;
        });
}
BENCHMARK(BM_ReadoutOf10000Trips)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StartWith50000Trips(benchmark::State& state)
{
    measure(
        state, [](Window&) { return true; }, [](Window& w) { w.form->show(); },
        [](Window& w) { return w.ready(); });
}
BENCHMARK(BM_StartWith50000Trips)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first start with the fleet's journal as made: its trip ends that no place of the 20,000
// covers become new places, which are shown in the place grid and written to the register.
void BM_FirstOpenOf50000TripsWith20000Places(benchmark::State& state)
{
    const auto placesBefore = static_cast<std::size_t>(fleet().places.size());
    std::size_t added = 0;
    measure(
        state, [](Window&) { return true; }, [](Window& w) { w.form->show(); },
        [&](Window& w) {
            if (!w.ready() || w.form->PlacesReg->Places().size() <= placesBefore
                || w.form->PlacesReg->QueuedChanges() != 0 || w.form->PlacesReg->MustSavePlaces())
                return false;
            added = w.form->PlacesReg->Places().size() - placesBefore;
            return true;
        },
        true);
    state.counters["places_added"] = static_cast<double>(added);
}
BENCHMARK(BM_FirstOpenOf50000TripsWith20000Places)->Unit(benchmark::kMillisecond)->Iterations(1);

// Start-up as above against a slow server: the stand-in answers the index file and the pay-station
// package each after a second (the window's own data folder has no tables, so they are fetched).
void BM_StartWithSlowServer(benchmark::State& state)
{
    measure(
        state,
        [](Window&) {
            test::slowNext(standIn(), QStringLiteral("resbok.txt"), 1.0);
            test::slowNext(standIn(), QStringLiteral("PayDef.zip"), 1.0);
            return true;
        },
        [](Window& w) { w.form->show(); }, [](Window& w) { return w.ready(); });
}
BENCHMARK(BM_StartWithSlowServer)->Unit(benchmark::kMillisecond)->Iterations(1);

// The support window's app report check of the open journal: the stand-in holds no reports for
// it, so the check asks every source and says it found none.
void BM_ReportCheck(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Window w;
        if (!settled() || !startedAndQuiet(w)) {
            state.SkipWithError("the window could not be prepared");
            return;
        }
        bool finished = false;
        test::ScriptedModalRunner runner;
        runner.then([&](QDialog& d) {
            auto& support = dynamic_cast<TForm12&>(d);
            GapMeter meter;
            const auto ended = [&support] {
                const QString memo = support.Memo1->toPlainText();
                return support.Button12->isEnabled()
                    && (memo.contains(QStringLiteral("ingen data funnen")) || memo.contains(QStringLiteral("poster funna"))
                        || memo.contains(QStringLiteral("Fel vid anslutning")) || memo.contains(QStringLiteral("Misslyckades")));
            };
            state.ResumeTiming();
            meter.start();
            support.Button12->click();
            finished = runUntil(ended);
            worst = std::max(worst, meter.stop());
            state.PauseTiming();
            return mr::Close;
        });
        w.form->Felsupport1Click();
        if (!finished) {
            state.SkipWithError("the report check did not end in time");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = worst;
}
BENCHMARK(BM_ReportCheck)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- The saves of the close and of a journal switch ---------------------------------------------

// The window closed (its close box) while the 50,000-trip journal has changes not yet written:
// the gap until the window is gone.
void BM_CloseWithUnsavedChangesOf50000Trips(benchmark::State& state)
{
    measure(
        state, startedAndQuiet,
        [](Window& w) {
            // Changed just now, so the automatic save would wait a minute: the close saves.
            w.form->Journal.MustSaveResbokData = true;
            w.form->Journal.ResbokSaveDateTime = fromQDateTime(QDateTime::currentDateTime());
            w.form->close();
        },
        [](Window& w) { return !w.form->isVisible() && !w.form->Journal.MustSaveResbokData; });
}
BENCHMARK(BM_CloseWithUnsavedChangesOf50000Trips)->Unit(benchmark::kMillisecond)->Iterations(1);

// The journal combo turned to another car's 50,000-trip journal while the open one has changes
// not yet written: until the other journal is shown and the window is free again.
void BM_SwitchJournalWithUnsavedChanges(benchmark::State& state)
{
    measure(
        state,
        [](Window& w) {
            if (!startedAndQuiet(w))
                return false;
            QFile f(w.data.path() + QLatin1Char('/') + JournalFileName(kOtherId));
            if (!f.open(QIODevice::WriteOnly) || f.write(fleet().otherJournalFile) != fleet().otherJournalFile.size())
                return false;
            f.close();
            w.form->LoadLoggList(false);
            w.form->UpdateComboBox(kId);
            return w.form->ComboBox1->count() == 2 && w.form->ConnectStatus == TForm1::Disconnected;
        },
        [](Window& w) {
            w.form->Journal.MustSaveResbokData = true;
            w.form->Journal.ResbokSaveDateTime = fromQDateTime(QDateTime::currentDateTime());
            w.form->ComboBox1->setCurrentIndex(w.form->LoggList.indexOf(kOtherId));
        },
        [](Window& w) {
            return w.form->Journal.ActiveUnit == kOtherId && !w.form->FResbokSwitching && !w.form->ChangeInProgress
                && w.form->Journal.ResbokData.size() >= static_cast<std::size_t>(kStored)
                && w.form->StringGrid1->model()->rowCount() > 0;
        });
}
BENCHMARK(BM_SwitchJournalWithUnsavedChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- The desktop's helpers (xdg-mime, xdg-open): started, never waited for -----------------------

// Start-up with the fleet's journal while the desktop's xdg-mime takes a second to name the
// spreadsheet program: the moment ends when the window is ready and the answer has shown the
// spreadsheet commands.
void BM_StartWithSlowDesktopQuery(benchmark::State& state)
{
    const test::FakeDesktopHelper mime(QStringLiteral("xdg-mime"), "sleep 1; echo kalkyl.desktop");
    measure(
        state, [](Window&) { return true; }, [](Window& w) { w.form->show(); },
        [](Window& w) { return w.ready() && w.form->ExcelOleConnection; });
}
BENCHMARK(BM_StartWithSlowDesktopQuery)->Unit(benchmark::kMillisecond)->Iterations(1);

// A saved .xls that nothing on the desktop opens, on a machine where xdg-open takes 3 s to say
// so: the moment ends when the user has been told.
void BM_OpenFileWithSlowFailingHelper(benchmark::State& state)
{
    const test::FakeDesktopHelper xdgOpen(QStringLiteral("xdg-open"), "sleep 3; exit 3");
    QTemporaryDir out;
    std::unique_ptr<test::ScriptedFileChooser> files;
    bool told = false;
    measure(
        state,
        [](Window& w) {
            if (!startedAndQuiet(w))
                return false;
            // A month of trips: the moment is the helper's wait, not the writing of a whole journal.
            w.form->DatePicker1->setDate(QDate(2026, 8, 1));
            w.form->DatePicker2->setDate(QDate(2026, 8, 31));
            return runUntil([&w] {
                const int rows = w.form->StringGrid1->model()->rowCount();
                return !w.form->FilterChanging && rows > 0 && rows < 1000;
            });
        },
        [&](Window& w) {
            const QString path = out.filePath(QStringLiteral("resa.xls"));
            QFile::remove(path);
            files = std::make_unique<test::ScriptedFileChooser>();
            files->answers = {path};
            w.dialogs->last.clear();
            w.form->action("SaveResbokXLS")->trigger();
        },
        [&](Window& w) {
            told = w.dialogs->last.contains(QStringLiteral("xls-filer"));
            return told;
        });
    state.counters["failure_told"] = told ? 1 : 0;
}
BENCHMARK(BM_OpenFileWithSlowFailingHelper)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- end of the desktop's helpers

// --- The imports: a CSV place list looked up by address, a site archive opened -----------------

// A CSV place list of 30 rows without a position, each found by the address service (the
// stand-in, answering at once); the one-second pace between look-ups is kept, so the moment
// lasts about half a minute. Until the 30 places are in the register and the window is free.
void BM_CsvImportOf30RowsWithoutPosition(benchmark::State& state)
{
    constexpr int kRows = 30;
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("lista.csv"));
    {
        QByteArray text = "Namn\tAdress\tPostnummer\tStad\n";
        QJsonObject answers;
        for (int i = 1; i <= kRows; ++i) {
            text += QStringLiteral("Kund %1\tM\u00e4tgatan %1\t411 38\tG\u00f6teborg\n").arg(i).toUtf8();
            answers.insert(QStringLiteral("address=M\u00e4tgatan %1, 411 38 G\u00f6teborg, Sverige").arg(i),
                           QJsonArray {QJsonObject {{"type", "street_address"},
                                                    {"formatted", QStringLiteral("M\u00e4tgatan %1").arg(i)},
                                                    {"lat", 57.70 + i * 0.001},
                                                    {"lng", 11.97}}});
        }
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            state.SkipWithError("the CSV file could not be written");
        test::control(standIn(), QJsonObject {{"geocode", answers}});
    }
    std::unique_ptr<test::ScriptedModalRunner> runner;
    std::size_t before = 0;
    measure(
        state,
        [&](Window& w) {
            if (!startedAndQuiet(w))
                return false;
            before = w.form->PlacesReg->Places().size();
            runner = std::make_unique<test::ScriptedModalRunner>();
            runner->then([&](QDialog& d) {
                auto& f = static_cast<TForm27&>(d);
                d.findChild<QComboBox*>("ComboBox5")->setCurrentIndex(2);   // tab
                d.findChild<QComboBox*>("ComboBox2")->setCurrentIndex(5);   // UTF-8
                f.Filename = csv;
                f.LoadFile();
                const int types[] {CsvName, CsvAddress, CsvZip, CsvCity};
                for (int c = 0; c < 4; ++c)
                    d.findChild<QComboBox*>(QStringLiteral("FieldChoice%1").arg(c))->setCurrentIndex(types[c]);
                d.findChild<QLineEdit*>("Edit8")->clear();
                return mr::OK;
            });
            return true;
        },
        [](Window& w) { w.form->action("ImportPlacesCSV")->trigger(); },
        [&](Window& w) {
            return w.form->PlacesReg->Places().size() == before + kRows && !w.form->ChangeInProgress
                && !w.form->StatusWindow->isVisible();
        });
}
BENCHMARK(BM_CsvImportOf30RowsWithoutPosition)->Unit(benchmark::kMillisecond)->Iterations(1);

// A support site archive of 10,000 small files opened from "Öppna site" while the 50,000-trip
// journal is open: until the site is the working folder and its register (it has none) is read.
// part_gap_ms: up to the first tick after the site's files are in the ZipSite folder (the unpack,
// the journal's close and the move), before the wait for the site's places register.
void BM_OpenSiteOf10000Entries(benchmark::State& state)
{
    constexpr int kEntries = 10000;
    static QTemporaryDir dir;
    static const QString archive = [] {
        const QString path = dir.filePath(QStringLiteral("kund.zip"));
        platform::ZipWriter zip;
        for (int i = 0; i < kEntries; ++i) {
            QByteArray bytes(1024, '\0');
            for (int k = 0; k < bytes.size(); ++k)
                bytes[k] = char((i * 31 + k * 7) & 0xff);
            zip.add(QStringLiteral("Backup/Fil_%1.bin").arg(i, 5, 10, QLatin1Char('0')), bytes);
        }
        const std::optional<QByteArray> bytes = zip.finish();
        QFile f(path);
        if (!bytes || !f.open(QIODevice::WriteOnly) || f.write(*bytes) != bytes->size())
            return QString();
        return path;
    }();
    if (archive.isEmpty()) {
        state.SkipWithError("the site archive could not be written");
        return;
    }
    std::unique_ptr<test::ScriptedFileChooser> files;
    measure(
        state, startedAndQuiet,
        [&](Window& w) {
            files = std::make_unique<test::ScriptedFileChooser>();
            files->answers = {archive};
            w.form->OpenSiteClick();
        },
        [](Window& w) {
            return w.form->Folder.zipSite() && !w.form->ChangeInProgress
                && QFile::exists(w.data.filePath(QStringLiteral("ZipSite/Backup/Fil_09999.bin")));
        },
        false, [](Window& w) { return QFile::exists(w.data.filePath(QStringLiteral("ZipSite/Backup/Fil_09999.bin"))); });
}
BENCHMARK(BM_OpenSiteOf10000Entries)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- Another computer's write to the shared places register -------------------------------------

// A register of `count` places (the fleet's towns), made once per size.
const QByteArray& placesFileOf(std::uint32_t count)
{
    static std::map<std::uint32_t, QByteArray> made;
    auto it = made.find(count);
    if (it == made.end()) {
        QTemporaryDir dir;
        SavePlaces(WorkingFolder(dir.path() + QLatin1Char('/')), benchdata::makePlaces({static_cast<int>(count), 1, benchdata::kGothenburg}));
        it = made.emplace(count, Fleet::readAll(dir.path() + QLatin1Char('/') + kPlacesFileName)).first;
    }
    return it->second;
}

// The window started on a data folder that holds only a register of `count` places, shown in the
// place grid. Then another computer on the same folder adds a place and writes the register: the
// moment runs from there until the window has read the register again and shows it.
void reloadAfterAnotherComputersWrite(benchmark::State& state, std::uint32_t count)
{
    const QByteArray& file = placesFileOf(count);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Window w(false);
        {
            QFile f(w.data.path() + QLatin1Char('/') + kPlacesFileName);
            if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size()) {
                state.SkipWithError("the register could not be written");
                return;
            }
        }
        PlacesRegister* reg = nullptr;
        const auto shown = [&w, &reg](std::uint32_t n) {
            return !w.form->FirstShow && !w.form->ChangeInProgress && (reg = w.form->PlacesReg.get())
                && reg->PlacesIsLoaded() && reg->Places().size() == n
                && w.form->StringGrid2->model() && w.form->StringGrid2->model()->rowCount() == static_cast<int>(n);
        };
        w.form->show();
        if (!runUntil([&] { return shown(count); })) {
            state.SkipWithError("the window did not show the register");
            return;
        }
        // The other computer, in the window's thread but before the meter runs: its own read and
        // write are not what is measured.
        {
            const WorkingFolder folder(w.data.path() + QLatin1Char('/'));
            PlacesRegister other(folder, QStringLiteral("verkstad.bertil"));
            if (other.PlacesProcess() != PlacesStep::Loaded
                || !other.AddPlace(64.0f, 20.0f, 0, 100, QStringLiteral("Ny plats"), t_work, false)
                || other.PlacesProcess() != PlacesStep::Written) {
                state.SkipWithError("the other computer could not write");
                return;
            }
        }
        GapMeter meter;
        state.ResumeTiming();
        meter.start();
        const bool finished = runUntil([&] { return shown(count + 1); });
        worst = std::max(worst, meter.stop());
        state.PauseTiming();
        if (!finished) {
            state.SkipWithError("the window did not read the register again in time");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = worst;
}

void BM_PlacesReloadAfterAnotherComputersWriteOf20000Places(benchmark::State& state)
{
    reloadAfterAnotherComputersWrite(state, 20000);
}
BENCHMARK(BM_PlacesReloadAfterAnotherComputersWriteOf20000Places)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlacesReloadAfterAnotherComputersWriteOf100000Places(benchmark::State& state)
{
    reloadAfterAnotherComputersWrite(state, 100000);
}
BENCHMARK(BM_PlacesReloadAfterAnotherComputersWriteOf100000Places)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
