#pragma once
// The main window and the owner of all state of the open journal. It holds the journal state,
// the timers and the widgets, and forwards what the user does; calculations and file formats
// live in the core libraries.

#include "device/zentravox_kavlon.h"
#include "journal/journal_file.h"
#include "journal/journal_loading.h"
#include "journal/journal_state.h"
#include "journal/places_register.h"
#include "journal/status_sink.h"
#include "mainwindow/main_form_options.h"
#include "mainwindow/message_dialogs.h"
#include "server/rest_connection.h"
#include "platform/power_monitor.h"
#include "server/server_files.h"

#include <QCursor>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableView;
class QTimer;

namespace resbok {

class TForm4;
class PlacesIndicator;
class PlacesWaitWindow;
struct ChainContext;

class TForm1 : public QMainWindow, public StatusSink, private JournalLoadUi, private PlacesUi {
    Q_OBJECT

public:
    explicit TForm1(MainFormOptions options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // --- Start-up and busy flags
    bool FirstShow = true;              // from construction until the end of the first show
    bool FirstLoad = false;             // from the first show until the end of the first Timer1 tick
    std::atomic<bool> ChangeInProgress {true};  // busy flag of ticks, journal switches, list changes
    std::atomic<bool> FilterChanging {true};
    std::atomic<bool> FResbokSwitching {false};
    std::atomic<bool> FOpBusy {false};  // a device operation runs
    std::mutex Lock;                    // held only for the flag changes that decide what may start
    bool LatestVersion = false;

    // --- The open journal and its surroundings
    JournalState Journal;
    WorkingFolder Folder;               // HomePath, or its ZipSite folder in service mode
    QString HomePath;                   // the data folder, ends in '/'
    QString ComputerAndUser;            // "<computer>.<user>" of the lock files
    QString LockFile;                   // "<computer>.<user>.lock"
    QString PlacesLockFile;
    // The places register shared by every journal and program instance of the data folder;
    // made at the first show, once the folder and the lock-file names are known.
    std::unique_ptr<PlacesRegister> PlacesReg;
    std::optional<ResbokFileStream> ResbokCmdStream;  // a journal named on the command line
    bool ServiceFolderExists = false;   // a ZipSite folder: the service menus appear
    bool BackupFolderExists = false;    // restoring from backup is offered
    bool ExcelOleConnection = false;
    QString ShortVersion;
    QString ApiKey;

    // --- The recorder and the server
    std::unique_ptr<device::TZentravoxKavlon> ab;
    std::unique_ptr<server::HttpClient> NetHTTPClient1;
    std::unique_ptr<server::RestConnection> DSRestConnection1;
    std::unique_ptr<server::ServerFiles> Server;
    std::unique_ptr<platform::TPowerMonitor> PowerMonitor;  // suspend notifications

    // --- Widgets (object names as the rest of the program refers to them)
    QWidget* MainLayout = nullptr;      // all content; disabled until the first load is done
    QTabWidget* PageControl1 = nullptr;
    QWidget* ResbokSheet = nullptr;
    QWidget* PlacesSheet = nullptr;
    QTableView* StringGrid1 = nullptr;
    QComboBox* ComboBox1 = nullptr;     // the journal list
    QLabel* StatusText1 = nullptr;
    QLabel* StatusText2 = nullptr;
    QLabel* StatusText3 = nullptr;
    TForm4* StatusWindow = nullptr;
    PlacesIndicator* Circle1 = nullptr;     // the places process at work (status bar)
    PlacesWaitWindow* PlacesHoldWait = nullptr;  // "TForm33": waiting for a hold on the places
    PlacesWaitWindow* PlacesSaveWait = nullptr;  // "TForm35": waiting for place changes to be written
    QTimer* Timer1 = nullptr;           // 500 ms: first load, device poll, automatic save
    QTimer* Timer2 = nullptr;           // 500 ms one-shot: map request
    QTimer* Timer3 = nullptr;           // 1000 ms: places process
    QTimer* Timer4 = nullptr;           // 1000 ms one-shot: clears the status-bar note
    QTimer* Timer5 = nullptr;           // 250 ms one-shot: re-applies the places register
    QCursor SavedCursor;

    // --- Start and shutdown
    void FormShow();                    // the first-show sequence (once)
    void Timer1Timer();
    PlacesStep Timer3Timer();           // one run of the places process
    void Timer5Timer();                 // the places register re-applied to the open journal
    void PageControl1Change();          // arms Timer5 when the place tab is left after changes
    // Main thread: returns when the queued place changes are written (true) or the user gave
    // up waiting (false); the places process keeps running meanwhile.
    bool WaitForPlacesToBeSaved();
    bool CheckProgramVersion();         // true when the program is being ended
    void CloseSplash();
    void SetSplash(QWidget* splash);    // the splash window, closed by CloseSplash
    bool SplashExists() const { return !splash_.isNull(); }
    bool FormCloseQuery() const;        // may the window close now?
    // The ordered shutdown; false (window stays) when the journal could not be saved and the
    // user chose to stay.
    bool FormClose();
    void TerminateFromStartup();
    void AppException(std::exception_ptr error);
    bool SaveResbokDataToDisc();        // false when the write failed (reported)
    QDateTime Now() const;

    // Claims ChangeInProgress under Lock; false when it was already set.
    bool TryBeginChange();

    // --- Journal
    LoadOutcome LoadResbokDataFromDisc(bool askPassword);

    // --- Status window, status bar, cursor and message dialogs
    void EnableStatusWindow(bool clearMemo);
    void DisplayStatus(const QString& text);
    void DisplayStatusError(const QString& error, bool clearMemo);
    void CloseStatus(bool restoreForm1);
    void Status(const QString& s);
    void SyncStatus(const QString& text) override;       // StatusSink: the status bar
    void SyncMemo(const QString& line) override;         // StatusSink: the status window's memo
    void SyncMemo(QPlainTextEdit* memo, const QString& text);
    void AdjustStatusBar();
    void SetMainMenuEnabled(bool enable);
    void SetBusyCursor();
    void RestoreCursor();
    void ShowErrorDialog(const QString& text);
    void ShowWarningDialog(const QString& text);
    void ShowInfoDialog(const QString& text);
    bool ShowWarningYesNoDialog(const QString& text);
    bool ShowConfirmationYesNoDialog(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWidgets();
    void buildTimers();
    void Timer4Timer();
    void placesTick() { Timer3Timer(); }
    void clearJournalState();
    void waitWhile(const std::function<bool()>& busy);
    int showDialog(DialogKind kind, const QString& text);

    // First Timer1 tick: the pay-station tables, refreshed from the server when its index file
    // names a newer version or a table file is missing (main_form_pay_tables.cpp).
    void CheckForPayDefUpdate();

    // Steps whose parts are still to come (main_form_seams.cpp says what each will do).
    void LoadRegistrySettings();
    void SaveRegistrySettings();
    void ShowStartPage();
    void ProbeExcel();
    void LoadCategory();
    void LoadSharedWorkDays();
    void LoadPurposeStrings();
    void UpdatePlacesStringGrid();
    void UpdateResbokStringGrid(bool gotoLastLine);
    void DevicePoll();
    void ShowDriverProblem();
    void CommitMapRequest();
    bool PlacesGridEditing() const;
    void ClearZipSite();
    // The power monitor (main_form_power.cpp): made with the window, released first thing at
    // close, made again when the window stays open after all.
    void CreatePowerMonitor();
    void ReleasePowerMonitor();
    void PowerSuspendDetected();

    // JournalLoadUi: each runs on the main thread, waiting for it from a worker.
    void ClearStatusMemo() override;
    void ShowLoadMessage(const QString& text) override;
    int AskLoadError(const QString& file, const QString& reason) override;
    bool PasswordChecker(bool askPassword, const ResbokHeaderStructVer1& header) override;
    void ShowLoadFaults(const QString& text) override;
    void JournalRead(const JournalState& state) override;
    void AddToLoggList(JournalState& state) override;
    void LoadWorkDays(JournalState& state);  // the shared set, for the first Timer1 tick

    // PlacesUi (main_form_places.cpp).
    void ProcessMessages() override;
    void ShowWaitWindow(PlacesWait which, bool show) override;
    bool WaitCancelled(PlacesWait which) override;
    bool AskRemoveStaleLock(const QString& question) override;
    void ShowPlacesActivity(PlacesActivity activity) override;
    void PlacesFileProblem(const QString& message) override;
    PlacesWaitWindow* waitWindow(PlacesWait which) const;
    // The calculation chain's context of the open journal, with the places register.
    ChainContext chainContext();

    MainFormOptions options_;
    std::shared_ptr<MessageDialogs> dialogs_;
    QPointer<QWidget> splash_;
    server::TCertGuard& guard() const;
    SaveOutcome saveJournal();
    std::optional<model_type> recorderModel() const;

    bool closed_ = false;
    bool terminating_ = false;
    bool placesGridFilled_ = false;     // the place grid has been filled once the register loaded
    QWidget* prevTab_ = nullptr;        // the tab shown before the last tab change
};

} // namespace resbok
