#pragma once
// A main window on the offscreen platform against a stand-in server shared by the test suite,
// with a private data folder, a clock the test moves, and message dialogs answered from a
// script instead of blocking.

#include "mainwindow/main_form.h"
#include "mainwindow/message_dialogs.h"
#include "mainwindow/status_window.h"
#include "dialogs/modal_result.h"
#include "server/cert_guard.h"
#include "server/http_client.h"
#include "support/stand_in_server/stand_in_http.h"
#include "support/window/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

namespace resbok::test {

struct ShownDialog {
    DialogKind kind;
    QString text;
    bool onMainThread;
};

class ScriptedDialogs final : public MessageDialogs {
public:
    // An answer that makes the dialog throw, as one that cannot be shown.
    static constexpr int kThrow = -100;

    int Show(DialogKind kind, const QString&, const QString& text) override
    {
        std::lock_guard hold(lock);
        shown.push_back({kind, text, QThread::currentThread() == qApp->thread()});
        if (answers.empty())
            return kind == DialogKind::RetryAbort ? mr::Abort : (kind == DialogKind::WarningYesNo || kind == DialogKind::ConfirmationYesNo) ? mr::No : mr::OK;
        const int answer = answers.front();
        answers.pop_front();
        if (answer == kThrow)
            throw std::runtime_error("the dialog could not be shown");
        return answer;
    }
    std::mutex lock;
    std::vector<ShownDialog> shown;
    std::deque<int> answers;
};

// The next request whose path holds `match` gets this answer, or a dropped connection. Earlier
// forced answers still waiting are withdrawn.
inline void FailNextStandInRequest(const StandInServer& s, const QString& match, int status,
                                   const QByteArray& body = {}, bool drop = false)
{
    control(s, QJsonObject {{QStringLiteral("reset"), true},
                                   {QStringLiteral("fail"), QJsonObject {{QStringLiteral("match"), match},
                                                                         {QStringLiteral("status"), status},
                                                                         {QStringLiteral("body"), QString::fromUtf8(body)},
                                                                         {QStringLiteral("drop"), drop},
                                                                         {QStringLiteral("count"), 1}}}});
}

// How many requests for exactly this path the stand-in has received so far.
inline int StandInRequestCount(const StandInServer& s, const QString& path)
{
    int count = 0;
    for (const QJsonValue& r : received(s).value(QStringLiteral("requests")).toArray())
        count += r.toObject().value(QStringLiteral("path")).toString() == path;
    return count;
}

inline const QByteArray kCurrentIndex = "CURR_WIN64_VER 224\r\nCURR_WIN64_BETA 224\r\nMIN_WIN64_VER 200\r\n"
                                        "PAY_VER 12\r\nLATEST_WIN64_VERSION https://www.brastavik.test/x.exe\r\n";

// The window's own timers (Timer1 poll and automatic save, Timer2 map request, Timer3 places
// process, Timer4 status note, Timer5 places re-application) tick wherever the event loop runs,
// and a test's waits run it: a test whose outcome hung on where a tick landed would pass or fail
// by the machine's load. While a gate lives, the timer events of every window's timers but the
// places process's are held back: a timer stays active with its interval and remaining time, as
// if its tick were late. A test runs the ticks it is about itself (form->Timer1Timer(), ...), lets
// a timer run freely (Let) where its ticks are what the test waits for, or lets exactly one tick
// through (Tick). Timer3, the places process, runs unless a test holds it: the loads and the
// shutdown wait on its ticks.
class TimerGate final : public QObject {
public:
    TimerGate() { qApp->installEventFilter(this); }
    ~TimerGate() override { qApp->removeEventFilter(this); }

    void Let(const QTimer* timer)
    {
        held_.erase(timer);
        let_.insert(timer);
    }
    void Hold(const QTimer* timer)
    {
        let_.erase(timer);
        held_.insert(timer);
    }

    // The timer's next tick, waited for; false when the timer is not running or its tick did
    // not come.
    bool Tick(const QTimer* timer)
    {
        if (!timer->isActive())
            return false;
        once_.insert(timer);
        WaitFor([&] { return !once_.count(timer); }, 30000);
        const bool ticked = !once_.count(timer);
        once_.erase(timer);
        return ticked;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            if (auto* form = qobject_cast<TForm1*>(receiver); form && form->Timer3)
                Let(form->Timer3);
            return false;
        }
        if (event->type() != QEvent::Timer)
            return false;
        auto* timer = qobject_cast<QTimer*>(receiver);
        auto* form = timer ? qobject_cast<TForm1*>(timer->parent()) : nullptr;
        // Only the window's own five: a test's helper timers parented to the window run.
        if (!form || let_.count(timer)
            || (timer != form->Timer1 && timer != form->Timer2 && timer != form->Timer3 && timer != form->Timer4
                && timer != form->Timer5))
            return false;
        // The places process runs unless a test holds it: a journal's load, a switch's included,
        // waits for the places register, which only its ticks read.
        if (timer == form->Timer3 && !held_.count(timer))
            return false;
        if (once_.erase(timer))
            return false;
        return true;
    }

private:
    std::set<const QTimer*> let_;
    std::set<const QTimer*> held_;
    std::set<const QTimer*> once_;
};

class FormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new StandInServer;
        ASSERT_TRUE(server_->start()) << server_->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override { putFile(*server_, QStringLiteral("resbok.txt"), kCurrentIndex); }

    MainFormOptions Options(const QString& host = QStringLiteral("www.brastavik.test"))
    {
        MainFormOptions o;
        o.http = standInOptions(*server_);
        o.webServer = server_->baseUrl(host);
        o.restPort = server_->port();
        o.mapTileUrl = server_->baseUrl(host) + QStringLiteral("maptiles/{z}/{x}/{y}.png");
        o.geocoderUrl = server_->baseUrl(QStringLiteral("maps.elsewhere.test")) + QStringLiteral("maps/api/geocode/xml");
        o.certGuard = &guard;
        o.homePath = data.path();
        o.settingsFile = data.path() + QStringLiteral("/Resbok.conf");
        o.serial.sysfsRoot = data.path() + QStringLiteral("/no-sysfs");
        o.serial.devRoot = data.path() + QStringLiteral("/no-dev");
        o.dialogs = dialogs;
        o.clock = [this] { return now; };
        o.terminate = [this](int code) { terminated = code; };
        return o;
    }

    // A window shown and, with firstTick, through its first Timer1 tick. With a recorder port
    // the poll's connect runs on a worker and the tick ends after the attach: waited for here
    // (the timer runs again, or the program was ended).
    std::unique_ptr<TForm1> Started(bool firstTick = true, MainFormOptions o = {})
    {
        auto form = std::make_unique<TForm1>(o.homePath.isEmpty() ? Options() : std::move(o));
        form->show();
        Shown(*form);
        if (firstTick)
            FirstTick(*form);
        return form;
    }

    // The first show goes on once the index file has come from the server (on a worker): until
    // it has ended, or the program was ended.
    void Shown(TForm1& form)
    {
        WaitFor([&] { return !form.FirstShow || terminated != -1; }, 30000);
    }

    // The first Timer1 tick: its server call and loads run on workers, and it ends when they
    // have (the timer runs again, or the program was ended).
    void FirstTick(TForm1& form)
    {
        form.Timer1Timer();
        WaitFor([&] { return !form.ChangeInProgress || form.Timer1->isActive() || terminated != -1; }, 30000);
    }

    static StandInServer* server_;
    TimerGate ticks;
    server::TCertGuard guard {server::deployedPins()};
    QTemporaryDir data;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    QDateTime now = QDateTime(QDate(2024, 5, 2), QTime(12, 0, 0));
    int terminated = -1;
};

inline StandInServer* FormTest::server_ = nullptr;

// The places process's first load through the window: the run that starts it reads on a worker
// (Reading), and the run queued when the read has ended takes the places in. What that gave:
// Loaded, or the first run's step when it started no read (Locked, Failed). The places process's
// own Timer3 keeps ticking (see TimerGate): it may have started the read before this run
// (Skipped) or ended the load already (Idle); both wait for the load as well.
inline PlacesStep LoadPlaces(TForm1& form)
{
    const PlacesStep step = form.Timer3Timer();
    if (step != PlacesStep::Reading && step != PlacesStep::Skipped && step != PlacesStep::Idle)
        return step;
    WaitFor([&] { return form.PlacesReg->PlacesIsLoaded(); }, 30000);
    return form.PlacesReg->PlacesIsLoaded() ? PlacesStep::Loaded : step;
}

// One places run of the window that writes the queued changes: the write runs on a worker and a
// later run (the timer's, or the one its end asks for) takes it in. Written when nothing is left
// queued then.
inline PlacesStep WritePlaces(TForm1& form)
{
    const PlacesStep step = form.Timer3Timer();
    if (step != PlacesStep::Writing)
        return step;
    if (!WaitFor([&] { return !form.PlacesReg->WriteInFlight(); }, 30000))
        return step;
    return form.PlacesReg->MustSavePlaces() ? PlacesStep::Failed : PlacesStep::Written;
}

// Status-window errors wait for "Stäng": this closes each one as it is shown.
class CloseStatusErrors {
public:
    explicit CloseStatusErrors(TForm1& form)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [&form] {
            TForm4* w = form.StatusWindow;
            if (w->isVisible() && w->isModal() && w->Button1->isEnabled())
                w->Button1->click();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

} // namespace resbok::test
