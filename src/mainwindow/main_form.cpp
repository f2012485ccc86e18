#include "mainwindow/main_form.h"

#include "journal/records/date_time.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/index_fetch.h"
#include "mainwindow/main_thread.h"
#include "dialogs/modal_result.h"
#include "mainwindow/places_widgets.h"
#include "mainwindow/status_window.h"
#include "platform/data_folder.h"
#include "platform/host_info.h"
#include "platform/settings_store.h"
#include "server/cert_guard.h"
#include "server/secret_vault.h"
#include "server/server_messages.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace resbok {

TForm1::TForm1(MainFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Resbok"));
    resize(1452, 972);
    setMinimumSize(800, 600);

    FirstShow = true;
    SetAppExceptionHandler([this](std::exception_ptr e) { AppException(e); });
    ChangeInProgress = true;
    FilterChanging = true;

    dialogs_ = options_.dialogs;
    if (!dialogs_)
        dialogs_ = std::make_shared<QtMessageDialogs>(this);

    buildWidgets();
    buildMenus();
    buildTimers();
    connectSelection();
    if (!options_.updateWindow)
        options_.updateWindow = [this](const VersionVerdict& v, const QString& path) { return ShowUpdateWindow(v, path); };
    wireJournals();
    buildQuickPurposes();
    buildTripEditing();
    buildFuelGrid();

    // The device-access object writes no output until the end of the first Timer1 tick.
    ab = std::make_unique<device::TZentravoxKavlon>(options_.serial);
    CreatePowerMonitor();

    // The main HTTP client and the REST connection; every certificate of the maker's domain is
    // judged by the certificate guard, whose refusal reports go to the window's memo and to the
    // status window.
    server::HttpOptions http = options_.http;
    if (!http.validator) {
        QPointer<TForm1> self(this);
        http.validator = server::GuardValidator(guard(), [self](const QString& report) {
            UIQueue([self, report] {
                if (!self)
                    return;
                self->Memo1->appendPlainText(report);
                self->StatusWindow->AppendLine(report);
            });
        });
    }
    NetHTTPClient1 = std::make_unique<server::HttpClient>(http);
    buildMap(http);
    buildPlaceEditor();
    DSRestConnection1 = std::make_unique<server::RestConnection>();
    if (options_.restPort > 0)
        DSRestConnection1->Port = options_.restPort;
    DSRestConnection1->Http = http;
    DSRestConnection1->setLoginFromStore();
    Server = options_.webServer.isEmpty()
        ? std::make_unique<server::ServerFiles>(NetHTTPClient1.get(), DSRestConnection1.get())
        : std::make_unique<server::ServerFiles>(NetHTTPClient1.get(), DSRestConnection1.get(), options_.webServer);

    ComboBox1->setEnabled(false);
    ComboBox1->setEditText(tr("Initierar..."));
    Journal.lhs_loaded = false;
    Journal.LastDate = encodeDateTime(1971, 8, 17);

    if (!options_.homePath.isEmpty()) {
        HomePath = options_.homePath;
        if (!HomePath.endsWith(QLatin1Char('/')))
            HomePath += QLatin1Char('/');
    } else {
        platform::SettingsStore settings;
        HomePath = platform::dataFolder(settings);
    }
    Folder.setHomePath(HomePath);
}

TForm1::~TForm1()
{
    tearingDown_ = true;
    // The CSV import's look-ups stop; its window steps wait for this thread: events flow.
    csvImportStop_ = true;
    waitWhile([this] { return csvImport_.valid() && csvImport_.wait_for(std::chrono::seconds(0)) != std::future_status::ready; });
    if (indexFetch_.valid())
        indexFetch_.wait();
    if (firstTickJob_.valid())
        firstTickJob_.wait();
    if (handedFileJob_.valid())
        handedFileJob_.wait();
    if (startPageFetch_.valid())
        startPageFetch_.wait();
    // A load's questions and status lines wait for the main thread: events flow meanwhile.
    waitWhile([this] { return loadJob_.valid() && loadJob_.wait_for(std::chrono::seconds(0)) != std::future_status::ready; });
    waitForSave();
    Timer1->stop();
    waitForDeviceWork();
    Timer3->stop();
    SetAppExceptionHandler({});
    if (ab)
        ab->output().setMemo(nullptr), ab->output().setBar(nullptr), ab->output().setStatus(nullptr);
    // The widgets are destroyed after this body, and some of them signal while they go (the
    // journal combo empties itself): no handler of a window that is gone may run.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void TForm1::buildTimers()
{
    auto make = [this](const char* name, int interval, bool singleShot, void (TForm1::*tick)()) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(name));
        timer->setInterval(interval);
        timer->setSingleShot(singleShot);
        connect(timer, &QTimer::timeout, this, [this, tick] { Guarded([this, tick] { (this->*tick)(); }); });
        return timer;
    };
    Timer1 = make("Timer1", 500, false, &TForm1::Timer1Timer);
    Timer2 = make("Timer2", 500, true, &TForm1::CommitMapRequest);
    Timer3 = make("Timer3", 1000, false, &TForm1::placesTick);
    Timer4 = make("Timer4", 1000, true, &TForm1::Timer4Timer);
    Timer5 = make("Timer5", 250, true, &TForm1::Timer5Timer);
}

void TForm1::Timer4Timer()
{
    Timer4->stop();
    // While long work runs (the window greyed for a save, load, switch or close, or a save in
    // flight) its last note stays until the work has ended: the window paints meanwhile, and an
    // empty bar would say that nothing happens.
    if (!MainLayout->isEnabled() || saveInFlight_) {
        Timer4->start();
        return;
    }
    StatusText1->clear();
    AdjustStatusBar();
}

server::TCertGuard& TForm1::guard() const
{
    return options_.certGuard ? *options_.certGuard : server::CertGuard();
}

QDateTime TForm1::Now() const
{
    return options_.clock ? options_.clock() : QDateTime::currentDateTime();
}

bool TForm1::TryBeginChange()
{
    std::lock_guard hold(Lock);
    if (ChangeInProgress)
        return false;
    ChangeInProgress = true;
    return true;
}

void TForm1::waitWhile(const std::function<bool()>& busy)
{
    // Events keep flowing meanwhile, so workers' main-thread calls and Timer3 still run.
    while (busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

void TForm1::clearJournalState()
{
    ClearJournal(Journal, Folder, this);
    Journal.ResbokName.clear();
    ResbokCmdStream.reset();
}

// --- First show -------------------------------------------------------------------------------

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FirstShow)
        return;
    bool done = false;
    Guarded([&] {
        FormShow();
        done = true;
    });
    // A start-up that broke off half way (the exception has been shown) would leave a window
    // with its content disabled, no timers and no way to close it: the program ends instead,
    // as after the other start-up failures.
    if (!done && FirstShow && !terminating_)
        TerminateFromStartup();
}

void TForm1::FormShow()
{
    // Shown again while the index file is being fetched: the first show goes on when it comes.
    if (!FirstShow || indexFetch_.valid())
        return;

    if (!QDir().mkpath(HomePath)) {
        CloseSplash();
        ShowErrorDialog(QStringLiteral("Programmet kan ej skapa sin hem mapp ") + HomePath
                        + QStringLiteral(", Om mappen ligger på en annan server, och du just installerat ny "
                                         "version av Resbok, starta om Resbok."));
        TerminateFromStartup();
        return;
    }

    Folder.setZipSite(false);
    ServiceFolderExists = QDir(HomePath + QStringLiteral("ZipSite")).exists();
    ShowServiceMenus();
    BackupFolderExists = QDir(HomePath + QStringLiteral("Backup")).exists();

    clearJournalState();

    // The index file is fetched on a worker (a slow network would hold the window for seconds);
    // the rest of the first show runs when it has come. Until then the menus are off, the content
    // stays disabled (the close is refused), and no timer runs.
    SetMainMenuEnabled(false);
    QPointer<TForm1> self(this);
    const server::ServerFiles* files = Server.get();
    indexFetch_ = std::async(std::launch::async, [self, files] {
        server::IndexDownload download = FetchIndexOnWorker(*files);
        UIQueue([self, download = std::move(download)] {
            if (self)
                self->indexArrived(download);
        });
    });
}

void TForm1::indexArrived(const server::IndexDownload& download)
{
    if (tearingDown_ || !FirstShow)
        return;
    bool done = false;
    Guarded([&] {
        SetMainMenuEnabled(true);
        FormShowWithIndex(download);
        done = true;
    });
    // As in showEvent: a first show that broke off half way ends the program.
    if (!done && FirstShow && !terminating_)
        TerminateFromStartup();
}

void TForm1::FormShowWithIndex(const server::IndexDownload& download)
{
    if (!Server->LoadResbokIni(download)) {
        CloseSplash();
        QString text;
        if (!guard().LastError().isEmpty()) {
            text = server::CertificateErrorMessage(guard(), guard().pins().domain);
        } else {
            text = QStringList {tr("Programmet kunde inte nå Brastaviks server."),
                                tr("Kontrollera internetanslutning och eventuell brandvägg."),
                                tr("Teknisk information: ") + Server->ErrorString}
                       .join(QStringLiteral("\r\n\r\n"));
        }
        ShowErrorDialog(text);
        TerminateFromStartup();
        return;
    }

    ApiKey = server::RevealStoredSecret(server::TSecretId::sidMapKey);
    placeNamer();
    Timer2->setInterval(500);
    Journal.ResbokSaveDateTime = fromQDateTime(Now());
    FirstLoad = true;

    LoadRegistrySettings();

    setWindowTitle(QString::fromUtf8(kVersionCaption));
    ShortVersion = resbok::ShortVersion(QString::fromUtf8(kVersionCaption));

    ShowStartPage();

    ComputerAndUser = ab->ComputerName + QLatin1Char('.') + platform::stripDomain(ab->UserName);
    LockFile = ComputerAndUser + QStringLiteral(".lock");
    PlacesLockFile = QStringLiteral("Places.") + LockFile;
    // All place state starts afresh; the first Timer3 tick loads the register.
    PlacesReg = std::make_unique<PlacesRegister>(Folder, ComputerAndUser, static_cast<PlacesUi*>(this), this,
                                                 options_.placesTimings);
    // The first read of 20,000 places takes most of a second: never on the window thread.
    PlacesReg->SetFirstReadOnWorker(true);
    // Nor the write of its changes, which reads, packs and writes the whole file.
    PlacesReg->SetWriteOnWorker(true);
    // Nor the reload after another computer's write (most of a second for 100,000 places).
    PlacesReg->SetReloadOnWorker(true);
    placesGridFilled_ = false;

    FirstShowMenuStates();
    ProbeExcel();

    ShowFirstTabs();
    ResetPeriodPickers();

    Timer1->start();
    FirstShow = false;
    ChangeInProgress = false;
    FilterChanging = false;
    Timer3->start();
}

// --- Timer1 -----------------------------------------------------------------------------------

// Whatever happens in the tick, the busy flag is given back and the timer runs again, so one
// failure cannot stop the device poll and the automatic save for good.
struct TForm1::TickEnd {
    TForm1* form;
    bool active = true;
    ~TickEnd()
    {
        if (active)
            form->endTick();
    }
};

void TForm1::Timer1Timer()
{
    {
        std::lock_guard hold(Lock);
        if (ChangeInProgress)
            return;
        Timer1->stop();
        ChangeInProgress = true;
    }
    TickEnd end {this};

    if (FirstLoad) {
        if (CheckProgramVersion()) {
            end.active = false;  // the program is ending; the shutdown holds the busy flag
            return;
        }
        LoadCategory();
        // The pay-station tables' refresh (a server call) and the command line's journal file
        // are read on a worker; the tick goes on when they are (firstTickAfterWork).
        end.active = false;
        firstTickWork();
        return;
    }

    // A journal file that a later start handed over, in place of this tick's poll.
    if (takeHandedFilesNow()) {
        end.active = false;
        return;
    }

    tickContinues_ = false;
    placesGridAndPoll();

    // The poll's device work (connect, identification, closing the port) runs on a worker, and
    // the tick goes on after it (tickStep); otherwise it goes on here.
    end.active = false;
    if (tickContinues_)
        return;
    tickAfterPoll();
}

void TForm1::placesGridAndPoll()
{
    // The place grid is filled once the places process has loaded the register, and again
    // whenever it has reloaded what another program instance wrote.
    if (PlacesReg) {
        const bool reloaded = PlacesReg->TakeReloadPlaces();
        if (reloaded || (!placesGridFilled_ && PlacesReg->PlacesIsLoaded())) {
            placesGridFilled_ = true;
            UpdatePlacesStringGrid();
        }
    }
    tickContinues_ = false;
    DevicePoll();
}

void TForm1::tickAfterPoll()
{
    TickEnd end {this};
    if (FirstLoad) {
        FirstLoad = false;
        MainLayout->setEnabled(true);
        ab->output().setMemo(StatusWindow);
        ab->output().setBar(StatusWindow);
        ab->output().setStatus(StatusWindow);
        // An installer that an earlier build's update window downloaded is of no use.
        QFile::remove(platform::privateTempFolder() + QStringLiteral("ResbokInstall.exe"));
        CloseSplash();
    }

    // Automatic save: the change time follows the clock while nothing is changed; a changed
    // journal is written at the first tick more than 60 whole seconds away from it. Either way:
    // the times are local, so the clock goes back an hour when summer time ends (or when it is
    // set back), and a changed journal must not wait that long unsaved.
    const double now = fromQDateTime(Now());
    if (!Journal.MustSaveResbokData) {
        Journal.ResbokSaveDateTime = now;
    } else if (std::llabs(msBetween(Journal.ResbokSaveDateTime, now)) / 1000 > 60) {
        // The write runs on a worker and the tick ends when it has: the busy flag keeps a second
        // save, a switch, an attach and the close waiting meanwhile.
        end.active = false;
        saveInBackground([this](const SaveOutcome& outcome) {
            struct End {
                TForm1* form;
                ~End() { form->endTick(); }
            } end {this};
            // A failed save is reported once and tried again a minute later, not at every tick.
            if (outcome.result == SaveResult::Failed) {
                Journal.ResbokSaveDateTime = fromQDateTime(Now());
                reportSaveFailure(outcome);
            }
        });
    }
}

void TForm1::endTick()
{
    ChangeInProgress = false;
    if (!closed_ && !terminating_ && !tearingDown_)
        Timer1->start();
}

void TForm1::tickStep(const std::function<void()>& step)
{
    if (tearingDown_) {
        ChangeInProgress = false;  // the window is going: the tick ends here
        return;
    }
    tickContinues_ = false;
    bool done = false;
    Guarded([&] {
        step();
        done = true;
    });
    if (tickContinues_)
        return;  // handed on to more work on a worker, whose step ends the tick
    if (terminating_)
        return;  // the program is ending: the tick stops here, its busy flag held
    if (!done) {
        endTick();
        return;
    }
    Guarded([this] { tickAfterPoll(); });
}

void TForm1::pollDeviceWork(std::function<void()> work, std::function<void()> then)
{
    if (pollWork_.valid())
        pollWork_.wait();  // the last one has ended: its step is what runs now
    pollWork_ = std::async(std::launch::async, [this, work = std::move(work), then = std::move(then)] {
                    std::exception_ptr error;
                    try {
                        work();
                    } catch (...) {
                        error = std::current_exception();
                    }
                    UIQueue([self = QPointer<TForm1>(this), error, then] {
                        if (!self)
                            return;
                        self->tickStep([&] {
                            if (error)
                                std::rethrow_exception(error);
                            then();
                        });
                    });
                }).share();
    tickContinues_ = true;
}

bool TForm1::CheckProgramVersion()
{
    const VersionVerdict verdict = JudgeVersion(Server->GetIniInt(QStringLiteral("CURR_WIN64_VER")),
                                                Server->GetIniInt(QStringLiteral("CURR_WIN64_BETA")),
                                                Server->GetIniInt(QStringLiteral("MIN_WIN64_VER")));
    // The content is disabled around the windows below and then as it was: at the first tick it
    // stays disabled (the close refused) until the tick's work on its worker has ended.
    const bool layoutWas = MainLayout->isEnabled();
    if (!verdict.updateOffered()) {
        LatestVersion = true;
    } else {
        // Without an update window in this build the offer cannot be shown; start-up goes on.
        if (options_.updateWindow) {
            MainLayout->setEnabled(false);
            CloseSplash();
            const int result = options_.updateWindow(verdict, Server->GetIniString(QStringLiteral("LATEST_WIN64_VERSION")));
            MainLayout->setEnabled(layoutWas);
            // "Installera" (Yes) has opened the download page: the program goes on as after
            // "Fortsätt ändå" until the user installs the new version, unless this build is below
            // the minimum version.
            const bool goOn = result == mr::Continue || (result == mr::Yes && !verdict.belowMinimum);
            if (!goOn) {
                ChangeInProgress = false;  // the shutdown claims it
                if (FormClose())
                    TerminateFromStartup();
                return true;
            }
        }
        LatestVersion = false;
    }
    if (!ab->DeviceDriverOk()) {
        MainLayout->setEnabled(false);
        ShowDriverProblem();
        MainLayout->setEnabled(layoutWas);
    }
    return false;
}

// --- Splash, exceptions, termination ----------------------------------------------------------

void TForm1::SetSplash(QWidget* splash)
{
    splash_ = splash;
}

void TForm1::CloseSplash()
{
    if (!splash_)
        return;
    QWidget* splash = splash_;
    splash_ = nullptr;
    splash->hide();
    splash->deleteLater();
}

void TForm1::TerminateFromStartup()
{
    terminating_ = true;
    Timer1->stop();
    Timer3->stop();
    hide();
    if (options_.terminate)
        options_.terminate(1);
    else
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
}

void TForm1::AppException(std::exception_ptr error)
{
    // Dialogs belong to the main thread: an exception caught on another thread is shown there,
    // without making that thread wait.
    if (!IsMainThread()) {
        UIQueue([self = QPointer<TForm1>(this), error] {
            if (self)
                self->AppException(error);
        });
        return;
    }
    try {
        ShowErrorDialog(AppExceptionMessage(error, guard()));
    } catch (...) {
        // Showing failed as well; nothing more can be done here.
    }
}

// --- Saving and closing -----------------------------------------------------------------------

// The model a save writes into the header: only that of the journal's own recorder. Another
// recorder (attached after the journal was opened, or one identified earlier) says nothing about
// this journal; its header keeps the model it has.
std::optional<model_type> TForm1::recorderModel() const
{
    if (!identifiedRecorder_ || identifiedRecorder_->id == 0 || identifiedRecorder_->id != Journal.ActiveUnit)
        return std::nullopt;
    return identifiedRecorder_->model;
}

SaveOutcome TForm1::saveJournal()
{
    // A background save in flight ends first: never two writers of one journal.
    if (IsMainThread())
        waitForSave();
    return resbok::SaveResbokDataToDisc(Journal, Folder, recorderModel(), this);
}

bool TForm1::SaveResbokDataToDisc()
{
    const SaveOutcome outcome = saveJournal();
    if (outcome.result != SaveResult::Failed)
        return true;
    reportSaveFailure(outcome);
    return false;
}

void TForm1::reportSaveFailure(const SaveOutcome& outcome)
{
    ShowErrorDialog(tr("Körjournalen kunde inte sparas.") + QStringLiteral("\r\n\r\n") + outcome.error);
}

// What the background save writes: the journal as it stood when the save began. The window keeps
// one between saves, so the copy lands in pages that are already there (fresh pages for 50,000
// trips cost the window thread far more than the copy itself).
struct SaveSnapshot {
    quint64 unit = 0;
    ResbokHeaderStructVer1 header {};
    std::vector<ResbokStruct> records;
    bool ownWorkDays = false;
    WorkDaysStruct workDays {};
};

namespace {

// A copy larger than this gets its room made on a worker first (about 2,600 trips).
constexpr std::size_t kSaveRoomOnWorkerBytes = 8u << 20;

template <class T>
bool sameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

static_assert(std::is_trivially_copyable_v<ResbokStruct>, "the save's copy and comparison are byte-wise");

// Runs part(begin, end) over [0, n) in a few pieces at once: one thread alone takes the window
// thread tens of milliseconds to copy or compare 160 MB on a busy machine.
template <class Part>
void inPieces(std::size_t n, const Part& part)
{
    constexpr std::size_t kPieces = 4;
    if (n < 1024) {
        part(std::size_t(0), n);
        return;
    }
    const std::size_t step = (n + kPieces - 1) / kPieces;
    std::array<std::future<void>, kPieces - 1> others;
    std::size_t done = step;  // what this thread does itself beyond the first piece
    for (std::size_t i = 1; i < kPieces; ++i) {
        const std::size_t begin = std::min(n, i * step), end = std::min(n, (i + 1) * step);
        try {
            others[i - 1] = std::async(std::launch::async, [&part, begin, end] { part(begin, end); });
        } catch (...) {
            break;  // no thread to be had: this thread does the rest
        }
        done = end;
    }
    part(std::size_t(0), std::min(n, step));
    if (done < n)
        part(done, n);
    for (std::future<void>& f : others)
        if (f.valid())
            f.wait();
}

// The records copied into the snapshot's kept storage (no reallocation while it has room).
void copyRecords(const std::vector<ResbokStruct>& from, std::vector<ResbokStruct>& to)
{
    to.resize(from.size());
    inPieces(from.size(), [&](std::size_t begin, std::size_t end) {
        if (end > begin)
            std::memcpy(to.data() + begin, from.data() + begin, (end - begin) * sizeof(ResbokStruct));
    });
}

bool sameRecords(const std::vector<ResbokStruct>& a, const std::vector<ResbokStruct>& b)
{
    if (a.size() != b.size())
        return false;
    std::atomic<bool> same {true};
    inPieces(a.size(), [&](std::size_t begin, std::size_t end) {
        if (end > begin && std::memcmp(a.data() + begin, b.data() + begin, (end - begin) * sizeof(ResbokStruct)) != 0)
            same = false;
    });
    return same;
}

// Whether the journal still holds exactly what the snapshot wrote.
bool stillEqual(const JournalState& journal, const ResbokHeaderStructVer1& header, const SaveSnapshot& snapshot)
{
    return journal.ActiveUnit == snapshot.unit && sameBytes(header, snapshot.header)
        && sameRecords(journal.ResbokData, snapshot.records)
        && (!snapshot.ownWorkDays || sameBytes(journal.WorkDays, snapshot.workDays));
}

} // namespace

void TForm1::saveInBackground(std::function<void(const SaveOutcome&)> then)
{
    waitForSave();
    if (Journal.ActiveUnit == 0) {
        // Nothing is ever saved without a recorder ID (a failed load cannot overwrite a file).
        then({SaveResult::Unchanged, {}});
        return;
    }
    saveInFlight_ = true;
    const std::size_t trips = Journal.ResbokData.size();
    const bool roomEnough = saveBuffer_ && saveBuffer_->records.capacity() >= trips;
    if (roomEnough || trips * sizeof(ResbokStruct) < kSaveRoomOnWorkerBytes) {
        saveSnapshotInBackground(std::move(then));
        return;
    }
    // Room for the copy of a large journal (and some growth) is made and touched on a worker
    // first; the copy is taken when it is there, the busy flag held meanwhile.
    const std::size_t room = trips + trips / 8 + 256;
    saveJob_ = std::async(std::launch::async, [this, room, then = std::move(then)]() mutable {
        auto buffer = std::make_shared<SaveSnapshot>();
        try {
            buffer->records.resize(room);
        } catch (...) {
            buffer.reset();  // the copy then makes its own room
        }
        UIQueue([self = QPointer<TForm1>(this), buffer = std::move(buffer), then = std::move(then)]() mutable {
            if (!self)
                return;
            if (buffer)
                std::swap(self->saveBuffer_, buffer);
            self->saveSnapshotInBackground(std::move(then));
        });
    });
}

void TForm1::saveSnapshotInBackground(std::function<void(const SaveOutcome&)> then)
{
    if (Journal.ActiveUnit == 0) {
        saveInFlight_ = false;
        then({SaveResult::Unchanged, {}});
        return;
    }
    if (!saveBuffer_)
        saveBuffer_ = std::make_shared<SaveSnapshot>();
    std::shared_ptr<SaveSnapshot> snapshot = saveBuffer_;
    Journal.lhs = BuildSaveHeader(Journal.lhs, Journal.ActiveUnit, Journal.ResbokData.size(), Journal.ResbokName,
                                  recorderModel());
    snapshot->unit = Journal.ActiveUnit;
    snapshot->header = Journal.lhs;
    copyRecords(Journal.ResbokData, snapshot->records);
    snapshot->ownWorkDays = Journal.lhs.flags.GetBit(hflag::OwnWorkDays);
    snapshot->workDays = Journal.WorkDays;
    if (saveJob_.valid())
        saveJob_.wait();  // the worker that made the room has queued its last call already
    saveJob_ = std::async(std::launch::async, [this, snapshot, folder = Folder, then = std::move(then)]() mutable {
        SaveOutcome outcome {SaveResult::Failed, {}};
        try {
            if (options_.beforeBackgroundSave)
                options_.beforeBackgroundSave();
            outcome = SaveResbokData(folder, snapshot->header, snapshot->records,
                                     snapshot->ownWorkDays ? &snapshot->workDays : nullptr, this);
        } catch (const std::exception& e) {
            outcome.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
        UIQueue([self = QPointer<TForm1>(this), snapshot, outcome, then = std::move(then)] {
            if (!self)
                return;
            self->saveInFlight_ = false;
            bool equal = false;
            if (outcome.result != SaveResult::Failed) {
                // The header as a save now would write it, without touching the journal's own.
                const JournalState& j = self->Journal;
                const ResbokHeaderStructVer1 now
                    = BuildSaveHeader(j.lhs, j.ActiveUnit, j.ResbokData.size(), j.ResbokName, self->recorderModel());
                equal = stillEqual(j, now, *snapshot);
            }
            if (equal)
                self->Journal.MustSaveResbokData = false;
            then(outcome);
        });
    });
}

void TForm1::waitForSave()
{
    // Until then() has run: it is queued to this thread, so events flow meanwhile.
    waitWhile([this] { return saveInFlight_.load(); });
    if (saveJob_.valid())
        saveJob_.wait();
}

SaveOutcome TForm1::saveWhileWindowTurns()
{
    std::optional<SaveOutcome> outcome;
    saveInBackground([&outcome](const SaveOutcome& o) { outcome = o; });
    waitWhile([&outcome] { return !outcome; });
    return *outcome;
}

bool TForm1::FormCloseQuery() const
{
    return !SplashExists() && MainLayout->isEnabled() && !FOpBusy && FUploadsRunning == 0;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (closed_ || terminating_) {
        event->accept();
        return;
    }
    bool close = false;
    Guarded([&] {
        if (!FormCloseQuery()) {
            // Refused while something runs: the status bar says why the close box did nothing.
            Status(tr("Programmet kan inte avslutas medan en åtgärd pågår. Försök igen när den är klar."));
            return;
        }
        close = FormClose();
    });
    if (close)
        event->accept();
    else
        event->ignore();
}

bool TForm1::FormClose()
{
    // A trip cell being edited keeps what was typed, as Enter would: it goes into the journal
    // before the journal is saved and let go.
    commitTripEdit();

    // Claim the busy flag before anything is freed: a running tick or journal switch ends first,
    // and none starts afterwards.
    waitWhile([this] { return !TryBeginChange(); });
    if (options_.closing)
        options_.closing(true);

    // Until the journal is let go, any way out of here but the end (the user stays, or a step
    // throws) leaves the window running as before, with the journal and its change mark, so it
    // is saved later and the window can still be closed.
    struct Resume {
        TForm1* form;
        bool active = true;
        ~Resume()
        {
            if (!active)
                return;
            form->MainLayout->setEnabled(true);
            form->SetMainMenuEnabled(true);
            form->CreatePowerMonitor();
            form->Timer1->start();
            form->ChangeInProgress = false;
            if (form->options_.closing)
                form->options_.closing(false);
        }
    } resume {this};

    ReleasePowerMonitor();
    Status(tr("Avslutar..."));
    Timer1->stop();
    Timer2->stop();
    MainLayout->setEnabled(false);
    // The window goes on painting while the journal is written (the write runs on a worker), and
    // nothing in it may change the journal meanwhile.
    SetMainMenuEnabled(false);

    if (Journal.MustSaveResbokData) {
        const SaveOutcome outcome = saveWhileWindowTurns();
        if (outcome.result == SaveResult::Failed
            && !ShowWarningYesNoDialog(tr("Körjournalen kunde inte sparas.") + QStringLiteral("\r\n\r\n") + outcome.error
                                       + QStringLiteral("\r\n\r\n")
                                       + tr("Vill du avsluta ändå? Ändringarna sedan senaste sparningen går då förlorade."))) {
            // Stay open with the journal and its changes as they are.
            return false;
        }
    }
    resume.active = false;
    DeleteLogLock(Folder, Journal.LogLock);
    // The trips are released; without its recorder ID no later save can write an empty
    // journal over the file.
    ClearJournal(Journal, Folder, this);

    // The places process goes on running on Timer3 until the queued place changes are written.
    // Giving up that wait would lose them: only when the user confirms.
    while (!WaitForPlacesToBeSaved()
           && !ShowWarningYesNoDialog(tr("Ändrade platser i Platseditorn har ännu inte kunnat sparas.")
                                      + QStringLiteral("\r\n\r\n")
                                      + tr("Vill du avsluta ändå? Ändringarna går då förlorade."))) {
    }
    Timer3->stop();
    // A read or write of the places file that never returns (a data folder that stopped
    // answering) does not keep the program from ending; the memo says so.
    if (PlacesReg)
        PlacesReg->EndWork();
    Timer4->stop();
    Timer5->stop();

    ab.reset();
    SaveRegistrySettings();
    ClearZipSite();
    closed_ = true;
    return true;
}

// --- Journal ----------------------------------------------------------------------------------

LoadOutcome TForm1::LoadResbokDataFromDisc(bool askPassword)
{
    // The load may run on a journal-switch thread: the grids let go of the journal first, so no
    // repaint reads its records while they are replaced.
    UI([this] { ClearGrids(); });
    const LoadOutcome outcome = resbok::LoadResbokDataFromDisc(
        Journal, LoadContext {&Folder, ComputerAndUser, this, fileOptions(), 0, RulesOptions {autoMerge_}, PlacesReg.get(),
                             placeNamer(), &geocodePacer()},
        *this,
        askPassword);
    // On a journal-switch thread the grids' pass is made here too; the window only shows it.
    std::shared_ptr<const GridBuild> build;
    if (outcome == LoadOutcome::Loaded && !IsMainThread())
        build = gridPassOffWindowThread(Journal);
    UI([&] { showLoadedJournal(outcome, build); });
    return outcome;
}

std::shared_ptr<const GridBuild> TForm1::gridPassOffWindowThread(const JournalState& journal)
{
    // With the filter and settings the window would use (nothing can change them while a load
    // runs). Should it fail, the window makes it.
    try {
        TripFilter filter;
        GridOptions options;
        UI([&] {
            filter = FilterState();
            options = GridSettings(true);
        });
        options.showSignPrice = journal.ShowSignPrice;
        options.currentLineDateTime = journal.CurrentLineDateTime;
        return std::make_shared<const GridBuild>(BuildGrids(journal, filter, options));
    } catch (...) {
        return {};
    }
}

void TForm1::showLoadedJournal(LoadOutcome outcome, std::shared_ptr<const GridBuild> build)
{
    if (build)
        ShowGridBuild(std::move(build));
    else
        UpdateResbokStringGrid(outcome == LoadOutcome::Loaded);
    // The load adds the places of trips no place covers and names them: the place grid shows them.
    if (outcome == LoadOutcome::Loaded && PlacesReg && PlacesReg->PlacesIsLoaded()) {
        placesGridFilled_ = true;
        UpdatePlacesStringGrid();
    }
    if (outcome == LoadOutcome::Loaded)
        PageControl1->setCurrentIndex(0);
    if (!IsOpen(outcome) || outcome == LoadOutcome::NewJournal)
        ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(JournalComboText(outcome, Journal));
}

void TForm1::loadInBackground(bool askPassword, std::function<void(LoadOutcome)> then)
{
    // The journal goes to the worker whole (trips, header, working hours, pay-station tables):
    // until it comes back the window holds an empty journal with no recorder ID, which nothing
    // saves, and the grids hold none. The tick keeps the busy flag; the menus and the content
    // are off as during a journal switch (so the close is refused), at the first tick until the
    // tick's end, later until the load's.
    ClearGrids();
    auto staged = std::make_shared<JournalState>();
    std::swap(*staged, Journal);
    loadingUnit_ = staged->ActiveUnit;
    SetMainMenuEnabled(false);
    const bool layoutBack = MainLayout->isEnabled();
    MainLayout->setEnabled(false);
    const LoadContext context {&Folder, ComputerAndUser, this, fileOptions(), 0, RulesOptions {autoMerge_}, PlacesReg.get(),
                               placeNamer(), &geocodePacer()};
    loadJob_ = std::async(std::launch::async, [this, staged, context, askPassword, layoutBack, then = std::move(then)] {
        LoadOutcome outcome = LoadOutcome::NotRead;
        std::exception_ptr error;
        std::shared_ptr<const GridBuild> build;
        try {
            outcome = resbok::LoadResbokDataFromDisc(*staged, context, *this, askPassword);
        } catch (...) {
            error = std::current_exception();
        }
        // The grids' pass over the loaded journal here too.
        if (!error && outcome == LoadOutcome::Loaded)
            build = gridPassOffWindowThread(*staged);
        UIQueue([self = QPointer<TForm1>(this), staged, outcome, error, build, layoutBack, then] {
            if (!self)
                return;
            // One swap: the window holds the loaded journal from here on.
            std::swap(self->Journal, *staged);
            self->loadingUnit_ = 0;
            if (self->loadJob_.valid())
                self->loadJob_.wait();  // it has queued this call: its last step
            self->loadJob_ = {};
            self->SetMainMenuEnabled(true);
            if (layoutBack)
                self->MainLayout->setEnabled(true);
            self->tickStep([&] {
                if (error)
                    std::rethrow_exception(error);
                self->showLoadedJournal(outcome, build);
                then(outcome);
            });
        });
    });
    tickContinues_ = true;
}

void TForm1::ClearStatusMemo()
{
    UI([this] { StatusWindow->ClearMemo(); });
}

void TForm1::ShowLoadMessage(const QString& text)
{
    UI([&] { ShowErrorDialog(text); });
}

void TForm1::ShowLoadFaults(const QString& text)
{
    DisplayStatusError(text, false);
}

} // namespace resbok
