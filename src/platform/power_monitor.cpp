#include "platform/power_monitor.h"

#include "platform/thread_handover.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QThread>

namespace resbok::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
constexpr std::uint64_t kDebounceMs = 5000;

std::uint64_t monotonicMs()
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, which means "nothing delivered yet".
    return static_cast<std::uint64_t>(started.elapsed()) + 1;
}

} // namespace

TPowerMonitor::TPowerMonitor(QDBusConnection bus, TickFn tick, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), tick_(tick ? std::move(tick) : TickFn(monotonicMs))
{
    if (!bus_.isConnected())
        return;
    listening_ = bus_.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                              SLOT(PrepareForSleep(bool)));
    if (listening_)
        takeInhibitor();
}

TPowerMonitor::~TPowerMonitor()
{
    OnSuspend = nullptr;
    if (listening_)
        bus_.disconnect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(PrepareForSleep(bool)));
    releaseInhibitor();
}

void TPowerMonitor::takeInhibitor()
{
    if (inhibitor_.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Resbok")
         << tr("Sparar den öppna körjournalen") << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus_.call(call, QDBus::Block, 2000);
    if (reply.isValid())
        inhibitor_ = reply.value();
}

void TPowerMonitor::releaseInhibitor()
{
    // The descriptor object closes its duplicate of the file when the last copy goes.
    inhibitor_ = QDBusUnixFileDescriptor();
}

void TPowerMonitor::PrepareForSleep(bool start)
{
    if (!start) {
        // Resumed: ready for the next suspend. Resume itself never reaches the handler.
        takeInhibitor();
        return;
    }
    DoSuspend(TPowerSuspendReason::psrSuspend);
    releaseInhibitor();
}

void TPowerMonitor::DoSuspend(TPowerSuspendReason reason)
{
    if (!OnSuspend)
        return;
    const std::uint64_t now = tick_();
    if (FLastSuspendTick != 0 && now - FLastSuspendTick < kDebounceMs)
        return;
    FLastSuspendTick = now;
    if (QThread::currentThread() == thread()) {
        deliver(reason);
        return;
    }
    // Through Qt's event queue, declared to the thread sanitizer both ways: this thread's work
    // (the reason included) comes before the handler, and the handler's before this thread goes
    // on. Called by name, so that Qt itself makes the queued call: a functor would be built by
    // our own code after the hand-over and then read on the other thread.
    pendingReason_ = reason;
    HandOver(&pendingReason_);
    QMetaObject::invokeMethod(this, "deliverPending", Qt::BlockingQueuedConnection);
    TakeOver(&pendingReason_);
}

void TPowerMonitor::deliverPending()
{
    TakeOver(&pendingReason_);
    deliver(pendingReason_);
    HandOver(&pendingReason_);
}

void TPowerMonitor::deliver(TPowerSuspendReason reason)
{
    if (OnSuspend)
        OnSuspend(this, reason);
}

} // namespace resbok::platform
