#pragma once
// The status window: one modeless window where long operations write their progress lines and
// the device-access object its progress, shown modally with "Stäng" when an operation ends in an
// error. It is also the device-access object's memo, progress bar and status-line target.

#include "device/protocol/device_output.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace resbok {

class TForm4 : public QDialog, public device::MemoTarget, public device::ProgressTarget, public device::StatusTarget {
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;

    void AppendLine(const QString& line);
    void ClearMemo();
    // Progress in percent, shown with one decimal.
    void SetPercent(double percent);
    double Percent() const;
    // "Avbryt", disabled, while an operation runs; "Stäng", enabled, when an error is shown.
    void SetRunning();
    void SetClosable();
    // "Avbryt", enabled, while a step runs that may be stopped: the button (or Escape) calls
    // cancel once, is disabled again and leaves the window open until the operation ends. An
    // empty cancel withdraws the offer (as SetRunning).
    void SetCancellable(std::function<void()> cancel);

    // Device output.
    void appendLine(const QString& line) override { AppendLine(line); }
    void setProgress(qint64 value, qint64 max) override;
    void addLine(const QString& line) override { AppendLine(line); }
    void beginUpdate() override;
    void endUpdate() override;

    // Escape closes the window only while its button may be used, or cancels the step that runs.
    void reject() override;

private:
    void buttonClicked();
    std::function<void()> cancel_;
};

} // namespace resbok
