/*
 * Shows the log and progress of a long operation, with one button whose meaning follows the state.
 * While cancel_ holds a callback, a press runs it; otherwise a press closes the dialog through
 * QDialog::reject. SetRunning, SetCancellable and SetClosable move between these states, and
 * Escape arrives through reject() and takes the button's path. The device interfaces' lines and
 * progress end in AppendLine and SetPercent.
 */
#include "mainwindow/status_window.h"

#include "mainwindow/app_exception.h"

#include <QGridLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <utility>

namespace resbok {

namespace {
constexpr int kProgressScale = 10;  // tenths of a percent
}

TForm4::TForm4(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(tr("Status"));
    // No close box: the window closes through its button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(700, 500);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100 * kProgressScale);
    SetPercent(0);
    Button1 = new QPushButton(tr("Avbryt"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setEnabled(false);
    Button1->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(Memo1, 0, 0, 1, 2);
    layout->addWidget(ProgressBar1, 1, 0);
    layout->addWidget(Button1, 1, 1);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);

    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { buttonClicked(); }); });
}

void TForm4::buttonClicked()
{
    if (cancel_) {
        // Emptied before the call, so that a second press can't run it again and a callback that
        // installs a new one doesn't have it wiped. The local copy keeps the function alive while
        // it runs.
        const std::function<void()> cancel = std::exchange(cancel_, {});
        Button1->setEnabled(false);
        cancel();
        return;
    }
    QDialog::reject();
}

void TForm4::AppendLine(const QString& line)
{
    Memo1->appendPlainText(line);
    // The newest line stays in view.
    Memo1->moveCursor(QTextCursor::End);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TForm4::ClearMemo()
{
    Memo1->clear();
}

void TForm4::SetPercent(double percent)
{
    const double p = std::clamp(percent, 0.0, 100.0);
    // Rounded to the nearest tenth: 33.37 gives 334, which Percent() returns as 33.4.
    ProgressBar1->setValue(int(p * kProgressScale + 0.5));
    ProgressBar1->setFormat(QLocale().toString(p, 'f', 1) + QStringLiteral(" %"));
}

double TForm4::Percent() const
{
    return double(ProgressBar1->value()) / kProgressScale;
}

void TForm4::SetRunning()
{
    cancel_ = {};
    Button1->setText(tr("Avbryt"));
    Button1->setEnabled(false);
}

void TForm4::SetClosable()
{
    cancel_ = {};
    Button1->setText(tr("Stäng"));
    Button1->setEnabled(true);
    Button1->setFocus();
}

void TForm4::setProgress(qint64 value, qint64 max)
{
    // A max of zero or less shows 0 % instead of dividing by it.
    SetPercent(max > 0 ? 100.0 * double(value) / double(max) : 0.0);
}

void TForm4::beginUpdate()
{
    Memo1->setUpdatesEnabled(false);
}

void TForm4::endUpdate()
{
    Memo1->setUpdatesEnabled(true);
    Memo1->moveCursor(QTextCursor::End);
}

void TForm4::SetCancellable(std::function<void()> cancel)
{
    if (!cancel) {
        SetRunning();
        return;
    }
    cancel_ = std::move(cancel);
    Button1->setText(tr("Avbryt"));
    Button1->setEnabled(true);
}

void TForm4::reject()
{
    // A disabled button makes Escape do nothing, so a running step can't lose its window.
    if (Button1->isEnabled())
        buttonClicked();
}

} // namespace resbok
