// Calls posted from a worker to the main thread through Qt's event queue. The main thread here
// never waits in its event loop: it runs the posted events itself, so nothing orders the two
// threads but the posted call's own hand-over (an event loop woken through its descriptor would
// order them by that). In the thread sanitizer's run, an undeclared hand-over is a report.

#include "platform/thread_handover.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using resbok::platform::PostedCall;

namespace {

// Runs the main thread's posted events until `done` or the deadline; the flag is relaxed, so it
// orders nothing between the threads.
bool RunPostedEventsUntil(const std::atomic<bool>& done)
{
    const QDeadlineTimer deadline(30000);
    while (!done.load(std::memory_order_relaxed)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::sendPostedEvents();
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace

TEST(PostedCall, CarriesWhatTheWorkerWroteToTheCallAndWhatTheCallWroteBackToAWaitingWorker)
{
    QObject context;
    std::string before;          // written by the worker before it posts
    std::string seenQueued;      // written by the queued call
    std::string seenBlocking;    // written by the blocking call
    std::string after;           // written by the blocking call, read by the worker once it returns
    std::string workerSaw;
    std::atomic<bool> done {false};
    std::thread worker([&] {
        before = "från arbetaren";
        QMetaObject::invokeMethod(
            &context, PostedCall([&, copy = before] { seenQueued = copy + " (köad)"; }), Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &context,
            PostedCall([&] {
                seenBlocking = before;
                after = "från huvudtråden";
            }),
            Qt::BlockingQueuedConnection);
        workerSaw = after;
        done.store(true, std::memory_order_relaxed);
    });
    const bool finished = RunPostedEventsUntil(done);
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(seenQueued, "från arbetaren (köad)");
    EXPECT_EQ(seenBlocking, "från arbetaren");
    EXPECT_EQ(workerSaw, "från huvudtråden");
}

TEST(PostedCall, ACallWhoseReceiverIsGoneIsDestroyedUnrunOnTheReceiversThread)
{
    auto context = std::make_unique<QObject>();
    QObject* const receiver = context.get();
    bool ran = false;
    std::atomic<bool> posted {false};
    std::thread worker([&] {
        // The call holds a string the worker made; the main thread frees it with the call.
        QMetaObject::invokeMethod(
            receiver, PostedCall([&ran, text = std::string(64, 'x')] { ran = !text.empty(); }),
            Qt::QueuedConnection);
        posted.store(true, std::memory_order_relaxed);
    });
    const QDeadlineTimer deadline(30000);
    while (!posted.load(std::memory_order_relaxed) && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    const bool wasPosted = posted.load(std::memory_order_relaxed);
    context.reset();  // drops the posted call
    QCoreApplication::sendPostedEvents();
    worker.join();
    ASSERT_TRUE(wasPosted);
    EXPECT_FALSE(ran);
}
