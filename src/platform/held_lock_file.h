#pragma once
// A lock file that stays held while its holder runs. The file is created exclusively as before
// and then kept open with an exclusive lock on it (an open file description lock: two holds in
// one process exclude each other just as two programs do). The file's name says who holds it;
// the lock says whether that holder still runs. So a file that a crashed program left under
// one's own name can be taken over, while one that a running program under the same name holds
// (a second copy of the program by the same user) is busy.

#include <QString>

namespace resbok::platform {

class HeldLockFile {
public:
    enum class Take {
        Created,     // the file did not exist; it is ours now
        TakenOver,   // a file nobody held (left by a program that ended): ours now
        Busy,        // a running holder has it; nothing was changed
        Failed       // the file could not be made or opened, or what the name names is no
                     // lock file of ours (a symbolic link, a folder): reason() says why
    };

    HeldLockFile() = default;
    ~HeldLockFile() { release(); }
    HeldLockFile(HeldLockFile&& other) noexcept;
    HeldLockFile& operator=(HeldLockFile&& other) noexcept;
    HeldLockFile(const HeldLockFile&) = delete;
    HeldLockFile& operator=(const HeldLockFile&) = delete;

    // Takes the lock file at path (any hold of this object is given back first).
    Take take(const QString& path);
    bool held() const { return fd_ >= 0; }
    const QString& path() const { return path_; }
    // Why the last take failed, in Swedish (the system's reason, or what the name names).
    const QString& reason() const { return reason_; }
    // Whether the name still names the file this object holds (not removed or replaced since).
    bool stillNamed() const;
    // Removes the file, then lets the lock go. In this order, nobody can take over a file that
    // is about to be removed under its new holder.
    void release();
    // Lets the lock go and leaves the file (it is no longer ours to remove).
    void forget();

private:
    int fd_ = -1;
    QString path_;
    QString reason_;
};

// The lock files this program holds, by path, for holds that pass between threads and calls by
// name (the journal locks, the places lock). Any thread.
namespace held_locks {

enum class Take {
    Created,     // made now
    Own,         // this program holds it already
    TakenOver,   // left by a program that ended; held now
    Busy,        // another running holder has it
    Failed
};
// reason (when given) receives why a take failed, in Swedish.
Take take(const QString& path, QString* reason = nullptr);
// Removes the file and lets the lock go. A path this program does not hold: its file is removed
// only when no running program holds it (a crash's leftover).
void release(const QString& path);
// Lets the lock go and leaves the file as it is.
void forget(const QString& path);

} // namespace held_locks

} // namespace resbok::platform
