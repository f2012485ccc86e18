#include "mainwindow/main_thread.h"

#include "mainwindow/app_exception.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace resbok {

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
        [&] {
            try {
                proc();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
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
        QCoreApplication::instance(), [proc = std::move(proc)] { Guarded(proc); }, Qt::QueuedConnection);
}

} // namespace resbok
