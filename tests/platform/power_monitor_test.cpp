// The power monitor against a private message bus with a fake login manager: the suspend
// reaches the handler while the delay inhibitor is still held, the inhibitor is released after
// it, resume takes it again and never reaches the handler, events within 5 s are dropped.

#include "platform/power_monitor.h"
#include "support/window/wait_for.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace resbok::platform;

namespace {

// The login manager's Inhibit: hands out the write end of a pipe and keeps the read end, so the
// test sees when the program closes its inhibitor.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Takes no lock: the fixture deletes this object after its thread has finished, when no
    // Inhibit call can be running.
    ~FakeLoginManager() override
    {
        for (int fd : readEnds_)
            ::close(fd);
    }

    int inhibitCalls() const { return calls_; }
    // True once every inhibitor handed out has been closed by its holder.
    bool allReleased()
    {
        // Inhibit fills the list on the manager's thread while the test asks from its own. An
        // empty list also gives true, so a test should first make sure that an inhibitor was
        // handed out.
        std::lock_guard lock(mutex_);
        for (int fd : readEnds_) {
            pollfd p {fd, POLLIN, 0};
            // With a zero timeout poll returns 0 while a write end is still open and nothing has
            // been written, which means still held. A closed write end shows as POLLHUP.
            if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLHUP | POLLIN)))
                return false;
            char c;
            // A read of 0 bytes is end of file, which a pipe gives only when no write end remains
            // open.
            if (::read(fd, &c, 1) != 0)
                return false;
        }
        return true;
    }

public Q_SLOTS:
    // Answers only a delay lock on sleep. Any other request gets an invalid descriptor and is not
    // counted, so a monitor asking for the wrong kind of lock fails the tests.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode)
    {
        int fds[2];
        if (what != QLatin1String("sleep") || mode != QLatin1String("delay") || ::pipe(fds) != 0)
            return {};
        {
            std::lock_guard lock(mutex_);
            readEnds_.push_back(fds[0]);
        }
        ++calls_;
        QDBusUnixFileDescriptor handed(fds[1]);  // keeps its own duplicate
        ::close(fds[1]);
        return handed;
    }

private:
    // Guards readEnds_; calls_ is atomic and is read without it.
    std::mutex mutex_;
    std::vector<int> readEnds_;
    std::atomic<int> calls_ {0};
};

// Gives each test its own bus daemon with the fake login manager on it, so the real system's
// suspend state is never involved. The monitor under test uses a second connection, "program", to
// the same address.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon is not installed";
        // The daemon prints its address on standard output once it is listening; there is nothing
        // to connect to before that line arrives.
        ASSERT_TRUE(daemon_.waitForReadyRead(5000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();

        // The fake lives on its own thread so the program's blocking Inhibit call is answered.
        managerThread_.start();
        manager_ = new FakeLoginManager;
        // Moved before it is registered, so that calls from the bus are run on the manager's
        // thread from the first one.
        manager_->moveToThread(&managerThread_);
        QDBusConnection fake = QDBusConnection::connectToBus(address_, QStringLiteral("fake-login1"));
        ASSERT_TRUE(fake.isConnected());
        ASSERT_TRUE(fake.registerObject(QStringLiteral("/org/freedesktop/login1"), manager_, QDBusConnection::ExportAllSlots));
        // The name is claimed last: whoever finds the service also finds the object behind it.
        ASSERT_TRUE(fake.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    void TearDown() override
    {
        // Connection names are shared by the whole process, and connectToBus hands back an
        // existing connection of the same name. Without this the next test would get one to the
        // daemon killed here.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        managerThread_.quit();
        // The thread must have ended before the manager is deleted, or a slot could still be
        // running in it.
        managerThread_.wait();
        delete manager_;
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    QDBusConnection programBus() { return QDBusConnection::connectToBus(address_, QStringLiteral("program")); }

    // Sends what the login manager announces: true just before the system sleeps, false after it
    // has woken.
    void sendPrepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        QDBusConnection(QStringLiteral("fake-login1")).send(signal);
    }

    static bool waitFor(const std::function<bool()>& pred) { return resbok::test::WaitFor(pred, 5000); }

    QProcess daemon_;
    QString address_;
    QThread managerThread_;
    FakeLoginManager* manager_ = nullptr;
};

} // namespace

TEST_F(PrivateBus, SuspendRunsTheHandlerBeforeTheInhibitorGoesAndResumeTakesItAgain)
{
    // The monitor reads its time from this variable, so the test moves the clock by hand and needs
    // no real waiting.
    std::uint64_t now = 100000;
    TPowerMonitor monitor(programBus(), [&] { return now; });
    ASSERT_TRUE(monitor.IsListening());
    ASSERT_TRUE(monitor.HoldsInhibitor());
    EXPECT_EQ(manager_->inhibitCalls(), 1);

    int delivered = 0;
    bool heldDuringHandler = false;
    monitor.OnSuspend = [&](TPowerMonitor* m, TPowerSuspendReason reason) {
        EXPECT_EQ(reason, TPowerSuspendReason::psrSuspend);
        // Asks both sides: the monitor's own view, and the pipe, which shows whether the
        // descriptor is really open.
        heldDuringHandler = m->HoldsInhibitor() && !manager_->allReleased();
        ++delivered;
    };

    sendPrepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return delivered == 1; }));
    EXPECT_TRUE(heldDuringHandler);
    EXPECT_TRUE(waitFor([&] { return manager_->allReleased(); })) << "the system would wait for the delay to run out";
    EXPECT_FALSE(monitor.HoldsInhibitor());

    sendPrepareForSleep(false);  // resumed
    ASSERT_TRUE(waitFor([&] { return monitor.HoldsInhibitor(); }));
    EXPECT_EQ(manager_->inhibitCalls(), 2);
    EXPECT_EQ(delivered, 1) << "resume never reaches the handler";

    // The first suspend was delivered at 100000. At 106000 the second is 6000 ms later and passes
    // the 5 s limit; with the clock unmoved it would be dropped.
    now += 6000;
    sendPrepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return delivered == 2; }));
}

TEST_F(PrivateBus, ClosingTheMonitorReleasesItsInhibitor)
{
    {
        // The bus connection stays open until TearDown, so it is the end of the monitor that must
        // close the descriptor, not the loss of the connection.
        TPowerMonitor monitor(programBus());
        ASSERT_TRUE(monitor.HoldsInhibitor());
        EXPECT_FALSE(manager_->allReleased());
    }
    EXPECT_TRUE(waitFor([&] { return manager_->allReleased(); }));
}

TEST(PowerMonitor, EventsWithinFiveSecondsOfTheLastDeliveredOneAreDropped)
{
    std::uint64_t now = 1;
    // No connection has this name, so the monitor hears no signals and the events come only from
    // the direct DoSuspend calls below.
    TPowerMonitor monitor(QDBusConnection(QStringLiteral("no-bus")), [&] { return now; });
    EXPECT_FALSE(monitor.IsListening());
    std::vector<TPowerSuspendReason> got;
    monitor.OnSuspend = [&](TPowerMonitor*, TPowerSuspendReason r) { got.push_back(r); };

    struct Step {
        std::uint64_t at;
        TPowerSuspendReason reason;
        bool delivered;
    };
    // The limit is counted from the last delivered event, whatever its reason: 5999 - 1000 = 4999
    // is dropped, 6000 - 1000 = 5000 passes. Dropped events do not restart it, or the one at 4000
    // would block 6000. The first event passes although the clock is still below 5000.
    const Step steps[] = {
        {1000, TPowerSuspendReason::psrDisplayOff, true},
        {4000, TPowerSuspendReason::psrSuspend, false},   // 3 s after the last delivered one
        {5999, TPowerSuspendReason::psrSuspend, false},
        {6000, TPowerSuspendReason::psrSuspend, true},    // 5 s after it
    };
    std::size_t expected = 0;
    for (const Step& s : steps) {
        now = s.at;
        monitor.DoSuspend(s.reason);
        expected += s.delivered ? 1 : 0;
        ASSERT_EQ(got.size(), expected) << "at " << s.at;
    }
    EXPECT_EQ(got.back(), TPowerSuspendReason::psrSuspend);
}

TEST(PowerMonitor, AnEventFromAnotherThreadRunsTheHandlerOnTheMainThreadAndWaits)
{
    TPowerMonitor monitor(QDBusConnection(QStringLiteral("no-bus")));
    std::atomic<bool> onMain {false};
    std::atomic<bool> ran {false};
    monitor.OnSuspend = [&](TPowerMonitor*, TPowerSuspendReason) {
        onMain = QThread::currentThread() == qApp->thread();
        ran = true;
    };
    std::atomic<bool> returned {false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        monitor.DoSuspend(TPowerSuspendReason::psrSuspend);
        // Copies `ran` right after DoSuspend comes back: it is true only if the handler had
        // finished by then.
        returned = ran.load();
    }));
    worker->start();
    // Going straight to worker->wait() would lock up: the worker waits for a handler that has to
    // run on this very thread.
    resbok::test::WaitFor([&] { return worker->isFinished(); }, 5000);
    ASSERT_TRUE(worker->wait(1000));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(returned) << "the caller waits until the handler has run";
}

#include "power_monitor_test.moc"
