/*
 * Claims one name for the program by binding an abstract Unix socket; a start that finds the name
 * bound connects to it instead, sends its arguments and reads a one-byte answer. A successful
 * claim starts a Listener, whose thread accepts later starts, checks their user, reads the request
 * and answers with T or F. The owner and that thread share the flags, the receiver and the pending
 * arguments under one mutex, and an eventfd wakes the thread out of poll when a flag has changed.
 * The thread has to be stopped and joined before its descriptors are closed, which the destructor
 * does.
 */
#include "platform/program_instance.h"

#include "platform/system_error_text.h"

#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace resbok::platform {

namespace {

// What a second start sends: this line, then each argument in UTF-8 ended by a NUL.
constexpr char kMagic[] = "RESBOK-ARGUMENTS 1\n";
constexpr char kTaken = 'T';      // the running copy has the arguments
constexpr char kFinishing = 'F';  // its window has closed; it is still ending
// 1 048 576 bytes, magic line included; readRequest gives up as soon as it has gathered more,
// which bounds the memory one connection can take.
constexpr std::size_t kMaxRequest = 1 << 20;
constexpr int kRequestMs = 2000;  // a start that connects and sends nothing is not waited for
constexpr int kAnswerMs = 10000;  // the running copy answers on a thread of its own

// The length belongs to the address: an abstract name is not ended by a NUL, so the kernel
// compares exactly the bytes that the length covers.
struct Address {
    sockaddr_un addr {};
    socklen_t length = 0;
};

Address abstractAddress(const QString& name)
{
    Address a;
    a.addr.sun_family = AF_UNIX;
    // One byte of sun_path goes to the leading NUL, and a longer name is cut without notice. Two
    // names that differ only after the cut would be the same socket.
    const QByteArray bytes = name.toUtf8().left(int(sizeof(a.addr.sun_path)) - 1);
    // A leading NUL puts the name in the abstract namespace: no file, freed with its socket.
    a.addr.sun_path[0] = '\0';
    std::memcpy(a.addr.sun_path + 1, bytes.constData(), std::size_t(bytes.size()));
    // For "resbok.1000" this is 2 + 1 + 11 = 14 bytes. With sizeof(sockaddr_un) instead, the
    // trailing zeros would become part of the name.
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(bytes.size()));
    return a;
}

// The kernel records these credentials itself, at connect for the accepting side and at listen for
// the connecting side, so the peer has no say in them. False leaves errno set for the caller.
bool peerOf(int fd, ucred& who)
{
    socklen_t length = sizeof(who);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &length) == 0;
}

// Waits for fd to be readable (or closed); false on timeout.
bool readable(int fd, int timeoutMs)
{
    // The end is fixed once, so a signal does not lengthen the wait: interrupted after 3000 of
    // 10000 ms, the next poll gets about 7000.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Held at 0 or above, because poll takes a negative timeout as a wait without end.
        const int r = ::poll(&p, 1, int(std::max<long long>(0, left.count())));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// A stream socket may take only part of the bytes, so each send goes on from done. MSG_NOSIGNAL
// makes a vanished peer an ordinary error here; without it SIGPIPE would end the process. After
// false, some of the bytes may already have gone out.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, std::size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads until the sender shuts down its writing side. Timeout, read error, too many bytes, a wrong
// first line or a last argument without its NUL give nullopt; the magic line alone is a valid
// request and gives an empty list.
std::optional<QStringList> readRequest(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    // The limit covers the whole request and not each recv, so a sender that trickles single bytes
    // is still dropped after 2000 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readable(fd, int(left.count())))
            return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        bytes.append(buffer, n);
        if (std::size_t(bytes.size()) > kMaxRequest)
            return std::nullopt;
    }
    const QByteArray magic(kMagic);
    if (!bytes.startsWith(magic))
        return std::nullopt;
    bytes.remove(0, magic.size());
    QStringList arguments;
    qsizetype from = 0;
    while (from < bytes.size()) {
        // For the bytes a, NUL, b, c, NUL the first NUL is at 1 and gives "a"; from becomes 2, the
        // next NUL at 4 gives "bc", and from = 5 ends the loop.
        const qsizetype nul = bytes.indexOf('\0', from);
        if (nul < 0)
            return std::nullopt;
        arguments << QString::fromUtf8(bytes.constData() + from, nul - from);
        from = nul + 1;
    }
    return arguments;
}

} // namespace

QString InstanceName(const QString& tag)
{
    // The tag is joined on as it is, without a separator: user 1000 and ".test" give
    // "resbok.1000.test".
    return QStringLiteral("resbok.%1").arg(::getuid()) + tag;
}

// ---------------------------------------------------------------------------------------------
// The running copy's side: a thread that accepts later starts and answers them.

struct ProgramInstance::Listener {
    // Both descriptors are set before the thread starts and closed after it has been joined, so
    // the thread uses them without the lock.
    int listenFd = -1;
    int wakeFd = -1;
    std::thread thread;

    std::mutex mutex;  // guards the four below
    bool closing = false;
    bool stop = false;
    // Called with the mutex held, from serve and from setReceiver. It must not call setReceiver or
    // setClosing itself, since both lock the same non-recursive mutex.
    std::function<void(const QStringList&)> receiver;
    std::vector<QStringList> pending;

    std::vector<int> waiting;  // starts told that this copy is ending (the thread's own)

    // The eventfd stays readable until it is read, so a wake sent before the thread reaches poll
    // is not lost. Several wakes before one read merge into one.
    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof(one));
    }

    // The close is itself the message: the start's waitSocket reaches end of file and it can claim
    // again. The list has no lock, so call this on the listener's thread or after it has been
    // joined.
    void releaseWaiting()
    {
        for (int fd : waiting)
            ::close(fd);
        waiting.clear();
    }

    // Handles one connection at a time on the listener's thread and closes fd on each path but
    // one, where it goes into waiting. Starts that arrive meanwhile stay in the listen queue.
    void serve(int fd)
    {
        // Only this user's own starts hand files over.
        ucred who {};
        if (!peerOf(fd, who) || who.uid != ::getuid()) {
            ::close(fd);
            return;
        }
        const std::optional<QStringList> arguments = readRequest(fd);
        if (!arguments) {
            ::close(fd);
            return;
        }
        // The closing test and the hand-over share one lock, so setClosing(true) takes effect
        // either before this start, which then gets F, or after its arguments have been delivered
        // or queued.
        std::unique_lock lock(mutex);
        if (closing) {
            lock.unlock();
            // The connection stays open: it closes when this process ends (or the window stays
            // after all), which is what the waiting start watches.
            if (writeAll(fd, QByteArray(1, kFinishing)))
                waiting.push_back(fd);
            else
                ::close(fd);
            return;
        }
        if (receiver)
            receiver(*arguments);
        else
            pending.push_back(*arguments);
        // The answer goes out only once the arguments are delivered or queued, so a start that
        // reads T can end without losing them. It is sent outside the lock, so that a slow peer
        // does not hold up setReceiver or setClosing.
        lock.unlock();
        writeAll(fd, QByteArray(1, kTaken));
        ::close(fd);
    }

    void run()
    {
        for (;;) {
            // Built anew each turn because waiting changes. Places 0 and 1 are fixed and the
            // waiting starts follow from 2. The poll has no timeout, so a changed flag is noticed
            // through wakeFd.
            std::vector<pollfd> fds {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            for (int fd : waiting)
                fds.push_back({fd, POLLIN, 0});  // the waiting start gave up: hang-up
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents) {
                // The read sets the counter back to 0; otherwise poll would return at once on
                // every turn.
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof(count));
                bool running;
                {
                    std::lock_guard lock(mutex);
                    if (stop)
                        return;
                    running = !closing;
                }
                if (running)
                    releaseWaiting();  // they come again and hand their files over
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents) {
                    ::close(fds[i].fd);
                    std::erase(waiting, fds[i].fd);
                }
            }
            if (fds[0].revents & POLLIN) {
                // SOCK_CLOEXEC keeps the connection out of programs started from here. A child
                // that inherited it would hold it open after this copy had ended, and the waiting
                // start would go on waiting.
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    serve(fd);
            }
        }
    }
};

ProgramInstance::ProgramInstance(QString name) : name_(std::move(name)) {}

// The order matters: stop is set under the lock, the wake gets the thread out of poll, and only
// after join may waiting and the descriptors be touched. The join lasts as long as a request being
// served. Closing listenFd frees the name.
ProgramInstance::~ProgramInstance()
{
    if (listener_) {
        {
            std::lock_guard lock(listener_->mutex);
            listener_->stop = true;
        }
        listener_->wake();
        listener_->thread.join();
        listener_->releaseWaiting();
        ::close(listener_->listenFd);
        ::close(listener_->wakeFd);
    }
    if (waitFd_ >= 0)
        ::close(waitFd_);
}

bool ProgramInstance::holds() const
{
    return listener_ != nullptr;
}

int ProgramInstance::waitSocket() const
{
    return waitFd_;
}

// Has no effect before a claim has returned First, as there is no listener to keep the receiver.
// An empty receiver makes later arguments queue up again.
void ProgramInstance::setReceiver(std::function<void(const QStringList&)> receiver)
{
    if (!listener_)
        return;
    std::lock_guard lock(listener_->mutex);
    listener_->receiver = std::move(receiver);
    // Queued arguments are delivered in order of arrival, on the caller's thread. The lock is held
    // throughout, so a start served meanwhile comes after them.
    if (listener_->receiver) {
        for (const QStringList& arguments : listener_->pending)
            listener_->receiver(arguments);
        listener_->pending.clear();
    }
}

// New connections read the flag in serve; the wake is for false, when the thread may be asleep in
// poll with starts in waiting to release.
void ProgramInstance::setClosing(bool closing)
{
    if (!listener_)
        return;
    {
        std::lock_guard lock(listener_->mutex);
        listener_->closing = closing;
    }
    listener_->wake();
}

// Tries to become the holder, and otherwise talks to the one there is, with a new socket each
// round. When this object already holds the name it returns First at once. On First the arguments
// are not used.
InstanceClaim ProgramInstance::claim(const QStringList& arguments)
{
    if (waitFd_ >= 0) {
        ::close(waitFd_);
        waitFd_ = -1;
    }
    if (listener_)
        return {InstanceClaim::First, ::getpid(), ::getuid(), {}};
    const Address address = abstractAddress(name_);
    QByteArray request(kMagic);
    // Resolved here because the running copy may have another current folder: "a.txt" from /home/u
    // is sent as "/home/u/a.txt". Each argument is taken for a file path.
    for (const QString& argument : arguments)
        request += QDir::current().absoluteFilePath(argument).toUtf8() + '\0';

    // The holder may end between a refused bind and the connect: then the name is free again.
    for (int round = 0;; ++round) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return {InstanceClaim::Failed, 0, 0, SystemErrorText(errno)};
        // The bind is both test and claim in one step: of several starts at the same moment one
        // succeeds and the others get EADDRINUSE.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) == 0) {
            if (::listen(fd, 16) != 0) {
                // Kept before close, which may overwrite errno.
                const int error = errno;
                ::close(fd);
                return {InstanceClaim::Failed, 0, 0, SystemErrorText(error)};
            }
            auto listener = std::make_unique<Listener>();
            listener->listenFd = fd;
            listener->wakeFd = ::eventfd(0, EFD_CLOEXEC);
            if (listener->wakeFd < 0) {
                const int error = errno;
                ::close(fd);
                return {InstanceClaim::Failed, 0, 0, SystemErrorText(error)};
            }
            // The thread gets the plain pointer, which stays valid when the unique_ptr is moved
            // into listener_, since the Listener itself does not move.
            Listener* l = listener.get();
            listener->thread = std::thread([l] { l->run(); });
            listener_ = std::move(listener);
            return {InstanceClaim::First, ::getpid(), ::getuid(), {}};
        }
        int error = errno;
        if (error != EADDRINUSE) {
            ::close(fd);
            return {InstanceClaim::Failed, 0, 0, SystemErrorText(error)};
        }
        // Another process holds the name: a socket of our own connects to it.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) != 0) {
            error = errno;
            ::close(fd);
            // A name that is gone and one that is bound but not yet listening both give
            // ECONNREFUSED. If every round ends here, 100 pauses of 10 ms make about a second
            // before Failed.
            if ((error == ECONNREFUSED || error == EINTR) && round < 100) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;  // it ended meanwhile, or is just binding
            }
            return {InstanceClaim::Failed, 0, 0, SystemErrorText(error)};
        }
        ucred who {};
        if (!peerOf(fd, who)) {
            error = errno;
            ::close(fd);
            return {InstanceClaim::Failed, 0, 0, SystemErrorText(error)};
        }
        if (who.uid != ::getuid()) {
            // Nothing of ours goes to another user's process.
            ::close(fd);
            return {InstanceClaim::Foreign, who.pid, who.uid, {}};
        }
        // The shutdown marks the end of the request; without it readRequest would wait out its
        // 2000 ms and drop it. The reading direction stays open for the answer.
        if (!writeAll(fd, request) || ::shutdown(fd, SHUT_WR) != 0) {
            error = errno;
            ::close(fd);
            if (round < 100)
                continue;  // it ended while we wrote
            return {InstanceClaim::Failed, who.pid, who.uid, SystemErrorText(error)};
        }
        // Requests are served one by one at up to 2 s each, so 10 s still leaves room for four
        // slow starts ahead of this one.
        if (!readable(fd, kAnswerMs)) {
            ::close(fd);
            return {InstanceClaim::Failed, who.pid, who.uid,
                    QStringLiteral("Resbok (process %1) svarar inte").arg(who.pid)};
        }
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n == 1 && answer == kTaken) {
            ::close(fd);
            return {InstanceClaim::HandedOver, who.pid, who.uid, {}};
        }
        if (n == 1 && answer == kFinishing) {
            // Kept open on purpose: its end of file is what waitSocket offers to watch. The next
            // claim or the destructor closes it.
            waitFd_ = fd;
            return {InstanceClaim::Finishing, who.pid, who.uid, {}};
        }
        ::close(fd);
        if (round < 100)
            continue;  // it ended before it answered
        return {InstanceClaim::Failed, who.pid, who.uid, QStringLiteral("oväntat svar")};
    }
}

QString ProgramFinishingText(pid_t holder)
{
    return QStringLiteral("Resbok håller på att avslutas: programmet som körde (process %1) skriver ännu sina sista "
                          "ändringar i datamappen, också om dess fönster redan har stängts. Resbok startar så snart "
                          "det är klart.\n\n"
                          "Om datamappen ligger på en nätverksenhet som har slutat svara blir det klart först när "
                          "den svarar igen eller när processen avslutas.")
        .arg(holder);
}

QString ProgramInstanceForeignText(const QString& name, uid_t holderUid, pid_t holder)
{
    return QStringLiteral("Resbok kan inte ta reda på om programmet redan körs under ditt namn på den här datorn: "
                          "namnet \"%1\", som Resbok håller medan programmet körs, hålls av en process som tillhör en "
                          "annan användare (användar-id %2, process %3).\n\n"
                          "Två Resbok som arbetar samtidigt i samma datamapp skriver över varandras ändringar. "
                          "Starta ändå?")
        .arg(name)
        .arg(holderUid)
        .arg(holder);
}

// Both values go in through one arg call, so a "%1" inside the name or the reason is left as it
// stands.
QString ProgramInstanceFailedText(const QString& name, const QString& reason)
{
    return QStringLiteral("Resbok kan inte ta reda på om programmet redan körs under ditt namn på den här datorn "
                          "(namnet \"%1\"): %2.\n\n"
                          "Två Resbok som arbetar samtidigt i samma datamapp skriver över varandras ändringar. "
                          "Starta ändå?")
        .arg(name, reason);
}

} // namespace resbok::platform
