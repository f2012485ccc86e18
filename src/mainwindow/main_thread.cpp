#include "mainwindow/main_thread.h"

#include "mainwindow/app_exception.h"
#include "platform/thread_handover.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

// Qt hands a call over to the main thread through its event queue, guarded by futex waits the
// thread sanitizer cannot see inside the uninstrumented Qt libraries. Under that sanitizer the
// hand-over is declared to it: what the caller did before posting happens before the call, and
// what the call did happens before a blocking caller goes on. Nothing changes in other builds.

namespace resbok {

namespace {

using platform::HandOver;
using platform::TakeOver;

// The event queue of the main thread, as one synchronisation point for queued calls.
char queueToken;

// Captured by the blocking call's function object: Qt destroys that object in the calling
// thread once the main thread has run it, before the caller's own code goes on, so the caller
// takes over the main thread's work already when the object is destroyed.
struct TakeOverAtDestruction {
    void* token;
#ifdef RESBOK_TSAN
    ~TakeOverAtDestruction() { TakeOver(token); }
#endif
};

} // namespace

bool IsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void UI(const std::function<void()>& proc)
{
    if (!proc)
        return;
    if (IsMainThread()) {
        proc();
        return;
    }
    std::exception_ptr error;
    HandOver(&error);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&, guard = TakeOverAtDestruction{&error}] {
            (void)guard;
            TakeOver(&error);
            try {
                proc();
            } catch (...) {
                error = std::current_exception();
            }
            HandOver(&error);
        },
        Qt::BlockingQueuedConnection);
    TakeOver(&error);
    if (error)
        std::rethrow_exception(error);
}

void UIQueue(std::function<void()> proc)
{
    if (!proc)
        return;
    if (IsMainThread()) {
        proc();
        return;
    }
    HandOver(&queueToken);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [proc = std::move(proc)] {
            TakeOver(&queueToken);
            Guarded(proc);
        },
        Qt::QueuedConnection);
}

} // namespace resbok
