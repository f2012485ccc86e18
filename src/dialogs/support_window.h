#pragma once
// "Felsupport" (TForm12): the tools the support staff use with a customer on the phone, a log
// memo and a progress bar. While it is open the device-access object writes into it. Which tools
// may be used follows from the main window's state (EnabledSupportTools); a running tool disables
// Layout1, and neither Escape nor "Stäng fönster" closes the window until it ends.

#include "device/protocol/device_output.h"
#include "dialogs/resbok_dialog.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace resbok {

// What the support window needs to know about the main window when it opens.
struct SupportState {
    enum Connect { Disconnected = 0, Connected = 1, NoResbok = 2 };
    Connect connect = Disconnected;
    bool journal = false;        // a journal is open and has trips
    bool secondFamily = false;   // its recorder is of the second family
    bool serviceMenu = false;    // the main window shows its service-mode menus
};

// The enabled tools (and the visible "Datumtest") for a state.
struct SupportToolStates {
    bool flashDump = false;      // Button1 "Enhetens flashminne"
    bool flashStructure = false; // Button8
    bool recorderJournal = false;  // Button13 and CheckBox1
    bool dateRepair = false;     // Button15
    bool journalTools = false;   // Button6, Button7, Button10
    bool appCheck = false;       // Button12
    bool dateTest = false;       // Button11 shown
    bool operator==(const SupportToolStates&) const = default;
};
SupportToolStates EnabledSupportTools(const SupportState& state);


class TForm12 final : public ResbokDialog,
                      public device::MemoTarget,
                      public device::ProgressTarget,
                      public device::StatusTarget {
    Q_OBJECT

public:
    explicit TForm12(QWidget* parent = nullptr);

    QWidget* Layout1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;   // "Inkludera raderad data"
    QPushButton* Button1 = nullptr;   // "Enhetens flashminne"
    QPushButton* Button2 = nullptr;   // "Programmets datamapp"
    QPushButton* Button3 = nullptr;   // "Platseditordata" (never enabled)
    QPushButton* Button4 = nullptr;   // "Stäng fönster"
    QPushButton* Button5 = nullptr;   // "Enhetshanteraren"
    QPushButton* Button6 = nullptr;   // "Kontrollera aktuell körjournal"
    QPushButton* Button7 = nullptr;   // "Ej loggade resor"
    QPushButton* Button8 = nullptr;   // "Flashminnes datastruktur"
    QPushButton* Button9 = nullptr;   // "Fjärrsupport"
    QPushButton* Button10 = nullptr;  // "Körjournaldata"
    QPushButton* Button11 = nullptr;  // "Datumtest"
    QPushButton* Button12 = nullptr;  // "Kontrollera data från Appen"
    QPushButton* Button13 = nullptr;  // "Enhetens körjournal"
    QPushButton* Button14 = nullptr;  // "Datamappens körjournaler"
    QPushButton* Button15 = nullptr;  // "Justera datumstämplar"
    QPushButton* Button16 = nullptr;  // "Testa prisberäkning betalstion"

    // The states of the opening; the recorder tools and uploads stay disabled until they are built.
    void ApplyToolStates(const SupportToolStates& tools);
    // Work that runs elsewhere and must end before the window closes (the main window's
    // device operation, an upload).
    void SetBusyCheck(std::function<bool()> busy) { busy_ = std::move(busy); }
    bool ToolRunning() const;

    void AppendLine(const QString& line);
    void AppendLines(const QStringList& lines);
    void ClearMemo();

    // Device output.
    void appendLine(const QString& line) override { AppendLine(line); }
    void setProgress(qint64 value, qint64 max) override;
    void addLine(const QString& line) override { AppendLine(line); }
    void beginUpdate() override;
    void endUpdate() override;

    // Escape and "Stäng fönster" close the window (Close) only while no tool runs.
    void reject() override;
    void CloseWindow();

private:
    std::function<bool()> busy_;
};

// Disables the support window's controls while one tool runs and enables them again on every
// way out.
class SupportToolRun {
public:
    SupportToolRun(TForm12& form, bool clearMemo);
    ~SupportToolRun();
    SupportToolRun(const SupportToolRun&) = delete;
    SupportToolRun& operator=(const SupportToolRun&) = delete;

private:
    TForm12& form_;
};

} // namespace resbok
