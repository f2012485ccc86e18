/*
 * Drives DeviceOutput from the main thread and from a worker thread, and checks what reaches a
 * recording sink. Main-thread calls write to the target directly, while worker calls leave work in
 * the main thread's queue, so nothing arrives until processEvents runs. Queued work goes to the
 * target set at that moment, and it is dropped if the DeviceOutput is gone by then.
 */
#include "device/protocol/device_output.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace resbok::device;

namespace {

// Serves as all three targets at once. The begin and end markers share the status list with the
// lines, so their order can be compared too.
struct RecordingSink : MemoTarget, ProgressTarget, StatusTarget {
    void appendLine(const QString& line) override { memo << line; }
    void setProgress(qint64 value, qint64 max) override { progress.push_back({value, max}); }
    void addLine(const QString& line) override { status << line; }
    void beginUpdate() override { status << "<begin>"; }
    void endUpdate() override { status << "<end>"; }

    QStringList memo, status;
    std::vector<std::pair<qint64, qint64>> progress;
};

// Joins before returning, so the calls in fn are finished and the lambdas may capture locals by
// reference.
template <typename Fn>
void onWorker(Fn fn)
{
    std::thread worker(fn);
    worker.join();
}

} // namespace

TEST(DeviceOutput, MainThreadWritesAtOnce)
{
    DeviceOutput out;
    RecordingSink sink;
    out.ShowMemo("dropped: no memo yet");
    out.setMemo(&sink);
    out.setStatus(&sink);
    out.ShowMemo("Ansluten");
    out.ShowMemo(""); // an empty line adds nothing
    out.StatusBeginUpdate();
    out.AddStatus("rad");
    out.StatusEndUpdate();
    EXPECT_EQ(sink.memo, QStringList{"Ansluten"});
    EXPECT_EQ(sink.status, (QStringList{"<begin>", "rad", "<end>"}));

    out.HideVisual();
    // Lost for good: RestoreVisual does not replay what was written while hidden.
    out.ShowMemo("hidden");
    out.RestoreVisual();
    out.ShowMemo("shown");
    EXPECT_EQ(sink.memo, (QStringList{"Ansluten", "shown"}));
}

TEST(DeviceOutput, WorkerOutputIsQueuedInOrderToTheTargetSetWhenItRuns)
{
    DeviceOutput out;
    RecordingSink first, second;
    out.setMemo(&first);
    onWorker([&] {
        for (int i = 0; i < 5; ++i)
            out.ShowMemo(QString::number(i));
    });
    EXPECT_TRUE(first.memo.isEmpty()); // nothing until the main thread runs its queue

    out.setMemo(&second);
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.memo.isEmpty());
    EXPECT_EQ(second.memo, (QStringList{"0", "1", "2", "3", "4"}));

    // Output made while no target is set is not queued at all.
    out.setMemo(nullptr);
    onWorker([&] { out.ShowMemo("lost"); });
    // A target is back before the queue runs, so a line that had been queued would show up here as
    // a sixth entry.
    out.setMemo(&second);
    QCoreApplication::processEvents();
    EXPECT_EQ(second.memo.size(), 5);
}

TEST(DeviceOutput, QueuedOutputDiesWithTheObject)
{
    RecordingSink sink;
    {
        DeviceOutput out;
        out.setMemo(&sink);
        // The sink outlives this scope but out does not, so the line is still queued when its
        // sender is destroyed.
        onWorker([&] { out.ShowMemo("late"); });
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.memo.isEmpty());
}

TEST(DeviceOutput, ProgressIsRateLimitedButKeepsFirstAndLast)
{
    DeviceOutput out;
    RecordingSink sink;
    out.setBar(&sink);
    onWorker([&] {
        for (int i = 0; i <= 100; ++i)
            out.SetProgress(i, 100);
    });
    QCoreApplication::processEvents();
    ASSERT_GE(sink.progress.size(), 2u);
    // 101 calls were made, so fewer entries prove that some were skipped.
    EXPECT_LT(sink.progress.size(), 101u);
    EXPECT_EQ(sink.progress.front(), (std::pair<qint64, qint64>{0, 100}));
    EXPECT_EQ(sink.progress.back(), (std::pair<qint64, qint64>{100, 100}));
}
