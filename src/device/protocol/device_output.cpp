#include "device/protocol/device_output.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace resbok::device {

namespace {

bool onMainThreadNow()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace

DeviceOutput::DeviceOutput() : context_(std::make_unique<QObject>())
{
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

void DeviceOutput::SetProgress(qint64 value, qint64 max)
{
    if (bar_ == nullptr)
        return;
    {
        std::lock_guard lock(barMutex_);
        if (value > 0 && value < max && barSW_.elapsed() < ProgressIntervalMs)
            return;
        barSW_.restart();
    }
    onMainThread([this, value, max] {
        if (ProgressTarget* t = bar_)
            t->setProgress(value, max);
    });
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
