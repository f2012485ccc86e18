// Main-thread calls, the status window and status bar, the message dialogs and the
// application's exception message.
#include "form_fixture.h"

#include "journal/records/journal_file.h"
#include "journal/records/text_field.h"
#include "mainwindow/app_exception.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/status_window.h"
#include "server/server_exceptions.h"
#include "support/window/wait_for.h"
#include "support/window/window_fakes.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <future>
#include <string>
#include <thread>

using namespace resbok;
using namespace resbok::test;

namespace {

// Compares the calling thread with the one the application object belongs to, so a QApplication
// must exist before this is called.
bool OnMainThread()
{
    return QThread::currentThread() == qApp->thread();
}

// Runs fn on a worker while the main thread keeps processing events.
template <typename Fn>
void OnWorker(Fn fn)
{
    // The explicit async policy forces a real second thread. A deferred task would never report
    // ready, and the loop below would spin forever.
    auto done = std::async(std::launch::async, fn);
    // Each pass waits at most 1 ms and then delivers events. Without that, a worker blocked in
    // UI() would wait for a main thread that in turn waits for the worker.
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    // Rethrows on the main thread whatever fn let escape, so a failure on the worker fails the
    // test instead of vanishing with the future.
    done.get();
}

} // namespace

TEST(MainThreadCalls, UiFromAWorkerRunsOnTheMainThreadAndCarriesItsExceptionBack)
{
    bool ranOnMain = false;
    bool caught = false;
    OnWorker([&] {
        UI([&] { ranOnMain = OnMainThread(); });
        try {
            UI([] { throw server::ENetException(QStringLiteral("ingen förbindelse")); });
        } catch (const server::ENetException& e) {
            // The concrete type and its message must survive the trip between threads, and the
            // catch must run on the worker, not where the throw happened.
            caught = e.message() == "ingen förbindelse" && !OnMainThread();
        }
        // Empty callables are accepted by both calls. A throw here would leave the lambda and come
        // out of OnWorker's get().
        UI(nullptr);
        UIQueue(nullptr);
    });
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(caught);

    // On the main thread both run at once, in the caller's stack.
    int order = 0;
    UI([&] { order = 1; });
    EXPECT_EQ(order, 1);
    UIQueue([&] { order = 2; });
    EXPECT_EQ(order, 2);
}

TEST(MainThreadCalls, UiQueueFromAWorkerReturnsAtOnceAndItsExceptionGoesToTheHandler)
{
    std::vector<int> order;
    std::exception_ptr handled;
    // The handler is shared by the whole process, so the one it replaces is kept and put back at
    // the end. The lambda refers to a local variable and must not outlive this test.
    const AppExceptionHandler previous =
        SetAppExceptionHandler([&](std::exception_ptr e) { handled = e; });
    // A plain thread is used because OnWorker would process events while waiting, and the check
    // that nothing has run yet would then mean nothing.
    std::thread worker([&] {
        UIQueue([&] { order.push_back(OnMainThread() ? 1 : -1); });
        // The throwing call sits between two recording ones, to show that a failed call does not
        // keep the next from running.
        UIQueue([] { throw std::runtime_error("köad"); });
        UIQueue([&] { order.push_back(OnMainThread() ? 2 : -2); });
    });
    worker.join();  // the queued calls have not run: this thread never processed events
    EXPECT_TRUE(order.empty());
    // Spins the event loop until both numbers are in. A call run on the wrong thread would add -1
    // or -2, which the comparison with {1, 2} rejects.
    QTRY_COMPARE(order.size(), std::size_t(2));
    EXPECT_EQ(order, (std::vector<int> {1, 2}));
    ASSERT_TRUE(handled);
    EXPECT_THROW(std::rethrow_exception(handled), std::runtime_error);
    SetAppExceptionHandler(previous);
}

// The main thread busy, not waiting in its event loop (which a post wakes through its descriptor,
// an order of its own): only the calls' hand-overs order what the worker wrote before with what
// the calls read, and what the blocking call wrote, its exception among it, with what the worker
// reads after it. In the thread sanitizer's run a missing hand-over is a report.
TEST(MainThreadCalls, WhatAWorkerWroteReachesTheCallsAndTheBlockingCallsResultReachesTheWorker)
{
    // These strings are deliberately plain, without lock or atomic, so that only UI and UIQueue
    // can order the accesses to them.
    std::string before;
    std::string seenQueued;
    std::string seenBlocking;
    std::string after;
    std::string workerSaw;
    std::atomic<bool> done {false};
    std::thread worker([&] {
        before = "från arbetaren";
        // Queued ahead of the blocking calls, so it must have run by the time they return. Nothing
        // delivers events after the loop ends, so a late call would leave seenQueued empty.
        UIQueue([&] { seenQueued = before; });
        UI([&] {
            seenBlocking = before;
            after = "från huvudtråden";
        });
        // Read only after UI has returned. The message caught below is appended to it, giving
        // "från huvudtråden, kastat på huvudtråden".
        workerSaw = after;
        try {
            UI([] { throw std::runtime_error("kastat på huvudtråden"); });
        } catch (const std::runtime_error& e) {
            workerSaw += std::string(", ") + e.what();
        }
        done.store(true, std::memory_order_relaxed);  // orders nothing
    });
    const QDeadlineTimer deadline(30000);
    // The relaxed load adds no ordering of its own, which could otherwise hide a missing hand-over
    // inside the calls.
    while (!done.load(std::memory_order_relaxed) && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QThread::yieldCurrentThread();
    }
    // The join orders the worker's last writes before the checks below, which is what makes
    // reading workerSaw here valid.
    worker.join();
    EXPECT_EQ(seenQueued, "från arbetaren");
    EXPECT_EQ(seenBlocking, "från arbetaren");
    EXPECT_EQ(workerSaw, "från huvudtråden, kastat på huvudtråden");
}

TEST_F(FormTest, StatusLinesFromAWorkerArriveInOrderAndTheErrorWindowWaitsForStang)
{
    auto form = Started();
    form->EnableStatusWindow(true);
    EXPECT_FALSE(form->MainLayout->isEnabled());
    EXPECT_FALSE(form->StatusWindow->Button1->isEnabled());
    EXPECT_EQ(form->StatusWindow->Button1->text(), "Avbryt");

    // Escape does nothing while the operation runs.
    QTest::keyClick(form->StatusWindow, Qt::Key_Escape);
    EXPECT_TRUE(form->StatusWindow->isVisible());

    bool buttonWasStang = false;
    OnWorker([&] {
        for (int i = 1; i <= 3; ++i)
            form->DisplayStatus(QStringLiteral("rad %1").arg(i));
        // Armed on the main thread: the click comes while the error window waits.
        UIQueue([&] {
            // The button's state is recorded before the click, since the click ends the wait and
            // closes the window. The worker is blocked in DisplayStatusError meanwhile, so the
            // locals captured by reference are still alive.
            QTimer::singleShot(50, form.get(), [&] {
                buttonWasStang = form->StatusWindow->Button1->isEnabled()
                    && form->StatusWindow->Button1->text() == "Stäng" && form->StatusWindow->isModal();
                QTest::mouseClick(form->StatusWindow->Button1, Qt::LeftButton);
            });
        });
        form->DisplayStatusError(QStringLiteral("Det gick fel"), false);  // returns once closed
    });
    EXPECT_TRUE(buttonWasStang);
    // The error text is added as a fourth line after the three status lines instead of replacing
    // them.
    EXPECT_EQ(form->StatusWindow->Memo1->toPlainText(), "rad 1\nrad 2\nrad 3\nDet gick fel");
    EXPECT_FALSE(form->StatusWindow->isVisible());
    EXPECT_TRUE(form->MainLayout->isEnabled());
}

TEST_F(FormTest, EmptyErrorOnAClosedStatusWindowShowsAnEmptyWindowWithStang)
{
    auto form = Started();
    // Leaves an old line in the window while it is closed, so that an empty memo at the end proves
    // it was cleared.
    form->StatusWindow->AppendLine(QStringLiteral("gammal rad"));
    QString button;
    // Armed before DisplayStatusError because that call does not return until the window closes.
    // Escape works here, unlike during a running operation.
    QTimer::singleShot(50, form.get(), [&] {
        button = form->StatusWindow->Button1->text();
        QTest::keyClick(form->StatusWindow, Qt::Key_Escape);
    });
    form->DisplayStatusError(QString(), true);
    EXPECT_EQ(button, "Stäng");
    EXPECT_TRUE(form->StatusWindow->Memo1->toPlainText().isEmpty());
}

TEST_F(FormTest, DeviceProgressShowsWithOneDecimal)
{
    auto form = Started();
    form->ab->output().SetProgress(1, 3);
    // 1 of 3 is 33.333..., and the near-exact comparison with 33.3 requires the stored value
    // itself to be rounded, not just the text, which uses a decimal comma.
    EXPECT_DOUBLE_EQ(form->StatusWindow->Percent(), 33.3);
    EXPECT_EQ(form->StatusWindow->ProgressBar1->text(), "33,3 %");
}

TEST_F(FormTest, StatusBarNoteIsClearedByTimer4AndEachNoteRestartsIt)
{
    auto form = Started();
    form->Status(QStringLiteral("Sparar körjournal..."));
    EXPECT_EQ(form->StatusText1->text(), "Sparar körjournal...");
    EXPECT_TRUE(form->Timer4->isActive());
    EXPECT_TRUE(form->Timer4->isSingleShot());
    // Half the first note's time gone, the next note starts the second again.
    ASSERT_TRUE(WaitFor([&] { return form->Timer4->remainingTime() <= 500; }));
    // At most 500 ms remain here. Had the second note left the timer running, the remaining time
    // could only be equal or lower, so a greater value proves the restart.
    const int left = form->Timer4->remainingTime();
    form->Status(QStringLiteral("Läser data..."));
    EXPECT_GT(form->Timer4->remainingTime(), left);
    EXPECT_EQ(form->StatusText1->text(), "Läser data...");
    ASSERT_TRUE(ticks.Tick(form->Timer4));
    EXPECT_TRUE(form->StatusText1->text().isEmpty());
    EXPECT_FALSE(form->Timer4->isActive());
}

TEST_F(FormTest, StatusBarFieldsShareItsWidthLessItsMarginsAndGaps)
{
    auto form = Started();
    form->resize(900, 600);
    form->StatusText2->setText(QStringLiteral("2 resor"));
    form->StatusText3->setText(QStringLiteral("Ingen enhet"));
    form->AdjustStatusBar();
    const int bar = form->statusBar()->width();
    // The three share the bar less its own margins, gaps and size grip, so the last is not cut.
    const int room = bar - (form->StatusText1->width() + form->StatusText2->width() + form->StatusText3->width());
    // With a bar 900 pixels wide, for example, the three labels together must take between 841 and
    // 899.
    EXPECT_GT(room, 0);
    EXPECT_LT(room, 60);
    // The texts are short, so there is width to spare, and the first field has to come out wider
    // than the second.
    EXPECT_GT(form->StatusText1->width(), form->StatusText2->width());

    // 400 characters in each label ask for far more than the bar holds, which forces the fields to
    // compete for the width.
    const QString longText(400, QLatin1Char('x'));
    for (QLabel* l : {form->StatusText1, form->StatusText2, form->StatusText3})
        l->setText(longText);
    form->AdjustStatusBar();
    const int total = form->StatusText1->width() + form->StatusText2->width() + form->StatusText3->width();
    EXPECT_LT(total, bar);
    // The sum must still fill the bar to within 60 pixels. As the first field's width must also
    // equal that sum, the other two are squeezed to zero.
    EXPECT_GE(total, bar - 60);
    // None fits: the passing note comes first (ShareStatusBar has the order).
    EXPECT_EQ(form->StatusText1->width(), total);
}

TEST_F(FormTest, RestoreCursorAfterTwoBusyCallsGivesTheDefaultCursor)
{
    auto form = Started();
    form->SetBusyCursor();
    form->SetBusyCursor();
    // One restore must undo both busy calls, so the busy state may not be counted like a stack.
    form->RestoreCursor();
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

TEST(MessageDialogs, YesNoQuestionsDefaultToNo)
{
    struct Case {
        const char* name;
        // Acts on the open box the way a user would. Show then returns the result that is compared
        // with expected.
        std::function<void(QMessageBox*)> answer;
        int expected;
    };
    const Case cases[] = {
        {"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, mr::No},
        {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, mr::No},
        {"close box", [](QMessageBox* b) { b->close(); }, mr::No},
        {"Ja", [](QMessageBox* b) { b->buttons().front()->click(); }, mr::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Started before Show, which blocks in the box's own event loop; the timer fires inside
        // it. Capturing c by reference works because Show returns before the loop moves to the
        // next case.
        QTimer::singleShot(20, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            c.answer(box);
        });
        QtMessageDialogs dialogs;
        EXPECT_EQ(dialogs.Show(DialogKind::WarningYesNo, "Varning", "Fortsätta?"), c.expected);
    }
}

TEST_F(FormTest, CertificateMessageOnlyForARefusedCertificate)
{
    server::HttpOptions o = standInOptions(*server_);
    // Certificates are judged by the fixture's guard, the same object that is later given to
    // AppExceptionMessage, so its report and the caught exception belong to the same request.
    o.validator = server::GuardValidator(guard);
    server::HttpClient http(o);
    std::exception_ptr refused;
    try {
        // The request must fail. The exception is kept as a pointer, with its type intact, to
        // serve as the first case below.
        http.get(server_->baseUrl(QStringLiteral("expired.brastavik.test")) + "resbok.txt");
    } catch (...) {
        refused = std::current_exception();
    }
    ASSERT_TRUE(refused);
    ASSERT_FALSE(guard.LastError().isEmpty());

    struct Case {
        const char* name;
        // An exception_ptr can hold anything thrown, so the table can include the plain int 42,
        // which has no what() text.
        std::exception_ptr error;
        QString starts;
    };
    const Case cases[] = {
        {"refused certificate", refused, "Programmet kunde inte lita på det certifikat"},
        // The guard still holds its report: a later network failure is not a certificate fault.
        {"network", std::make_exception_ptr(server::ENetException("timeout")),
         "Programmet kunde inte nå Brastaviks server."},
        {"unexpected", std::make_exception_ptr(std::logic_error("oops")), "Ett oväntat fel har uppstått."},
        {"not an exception", std::make_exception_ptr(42), "Ett oväntat fel har uppstått."},
    };
    // The guard is the same in every round and only the error changes, so the opening sentence has
    // to follow from the error. The technical part is required even for the int.
    for (const Case& c : cases) {
        const QString text = AppExceptionMessage(c.error, guard);
        EXPECT_TRUE(text.startsWith(c.starts)) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains("Teknisk information: ")) << c.name;
    }
}

TEST_F(FormTest, RefusedCertificateReportGoesToTheMainMemoAndTheStatusWindow)
{
    auto form = Started();
    EXPECT_ANY_THROW(form->NetHTTPClient1->get(server_->baseUrl(QStringLiteral("expired.brastavik.test")) + "resbok.txt"));
    // The memos keep the report's lines with plain line breaks.
    const QString report = QString(guard.LastError()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // An empty report would count as contained in any memo and make the wait below succeed at
    // once.
    ASSERT_FALSE(report.isEmpty());
    // The report is handed to the window from the requesting thread, through the event queue.
    auto holds = [&](QPlainTextEdit* memo) { return memo->toPlainText().contains(report); };
    EXPECT_TRUE(test::WaitFor([&] { return holds(form->Memo1) && holds(form->StatusWindow->Memo1); }, 5000))
        << form->Memo1->toPlainText().toStdString();
}

TEST_F(FormTest, ExceptionCaughtOnAWorkerIsShownOnTheMainThread)
{
    auto form = Started();
    // Guarded has to stop the exception on the worker, because one that leaves a thread's function
    // ends the process.
    std::thread worker([] { Guarded([] { throw std::runtime_error("fel i en bakgrundsuppgift"); }); });
    // The worker is gone before any event is processed, so the message must not depend on its
    // thread still running.
    worker.join();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->shown.size(), size_t(1), 5000);
    EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
    EXPECT_TRUE(dialogs->shown[0].onMainThread);
    EXPECT_TRUE(dialogs->shown[0].text.contains("fel i en bakgrundsuppgift"));
}

TEST_F(FormTest, JournalLoadFromASwitchThreadAsksOnTheMainThread)
{
    auto form = Started();
    const quint64 id = 0xB2;
    const QString file = form->Folder.GetWorkingPath() + JournalFileName(id);
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Six bytes of plain text stand where a journal is expected, so reading fails on every
    // attempt.
    bad.write("trasig");
    bad.close();
    // The unreadable file is offered again (Retry) until the user gives up (Abort).
    test::ScriptedModalRunner runner;
    std::vector<bool> onMain;
    for (const char* button : {"Button1", "Button2"}) {
        // The button name is captured by value because the step runs later, when the loop variable
        // no longer exists. Steps are used in the order added: Button1 first, then Button2.
        runner.then([&, button](QDialog& d) {
            onMain.push_back(QThread::currentThread() == qApp->thread());
            EXPECT_EQ(d.findChild<QLabel*>("Label1")->text(), "Filnamn: " + file);
            EXPECT_TRUE(d.findChild<QLabel*>("Label2")->text().startsWith("Orsak: "));
            d.findChild<QPushButton*>(button)->click();
            return d.result();
        });
    }

    LoadOutcome outcome {};
    // Chooses the journal to load, so it must be set before the call. After the failed load it is
    // expected to be 0 again.
    form->Journal.ActiveUnit = id;
    // OnWorker keeps the main thread delivering events, without which the dialogs asked for by the
    // worker could not be shown there.
    OnWorker([&] { outcome = form->LoadResbokDataFromDisc(false); });
    EXPECT_EQ(outcome, LoadOutcome::NotRead);
    EXPECT_EQ(runner.shown, QStringList({"TForm36", "TForm36"}));
    EXPECT_EQ(onMain, std::vector<bool>({true, true}));
    // Giving up in the retry dialog is the end of it: no further message box may follow.
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(form->ComboBox1->currentText(), "Data ej inläst");
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    // No lock left on the journal (the places process's first read may hold its own meanwhile).
    EXPECT_TRUE(QDir(form->Folder.GetWorkingPath()).entryList({JournalStem(id) + "*.lock"}).isEmpty());
}

TEST_F(FormTest, ProtectedJournalIsNotOpenedWithoutItsPassword)
{
    auto form = Started();
    const quint64 id = 0xC3;
    // Zeroed first, so only the password differs from an empty header when it is passed to
    // BuildSaveHeader.
    ResbokHeaderStructVer1 h {};
    StrToWchar(h.Password, QStringLiteral("hemligt"));
    std::vector<ResbokStruct> trips;
    // A journal without trips is enough here. The assertion stops the test if nothing was saved,
    // since the loads below would then fail for another reason than the password.
    ASSERT_NE(SaveResbokData(form->Folder, BuildSaveHeader(h, id, 0, "Skyddad", std::nullopt), trips, nullptr).result,
              SaveResult::Failed);
    form->Journal.ActiveUnit = id;
    test::ScriptedModalRunner runner;
    // Answers the password dialog with Cancel, which must count as a refusal and not as a failed
    // read.
    runner.then([](QDialog&) { return mr::Cancel; });
    EXPECT_EQ(form->LoadResbokDataFromDisc(true), LoadOutcome::PasswordRefused);
    EXPECT_EQ(runner.shown, QStringList {"TForm29"});
    EXPECT_EQ(form->ComboBox1->currentText(), "Ogiltigt lösenord");
    // Set again because a load that does not succeed can clear the active unit, as the previous
    // test expects.
    form->Journal.ActiveUnit = id;
    // With false the same protected journal loads although no further dialog answer is scripted,
    // so the argument decides whether the password is asked for.
    EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
    EXPECT_EQ(form->ComboBox1->currentText(), "Skyddad");
}
