/*
 * Connects the support window's buttons to their tools and runs the window modally over the main
 * form. Open saves pending changes, decides from State() which tools are offered and turns the
 * form's content off until the window closes. The recorder, upload and help tools are TForm1's
 * handlers and write through panel_; the other checks and viewers are methods here and do their
 * work inside runTool, which keeps the poll stopped. Child windows are made on first use and kept,
 * so the record viewer and report list are emptied after being shown.
 */
#include "mainwindow/support/support_tools.h"

#include "device/protocol/output_redirect.h"
#include "dialogs/journal_viewers.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/price_test_dialog.h"
#include "journal/records/date_time.h"
#include "journal/figures/per_diem.h"
#include "journal/journals/support_checks.h"
#include "journal/records/text_field.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/main_form.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/support/gap_map_window.h"
#include "mainwindow/support/support_panel.h"
#include "server/report_fetch.h"

#include <QCheckBox>
#include <QEventLoop>
#include <functional>
#include <future>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace resbok {

namespace {

// Lets TForm1's handlers write to the window while knowing only the SupportPanel interface.
// Disabling Layout1 turns off the whole tool column at once.
class WindowPanel final : public SupportPanel {
public:
    explicit WindowPanel(TForm12* window) : window_(window) {}
    void ClearMemo() override { window_->ClearMemo(); }
    void AddLine(const QString& line) override { window_->AppendLine(line); }
    void SetProgress(qint64 value, qint64 max) override { window_->setProgress(value, max); }
    void SetToolsEnabled(bool enabled) override { window_->Layout1->setEnabled(enabled); }

private:
    QPointer<TForm12> window_;
};

} // namespace

SupportTools::SupportTools(TForm1& form, QString mapTileUrl, server::HttpOptions http)
    : form_(form), tileUrl_(std::move(mapTileUrl)), http_(std::move(http))
{
    // The form is the Qt parent and owns the window; window_ is in turn the parent of the viewers
    // made below.
    window_ = new TForm12(&form_);
    // Counts as busy during a device operation or while an upload's worker runs. Both outlive the
    // click that started them, so the button handler having returned doesn't mean that the tool is
    // done.
    window_->SetBusyCheck([this] { return form_.FOpBusy.load() || form_.FUploadsRunning > 0; });
    connect(window_->Button6, &QPushButton::clicked, this, [this] { Guarded([this] { Button6Click(); }); });
    connect(window_->Button7, &QPushButton::clicked, this, [this] { Guarded([this] { Button7Click(); }); });
    connect(window_->Button10, &QPushButton::clicked, this, [this] { Guarded([this] { Button10Click(); }); });
    connect(window_->Button11, &QPushButton::clicked, this, [this] { Guarded([this] { Button11Click(); }); });
    connect(window_->Button12, &QPushButton::clicked, this, [this] { Guarded([this] { Button12Click(); }); });
    connect(window_->Button14, &QPushButton::clicked, this, [this] { Guarded([this] { Button14Click(); }); });
    connect(window_->Button16, &QPushButton::clicked, this, [this] { Guarded([this] { Button16Click(); }); });

    // The recorder, upload and help tools are TForm1's; they reach the window through the panel.
    panel_ = std::make_unique<WindowPanel>(window_);
    // The tool is held as a function object: a member pointer copied from closure to closure came
    // out uninitialised in the -O1 sanitizer build.
    const auto tool = [this](QPushButton* button, std::function<void(TForm1&, SupportPanel&)> handler) {
        connect(button, &QPushButton::clicked, this,
                [this, handler = std::move(handler)] { Guarded([&] { handler(form_, *panel_); }); });
    };
    tool(window_->Button1, &TForm1::FlashDump);
    tool(window_->Button2, &TForm1::UploadDataFolder);
    tool(window_->Button5, &TForm1::DeviceManager);
    tool(window_->Button8, &TForm1::FlashStructureCheck);
    tool(window_->Button9, &TForm1::RemoteSupport);
    tool(window_->Button15, &TForm1::AdjustDateStamps);
    // Connected on its own because it takes one argument more than the others; the check box is
    // read at the click, not when the connection is made.
    connect(window_->Button13, &QPushButton::clicked, this, [this] {
        Guarded([this] { form_.RecorderJournal(*panel_, window_->CheckBox1->isChecked()); });
    });
}

SupportTools::~SupportTools() = default;

TForm48* SupportTools::PriceForm()
{
    if (!price_)
        price_ = new TForm48(window_);
    return price_;
}

TForm40* SupportTools::RecordViewer()
{
    if (!viewer_)
        viewer_ = new TForm40(window_);
    return viewer_;
}

TForm43* SupportTools::DataFolderList()
{
    if (!folderList_)
        folderList_ = new TForm43(window_);
    return folderList_;
}

TForm41* SupportTools::AppReportList()
{
    if (!reportList_)
        reportList_ = new TForm41(window_);
    return reportList_;
}

// Gets the tile source and HTTP options given to the constructor; the window is kept, and with it
// the routes last shown.
TForm52* SupportTools::GapMap()
{
    if (!gapMap_)
        gapMap_ = new TForm52(tileUrl_, http_, window_);
    return gapMap_;
}

SupportState SupportTools::State() const
{
    SupportState s;
    s.connect = SupportState::Connect(form_.ConnectStatus.load());
    // An active unit alone isn't enough: with no trips loaded, the tools are told that there is no
    // journal.
    s.journal = form_.Journal.ActiveUnit != 0 && !form_.Journal.ResbokData.empty();
    s.secondFamily = form_.Journal.lhs.Model != Zentravox;
    s.serviceMenu = form_.ServiceFolderExists;
    return s;
}

// The order matters: the poll is stopped while the journal and places are saved, the tool states
// are set after that, and only then does the poll start again for the modal run.
void SupportTools::Open()
{
    form_.Timer1->stop();
    // Lives until Open returns, so it covers the whole time the window is shown.
    device::OutputRedirect output(form_.ab->output(), window_, window_, window_);
    window_->ClearMemo();
    window_->AppendLine(QStringLiteral("Operativsystem: ") + form_.ab->OperatingSystem);
    window_->AppendLine(QStringLiteral("Datornamn: ") + form_.ab->ComputerName);
    window_->AppendLine(QStringLiteral("Användarnamn: ") + form_.ab->UserName);
    window_->setProgress(0, 0);

    // The journal on disc is what the tools look at.
    if (form_.Journal.MustSaveResbokData)
        form_.SaveResbokDataToDisc();
    form_.WaitForPlacesToBeSaved();
    window_->ApplyToolStates(EnabledSupportTools(State()));
    HomePath = form_.Folder.GetWorkingPath();

    form_.MainLayout->setEnabled(false);
    open_ = true;
    // Runs on every way out, an exception from the modal run included, so the form can't be left
    // disabled. The timer is started only if it is stopped, since starting a running QTimer begins
    // its interval anew.
    const auto giveBack = qScopeGuard([this] {
        open_ = false;
        form_.MainLayout->setEnabled(true);
        if (!form_.Timer1->isActive())
            form_.Timer1->start();
    });
    // The poll goes on while the window is open and idle; a tool stops it for its own duration.
    form_.Timer1->start();
    ExecModal(*window_);
}

// Closes the support window if it is open. Without open_, a detachment at another time would call
// done() on a window that isn't in its modal run.
void SupportTools::RecorderDetached()
{
    if (window_ && open_)
        window_->done(mr::Close);
}

// Runs one tool with the poll stopped. The guard restarts the poll only if it was running before,
// and since it is declared after run, it does so before the SupportToolRun ends. The tool is
// called before this returns, so callers may capture their locals by reference.
void SupportTools::runTool(bool clearMemo, const std::function<void()>& tool)
{
    SupportToolRun run(*window_, clearMemo);
    const bool polling = form_.Timer1->isActive();
    form_.Timer1->stop();
    const auto restart = qScopeGuard([this, polling] {
        if (polling)
            form_.Timer1->start();
    });
    tool();
}

void SupportTools::Button6Click()
{
    runTool(true, [this] {
        window_->AppendLines(JournalCheckLines(form_.Journal.ResbokData, fromQDateTime(form_.Now())));
    });
}

void SupportTools::Button7Click()
{
    // A gap lies between two trips, so fewer than two have nothing to compare.
    const std::vector<ResbokStruct>& trips = form_.Journal.ResbokData;
    if (trips.size() < 2)
        return;
    runTool(false, [&] {
        TMapRouteArray routes;
        for (const MovementGap& gap : UnloggedMovements(trips)) {
            // gap.trip is the index of the trip before the gap: 4 means the stretch from the end
            // of trips[4] to the start of trips[5].
            const ResbokStruct& a = trips[std::size_t(gap.trip)];
            const ResbokStruct& b = trips[std::size_t(gap.trip) + 1];
            window_->AppendLine(GapLine(trips, gap));
            // The distance is divided by 1000 for the label, so 12340 is shown as 12.3 km with the
            // locale's decimal sign.
            routes.push_back(MakeMapRoute(
                a.o_slut_lat, a.o_slut_lon,
                FormatStopHint(QStringLiteral("Sist registrerad position"), a.o_slut_date_time, WcharToStr(a.slut_name)),
                b.o_start_lat, b.o_start_lon,
                FormatStopHint(QStringLiteral("Nästa registrerade position"), b.o_start_date_time, WcharToStr(b.start_name)),
                QStringLiteral("Oregistrerad förflyttning: ") + QLocale().toString(gap.distance / 1000.0, 'f', 1)
                    + QStringLiteral(" km fågelvägen")));
        }
        if (routes.empty()) {
            // The map window is kept between runs, so routes from an earlier check are removed
            // when this one finds none.
            GapMap()->Clear();
        } else {
            window_->AppendLine(QStringLiteral("Antal oregistrerade förflyttningar: %1").arg(routes.size()));
            window_->AppendLine(QStringLiteral("Visar dem på kartan..."));
            GapMap()->ShowRoutes(routes);
            ExecModal(*GapMap());
        }
        window_->AppendLine(QStringLiteral("Klart."));
    });
}

void SupportTools::Button10Click()
{
    // Cleared here and not by runTool, so that the line announcing the new window isn't wiped, and
    // so that an empty journal also leaves a clean memo.
    window_->ClearMemo();
    if (form_.Journal.ResbokData.empty())
        return;
    window_->AppendLine(QStringLiteral("Öppnar nytt fönster med programmets körjournaldata..."));
    runTool(false, [this] {
        // Holds indices into Places(), not copies. They are right only while the list stays
        // unchanged, which is why the register is held until the viewer has closed.
        std::vector<std::uint32_t> homework;
        bool held = false;
        if (form_.PlacesReg && !form_.PlacesReg->Places().empty() && form_.PlacesReg->WaitForPlaceProcess(false)) {
            held = true;
            const PlacesArray& places = form_.PlacesReg->Places();
            for (std::uint32_t i = 0; i < places.size(); ++i)
                if (places[i].travel_type == t_home || places[i].travel_type == t_work)
                    homework.push_back(i);
        }
        // Gives back the hold only if it was obtained. It is declared before the forget guard and
        // so runs after it: the viewer drops its near function first, then the places are
        // released.
        const auto giveBack = qScopeGuard([this, held] {
            if (held)
                form_.PlacesReg->DecPlacesBusy();
        });
        // Stays empty when there are no home or work places or the register couldn't be held.
        std::function<bool(float, float)> near;
        if (!homework.empty())
            near = [this, &homework](float lat, float lon) {
                return NearHomeWork(form_.PlacesReg->Places(), homework, lat, lon);
            };
        TForm40* viewer = RecordViewer();
        viewer->SetRecords(&form_.Journal.ResbokData, near);
        // The viewer outlives this call but gets a pointer to the live journal and a function that
        // refers to homework, so both are taken back even if the modal run throws.
        const auto forget = qScopeGuard([viewer] { viewer->SetRecords(nullptr, {}); });
        ExecModal(*viewer);
    });
}

void SupportTools::Button11Click()
{
    runTool(true, [this] { window_->AppendLines(CalendarTestLines(form_.Now().date().year())); });
}

namespace {

// The server fetch's progress lines go into the support memo, from the worker that fetches.
class MemoSink final : public StatusSink {
public:
    explicit MemoSink(TForm12* window) : window_(window) {}
    // Status texts are dropped; only the memo lines are shown.
    void SyncStatus(const QString&) override {}
    void SyncMemo(const QString& line) override
    {
        // The line is captured by reference, which rests on UI having run the function before it
        // returns. The window is tested inside the function, on the thread where it could be
        // destroyed.
        UI([this, &line] {
            if (window_)
                window_->AppendLine(line);
        });
    }

private:
    QPointer<TForm12> window_;
};

// What the report check's worker brought from the server.
struct ReportCheckFetch {
    // Ends the check with an error line, whereas filesFailed still lets the reports already
    // fetched be shown.
    bool apiFailed = false;
    bool filesFailed = false;
    std::vector<FtpReporterStruct2> reports;
};

} // namespace

// Fetches the active unit's reports on a worker while a local event loop keeps the window alive,
// then builds the rows back on the main thread. The worker gets the keys and the time as copies,
// so it doesn't read the journal.
void SupportTools::Button12Click()
{
    if (form_.Journal.ActiveUnit == 0)
        return;
    runTool(true, [this] {
        window_->AppendLine(QStringLiteral("Ansluter till Brastavik's server..."));
        const server::ReportKeys keys
            = server::ReportKeysFor(form_.Journal.ActiveUnit, WcharToStr(form_.Journal.lhs.regplate));
        // The server calls run on a worker: the window stays painted, with the busy cursor, and
        // the fetch's lines reach the memo as they come.
        const server::RestConnection& rest = *form_.DSRestConnection1;
        server::ServerFiles& files = *form_.Server;
        const double now = fromQDateTime(form_.Now());
        // A guarded pointer, because events run during the wait and the window could be gone when
        // the cursor is to be restored.
        QPointer<TForm12> shown = window_;
        shown->setCursor(Qt::WaitCursor);
        const auto cursor = qScopeGuard([shown] {
            if (shown)
                shown->unsetCursor();
        });
        // Declared before work: a future from std::async waits for its thread when destroyed, so
        // the loop still exists when the worker posts its quit.
        QEventLoop wait;
        auto work = std::async(std::launch::async, [&rest, &files, keys, now, &wait, window = QPointer<TForm12>(window_)] {
            ReportCheckFetch fetch;
            // Posted on each way out of the worker, exceptions included, or exec() would never
            // return. Being queued, it also takes effect if the worker finishes before the loop
            // has started.
            const auto done = qScopeGuard([&wait] { QMetaObject::invokeMethod(&wait, "quit", Qt::QueuedConnection); });
            MemoSink sink(window);
            for (const QString& key : {keys.k1, keys.k2, keys.k3})
                if (!server::GetApiReports(rest, key, fetch.reports, sink)) {
                    fetch.apiFailed = true;
                    return fetch;
                }
            // The line below takes back() as the latest report, so the sort has to come first.
            SortReports(fetch.reports);
            // Timestamps count days, so 1/86400 is one second: with the last report at 45000.5 the
            // files are asked for from about 45000.50001. Without API reports the search starts at
            // the year 2000.
            const double start
                = fetch.reports.empty() ? encodeDateTime(2000, 1, 1) : fetch.reports.back().TimeStamp + 1.0 / 86400.0;
            fetch.filesFailed
                = !server::GetFtpReports(files, {keys.p1, keys.p2, keys.p3}, start, now, fetch.reports, sink);
            return fetch;
        });
        wait.exec();
        // An exception thrown in the worker comes out here, on the main thread, and goes on to the
        // button's Guarded wrapper.
        ReportCheckFetch fetch = work.get();
        if (fetch.apiFailed) {
            window_->AppendLine(QStringLiteral("Fel vid anslutning till server."));
            return;
        }
        std::vector<FtpReporterStruct2>& reports = fetch.reports;
        if (fetch.filesFailed) {
            window_->AppendLine(QStringLiteral("Misslyckades att hämta rapporter från servern"));
            // With some reports at hand the check goes on after the failure line; with none it
            // stops, so that a failed fetch isn't also reported as an empty result.
            if (reports.empty())
                return;
        }
        if (reports.empty()) {
            window_->AppendLine(QStringLiteral("ingen data funnen för vald körjournal"));
            return;
        }
        // Sorted again because the file reports were fetched after the first sort.
        SortReports(reports);
        window_->AppendLine(QString::number(reports.size()) + QStringLiteral(" poster funna"));
        std::vector<QStringList> rows;
        for (const FtpReporterStruct2& r : reports)
            rows.push_back(AppReportRow(r, form_.Journal.ResbokData));
        // The guard would act only after the list has been closed, leaving the busy cursor on
        // behind it; its later call changes nothing more.
        window_->unsetCursor();
        TForm41* list = AppReportList();
        list->Fill(rows);
        list->AdjustWidth();
        ExecModal(*list);
        // The list window is kept, so its rows are dropped once it has been shown.
        list->Fill({});
    });
}

void SupportTools::Button14Click()
{
    // Loaded only if it isn't there yet; if it is still empty after that, there is nothing to list
    // and no window opens.
    if (!form_.LoggList.exists())
        form_.LoadLoggList(false);
    if (form_.LoggList.entries().empty())
        return;
    runTool(false, [this] {
        // Done before the rows are built, as they take their category names through the callback
        // to CategoryToString.
        form_.LoadCategory();
        TForm43* list = DataFolderList();
        list->Fill(DataFolderJournals(form_.LoggList.entries(), form_.Folder.GetWorkingPath(),
                                      [this](int c) { return form_.CategoryToString(c); }));
        list->AdjustWidth();
        ExecModal(*list);
    });
}

void SupportTools::Button16Click()
{
    runTool(false, [this] {
        PayTables& tables = form_.Journal.payTables;
        // Checked before PriceForm() so that the dialog isn't made or filled from tables that
        // haven't been loaded.
        if (!tables.PayDefLoaded) {
            form_.ShowInfoDialog(QStringLiteral("Betalstationsdata är inte laddad, kan ej fortsätta"));
            return;
        }
        TForm48* price = PriceForm();
        price->Fill(tables, form_.Now());
        ExecModal(*price);
    });
}

} // namespace resbok
