// The main window's status operations: status window, status bar, busy cursor and message
// dialogs. The status-window operations always hand themselves to the main thread and wait;
// the others are for the main thread (workers call them inside UI).

#include "mainwindow/main_form.h"

#include "mainwindow/main_thread.h"
#include "mainwindow/places_widgets.h"
#include "mainwindow/device/device_rules.h"
#include "mainwindow/status_bar_rules.h"
#include "dialogs/modal_result.h"
#include "mainwindow/status_window.h"
#include "mainwindow/support/support_tools.h"

#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace resbok {

void TForm1::EnableStatusWindow(bool clearMemo)
{
    UI([&] {
        MainLayout->setEnabled(false);  // which also keeps the window from closing
        if (clearMemo)
            StatusWindow->ClearMemo();
        StatusWindow->SetRunning();
        StatusWindow->SetPercent(0);
        if (!StatusWindow->isVisible()) {
            QRect placed = StatusWindow->frameGeometry();
            placed.moveCenter(frameGeometry().center());
            StatusWindow->move(placed.topLeft());
        }
        StatusWindow->show();
        StatusWindow->raise();
    });
}

void TForm1::DisplayStatus(const QString& text)
{
    UI([&] {
        StatusWindow->AppendLine(text);
        // The support window, while shown, logs the same lines.
        if (support_ && support_->Window()->isVisible())
            support_->Window()->AppendLine(text);
    });
}

void TForm1::DisplayStatusError(const QString& error, bool clearMemo)
{
    UI([&] {
        MainLayout->setEnabled(false);
        if (!StatusWindow->isVisible())
            EnableStatusWindow(clearMemo);
        else if (clearMemo)
            StatusWindow->ClearMemo();
        if (!error.isEmpty())
            StatusWindow->AppendLine(error);
        StatusWindow->raise();
        StatusWindow->SetClosable();
        StatusWindow->exec();
        StatusWindow->setModal(false);
        if (!FResbokSwitching)
            MainLayout->setEnabled(true);
    });
}

void TForm1::CloseStatus(bool restoreForm1)
{
    if (StatusWindow->isVisible())
        StatusWindow->hide();
    if (restoreForm1)
        MainLayout->setEnabled(true);
}

void TForm1::Status(const QString& s)
{
    Timer4->stop();
    StatusText1->setText(s);
    AdjustStatusBar();
    Timer4->start();
}

void TForm1::SyncStatus(const QString& text)
{
    UI([&] { Status(text); });
}

void TForm1::SyncMemo(const QString& line)
{
    UI([&] {
        StatusWindow->AppendLine(line);
        // The support window, while shown, logs the same lines.
        if (support_ && support_->Window()->isVisible())
            support_->Window()->AppendLine(line);
    });
}

void TForm1::SyncMemo(QPlainTextEdit* memo, const QString& text)
{
    if (memo == nullptr)
        return;
    UI([&] { memo->appendPlainText(text); });
}

void TForm1::AdjustStatusBar()
{
    // A field's text needs its width and room around it; the recorder's name and memory, when
    // not all fits, only a little, so the summary beside them keeps what it can.
    const auto need = [](const QLabel* label, const QString& text, int room) {
        return text.isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(text) + room;
    };
    StatusBarNeeds needs;
    needs.note = need(StatusText1, StatusText1->text(), 40);
    needs.summary = need(StatusText2, StatusText2->text(), 40);
    needs.recorder = need(StatusText3, StatusText3->text(), 40);
    needs.recorderEssential = need(StatusText3, RecorderStateEssentialText(StatusText3->text()), 8);
    // The bar's own margins, the gaps between its three fields and the size grip take part of
    // its width: the fields share what is left, so the last one is not cut at the right edge.
    QStatusBar* status = statusBar();
    const int gaps = 3 * (status->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) > 0
                              ? status->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) + 2
                              : 8);
    const int grip = status->isSizeGripEnabled() ? 20 : 0;
    const QMargins margins = status->layout() ? status->layout()->contentsMargins() : QMargins();
    // The places indicator (and the note that changed places are unsaved) sit at the bar's right end.
    const int indicator = (Circle1 ? Circle1->sizeHint().width() + 2 : 0)
        + (PlacesNotSavedText && PlacesNotSavedText->isVisible() ? PlacesNotSavedText->sizeHint().width() + 8 : 0);
    const int bar = std::max(0, status->width() - gaps - grip - indicator - margins.left() - margins.right() - 6);
    const StatusBarWidths widths = ShareStatusBar(bar, needs);
    StatusText1->setFixedWidth(widths.note);
    StatusText2->setFixedWidth(widths.summary);
    StatusText3->setFixedWidth(widths.recorder);
}

void TForm1::SetMainMenuEnabled(bool enable)
{
    for (QAction* action : menuBar()->actions()) {
        const bool archive = action->menu() && action->menu()->objectName() == QLatin1String("Menu_Arkiv");
        action->setEnabled(archive ? false : enable);
    }
}

void TForm1::SetBusyCursor()
{
    SavedCursor = cursor();
    setCursor(Qt::WaitCursor);
}

void TForm1::RestoreCursor()
{
    // After two busy calls in a row the saved cursor is the hourglass itself.
    if (SavedCursor.shape() == Qt::WaitCursor)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(SavedCursor);
}

int TForm1::showDialog(DialogKind kind, const QString& text)
{
    // The stay-on-top splash window must never hide a question.
    CloseSplash();
    QString caption;
    switch (kind) {
    case DialogKind::Error:
        caption = tr("Fel");
        break;
    case DialogKind::Warning:
    case DialogKind::WarningYesNo:
        caption = tr("Varning");
        break;
    case DialogKind::Info:
        caption = tr("Information");
        break;
    case DialogKind::ConfirmationYesNo:
    case DialogKind::RetryAbort:
        caption = tr("Bekräfta");
        break;
    }
    return dialogs_->Show(kind, caption, text);
}

void TForm1::ShowErrorDialog(const QString& text)
{
    showDialog(DialogKind::Error, text);
}

std::function<void(const QString&)> TForm1::LateErrorDialog()
{
    return [form = QPointer<TForm1>(this)](const QString& text) {
        if (form)
            form->ShowErrorDialog(text);
    };
}

void TForm1::ShowWarningDialog(const QString& text)
{
    showDialog(DialogKind::Warning, text);
}

void TForm1::ShowInfoDialog(const QString& text)
{
    showDialog(DialogKind::Info, text);
}

bool TForm1::ShowWarningYesNoDialog(const QString& text)
{
    return showDialog(DialogKind::WarningYesNo, text) == mr::Yes;
}

bool TForm1::ShowConfirmationYesNoDialog(const QString& text)
{
    return showDialog(DialogKind::ConfirmationYesNo, text) == mr::Yes;
}

} // namespace resbok
