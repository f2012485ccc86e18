// The main window's side of the places register: Timer3 runs the places process, Timer5
// re-applies the register to the open journal once the place tab is left, and the window shows
// what the register asks for (the activity circle, the two wait windows, the stale-lock
// question, an unreadable places file). The register itself lives in the journal core.

#include "mainwindow/main_form.h"

#include "journal/chain/places_chain.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/places_widgets.h"
#include "mainwindow/status_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace resbok {

// --- Timers ----------------------------------------------------------------------------------

PlacesStep TForm1::Timer3Timer()
{
    if (!PlacesReg)
        return PlacesStep::Idle;
    {
        std::lock_guard hold(Lock);
        Timer3->stop();
    }
    // Off while the process runs (its questions open event loops of their own), and on again
    // afterwards, also when the run throws.
    struct Restart {
        TForm1* form;
        ~Restart()
        {
            if (!form->closed_ && !form->terminating_)
                form->Timer3->start();
        }
    } restart {this};
    return PlacesReg->PlacesProcess();
}

void TForm1::PageControl1Change()
{
    QWidget* left = prevTab_;
    prevTab_ = PageControl1->currentWidget();
    if (left == PlacesSheet && prevTab_ != PlacesSheet && PlacesReg && PlacesReg->PlacesUpdated()
        && !Journal.ResbokData.empty())
        Timer5->start();
}

void TForm1::Timer5Timer()
{
    Timer5->stop();
    if (!PlacesReg || closed_ || terminating_ || PageControl1->currentWidget() == PlacesSheet)
        return;
    // The journal must not change under a running journal switch or tick: try again shortly.
    if (PlacesGridEditing() || !TryBeginChange()) {
        Timer5->start();
        return;
    }
    // Only what this tick opened is closed again: another operation's status window stays.
    struct End {
        TForm1* form;
        bool opened = false;
        ~End()
        {
            if (opened) {
                form->CloseStatus(true);
                form->RestoreCursor();
            }
            form->ChangeInProgress = false;
        }
    } end {this};
    if (Journal.ResbokData.empty())
        return;
    end.opened = true;
    SetBusyCursor();
    EnableStatusWindow(true);
    // False when the user gave up waiting for the write; the changes stay queued.
    ReapplyPlacesToJournal(*PlacesReg, Journal, chainContext(), [this] { UpdateResbokStringGrid(false); });
}

bool TForm1::WaitForPlacesToBeSaved()
{
    if (!PlacesReg)
        return true;
    SetBusyCursor();
    const bool saved = PlacesReg->WaitForPlacesToBeSaved();
    RestoreCursor();
    return saved;
}

ChainContext TForm1::chainContext()
{
    ChainContext context;
    context.status = this;
    context.rules.autoMerge = autoMerge_;
    context.places = PlacesReg.get();
    context.homePath = Folder.homePath();
    context.namer = placeNamer();
    context.pacer = &geocodePacer();
    // The naming run's progress on the status window's bar.
    auto maximum = std::make_shared<std::atomic<int>>(1);
    auto show = [window = QPointer<TForm4>(StatusWindow)](double percent) {
        UIQueue([window, percent] {
            if (window)
                window->SetPercent(percent);
        });
    };
    context.naming.reset = [maximum, show](int max) {
        *maximum = std::max(max, 1);
        show(0);
    };
    context.naming.step = [maximum, show](int position) { show(100.0 * (position + 1) / *maximum); };
    return context;
}

// --- PlacesUi --------------------------------------------------------------------------------

void TForm1::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

PlacesWaitWindow* TForm1::waitWindow(PlacesWait which) const
{
    return which == PlacesWait::Hold ? PlacesHoldWait : PlacesSaveWait;
}

void TForm1::ShowWaitWindow(PlacesWait which, bool show)
{
    UI([&] {
        PlacesWaitWindow* window = waitWindow(which);
        if (show) {
            window->ShowOver(this);
        } else {
            window->hide();
            raise();
            activateWindow();
        }
    });
}

bool TForm1::WaitCancelled(PlacesWait which)
{
    return waitWindow(which)->Cancelled();
}

bool TForm1::AskRemoveStaleLock(const QString& question)
{
    bool remove = false;
    UI([&] { remove = ShowWarningYesNoDialog(question); });
    return remove;
}

void TForm1::ShowPlacesActivity(PlacesActivity activity)
{
    UIQueue([circle = QPointer<PlacesIndicator>(Circle1), activity] {
        if (circle)
            circle->SetActivity(activity);
    });
}

void TForm1::PlacesFileProblem(const QString& message)
{
    // Shown once the places process has ended its run: a modal dialog inside the run would let
    // a hold be asked for while the run still keeps every hold out.
    QTimer::singleShot(0, this, [this, message] { Guarded([&] { ShowErrorDialog(message); }); });
}

void TForm1::PlacesNotSaved(const QString& message)
{
    // Told once, and kept in the status bar (its reason in the tip) until a write succeeds.
    if (!PlacesNotSavedText) {
        PlacesNotSavedText = new QLabel(this);
        PlacesNotSavedText->setObjectName(QStringLiteral("PlacesNotSaved"));
        PlacesNotSavedText->setStyleSheet(QStringLiteral("color: #c00000;"));
        statusBar()->insertPermanentWidget(0, PlacesNotSavedText);
    }
    PlacesNotSavedText->setText(tr("Ändrade platser är inte sparade"));
    PlacesNotSavedText->setToolTip(message);
    PlacesNotSavedText->show();
    AdjustStatusBar();
    QTimer::singleShot(0, this, [this, message] { Guarded([&] { ShowErrorDialog(message); }); });
}

void TForm1::PlacesSavedAgain(const QString& message)
{
    if (PlacesNotSavedText)
        PlacesNotSavedText->hide();
    AdjustStatusBar();
    Status(message);
}

void TForm1::PlacesReadEnded()
{
    // On the reading worker: the places are taken in by a places run on the main thread now,
    // not at the next Timer3 tick up to a second later.
    UIQueue([self = QPointer<TForm1>(this)] {
        if (self && !self->closed_ && !self->terminating_ && !self->tearingDown_)
            Guarded([&] { self->Timer3Timer(); });
    });
}

} // namespace resbok
