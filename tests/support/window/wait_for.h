#pragma once
// Waiting in tests: runs the event loop until a condition holds or the deadline passes. The loop
// sleeps until an event arrives (a 5 ms timer wakes it to look at the condition again, for
// conditions that other threads change without posting an event), so a waiting test takes no
// processor time and many of them can run side by side on few cores. The deadline only bounds a
// failure, so it is generous.

#include "support/sanitizer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace resbok::test {

enum class DeferredDeletes { Keep, Run };

inline bool WaitFor(const std::function<bool()>& done, int ms = 10000,
                    DeferredDeletes deletes = DeferredDeletes::Keep)
{
    // Sanitized builds run several times slower, with several tests sharing each core.
    const QDeadlineTimer deadline(kSanitizedBuild ? ms * 4 : ms);
    QTimer wake;
    wake.start(5);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (deletes == DeferredDeletes::Run)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

} // namespace resbok::test
