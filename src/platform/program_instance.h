#pragma once
// One running copy of the program per user and computer. A second copy beside the first would
// keep its own journal, places register and quick purposes in memory and write over the first
// one's changes. So the first copy holds a name that only one process can hold: a Unix socket in
// the kernel's abstract namespace, named after the user's ID. No file, folder or environment
// variable enters into it, so no environment (su, ssh, cron, another runtime or cache folder)
// lets a second copy run, and the kernel frees the name when the holder ends, also when it was
// killed. The socket is also the way to the running copy: a second start hands its command line
// (the file that the file manager opened) over and ends.
//
// The first copy answers on a thread of its own, so that a copy whose window has closed but
// which still waits for the data folder can still say so truthfully.

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <memory>

namespace resbok::platform {

// What a start met.
struct InstanceClaim {
    enum Kind {
        First,       // no copy runs: this process holds the name and is the running copy now
        HandedOver,  // a running copy took the command line over; this process ends
        Finishing,   // a copy whose window has closed is still ending; wait for it (waitSocket)
        Foreign,     // the name is held by a process of another user: nothing handed over
        Failed,      // the name could neither be held nor reached: reason says why
    };
    Kind kind = Failed;
    pid_t holder = 0;   // the process holding the name, when known
    uid_t holderUid = 0;
    QString reason;     // Failed: the system's reason in Swedish
};

// "resbok.<uid>": the name of this user's running copy; tag (tests) is added to it.
QString InstanceName(const QString& tag = {});

class ProgramInstance {
public:
    explicit ProgramInstance(QString name = InstanceName());
    ~ProgramInstance();
    ProgramInstance(const ProgramInstance&) = delete;
    ProgramInstance& operator=(const ProgramInstance&) = delete;

    // Holds the name when nobody does; otherwise hands `arguments` (made absolute against the
    // current folder) to the copy that holds it. Called again after a Finishing claim ended.
    InstanceClaim claim(const QStringList& arguments);

    // After Finishing: a socket that becomes readable (closed) when the ending copy has ended,
    // or has gone back to running; then claim again. -1 otherwise.
    int waitSocket() const;

    // The running copy: what later starts hand over, called on the instance's own thread. What
    // arrives before a receiver is set is kept and given to it when it is set.
    void setReceiver(std::function<void(const QStringList& arguments)> receiver);
    // The running copy's window is closing or has closed: later starts are told the copy is
    // ending and wait for it (false: it stays open after all, the waiting starts hand over).
    void setClosing(bool closing);

    bool holds() const;

private:
    struct Listener;
    QString name_;
    std::unique_ptr<Listener> listener_;
    int waitFd_ = -1;
};

// Texts for the second start, in Swedish.
QString ProgramFinishingText(pid_t holder);
QString ProgramInstanceForeignText(const QString& name, uid_t holderUid, pid_t holder);
QString ProgramInstanceFailedText(const QString& name, const QString& reason);

} // namespace resbok::platform
