#pragma once
// The places register of the main window: the in-memory places array shared by every journal,
// the holds that readers and editors take on it, this instance's queue of changed places, and
// the places process that loads, reloads and writes "Places.bin".
//
// Every change of a place is made in memory under a hold and then queued with
// AddPlaceToChangeStream. Only the places process (PlacesProcess, run by the window's one-second
// timer on the main thread, and only while no hold is taken) touches the file: under the places
// lock file it loads the register the first time, reloads it when another instance has written
// the file, and merges the queue into a fresh read of the file and writes that.
//
// Holds and queueing may be used from any thread; PlacesProcess, WaitForPlacesToBeSaved and
// EndWork run on the main thread.

#include "journal/records/journal_file.h"
#include "journal/places/places_array.h"
#include "journal/places/places_file.h"
#include "journal/places/places_lock.h"
#include "journal/records/status_sink.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace resbok {

// What the places process is doing, for the small indicator on the main window.
enum class PlacesActivity { Idle, Busy, Reading, Writing };  // hidden, yellow, green, red

enum class PlacesWait {
    Hold,   // "Platseditordatabasen är låst från en annan dator, vänta..."
    Save,   // "Väntar på att Platseditor data kan sparas..."
};

// What the register needs from the window. Calls may come from any thread for Show/Cancelled
// (holds are taken on workers too); implementations reach the window through main-thread calls.
class PlacesUi {
public:
    virtual ~PlacesUi() = default;
    // Main thread only: handle pending window events, which lets the places timer run.
    virtual void ProcessMessages() = 0;
    virtual void ShowWaitWindow(PlacesWait which, bool show) = 0;
    // The user gave up waiting (the wait window's cancel button).
    virtual bool WaitCancelled(PlacesWait which) = 0;
    // Main thread: may this stale lock of another instance be removed? `question` is the text.
    virtual bool AskRemoveStaleLock(const QString& question) = 0;
    virtual void ShowPlacesActivity(PlacesActivity activity) = 0;
    // The places file exists but cannot be read; it is left as it is and nothing is written
    // over it until it can be read again.
    virtual void PlacesFileProblem(const QString& message) = 0;
    // Called on the worker whose read or write of the file has ended (SetFirstReadOnWorker,
    // SetReloadOnWorker, SetWriteOnWorker): the next places process run takes its outcome in, so
    // the window runs one soon. Never called once the register is gone.
    virtual void PlacesReadEnded() {}
    // Queued changes could not be written (a full disk, say): `message` says why, in Swedish.
    // Told once when writes begin to fail; they are tried again at a growing interval, and the
    // changes stay queued. Main thread.
    virtual void PlacesNotSaved(const QString& message) { (void)message; }
    // The first write that succeeded after failed ones. Main thread.
    virtual void PlacesSavedAgain(const QString& message) { (void)message; }
};

// What one run of the places process did.
enum class PlacesStep {
    Idle,       // nothing to do
    Skipped,    // a hold is taken or a run is under way
    Loaded,     // first load
    Reading,    // the file is read on a worker (first load or reload); a later run takes it in
    Writing,    // the queued changes are written on a worker; a later run takes the outcome in
    Reloaded,   // another instance had written the file
    Written,    // queued changes merged and written (or found already in the file)
    Locked,     // another instance holds the places lock
    Failed,     // unreadable file or failed write: the queue is kept for the next run
    Deferred,   // a failed write waits for its next try
};

struct PlacesTimings {
    std::chrono::milliseconds step {100};           // sleep between attempts of a wait
    std::chrono::milliseconds holdWindowAfter {3000};
    std::chrono::milliseconds saveWindowAfter {1001};
    // After a failed write the next try comes this much later, then twice as long after each
    // further failure, up to writeRetryMax (a full disk is not re-read and re-packed every second).
    std::chrono::milliseconds writeRetryFirst {5000};
    std::chrono::milliseconds writeRetryMax {60000};
    // How long the register's end waits for a read or write of the file that has not returned
    // (a reload of 100,000 places takes a few seconds on a busy machine).
    std::chrono::milliseconds endWait {10000};
};

class PlacesRegister {
public:
    // computerAndUser: "<computer>.<user>" of this instance, for its lock file name.
    PlacesRegister(const WorkingFolder& folder, const QString& computerAndUser, PlacesUi* ui = nullptr,
                   StatusSink* status = nullptr, PlacesTimings timings = {});
    ~PlacesRegister();
    PlacesRegister(const PlacesRegister&) = delete;
    PlacesRegister& operator=(const PlacesRegister&) = delete;

    // --- holds ---
    // Takes one hold on the array, waiting as long as needed (after a while the wait window is
    // shown). Exclusive holds are taken only while no other thread holds, and keep other threads
    // out until given back. False only when the user cancelled the wait.
    bool WaitForPlaceProcess(bool forceSingle);
    void DecPlacesBusy();

    // The array. Read it only under a hold; change records only under an exclusive hold (or
    // append through AddPlace), then queue them.
    PlacesArray& Places() { return places_; }
    const PlacesArray& Places() const { return places_; }

    // --- changes ---
    // Queues a changed place: raises its Version, sets Modified to now (in the caller's record)
    // and appends a copy to the queue. False only when takeHold was set and the wait was
    // cancelled; the record is then not queued.
    bool AddPlaceToChangeStream(PlacesStruct& place, bool takeHold);
    // Appends a new place (scope all journals, no dates) and queues it; false when the array
    // cannot grow or the hold wait was cancelled.
    bool AddPlace(float lat, float lon, double firstVisit, std::int32_t radius, const QString& name,
                  t_type travelType, bool callerHolds);
    // Appends a whole record (an imported place) and queues it; false as AddPlace.
    bool AppendPlace(PlacesStruct place, bool callerHolds);
    // Room for one more place; false when memory runs out.
    bool ReservePlaces(bool takeHold);

    // --- the places process ---
    PlacesStep PlacesProcess();
    // The first load reads and parses the file on a worker, so the main thread never waits for
    // it: the run that starts it returns Reading, and the first run after the read has ended
    // (PlacesUi::PlacesReadEnded) takes the places in with one move and returns Loaded. Holds
    // wait for that as for any first load. Off (the default), the run reads the file itself.
    void SetFirstReadOnWorker(bool onWorker) { firstReadOnWorker_ = onWorker; }
    // The write of the queued changes (read the file, merge, pack and write it: seconds for
    // 20,000 places) runs on a worker the same way: the run that starts it returns Writing, the
    // first run after it has ended takes the outcome in (the merged changes leave the queue).
    // Holds can be taken meanwhile: the write reads only the file and a copy of the queue.
    void SetWriteOnWorker(bool onWorker) { writeOnWorker_ = onWorker; }
    // The reload after another instance's write (read the file and merge the queued changes into
    // it) the same way: the run that starts it returns Reading, the first run after it has ended
    // takes the new array in (with the changes queued meanwhile) and returns Reloaded.
    void SetReloadOnWorker(bool onWorker) { reloadOnWorker_ = onWorker; }
    // Main thread: a write runs on a worker, or has ended and waits to be taken in.
    bool WriteInFlight() const { return writeJob_.valid(); }
    // Main thread: a read or write of the file runs on a worker, or waits to be taken in.
    bool FileWorkInFlight() const { return writeJob_.valid() || reloadJob_.valid() || firstReadJob_.valid(); }
    // Main thread, at the program's end: waits up to PlacesTimings::endWait, with the window's
    // events flowing, for a read or write of the file that runs on a worker. False when one has
    // not returned (a data folder that stopped answering): it is left to itself with its own
    // copies (the queue here stays as it is), the status memo says so, and the register does no
    // more work. The destructor does the same, silently and without events.
    bool EndWork();
    // Main thread only: returns when every queued change is written (true) or the user gave up
    // waiting (false).
    bool WaitForPlacesToBeSaved();

    // --- state ---
    bool MustSavePlaces() const;
    bool PlacesUpdated() const;
    void ClearPlacesUpdated();
    bool PlacesIsLoaded() const;
    // The working folder changed (a site archive was opened or closed): load again.
    void ResetLoaded();
    // True once after a reload; the window refills its place grid then.
    bool TakeReloadPlaces();
    std::size_t QueuedChanges() const;
    QString LockName() const { return lockName_; }

private:
    struct FileStamp {
        bool exists = false;
        qint64 mtimeNs = 0, size = 0;
        quint64 inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& path);
    FileStamp currentStamp() const;
    QString placesPath() const;

    bool tryHold(bool exclusive);
    bool takeLock();
    PlacesStep firstLoad();
    // What a read of the file on a worker gives the main thread.
    struct FirstRead {
        FileStamp stamp;
        PlacesArray places;
        PlacesReadResult read;
        std::vector<PlacesStruct> converted;   // records of another layout, for the queue
    };
    struct Reload {
        FileStamp stamp;
        PlacesArray places;                    // with the queued changes merged in
        PlacesReadResult read;
        std::size_t merged = 0;                // the queue's first entries, merged in
    };
    struct WorkerLink;
    static FirstRead readFirst(const WorkingFolder& folder, const QString& lockName);
    PlacesStep takeFirstRead(FirstRead read);
    PlacesStep reload(const FileStamp& stamp);
    static Reload readAgain(const WorkingFolder& folder, const QString& lockName, std::vector<PlacesStruct> pending,
                            const FileStamp& seen);
    PlacesStep takeReload(Reload read);
    void retire(PlacesArray old);
    // What a write did, taken in by the main thread (takeWrite).
    struct QueuedWrite {
        PlacesStep step = PlacesStep::Failed;
        std::size_t merged = 0;     // the queue's first entries, merged into the file
        FileStamp before;           // the file before the write
        FileStamp written;          // after it, when it was written
        bool unreadable = false;    // the file could not be read (or vanished): nothing written
        QString problem;            // why, for the user
        QString memo;               // a failed write's status-window line
    };
    PlacesStep writeQueued();
    static QueuedWrite writeFile(const WorkingFolder& folder, const QString& lockName,
                                 std::vector<PlacesStruct> pending, const FileStamp& known, WorkerLink* link);
    PlacesStep takeWrite(QueuedWrite done);
    bool endWork(bool tell);
    void queueLocked(PlacesStruct& place);
    void reportFileProblem(const QString& message, const FileStamp& stamp);
    void activity(PlacesActivity a);

    const WorkingFolder& folder_;
    QString lockName_;
    PlacesUi* ui_;
    StatusSink* status_;
    PlacesTimings timings_;

    mutable std::mutex lock_;   // guards everything below except places_
    PlacesArray places_;
    std::vector<PlacesStruct> queue_;
    bool placesUpdated_ = false;
    bool loaded_ = false;
    bool reloadPlaces_ = false;
    bool updating_ = false;
    std::uint32_t busy_ = 0;
    std::unordered_map<std::thread::id, std::uint32_t> holders_;
    std::thread::id exclusiveOwner_;

    // Main-thread state of the process.
    FileStamp fileStamp_;               // PlacesFileDT: the file as last read or written here
    FileStamp reportedProblem_;         // the file state the user was last told about
    bool problemReported_ = false;
    bool firstLoadUnread_ = false;      // the first load could not read the file: memory lacks it
    bool writeDue_ = false;             // reloaded with changes queued: the next run writes them
    std::set<QString> declinedLocks_;   // stale locks the user chose to keep (name and time)
    bool lockUnusable_ = false;         // the last takeLock found our lock's name unusable
    QString lockProblemTold_;           // why, as the user was last told

    // Failed writes in a row, and when the next may be tried (main thread).
    int failedWrites_ = 0;
    std::chrono::steady_clock::time_point nextWriteTry_ {};
    bool writeProblemTold_ = false;

    // The reads and writes of the file on workers (one at a time). Each works on its own copies
    // (folder, lock name, queue) and hands its outcome back through its future; what it shares
    // with the register (the window to call) outlives the register, so one that never returns
    // (a data folder that stopped answering) can be left behind when the program ends.
    bool firstReadOnWorker_ = false;
    bool reloadOnWorker_ = false;
    bool writeOnWorker_ = false;
    std::shared_ptr<WorkerLink> link_;
    std::future<FirstRead> firstReadJob_;
    std::future<Reload> reloadJob_;
    std::future<QueuedWrite> writeJob_;
    bool discardRead_ = false;          // ResetLoaded while a read ran: it read the folder as it was
    bool ended_ = false;                // EndWork: no more work
};

// RAII hold on the places array.
class PlacesHold {
public:
    PlacesHold(PlacesRegister& reg, bool exclusive) : reg_(reg), held_(reg.WaitForPlaceProcess(exclusive)) {}
    ~PlacesHold()
    {
        if (held_)
            reg_.DecPlacesBusy();
    }
    PlacesHold(const PlacesHold&) = delete;
    PlacesHold& operator=(const PlacesHold&) = delete;
    explicit operator bool() const { return held_; }

private:
    PlacesRegister& reg_;
    bool held_;
};

} // namespace resbok
