/*
 * Passes text, progress and status lines from working code to the window's targets on the main
 * thread. Each output call first checks that a target is set, then hands over a small function
 * that reads the target again when it runs. Progress is first scaled through a stack of nested
 * shares and thinned by time. ProgressPlan keeps that stack in order by holding one share for
 * itself and one for its current step.
 */
#include "device/protocol/device_output.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>

namespace resbok::device {

namespace {

// Progress inside shares is reported as a part of this many.
constexpr qint64 kShareScale = 1000000;

bool onMainThreadNow()
{
    // Without an application object there is no main thread to queue to, so output is made
    // directly on the caller's thread.
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace

DeviceOutput::DeviceOutput() : context_(std::make_unique<QObject>())
{
    // Queued calls run in the thread context_ belongs to, so it must be the application's even
    // when this object is made in a worker.
    if (QCoreApplication* app = QCoreApplication::instance(); app && context_->thread() != app->thread())
        context_->moveToThread(app->thread());
    barSW_.start();
}

DeviceOutput::~DeviceOutput() = default;

template <typename Fn>
void DeviceOutput::onMainThread(Fn&& fn)
{
    if (onMainThreadNow())
        fn();
    else
        QMetaObject::invokeMethod(context_.get(), std::forward<Fn>(fn), Qt::QueuedConnection);
}

void DeviceOutput::ShowMemo(const QString& s)
{
    if (s.isEmpty() || memo_ == nullptr)
        return;
    onMainThread([this, s] {
        if (MemoTarget* t = memo_)
            t->appendLine(s);
    });
}

void DeviceOutput::BeginShare(double from, double to)
{
    std::lock_guard lock(barMutex_);
    // A nested share is cut out of its parent: [0.5, 1] inside [0.2, 0.6] becomes [0.4, 0.6]. An
    // outermost share starts a new pass, so the furthest point goes back to 0.
    const auto [lo, hi] = shares_.empty() ? std::pair(0.0, 1.0) : shares_.back();
    if (shares_.empty())
        reached_ = 0;
    shares_.emplace_back(lo + (hi - lo) * std::clamp(from, 0.0, 1.0), lo + (hi - lo) * std::clamp(to, 0.0, 1.0));
}

void DeviceOutput::EndShare()
{
    std::lock_guard lock(barMutex_);
    if (!shares_.empty())
        shares_.pop_back();
}

void DeviceOutput::SetProgress(qint64 value, qint64 max)
{
    if (bar_ == nullptr)
        return;
    {
        std::lock_guard lock(barMutex_);
        if (!shares_.empty()) {
            // Shown as the point the step has reached within its share of the whole.
            const auto [lo, hi] = shares_.back();
            const double part = max > 0 ? std::clamp(double(value) / double(max), 0.0, 1.0) : 0.0;
            // Half of a step in the share [0.2, 0.6] gives 0.4, passed on as 400000 of 1000000.
            const double whole = lo + (hi - lo) * part;
            if (whole < reached_)
                return;
            reached_ = whole;
            max = kShareScale;
            value = qint64(whole * double(kShareScale) + 0.5);
        }
        if (value > 0 && value < max && barSW_.elapsed() < ProgressIntervalMs)
            return;
        barSW_.restart();
    }
    // barMutex_ is released by now: on the main thread the target runs right here, and a call from
    // it back into SetProgress would otherwise deadlock.
    onMainThread([this, value, max] {
        if (ProgressTarget* t = bar_)
            t->setProgress(value, max);
    });
}

ProgressPlan::ProgressPlan(DeviceOutput& output, std::vector<double> weights)
    : output_(output), weights_(std::move(weights))
{
    for (double w : weights_)
        total_ += std::max(w, 0.0);
    output_.BeginShare(0.0, 1.0);
}

ProgressPlan::~ProgressPlan()
{
    if (stepOpen_)
        output_.EndShare();
    if (open_)
        output_.EndShare();
}

void ProgressPlan::step(std::size_t i)
{
    if (!open_)
        return;
    if (stepOpen_)
        output_.EndShare();
    // With weights 1 and 3, step(1) gets from = 1 and to = 4 of 4, the share [0.25, 1]. Negative
    // weights count as 0, and an index past the end gives an empty share at the end.
    double from = 0;
    for (std::size_t k = 0; k < i && k < weights_.size(); ++k)
        from += std::max(weights_[k], 0.0);
    const double to = from + (i < weights_.size() ? std::max(weights_[i], 0.0) : 0.0);
    output_.BeginShare(total_ > 0 ? from / total_ : 0.0, total_ > 0 ? to / total_ : 0.0);
    stepOpen_ = true;
}

void ProgressPlan::done()
{
    if (stepOpen_)
        output_.EndShare();
    stepOpen_ = false;
    if (!open_)
        return;
    // The step's share is closed first, so 1 of 1 means the end of the plan's own share.
    output_.SetProgress(1, 1);
    output_.EndShare();
    open_ = false;
}

void DeviceOutput::AddStatus(const QString& s)
{
    if (status_ == nullptr)
        return;
    onMainThread([this, s] {
        if (StatusTarget* t = status_)
            t->addLine(s);
    });
}

void DeviceOutput::StatusBeginUpdate()
{
    if (status_ == nullptr)
        return;
    onMainThread([this] {
        if (StatusTarget* t = status_)
            t->beginUpdate();
    });
}

void DeviceOutput::StatusEndUpdate()
{
    if (status_ == nullptr)
        return;
    onMainThread([this] {
        if (StatusTarget* t = status_)
            t->endUpdate();
    });
}

void DeviceOutput::HideVisual()
{
    memoT_ = memo_.exchange(nullptr);
    barT_ = bar_.exchange(nullptr);
    statusT_ = status_.exchange(nullptr);
}

void DeviceOutput::RestoreVisual()
{
    memo_ = memoT_;
    bar_ = barT_;
    status_ = statusT_;
}

} // namespace resbok::device
