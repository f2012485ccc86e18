#pragma once
// Tells the main window that the computer is about to suspend, so that it can save and close
// the open journal first. It listens to the login manager's PrepareForSleep signal on the system
// bus and holds a delay inhibitor while it waits: the system sleeps once the handler has run and
// the inhibitor is released (or the login manager's delay runs out). After resume the inhibitor
// is taken again. Without a bus or a login manager the monitor exists and stays silent.
//
// Connected standby is never enabled here, so the display-off reason is never raised.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <cstdint>
#include <functional>

namespace resbok::platform {

enum class TPowerSuspendReason { psrSuspend, psrDisplayOff, psrPowerOff };

class TPowerMonitor : public QObject {
    Q_OBJECT

public:
    using TPowerSuspendEvent = std::function<void(TPowerMonitor*, TPowerSuspendReason)>;
    using TickFn = std::function<std::uint64_t()>;  // monotonic milliseconds

    // bus: the system bus in the program; tests pass a private bus with a fake login manager.
    explicit TPowerMonitor(QDBusConnection bus = QDBusConnection::systemBus(), TickFn tick = {},
                           QObject* parent = nullptr);
    ~TPowerMonitor() override;

    TPowerSuspendEvent OnSuspend;  // runs on the monitor's (the main) thread

    // One event to the handler: dropped within 5 s of the last delivered one; from another
    // thread the caller waits until the handler has run on the main thread.
    void DoSuspend(TPowerSuspendReason reason);

    // Whether a delay inhibitor is held now (the login manager answered Inhibit).
    bool HoldsInhibitor() const { return inhibitor_.isValid(); }
    bool IsListening() const { return listening_; }

private Q_SLOTS:
    void PrepareForSleep(bool start);

private:
    void takeInhibitor();
    void releaseInhibitor();
    void deliver(TPowerSuspendReason reason);
    // The event handed over from another thread, delivered on this object's thread.
    Q_INVOKABLE void deliverPending();

    QDBusConnection bus_;
    TickFn tick_;
    std::uint64_t FLastSuspendTick = 0;
    TPowerSuspendReason pendingReason_ = TPowerSuspendReason::psrSuspend;
    QDBusUnixFileDescriptor inhibitor_;
    bool listening_ = false;
};

// Connected standby (display off as a suspend) is a Windows notion; never enabled here.
inline bool IsConnectedStandbyEnabled() { return false; }

} // namespace resbok::platform
