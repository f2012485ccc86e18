#pragma once
// The main window and the owner of all state of the open journal. It holds the journal state,
// the timers and the widgets, and forwards what the user does; calculations and file formats
// live in the core libraries.

#include "device/maintenance/server_access.h"
#include "device/protocol/zentravox_kavlon.h"
#include "journal/records/journal_file.h"
#include "journal/journals/journal_groups.h"
#include "journal/journals/journal_list.h"
#include "journal/chain/journal_loading.h"
#include "journal/chain/journal_state.h"
#include "journal/pay/pay_refresh.h"
#include "journal/places/place_editor.h"
#include "journal/places/place_naming.h"
#include "journal/places/places_register.h"
#include "journal/rules/purpose_strings.h"
#include "journal/records/status_sink.h"
#include "mainwindow/grid/grid_period.h"
#include "mainwindow/grid/grid_settings.h"
#include "mainwindow/grid/trip_grid_build.h"
#include "mainwindow/grid/trip_cell_edit.h"
#include "journal/journals/trip_edit.h"
#include "dialogs/group_dialogs.h"
#include "mainwindow/main_form_options.h"
#include "mainwindow/map/map_presenter.h"
#include "mainwindow/message_dialogs.h"
#include "server/geocoder.h"
#include "platform/xls_workbook.h"
#include "server/rest_connection.h"
#include "platform/power_monitor.h"
#include "server/server_files.h"

#include <QCursor>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTimer;

namespace resbok {

class SupportPanel;

class TForm2;
class TForm4;
class TForm9;
class TForm32;
class MapWidget;
class PlacesIndicator;
class PlacesWaitWindow;
class GridModel;
class StartPageBrowser;
class SupportTools;
class PlacesGridModel;
class TForm16;
struct SaveSnapshot;  // the background save's copy of the journal (main_form.cpp)
class TForm26;
class TForm37;
class TForm51;
class TForm27;
struct ChainContext;
struct FirmwareFacts;
struct StartPageContent;

class TForm1 : public QMainWindow, public StatusSink, private JournalLoadUi, private PlacesUi, private GroupActions {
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
    // Layout (main_form_layout.cpp): the upper pane UpperLayout holds Panel2 (journal list,
    // filter, period totals) and Panel4, a stack showing the start page WebBrowser1 or the map;
    // Splitter1 divides it from the lower pane LowerLayout with the tabs PageControl1.
    QSplitter* Splitter1 = nullptr;
    QWidget* UpperLayout = nullptr;
    QWidget* LowerLayout = nullptr;
    QWidget* Panel2 = nullptr;
    QStackedWidget* Panel4 = nullptr;
    StartPageBrowser* WebBrowser1 = nullptr;
    QGroupBox* FilterGroupBox = nullptr;  // "Filter"
    QCheckBox* CheckBox1 = nullptr;     // "Visa Tjänstresor"
    QCheckBox* CheckBox2 = nullptr;     // "Visa Privatresor"
    QCheckBox* CheckBox3 = nullptr;     // "Visa Arbetsresor"
    QCheckBox* CheckBox4 = nullptr;     // "Automatisk ihopslag av ignorera"
    QCheckBox* CheckBox6 = nullptr;     // "till"
    QCheckBox* CheckBox7 = nullptr;     // "från"
    QComboBox* ComboBox6 = nullptr;     // the period
    QDateEdit* DatePicker1 = nullptr;   // "Från Datum"
    QDateEdit* DatePicker2 = nullptr;   // "Till Datum"
    QLineEdit* Edit2 = nullptr;         // the name text
    QGroupBox* SumGroupBox = nullptr;   // "Summering, Körsträckor"
    QLabel* Label5 = nullptr;           // business
    QLabel* Label6 = nullptr;           // private
    QLabel* Label7 = nullptr;           // commute
    QLabel* Label8 = nullptr;           // undetermined
    QLabel* Label9 = nullptr;           // total
    QWidget* StatSheet = nullptr;       // "Statistik"
    QWidget* WorkSheet = nullptr;       // "Arbetsjournal"
    QWidget* PaySheet = nullptr;        // "Betalstationer"
    QWidget* TraktamenteSheet = nullptr;  // "Traktamente"
    QWidget* FuelSheet = nullptr;       // "Bränslepåfyllning"
    QTableView* StringGrid2 = nullptr;  // places
    QTableView* StringGrid3 = nullptr;  // work journal
    QTableView* StringGrid4 = nullptr;  // pay-station passages
    QTableView* StringGrid5 = nullptr;  // per diem
    QTableView* StringGrid6 = nullptr;  // fill-ups
    QPlainTextEdit* Memo1 = nullptr;    // the statistics
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* Edit1 = nullptr;         // market value of the period's fuel
    QCheckBox* CheckBox5 = nullptr;     // "Tjänstebil (förmånsbil)"
    QRadioButton* RadioButton1 = nullptr;  // "Drivmedel från arbetsgivaren"
    QRadioButton* RadioButton2 = nullptr;  // "Diesel"
    QRadioButton* RadioButton3 = nullptr;  // "Bensin"
    QRadioButton* RadioButton4 = nullptr;  // "El"
    // The main menu's menus (main_form_menu.cpp); add a command with addCommand.
    struct Menus {
        QMenu* program = nullptr;       // "Program"
        QMenu* in = nullptr;            // "In"
        QMenu* out = nullptr;           // "Ut"
        QMenu* view = nullptr;          // "Visa"
        QMenu* stampFormat = nullptr;   // "Visa" > "Tid/Datumformat"
        QMenu* tools = nullptr;         // "Verktyg"
        QMenu* settings = nullptr;      // "Inställningar"
        QMenu* help = nullptr;          // "Hjälp"
    } Menu;
    QAction* action(const char* name) const;  // a menu command by its object name; null when not built
    QLabel* StatusText1 = nullptr;
    QLabel* StatusText2 = nullptr;
    QLabel* StatusText3 = nullptr;
    TForm4* StatusWindow = nullptr;
    PlacesIndicator* Circle1 = nullptr;     // the places process at work (status bar)
    QLabel* PlacesNotSavedText = nullptr;   // "PlacesNotSaved": shown while place changes cannot be written
    PlacesWaitWindow* PlacesHoldWait = nullptr;  // "TForm33": waiting for a hold on the places
    PlacesWaitWindow* PlacesSaveWait = nullptr;  // "TForm35": waiting for place changes to be written
    QTimer* Timer1 = nullptr;           // 500 ms: first load, device poll, automatic save
    QTimer* Timer2 = nullptr;           // 500 ms one-shot: map request
    QTimer* Timer3 = nullptr;           // 1000 ms: places process
    QTimer* Timer4 = nullptr;           // 1000 ms one-shot: clears the status-bar note
    QTimer* Timer5 = nullptr;           // 250 ms one-shot: re-applies the places register
    QCursor SavedCursor;

    // --- Trip grid and filter (grid/main_form_grid.cpp)
    std::atomic<bool> StringGrid1IsUpdating {false};  // a rebuild runs; another asked for meanwhile is dropped
    resbok::StampFormat StampFormat = resbok::StampFormat::DateTimeWeekday;
    int CurrentPage = -1;               // the grid used last: 2 work, 3 pay stations, 4 per diem
    bool Edit1_Inhibit = false;         // CalcStatistics itself writes Edit1
    // The last build: trip-grid rows (ResbokIndex), derived rows, period totals.
    std::shared_ptr<const GridBuild> Grids;
    const std::vector<ResbokIndexStruct>& ResbokIndex() const;
    void UpdateResbokStringGrid(bool gotoLastLine);
    // The rebuild with a pass already made (on a worker, over the journal as it stands, with
    // FilterState() and GridSettings()); dropped like a rebuild while one runs.
    void ShowGridBuild(std::shared_ptr<const GridBuild> build);
    // Main thread: the grids show nothing and let go of the journal; call it before the journal's
    // records are changed on another thread (the next rebuild fills them again).
    void ClearGrids();
    TripFilter FilterState() const;     // what the filter group box asks for
    GridOptions GridSettings(bool gotoLastLine) const;
    void UpdateDateRange();             // the pickers from the period combo
    void ResetPeriodPickers();          // first show: 2007-01-01 to today
    void SetFullFilterDate(bool extend); // the pickers to the journal's whole span
    DatePickerState PickerState(const QDateEdit* picker) const;
    void SetPickerState(QDateEdit* picker, const DatePickerState& state);
    // Filter handlers.
    void CheckBox1Change();
    void CheckBox2Change() { CheckBox1Change(); }
    void CheckBox3Change() { CheckBox1Change(); }
    void CheckBox6Change();
    void CheckBox7Change() { CheckBox6Change(); }
    void Edit2Change() { CheckBox6Change(); }
    void ComboBox6Change();
    void DatePicker1DateSelected(const QDate& date);
    void DatePicker2DateSelected(const QDate& date);
    void CheckBox4Change();
    // Menu: time formats and pay stations.
    void Datum1Click();
    void DatumTid1Click();
    void DatumTidVeckodag1Click();
    void DatumTidVeckodag2Click();
    void UpdateStampFormatMenu();
    void ShowSignClick();
    void ShowTSClick();
    void IgnoreFreePayStationsClick();
    // Derived grids.
    void StringGrid1CellClick(int column);      // header: fit the column (place, time and odometer pairs together)
    void StringGrid3CellClick(int column);      // header: fit the column (the three times together)
    void StringGrid3SelectCell(int row);
    void StringGrid4CellClick(int column);
    void StringGrid4SelectCell(int row);
    void StringGrid5CellClick(int column);      // header: fit the column (2/3 and 5/6 as pairs)
    // Statistics tab (grid/main_form_statistics.cpp).
    void CalcStatistics(float fuelCost);
    void StatisticsInputChange();               // CheckBox5, RadioButton1..4, Edit1
    // --- The map (main_form_map.cpp): the widget shares the upper area with the start page;
    // the presenter draws the grids' selections on it.
    MapWidget* TMSFNCMaps1 = nullptr;
    std::unique_ptr<TMapPresenter> FMap;
    // Row selection in the trip, place, work, pay-station and fill-up grids: the request
    // replaces the queued one and Timer2 restarts, so the map draws 500 ms after the last one.
    void QueueMapRoutes(const TMapRouteArray& routes);
    void QueueMapPoint(double lat, double lon, const QString& hint);
    void QueueMapCircle(double lat, double lon, double radius);
    // The journal switch: the queued request is dropped.
    void CancelMapRequest();
    void TMSFNCMaps1MapInitialized();
    // The tile address of every map: the options' when set, else the deployment's.
    QString MapTileUrl() const;

    // --- The place editor (places/main_form_place_editor.cpp): StringGrid2 over the register.
    int PlacesRow = 0;                  // the selected grid row, 1 for the first place; 0 none
    QMenu* PopupMenu3 = nullptr;        // the place grid's popup menu
    std::vector<PlacesAdjustStruct> PlacesAdjustList;  // only while the radius dialog is open
    void StringGrid2CellClick(int column);   // a title: sorts by that column
    bool StringGrid2CellEditValidateData(int row, int column, const QVariant& value);
    bool StringGrid2KeyDown(int key, const QString& text);  // true: handled
    void StringGrid2SelectCell(int row);     // grid row, 1 for the first place
    void AddPlaceClick() { AddPlaceLine(); }
    void AddPlaceLine();
    void DeleteLine1Click();
    void DeletePlaceLine(int index);
    void UpdateLineGoogleClick();
    void AdjustRadiusClick();
    void ChangePlaceValidityClick();
    void MorePlaceInfoClick();
    void startClick();                  // trip grid: "Gå till Startpunkt i Platseditorn"
    void slutClick();                   // trip grid: "Gå till Slutpunkt i Platseditorn"
    void jumpToPlaceOfTrip(bool endPoint);
    // Imports (places/main_form_place_imports.cpp).
    void ImportAlogClick();
    void ImporteraPlacestxt1Click();
    void ImportPlacesClick();
    void ImportPlacesCSVClick();
    void ExportPlacesClick();           // "Spara en extra kopia av platseditordata till fil"
    // Geocoding (places/main_form_geocoding.cpp): the network work runs on a worker; a caller on
    // the window's thread waits with the window's input shut off.
    bool GoogleGeoCode(int index, QString* failure = nullptr);
    // The place editor's "U" (key or popup item): names the place row, and tells the user why
    // when the look-up fails. True when it was named.
    bool NamePlaceRowByAddress(int index);
    std::vector<GeocodeResult> GoogleAddress(const QString& address, double lat, double lon);
    // The same look-up, telling also whether the geocoding service answered at all.
    struct AddressLookup {
        std::vector<GeocodeResult> results;
        bool answered = false;
    };
    AddressLookup LookUpAddress(const QString& address, double lat, double lon);
    PlaceNamer* placeNamer();
    GeocodePacer& geocodePacer();
    // Runs work on a worker; on the window's thread the window takes no input meanwhile and its
    // events go on being handled. From a worker it runs in the caller's thread.
    void runOffWindowThread(const std::function<void()>& work);
    // --- Trip grid editing (grid/main_form_edit.cpp): in-place editors, keys, double clicks,
    // the popup menu PopupMenu1, merging, inserting, splitting and deleting trips.
    int SelectedRow = 0;                // the cell clicked last (grid row, 1 = first trip)
    int SelectedCol = 0;                // its logical column
    bool StartTidSelected = false;
    bool SlutTidSelected = false;
    bool FuelPurposeSelected = false;   // the "Ärende" of a trip followed by a fill-up
    int ResbokCol = -1;                 // the column that got an editor last
    int ResbokComboBoxRow = 0;          // the cell of the open combo
    int ResbokComboBoxCol = -1;
    std::vector<PlaceComboItem> NearIndex;  // the places behind the open place combo's items
    QMenu* PopupMenu1 = nullptr;
    // The trip rows (1-based) selected in StringGrid1, ascending, and the focused one (0 none).
    std::vector<int> SelectedTripRows() const;
    int FocusedTripRow() const;
    CellEditor StringGrid1GetInplaceEditorType(int row, int column);
    void StringGrid1GetInplaceEditorProperties(int row, int column, QComboBox* box);
    void InplaceComboClosePopup(int item);         // -1: closed without a choice
    bool StringGrid1CellEditValidateData(int row, int column, const QString& text);
    // An in-place editor's value is applied after the editor has closed, on a later turn of the
    // event loop. It names the journal and the trip its row showed when it was handed over, and
    // lands on that trip only (found again when a rebuild has moved the rows; dropped when the
    // journal or the trip is gone).
    struct PendingTripEdit {
        quint64 unit = 0;
        int row = 0;                    // the row when handed over (1 = first trip)
        double start = 0, end = 0;      // its first record's start, its last record's end
        int column = 0;
        bool combo = false;             // a choice list: item is the choice, -1 none
        int item = -1;
        QString text;                   // a typed cell
    };
    void queueTripEdit(PendingTripEdit edit);  // row and column set; the rest is taken here
    void applyTripEdit();               // the pending edits, if any, applied now
    // Hands an open trip-cell editor's value over as Enter would, and applies it at once: called
    // before anything closes, switches or replaces the open journal.
    void commitTripEdit();
    std::deque<PendingTripEdit> pendingTripEdits_;  // handed over, not applied yet (in order)
    int tripEditRow(const PendingTripEdit& edit) const;  // the row showing its trip now, 0 none
    void applyTripEdit(const PendingTripEdit& edit);
    bool StringGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers, const QString& text);  // true: swallowed
    void StringGrid1CellClick(int column, int row);
    void StringGrid1DblClick();
    void PopupMenu1Popup();
    bool RowsShowWholeSpan(int first, int last) const;
    void MergeSelectedClick();
    void UnMergeSelectedClick();
    void UnMergeAllClick();
    void SetTravelTypeOfSelection(std::optional<t_type> type);  // none: "Auto"
    void InsertNewResbokLineClick();
    void InsertResbokLine(std::uint32_t start, std::uint32_t slut);
    void AddInBetweenTravelClick();
    void AddPayStationClick();          // "Lägg till betalstation": a passage the recorder missed
    // LockIn, LockOut, ReleaseIn, ReleaseOut: the selected row's start (end) reading.
    void SetOdometerLock(bool end, bool locked);
    void FuelClick();                   // "Bränslepåfyllning vid resans startpunkt"
    // The fill-up dialog on record `record`: stored, removed or left as it was.
    void EditFillUp(std::size_t record);
    // "Lägg till bränslepåfyllning manuellt", the fill-up grid's "Lägg till ny bränslepåfyllning"
    // and its Insert key: a fill-up on the trip chosen by date and start time.
    void AddFueling();
    void DeleteResbokLine1Click();
    void DeleteResbokLine(const std::vector<RecordRange>& rows);
    void FillPlaceCombo(std::int64_t index, std::int64_t neighbourIndex, const QString& extraText, QComboBox* box,
                        float maxDistance);
    // --- Quick purposes (main_form_purposes.cpp)
    PurposeStringsStruct2 PurposeStrings2 {};
    QGroupBox* QuickPurposeBox = nullptr;  // "Förprogrammerade Ärenden"
    std::array<QLabel*, 10> QuickPurposeLabels {};  // Label13..Label22; a click opens the settings
    void SavePurposeStrings();
    void SetDefaultPurposeStrings();
    void UpdateQuickPurposes();
    void EditQuickPurposes();
    void QuickPurposeSettingClick();
    void ApplyQuickPurpose(int n);      // q0..q9 (and the digit keys through QuickPurposeKey)
    void QuickPurposeKey(int n);        // a digit key of the trip grid
    // --- Fill-ups (main_form_fuel.cpp)
    bool FuelHandler();                 // the fuel pass; true when a fill-up text was not written
    void StringGrid6CellClick(int column);
    void StringGrid6SelectCell(int row);
    // --- Working hours (main_form_work_days.cpp)
    void WorkDaysMenuClick();
    TForm2* WorkDaysForm = nullptr;     // made on first use, kept with the window
    TForm9* QuickPurposeForm = nullptr;
    // --- Reports from the drivers' app (main_form_reports.cpp)
    void GetTripMeterFromServerClick();
    void GetLogsFromServerClick() {}    // the command stays hidden and does nothing

    // --- Export (export/main_form_export.cpp): .xls files, the spreadsheet program, the
    // clipboard, KML and printing, each reading its grid as shown (DisplayedGrid).
    void ExportExcelClick();
    void ExportWorkToExcelClick();
    void ExportPayStationToExcelClick();
    void ExportTraktToExcelClick();
    void ExportFuelingToExcelClick();
    void SaveResbokXLSClick();
    void SavePlacesXLSClick();
    void SaveWorkXLSClick();
    void SavePayXLSClick();
    void SaveTraktXLSClick();
    void SaveFuelXLSClick();
    bool GridToExcel(QTableView* grid, const QString& sheetName);
    void GridToClipboard(QTableView* grid, bool selectedOnly);
    void CopyLoggClick();
    void CopySelectedLoggClick();
    void CopyWorkClick();
    void CopySelectedWorkClick();
    void CopyTraktClick();
    void CopyPayClick();
    void PopupMenu2Popup();
    void KmlOpensInGoogleEarth(std::function<void(bool opens)> answer);  // when the desktop has answered
    void ShowGoogleEarthClick();
    void ShowPlacesInGoogleEarthClick();
    void PrintResbokClick();
    void PrintWorkClick();
    // The compilation over several journals (export/main_form_compilation.cpp): the command
    // opens TForm32, whose buttons run Compilation and SaveCompilationXls.
    void StatisticsClick();
    void Compilation();
    void SaveCompilationXls(bool perJournal);  // the summary, or the per-journal table
    TForm32* compilationDialog() const;

    // --- Window and grid settings, column order, selection (main_form_settings.cpp)
    int ResbokRow = 0;                  // the trip-grid row selected last (1-based, 0 none)
    // The trip grid's column order is its header's visual order; these derive from it.
    ColumnOrder ResbokColumnOrder2() const;  // logical column at each display position
    ColumnOrder ResbokColumnOrder() const;   // display position of each logical column
    void ResetResbokColumnOrder();
    void SetResbokColumnOrder(const ColumnOrder& order);
    // Selects exactly one row (1-based; 0 or less selects row 1, past the end the last row).
    void SelectGridRow(QTableView* grid, int row, bool withUpdate = true);
    void SelectNextRow(QTableView* grid);
    int SelectedGridRow(const QTableView* grid) const;  // first selected row, 0 none
    bool HasResbokIndex() const;
    int CurrentTripRow() const;         // trip row of the row selected in the grid used last, -1 none
    int NearestTripRowOfPlace() const;  // trip row ending nearest the place selected in the place grid, -1 none
    void SelectionSummary();            // StatusText2 for the trip-grid selection
    void ClampSplitter();
    // A tab opened: the row that belongs to the trip selected before is selected there.
    void ResbokSheetClick();
    void PlacesSheetClick();
    void WorkSheetClick() { derivedSheetClick(2, StringGrid3); }
    void PaySheetClick() { derivedSheetClick(3, StringGrid4); }
    void TraktamenteSheetClick() { derivedSheetClick(4, StringGrid5); }
    void FuelSheetClick() { derivedSheetClick(5, StringGrid6); }
    // The trip rows first..last (1-based) selected in the trip grid, handed to the map.
    void HandSelectionToMap(int firstRow, int lastRow);

    // --- Update and about windows (main_form_update.cpp)
    // The update window for a newer version; its modal result (Continue and Yes go on).
    int ShowUpdateWindow(const VersionVerdict& verdict, const QString& updatePath);
    void Om1Click();                    // "Hjälp" > "Om"

    // --- Service mode (support/main_form_service.cpp)
    void OpenSiteClick();               // "In" > "Öppna site"
    // Opens a support site archive as the working folder; false (reported) when the archive was
    // refused, with nothing closed and the ZipSite folder untouched.
    bool LoadZipSite(const QString& file);
    // The unpack of a site archive into the staging folder, on a worker while the window turns;
    // false with the reason (Swedish) when the archive was refused or could not be unpacked.
    bool unpackWhileWindowTurns(const QString& file, const QString& stagingDir, QString& error);
    void ShowServiceMenus();            // the service commands appear when a ZipSite folder exists

    // --- Support tools (support/main_form_uploads.cpp): the support window's buttons call them
    // with itself as the panel.
    void FlashDump(SupportPanel& panel);          // "Enhetens flashminne"
    void UploadDataFolder(SupportPanel& panel);   // "Programmets datamapp"
    void RemoteSupport(SupportPanel& panel);      // "Fjärrsupport"
    void DeviceManager(SupportPanel& panel);      // "Enhetshanteraren"
    // Recorder tools on the main thread (support/main_form_recorder_tools.cpp); each stops the
    // device poll and disconnects the recorder on every way out.
    void AdjustDateStamps(SupportPanel& panel);   // "Justera datumstämplar"
    void RecorderJournal(SupportPanel& panel, bool includeErased);  // "Enhetens körjournal"
    void FlashStructureCheck(SupportPanel& panel); // "Flashminnes datastruktur"
    void OpenFlashClick();                         // "In" > "Visa Flashminne"
    // The viewer TForm42 over the device object's last download of `trips` trips; `progress` is
    // the bar that follows its grids as they fill.
    void ShowRecorderJournal(int trips, const std::function<void(qint64, qint64)>& progress);
    // The name of the place that covers a position for the service viewers (empty for none);
    // the caller holds the places array.
    QString ServicePlaceName(float lat, float lon);
    // Uploads running on their own thread; the program does not close under them.
    std::atomic<int> FUploadsRunning {0};

    // --- Start and shutdown
    void FormShow();                    // the first-show sequence (once)
    void Timer1Timer();
    // A later start of the program handed its command line over (the file manager opened a file
    // while the program runs): the window comes to the front, and a journal file is taken in as a
    // start with that command line takes it, at the first tick that finds the window free (no
    // other work, no dialog open); what cannot be taken is said in a dialog.
    void TakeHandedFiles(const QStringList& arguments);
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
    // The save of the open journal on a worker, from a copy taken here on the main thread; the
    // caller holds the busy flag until then() has run (main thread, after the write ended). The
    // change mark is cleared only when that copy was written and the journal still equals it.
    void saveInBackground(std::function<void(const SaveOutcome&)> then);
    bool SaveInFlight() const { return saveInFlight_; }
    void waitForSave();                 // events flow meanwhile
    // The background save, waited for on the main thread with events flowing: the window paints
    // and serves workers while the write runs. The caller holds the busy flag and has disabled
    // what would change the journal (the close, the journal's close from the combo, a suspend).
    SaveOutcome saveWhileWindowTurns();
    QDateTime Now() const;

    // Claims ChangeInProgress under Lock; false when it was already set.
    bool TryBeginChange();

    // --- Journal
    LoadOutcome LoadResbokDataFromDisc(bool askPassword);
    // The first load's background load is under way (main_form.cpp, loadInBackground).
    bool LoadInFlight() const { return loadJob_.valid(); }

    // --- Journal list, groups, password and PIN (main_form_journals.cpp)
    // Whether a recorder is attached (written by the device poll): journals are switched from
    // the list only while it is Disconnected.
    enum ConnectStatusEnum : quint8 { Disconnected = 0, Connected = 1, NoResbok = 2 };
    std::atomic<ConnectStatusEnum> ConnectStatus {Disconnected};
    JournalList LoggList;               // the journals of the working folder; combo index = entry index
    CategoryTable CategoryList;         // the journal groups (Category.dat)
    bool PasswordCheckerResult = false; // the outcome of the last password dialog
    void LoadLoggList(bool updateCombo);
    void AddToLoggList(const QString& name, const QString& regNumber, quint8 category, quint64 id, bool updateLhs,
                       bool updateCombo);
    void SortLoggList();
    void UpdateComboBox(quint64 id);
    void MakeResbokList();
    QString ResbokNameForID(quint64 id);
    QString CategoryToString(int category) const { return CategoryList.CategoryToString(category); }
    void ComboBox1Change();             // switch, or close with no selection
    void UnitSelected();
    void NoUnitSelected();
    void PowerSuspendDetected();
    void UnitNames1Click();             // "Konfiguration för aktuell körjournal"
    void CategoryMenuClick();           // "Gruppering av körjournaler"
    // False (and the user told) when Category.dat exists but cannot be read.
    bool LoadCategory();
    void SaveCategory() override;       // a failed write is reported
    // The recorder's PIN, when its journal may only be read with it; true lets the caller go on.
    bool OkToShowLog();
    // The journal password dialog, on the main thread; sets PasswordCheckerResult.
    void AskResbokPassword(const QString& regPassword, const QString& password, quint64 id);

    // --- Journal data: archive, copy, read archive, erase, restore (main_form_journal_data.cpp)
    void ArchiveResbokDataToFileClick();
    void ExportResbokDataToFileClick();
    void ReadArkivClick();
    void EraseFromProgram1Click();
    void RestoreFromBackupClick();

    // --- Support window "Felsupport" (support/main_form_support.cpp)
    void Felsupport1Click();
    SupportTools& Support();            // made on first use, kept until the program ends
    // --- The recorder (device/main_form_device.cpp): the poll on Timer1 and the device operations
    float UnitMemoryUsage = 0;          // journal memory in use at connection, percent
    int UnitDaysLeft = -1;              // days of journal memory left, -1 unknown
    void UnitConnected();
    void NoUnitconnected();
    QString UnitMemoryStatusText() const;
    // One device operation at a time on a worker; ignored while one runs.
    void RunDeviceOp(std::function<void()> work);
    // Worker, with the recorder connected: whether it is this program's recorder and the one whose
    // journal is open (its serial asked of it).
    bool recorderOfOpenJournal() const;
    bool DeviceOpBusy() const { return FOpBusy; }
    void SetTimer1(bool enable);        // from any thread
    void ReadResbok();                  // the recorder is connected by the caller
    void Hmtafrnenhet1Click();          // "Hämta körjournaldata från Zentravox/Kavlon"
    void InfoUnitClick();               // "Info om ansluten enhet"
    void Raderakrjournaldataienhet1Click();  // "Radera körjournaldata i Zentravox/Kavlon"
    // --- Recorder maintenance (device/main_form_maintenance.cpp): settings, database, firmware
    void ChangeUnitSettingsClick();     // "Ändra inställningar på Zentravox/Kavlon"
    void UpdateDatabaseClick();         // "Uppdatera Zentravox/Kavlon databas"
    void UpdateFirmwareClick();         // "Uppdatera Zentravox/Kavlon programvara (Firmware)"
    // Points the device object at the server and the data folder before a maintenance command.
    void prepareMaintenance();
    std::unique_ptr<device::ServerAccess> deviceServer_;
    // Returns once no device operation or connection log is under way (events keep flowing).
    void waitForDeviceWork();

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
    // ShowErrorDialog for whoever may tell after it is gone itself (a window whose desktop helper
    // fails late); nothing is shown once this window is gone.
    std::function<void(const QString&)> LateErrorDialog();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWidgets();
    void buildMenus();
    void buildTimers();
    void buildQuickPurposes();
    void fitUpperPane();
    void buildFuelGrid();
    void connectWidgets();
    void hideEmptyMenus();
    QAction* addCommand(QMenu* menu, const QString& text, const char* name, void (TForm1::*handler)(),
                        bool checkable = false);
    void FirstShowMenuStates();
    void ShowFirstTabs();
    void setSheetVisible(QWidget* sheet, bool visible);
    void AvslutaClick();
    void runFilterChange(bool busyCursor, const std::function<void()>& change);
    void setStampFormat(resbok::StampFormat format);
    void setPriceDisplay(bool signPrice);
    void pickPeriodDay(const QDate& date, QDateEdit* other, const std::function<bool()>& crossed);
    void rebuildAfterChain(const std::function<void()>& chain);
    void queueMapPointOfTrip(int tripRow, bool endPoint);
    void showStartPage(const StartPageContent& page);
    void buildMap(const server::HttpOptions& http);
    void Timer4Timer();
    void placesTick() { Timer3Timer(); }
    void clearJournalState();
    void waitWhile(const std::function<bool()>& busy);
    int showDialog(DialogKind kind, const QString& text);

    // Trip grid editing (grid/main_form_edit.cpp).
    void buildTripEditing();
    void afterTripEdit(bool typeChain, bool selectNext);
    std::int64_t coveringPlace(const ResbokStruct& trip, bool end);
    bool scaleOrRollBack(std::vector<ResbokStruct> previous);
    // Export helpers (export/main_form_export.cpp).
    void ProbeExcel();                  // the five spreadsheet commands shown when .xls has a handler
    void buildExportMenus();
    bool exportRefused(bool condition, const QString& warning);
    void saveGridXls(QTableView* grid, const QString& sheetName);
    bool writeAndOpenXls(const QString& path, const std::vector<platform::XlsSheet>& sheets);
    void writeAndOpenKml(const QString& name, const QByteArray& document);
    QString chooseXlsFile();
    void printGrid(QTableView* grid, bool tripPrint);

    // First Timer1 tick (main_form_pay_tables.cpp): the pay-station tables, refreshed from the
    // server when its index file names a newer version or a table file is missing, and the
    // command line's journal file, on a worker; the tick goes on in firstTickAfterWork.
    struct FirstTickWork;
    void firstTickWork();
    void firstTickAfterWork(FirstTickWork& work);
    void ShowPayDefUpdate(const PayRefreshResult& result);
    std::future<void> firstTickJob_;
    // The place grid's fill when the register is there, then the device poll (Timer1).
    void placesGridAndPoll();

    // Steps whose parts are still to come (main_form_seams.cpp says what each will do).
    void LoadRegistrySettings();
    void SaveRegistrySettings();
    void ShowStartPage();
    void LoadSharedWorkDays();
    void LoadPurposeStrings();
    void UpdatePlacesStringGrid();
    void DevicePoll();
    void ShowDriverProblem();
    void CommitMapRequest();
    bool PlacesGridEditing() const;
    void ClearZipSite();
    // Steps of the device poll (device/main_form_device.cpp).
    void recorderAttached();
    void recorderDetached();
    void closeSupportWindow();
    void noRecorderAtFirstLoad();
    void openCommandLineJournal(const QString& file);
    // Handed-over command lines (main_form_handed_files.cpp), taken one per tick.
    std::deque<QStringList> handedFiles_;
    std::future<void> handedFileJob_;
    bool takeHandedFilesNow();
    void handedFileRead(const QString& file, std::optional<ResbokFileStream> stream, const QString& error);
    void handedFileIntoJournal(const QString& file, ResbokFileStream stream);
    void commandLineTripsIn(std::vector<ResbokStruct> records);  // merged into the open journal
    void repairZentravoxConfig();
    void newJournalDialog(const QString& serial);
    void showWholeJournalAfterChain();
    void sendConnectionLog(const QString& text);
    void firmwareAdvisory();
    void showFirmwareAdvisory(const FirmwareFacts& facts);
    void rebuildGrids(const std::function<std::shared_ptr<const GridBuild>()>& pass);
    void readoutMerge(int n);
    void readoutProcess();
    // The read-out's hold on the busy flag (a worker's, see main_form_device.cpp).
    class ReadoutClaim {
    public:
        explicit ReadoutClaim(TForm1& form);
        ~ReadoutClaim();
        ReadoutClaim(const ReadoutClaim&) = delete;
        ReadoutClaim& operator=(const ReadoutClaim&) = delete;
        explicit operator bool() const { return claimed_; }

    private:
        TForm1& form_;
        bool claimed_ = false;
    };
    bool readoutAfterPoll_ = false;
    bool attachWaitsForSave_ = false;  // a recorder waits for the open journal's failed save
    // The last journal recorder the poll identified: a save stamps its model only into its own
    // journal (recorderModel()).
    struct IdentifiedRecorder {
        quint64 id = 0;
        model_type model = Zentravox;
    };
    std::optional<IdentifiedRecorder> identifiedRecorder_;
    // The power monitor (main_form_power.cpp): made with the window, released first thing at
    // close, made again when the window stays open after all.
    void CreatePowerMonitor();
    void ReleasePowerMonitor();

    // JournalLoadUi: each runs on the main thread, waiting for it from a worker.
    void ClearStatusMemo() override;
    void ShowLoadMessage(const QString& text) override;
    int AskLoadError(const QString& file, const QString& reason) override;
    bool PasswordChecker(bool askPassword, const ResbokHeaderStructVer1& header) override;
    void ShowLoadFaults(const QString& text) override;
    void JournalRead(const JournalState& state) override;
    void AddToLoggList(JournalState& state) override;
    // The shared set into `state`; what could not be read or written (already in the status
    // memo), or empty.
    QString LoadWorkDays(JournalState& state);

    // Journal switching (main_form_journals.cpp).
    void wireJournals();
    void switchJournal(quint64 id);     // the switch thread's work
    void endSwitch();
    void setJournalCommands(bool open);  // UnitSelected / NoUnitSelected
    // A failed save keeps the open journal: the combo goes back to it and the user is told.
    void keepOpenJournal(const QString& why, const QString& error);
    ResbokFileOptions fileOptions() const;
    bool serviceMode() const { return Folder.zipSite(); }
    // GroupActions: what the group dialog changes (main_form_journals.cpp).
    QStringList GroupNames() override;
    QStringList JournalLines() override;
    bool AddCategory(const QString& name) override;
    bool DeleteCategory(const QString& name) override;
    bool MoveLoggToCategory(int loggIndex, int groupRow, const QString& groupName) override;
    QString ClipboardList() override;

    // PlacesUi (main_form_places.cpp).
    void ProcessMessages() override;
    void ShowWaitWindow(PlacesWait which, bool show) override;
    bool WaitCancelled(PlacesWait which) override;
    bool AskRemoveStaleLock(const QString& question) override;
    void ShowPlacesActivity(PlacesActivity activity) override;
    void PlacesFileProblem(const QString& message) override;
    void PlacesReadEnded() override;
    void PlacesNotSaved(const QString& message) override;
    void PlacesSavedAgain(const QString& message) override;
    PlacesWaitWindow* waitWindow(PlacesWait which) const;
    // The calculation chain's context of the open journal, with the places register.
    ChainContext chainContext();

    // The journal-data dialogs, made on first use (main_form_journal_data.cpp).
    struct JournalDataForms;
    std::shared_ptr<JournalDataForms> journalDataForms_;
    std::shared_ptr<SupportTools> support_;
    JournalDataForms& journalDataForms();
    bool openArchiveAsOwnJournal(const ResbokHeaderStructVer1& header);
    bool recorderConnected() const;
    std::pair<QDate, QDate> journalPeriod() const;  // the days of the period pickers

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
    std::array<GridModel*, 5> gridModels_ {};  // trip, work, pay stations, per diem, fill-ups
    bool columnsFitted_ = false;         // the grids' columns were fitted to the first journal
    std::atomic<bool> autoMerge_ {true};  // CheckBox4, read by chains on any thread
    std::future<void> startPageFetch_;  // the start page's worker, waited for at destruction
    std::future<void> indexFetch_;      // the index file's fetch at the first show (main_form.cpp)
    // The first show's rest once the index file has come (or could not be had).
    void indexArrived(const server::IndexDownload& download);
    void FormShowWithIndex(const server::IndexDownload& download);
    PlacesGridModel* placesModel_ = nullptr;
    std::unique_ptr<server::Geocoder> geocoder_;
    std::unique_ptr<PlaceNamer> placeNamer_;
    std::unique_ptr<GeocodePacer> geocodePacer_;
    void buildPlaceEditor();
    // The place dialogs, made on first use and kept.
    TForm16* Form16 = nullptr;
    TForm26* Form26 = nullptr;
    TForm37* Form37 = nullptr;
    TForm51* Form51 = nullptr;
    TForm27* Form27 = nullptr;
    bool importPlaceLines(const std::vector<std::pair<int, QString>>& lines);
    // The CSV import's look-ups on a worker (main_form_place_imports.cpp), holding the busy flag
    // until its end has been shown; "Avbryt" in the status window sets csvImportStop_.
    std::future<void> csvImport_;
    std::atomic<bool> csvImportStop_ {false};
    std::optional<QStringList> openImportText(const QString& caption, const QString& dir, const QString& filter);
    std::unique_ptr<TMapPresenter> form16Map_;
    std::future<void> deviceOp_;        // the device operation's worker
    std::future<void> saveJob_;         // the background save's worker
    std::atomic<bool> saveInFlight_ {false};  // until the background save's then() has run
    bool tickContinues_ = false;        // the Timer1 tick ends in a background save's then()
    std::shared_ptr<SaveSnapshot> saveBuffer_;    // the background save's copy, kept between saves
    void saveSnapshotInBackground(std::function<void(const SaveOutcome&)> then);
    struct TickEnd;                     // ends the tick on every way out of a step (main_form.cpp)
    void tickAfterPoll();               // the tick's end: first load's end, automatic save
    // A step of the tick on the main thread after work on a worker: it either hands the tick on
    // again (tickContinues_) or the tick goes on with tickAfterPoll. A throw ends the tick.
    void tickStep(const std::function<void()>& step);
    // The poll's device work (connect, closing the port) on a worker; then() as a tickStep.
    void pollDeviceWork(std::function<void()> work, std::function<void()> then);
    std::shared_future<void> pollWork_; // the poll's device work; a device operation waits for it
    void connectFailed();               // no recorder answered the poll's connect
    void attachFinished(QString text);  // the port closed: the connection log line, the read-out
    bool tearingDown_ = false;          // the destructor runs: queued tick steps only end the tick
    void endTick();                     // the busy flag given back, Timer1 running again
    void reportSaveFailure(const SaveOutcome& outcome);
    void recorderAttachedAfterSave(bool saveFailed);
    // The attach after the recorder's journal is open (or could not be opened): the read-out or
    // new-journal question, the window's state, then the port closed (attachClosePort).
    // newJournal: the attach made the recorder's journal because it had no file; only such a
    // journal is asked for its start odometer, name and plate.
    void attachedJournalOpen(const QString& serial, bool open, bool newJournal);
    void attachClosePort(const QString& serial);
    void recorderDetachedAfterSave();
    std::future<void> connectionLog_;   // the connection log line's worker
    // The first load on a worker (main_form.cpp): lock, read, validation and the chain into a
    // journal state the window does not show yet, taken in with one swap on the main thread;
    // then() runs as a tickStep.
    void loadInBackground(bool askPassword, std::function<void(LoadOutcome)> then);
    // Trip grid (with the pass the worker made, if any), tab and combo after a load.
    void showLoadedJournal(LoadOutcome outcome, std::shared_ptr<const GridBuild> build = {});
    // The grids' pass over a loaded journal on a load's worker; null when it failed.
    std::shared_ptr<const GridBuild> gridPassOffWindowThread(const JournalState& journal);
    std::future<void> loadJob_;
    std::atomic<quint64> loadingUnit_ {0};  // the journal a background load opens, for its questions
    std::future<void> firmwareCheck_;   // the server's firmware question for the attached recorder
    // Window settings (main_form_settings.cpp): the widths read at start, written back for
    // columns a grid does not show at close (the place grid before its model, the work grid's
    // last three while it has seven).
    WindowSettings storedSettings_;
    int pendingGridHeight_ = 0;         // the stored lower-pane height, until the user moves the splitter
    void applyPaneHeights();
    void connectSelection();
    void tripSelectionChanged();
    void derivedSheetClick(int page, QTableView* grid);
    QString settingsFile() const;
};

} // namespace resbok
