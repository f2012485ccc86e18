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
    // Declared last so it goes first: queued calls that still wait die with it.
    std::unique_ptr<QObject> context_;
};

} // namespace resbok::device
