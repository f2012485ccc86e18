#include "mainwindow/main_thread.h"

#include "mainwindow/app_exception.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

// Qt hands a call over to the main thread through its event queue, guarded by futex waits the
// thread sanitizer cannot see inside the uninstrumented Qt libraries. Under that sanitizer the
// hand-over is declared to it: what the caller did before posting happens before the call, and
// what the call did happens before a blocking caller goes on. Nothing changes in other builds.
#if defined(__SANITIZE_THREAD__)
#define RESBOK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RESBOK_TSAN 1
#endif
#endif

#ifdef RESBOK_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace resbok {

namespace {

#ifdef RESBOK_TSAN
void handOver(void* token) { __tsan_release(token); }
void takeOver(void* token) { __tsan_acquire(token); }
#else
void handOver(void*) {}
void takeOver(void*) {}
#endif

// The event queue of the main thread, as one synchronisation point for queued calls.
char queueToken;

// Captured by the blocking call's function object: Qt destroys that object in the calling
// thread once the main thread has run it, before the caller's own code goes on, so the caller
// takes over the main thread's work already when the object is destroyed.
struct TakeOverAtDestruction {
    void* token;
#ifdef RESBOK_TSAN
    ~TakeOverAtDestruction() { takeOver(token); }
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
    handOver(&error);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&, guard = TakeOverAtDestruction{&error}] {
            (void)guard;
            takeOver(&error);
            try {
                proc();
            } catch (...) {
                error = std::current_exception();
            }
            handOver(&error);
        },
        Qt::BlockingQueuedConnection);
    takeOver(&error);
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
    handOver(&queueToken);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [proc = std::move(proc)] {
            takeOver(&queueToken);
            Guarded(proc);
        },
        Qt::QueuedConnection);
}

} // namespace resbok
