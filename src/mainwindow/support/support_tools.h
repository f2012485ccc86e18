#pragma once
// The support window's wiring: opens "Felsupport" over the main window with the device output
// redirected to it, sets which tools may be used, and runs the tools against the main window's
// journal, places, pay-station tables and data folder. The tools' rules live in
// journal/journals/support_checks.h; the dialogs only show.

#include "dialogs/support_window.h"
#include "server/http_client.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace resbok {

class SupportPanel;
class TForm1;
class TForm40;
class TForm41;
class TForm43;
class TForm48;
class TForm52;

class SupportTools : public QObject {
    Q_OBJECT

public:
    SupportTools(TForm1& form, QString mapTileUrl, server::HttpOptions http);
    ~SupportTools() override;

    TForm12* Window() const { return window_; }
    TForm48* PriceForm();
    TForm40* RecordViewer();
    TForm43* DataFolderList();
    TForm41* AppReportList();
    TForm52* GapMap();

    // The main window's state as the support window sees it when it opens.
    SupportState State() const;
    // Opens the window modally; the output, the main window's content and its poll are given
    // back however the window ends.
    void Open();
    // The recorder was detached: the window closes when it is open.
    void RecorderDetached();
    bool IsOpen() const { return open_; }

    void Button6Click();   // "Kontrollera aktuell körjournal"
    void Button7Click();   // "Ej loggade resor"
    void Button10Click();  // "Körjournaldata"
    void Button11Click();  // "Datumtest"
    void Button12Click();  // "Kontrollera data från Appen"
    void Button14Click();  // "Datamappens körjournaler"
    void Button16Click();  // "Testa prisberäkning betalstion"

    QString HomePath;      // the working folder when the window opened

private:
    // Runs one tool with Layout1 disabled and the main window's poll stopped.
    void runTool(bool clearMemo, const std::function<void()>& tool);

    TForm1& form_;
    QString tileUrl_;
    server::HttpOptions http_;
    QPointer<TForm12> window_;
    QPointer<TForm48> price_;
    QPointer<TForm40> viewer_;
    QPointer<TForm43> folderList_;
    QPointer<TForm41> reportList_;
    QPointer<TForm52> gapMap_;
    std::unique_ptr<SupportPanel> panel_;  // the window as the recorder and upload tools see it
    bool open_ = false;                    // shown by Open, until it returns
};

} // namespace resbok
