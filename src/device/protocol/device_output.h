#pragma once
// Where the device-access object reports what it does: text lines, a progress bar and the
// journal-decoding messages. A window implements the three small target interfaces. Output
// made on the main thread is written at once; from any other thread it is queued to the main
// thread without waiting, and lands on whichever target is set when it runs.

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QObject;

namespace resbok::device {

class MemoTarget {
public:
    virtual ~MemoTarget() = default;
    virtual void appendLine(const QString& line) = 0;
};

class ProgressTarget {
public:
    virtual ~ProgressTarget() = default;
    virtual void setProgress(qint64 value, qint64 max) = 0;
};

class StatusTarget {
public:
    virtual ~StatusTarget() = default;
    virtual void addLine(const QString& line) = 0;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
};

class DeviceOutput {
public:
    // Progress updates closer together than this are dropped (first and last always pass).
    static constexpr qint64 ProgressIntervalMs = 50;

    DeviceOutput();
    ~DeviceOutput();
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;

    // The window changes the targets only while no device operation runs.
    void setMemo(MemoTarget* t) { memo_ = t; }
    void setBar(ProgressTarget* t) { bar_ = t; }
    void setStatus(StatusTarget* t) { status_ = t; }
    MemoTarget* memo() const { return memo_; }
    ProgressTarget* bar() const { return bar_; }
    StatusTarget* status() const { return status_; }

    void ShowMemo(const QString& s);
    void SetProgress(qint64 value, qint64 max);
    void AddStatus(const QString& s);
    void StatusBeginUpdate();
    void StatusEndUpdate();

    // While a share is open, progress is shown as one pass over the whole operation: what the
    // steps inside the share report (each from 0 to its own maximum) fills the fraction
    // [from, to] of the enclosing share (of the whole bar for the outermost one), and the bar
    // never moves back. See ProgressShare.
    void BeginShare(double from, double to);
    void EndShare();

    // Parks the targets so a following operation runs without visible output, and back.
    void HideVisual();
    void RestoreVisual();

private:
    template <typename Fn>
    void onMainThread(Fn&& fn);

    std::atomic<MemoTarget*> memo_{nullptr};
    std::atomic<ProgressTarget*> bar_{nullptr};
    std::atomic<StatusTarget*> status_{nullptr};
    MemoTarget* memoT_ = nullptr;
    ProgressTarget* barT_ = nullptr;
    StatusTarget* statusT_ = nullptr;
    std::mutex barMutex_;
    QElapsedTimer barSW_;
    // Open shares as fractions of the whole bar, innermost last; the furthest point shown.
    std::vector<std::pair<double, double>> shares_;
    double reached_ = 0;
    // Declared last so it goes first: queued calls that still wait die with it.
    std::unique_ptr<QObject> context_;
};

// One step of an operation that shows its progress as one pass: the step's own progress fills
// the fraction [from, to] of the enclosing share while this lives.
class ProgressShare {
public:
    ProgressShare(DeviceOutput& output, double from, double to) : output_(output) { output_.BeginShare(from, to); }
    ~ProgressShare() { output_.EndShare(); }
    ProgressShare(const ProgressShare&) = delete;
    ProgressShare& operator=(const ProgressShare&) = delete;

private:
    DeviceOutput& output_;
};

// The steps of one operation shown as one pass over the bar, each step taking a share as large
// as its weight: step(i) ends the step before and begins step i; done() shows the whole as
// finished. Whatever is still open ends with the plan.
class ProgressPlan {
public:
    ProgressPlan(DeviceOutput& output, std::vector<double> weights);
    ~ProgressPlan();
    ProgressPlan(const ProgressPlan&) = delete;
    ProgressPlan& operator=(const ProgressPlan&) = delete;

    void step(std::size_t i);
    void done();

private:
    DeviceOutput& output_;
    std::vector<double> weights_;
    double total_ = 0;
    bool stepOpen_ = false;
    bool open_ = true;
};

} // namespace resbok::device
