#include "mainwindow/main_thread.h"

#include "mainwindow/app_exception.h"
#include "platform/thread_handover.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

// Qt hands a call over to the main thread through its event queue, guarded by futex waits the
// thread sanitizer cannot see inside the uninstrumented Qt libraries: the calls are posted as
// PostedCall, which declares the hand-over to that sanitizer both ways. Nothing changes in other
// builds.

namespace resbok {

using platform::PostedCall;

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
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        PostedCall([&] {
            try {
                proc();
            } catch (...) {
                error = std::current_exception();
            }
            platform::HandOver(&error);
        }),
        Qt::BlockingQueuedConnection);
    // What the call did, the error among it, comes before this thread goes on.
    platform::TakeOver(&error);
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
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), PostedCall([proc = std::move(proc)] { Guarded(proc); }), Qt::QueuedConnection);
}

} // namespace resbok
