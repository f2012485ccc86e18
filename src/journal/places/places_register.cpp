#include "journal/places/places_register.h"

#include "journal/records/date_time.h"
#include "journal/places/place_merge.h"
#include "journal/places/places_file.h"
#include "journal/records/text_field.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace resbok {

namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The pause between two looks of a wait. The window thread turns its events between looks, so
// it pauses briefly (a wait for a hold or a write must not freeze the window for a whole step);
// a worker sleeps the whole step.
std::chrono::milliseconds pauseOf(std::chrono::milliseconds step, bool mainThread)
{
    return mainThread ? std::min(step, std::chrono::milliseconds(10)) : step;
}

// Clears a flag under the register's mutex on every way out of a process run.
template <typename F>
struct OnExit {
    F f;
    ~OnExit() { f(); }
};
template <typename F> OnExit(F) -> OnExit<F>;

// A worker's read or write gives the places lock back on every way out.
struct GivesLockBack {
    const WorkingFolder& folder;
    const QString& name;
    ~GivesLockBack() { DeletePlacesLock(folder, name); }
};

} // namespace

// What the register shares with its workers. It outlives the register: a worker that never
// returns (a data folder that stopped answering) holds it while the program ends without it.
struct PlacesRegister::WorkerLink {
    std::mutex mutex;
    PlacesUi* ui = nullptr;   // none once the register is gone

    void activity(PlacesActivity a)
    {
        std::lock_guard lock(mutex);
        if (ui)
            ui->ShowPlacesActivity(a);
    }
    void ended()
    {
        std::lock_guard lock(mutex);
        if (ui)
            ui->PlacesReadEnded();
    }
};

namespace {

// Runs work() on a thread of its own; its outcome comes through the future. The thread is not
// joined: it holds everything it uses (its copies, the promise, the link), so the register may
// go while it still waits on the file.
template <typename T, typename Link, typename Work>
std::future<T> onWorker(std::shared_ptr<Link> link, Work work)
{
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> outcome = promise->get_future();
    std::thread([link = std::move(link), promise, work = std::move(work)]() mutable {
        // Behind the window thread when the cores are busy: reading and packing a large register
        // keeps a core busy for seconds, and the window must go on answering meanwhile.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());  // out of memory: the run's handler
        }
        // After the outcome is there, so the run this asks for finds it.
        link->ended();
    }).detach();
    return outcome;
}

template <typename T>
bool isReady(const std::future<T>& job)
{
    return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Raises a changed place's version and stamps it, as every queued change is.
void stampChange(PlacesStruct& place)
{
    ++place.Version;
    place.Modified = nowDateTime();
}

} // namespace

PlacesRegister::PlacesRegister(const WorkingFolder& folder, const QString& computerAndUser, PlacesUi* ui,
                               StatusSink* status, PlacesTimings timings)
    : folder_(folder), lockName_(PlacesLockName(computerAndUser)), ui_(ui), status_(status), timings_(timings),
      link_(std::make_shared<WorkerLink>())
{
    link_->ui = ui;
}

PlacesRegister::~PlacesRegister()
{
    // A read or write still running is waited for a while, then left to itself: it refers to
    // nothing of the register, and is told nothing more once the link lets go of the window.
    endWork(false);
    std::lock_guard lock(link_->mutex);
    link_->ui = nullptr;
}

QString PlacesRegister::placesPath() const
{
    return folder_.filePath(kPlacesFileName);
}

PlacesRegister::FileStamp PlacesRegister::currentStamp() const
{
    return stampOf(placesPath());
}

PlacesRegister::FileStamp PlacesRegister::stampOf(const QString& path)
{
    // Each write renames a new file into place, so the inode changes too; mtime alone can stay
    // equal on file systems with coarse time stamps.
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0)
        return {};
    FileStamp s;
    s.exists = true;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = st.st_size;
    s.inode = st.st_ino;
    return s;
}

void PlacesRegister::activity(PlacesActivity a)
{
    if (ui_)
        ui_->ShowPlacesActivity(a);
}

// ---------------------------------------------------------------------------------------------
// Holds

bool PlacesRegister::tryHold(bool exclusive)
{
    std::lock_guard lock(lock_);
    if (!loaded_ || updating_)
        return false;
    const std::thread::id me = std::this_thread::get_id();
    const bool otherExclusive = exclusiveOwner_ != std::thread::id() && exclusiveOwner_ != me;
    if (otherExclusive)
        return false;
    if (exclusive) {
        // Only this thread's own holds may exist (a holder that edits may nest holds).
        const auto mine = holders_.find(me);
        const std::uint32_t own = mine == holders_.end() ? 0 : mine->second;
        if (busy_ != own)
            return false;
        exclusiveOwner_ = me;
    }
    ++busy_;
    ++holders_[me];
    return true;
}

bool PlacesRegister::WaitForPlaceProcess(bool forceSingle)
{
    if (tryHold(forceSingle))
        return true;
    if (status_)
        status_->SyncStatus(QStringLiteral("Platseditorn Uppdateras, vänta..."));
    const bool mainThread = onMainThread();
    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    bool held = false;
    for (;;) {
        if (tryHold(forceSingle)) {
            held = true;
            break;
        }
        if (mainThread && ui_)
            ui_->ProcessMessages();
        if (tryHold(forceSingle)) {
            held = true;
            break;
        }
        std::this_thread::sleep_for(pauseOf(timings_.step, mainThread && ui_));
        if (!shown && std::chrono::steady_clock::now() - start > timings_.holdWindowAfter && ui_) {
            ui_->ShowWaitWindow(PlacesWait::Hold, true);
            shown = true;
        }
        if (shown && ui_->WaitCancelled(PlacesWait::Hold))
            break;
    }
    if (shown)
        ui_->ShowWaitWindow(PlacesWait::Hold, false);
    return held;
}

void PlacesRegister::DecPlacesBusy()
{
    std::lock_guard lock(lock_);
    if (busy_ == 0)
        return;
    --busy_;
    auto it = holders_.find(std::this_thread::get_id());
    if (it == holders_.end())
        it = holders_.begin();  // given back on another thread than it was taken
    if (it != holders_.end() && --it->second == 0) {
        if (exclusiveOwner_ == it->first) {
            // Exclusive holders reorder, delete and move places: look-ups index the array afresh.
            // Marked before the hold is given up, so no reader that enters next can use an index
            // built part-way through the change.
            places_.markIndexStale();
            exclusiveOwner_ = std::thread::id();
        }
        holders_.erase(it);
    }
}

// ---------------------------------------------------------------------------------------------
// Changes

void PlacesRegister::queueLocked(PlacesStruct& place)
{
    stampChange(place);
    queue_.push_back(place);
    placesUpdated_ = true;
}

bool PlacesRegister::AddPlaceToChangeStream(PlacesStruct& place, bool takeHold)
{
    if (takeHold && !WaitForPlaceProcess(false))
        return false;
    {
        std::lock_guard lock(lock_);
        queueLocked(place);
    }
    // A record of the array can only have been changed through edit(), which already made the
    // look-up index stale.
    if (takeHold)
        DecPlacesBusy();
    return true;
}

bool PlacesRegister::ReservePlaces(bool takeHold)
{
    if (takeHold && !WaitForPlaceProcess(false))
        return false;
    const bool ok = places_.reserveOne();
    if (takeHold)
        DecPlacesBusy();
    return ok;
}

bool PlacesRegister::AppendPlace(PlacesStruct place, bool callerHolds)
{
    if (!callerHolds && !WaitForPlaceProcess(false))
        return false;
    bool ok = ReservePlaces(false);
    if (ok) {
        std::lock_guard lock(lock_);
        queueLocked(place);
        ok = places_.append(place);
        if (!ok)
            queue_.pop_back();
    }
    if (!callerHolds)
        DecPlacesBusy();
    return ok;
}

bool PlacesRegister::AddPlace(float lat, float lon, double firstVisit, std::int32_t radius, const QString& name,
                              t_type travelType, bool callerHolds)
{
    if (!callerHolds && !WaitForPlaceProcess(false))
        return false;
    bool ok = ReservePlaces(false);
    if (ok) {
        PlacesStruct p;
        p.lat = lat;
        p.lon = lon;
        p.radius = radius;
        p.first_visit = firstVisit;
        p.place_creation = nowDateTime();
        p.travel_type = travelType;
        if (!name.isEmpty())
            StrToWchar(p.place_name, name);
        std::lock_guard lock(lock_);
        queueLocked(p);
        // Room was reserved above; appending keeps the look-up index current.
        ok = places_.append(p);
        if (!ok)
            queue_.pop_back();
    }
    if (!callerHolds)
        DecPlacesBusy();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// State

bool PlacesRegister::MustSavePlaces() const
{
    std::lock_guard lock(lock_);
    return !queue_.empty();
}

bool PlacesRegister::PlacesUpdated() const
{
    std::lock_guard lock(lock_);
    return placesUpdated_;
}

void PlacesRegister::ClearPlacesUpdated()
{
    std::lock_guard lock(lock_);
    placesUpdated_ = false;
}

bool PlacesRegister::PlacesIsLoaded() const
{
    std::lock_guard lock(lock_);
    return loaded_;
}

void PlacesRegister::ResetLoaded()
{
    std::lock_guard lock(lock_);
    loaded_ = false;
    // A read under way read the folder as it was: it is not taken in, and nothing of it is
    // queued (records it converted belong to that folder's file).
    discardRead_ = firstReadJob_.valid() || reloadJob_.valid();
}

bool PlacesRegister::TakeReloadPlaces()
{
    std::lock_guard lock(lock_);
    return std::exchange(reloadPlaces_, false);
}

std::size_t PlacesRegister::QueuedChanges() const
{
    std::lock_guard lock(lock_);
    return queue_.size();
}

// ---------------------------------------------------------------------------------------------
// The places process

bool PlacesRegister::takeLock()
{
    PlacesLockResult r = TakePlacesLock(folder_, lockName_);
    if (r.kind == PlacesLockResult::Foreign && ui_ && IsStalePlacesLock(r.foreignModified)) {
        const QString key = r.foreignName + QLatin1Char('@') + r.foreignModified.toString(Qt::ISODateWithMs);
        if (!declinedLocks_.contains(key)) {
            if (ui_->AskRemoveStaleLock(StalePlacesLockQuestion(r.foreignName, r.foreignModified))) {
                QFile::remove(folder_.GetWorkingPath() + r.foreignName);
                r = TakePlacesLock(folder_, lockName_);
            } else {
                declinedLocks_.insert(key);
            }
        }
    }
    // Nobody's lock: nothing to wait for. Told once per reason; the runs go on trying.
    lockUnusable_ = r.kind == PlacesLockResult::Unusable;
    if (lockUnusable_ && std::exchange(lockProblemTold_, r.reason) != r.reason) {
        const QString text = UnusablePlacesLockText(folder_.GetWorkingPath() + lockName_, r.reason);
        if (ui_)
            ui_->PlacesFileProblem(text);
        if (status_)
            status_->SyncMemo(text);
    }
    if (r.kind == PlacesLockResult::Taken)
        lockProblemTold_.clear();
    return r.kind == PlacesLockResult::Taken;
}

void PlacesRegister::reportFileProblem(const QString& message, const FileStamp& stamp)
{
    // Told once per state of the file, not at every retry.
    if (problemReported_ && reportedProblem_ == stamp)
        return;
    problemReported_ = true;
    reportedProblem_ = stamp;
    const QString text = QStringLiteral("Platseditorns fil %1 kunde inte läsas (%2). Filen lämnas orörd och "
                                        "ändrade platser sparas när den kan läsas igen.")
                             .arg(placesPath(), message);
    if (ui_)
        ui_->PlacesFileProblem(text);
    if (status_)
        status_->SyncMemo(text);
}

PlacesStep PlacesRegister::PlacesProcess()
{
    {
        std::lock_guard lock(lock_);
        if (busy_ != 0 || updating_)
            return PlacesStep::Skipped;
        updating_ = true;
    }
    OnExit done {[this] {
        std::lock_guard lock(lock_);
        updating_ = false;
    }};
    if (ended_)
        return PlacesStep::Idle;
    try {
        // One read or write of the file at a time; a run while it lasts starts nothing else.
        if (writeJob_.valid()) {
            if (!isReady(writeJob_))
                return PlacesStep::Writing;
            std::future<QueuedWrite> job = std::move(writeJob_);
            return takeWrite(job.get());  // what the write threw (out of memory) goes to the handler below
        }
        if (reloadJob_.valid()) {
            if (!isReady(reloadJob_))
                return PlacesStep::Reading;
            std::future<Reload> job = std::move(reloadJob_);
            return takeReload(job.get());
        }
        bool loaded;
        {
            std::lock_guard lock(lock_);
            loaded = loaded_;
        }
        if (!loaded)
            return firstLoad();
        const FileStamp stamp = currentStamp();
        // After a first load that could not read the file the register in memory holds none of
        // its places; a file that reads again need not look changed (a network share that did
        // not answer), so it is read at every run until it does.
        const bool changed = stamp.exists && (!(stamp == fileStamp_) || firstLoadUnread_);
        // A run that reloaded with changes queued is followed by a write even when the file has
        // changed again since: the write merges into a fresh read of the file, and the run after
        // it reads the result back. Otherwise, while other instances write between every two
        // runs, this one would only ever reload and its changes would wait until they stop.
        const bool mustSave = MustSavePlaces();
        // A write that waits for its next try after a failure lets reloads through meanwhile.
        const bool writeWaits = failedWrites_ > 0 && std::chrono::steady_clock::now() < nextWriteTry_;
        if (changed && !(writeDue_ && mustSave && !writeWaits))
            return reload(stamp);
        if (mustSave)
            return writeQueued();
        return PlacesStep::Idle;
    } catch (const std::exception&) {
        // Out of memory or the like: the queue stays for the next run.
        DeletePlacesLock(folder_, lockName_);
        activity(PlacesActivity::Idle);
        return PlacesStep::Failed;
    }
}

PlacesStep PlacesRegister::firstLoad()
{
    if (firstReadJob_.valid()) {
        if (!isReady(firstReadJob_))
            return PlacesStep::Reading;
        std::future<FirstRead> job = std::move(firstReadJob_);
        return takeFirstRead(job.get());  // what the read threw (out of memory) goes to the run's handler
    }
    activity(PlacesActivity::Busy);
    if (!takeLock()) {
        if (!lockUnusable_)
            return PlacesStep::Locked;   // the indicator stays shown while the load waits
        // Our lock cannot be made at all, so waiting would never end: the register starts empty,
        // as after a file that could not be read, and is read once the lock can be made.
        fileStamp_ = currentStamp();
        writeDue_ = false;
        firstLoadUnread_ = true;
        places_ = PlacesArray {};
        {
            std::lock_guard lock(lock_);
            loaded_ = true;
        }
        activity(PlacesActivity::Idle);
        return PlacesStep::Failed;
    }
    activity(PlacesActivity::Reading);
    {
        std::lock_guard lock(lock_);
        discardRead_ = false;
    }
    if (firstReadOnWorker_) {
        firstReadJob_ = onWorker<FirstRead>(link_, [folder = folder_, name = lockName_] { return readFirst(folder, name); });
        return PlacesStep::Reading;
    }
    return takeFirstRead(readFirst(folder_, lockName_));
}

// Under the places lock, which it gives back: the file as it is now. Reads only the file and its
// own copies, so it may run on a worker.
PlacesRegister::FirstRead PlacesRegister::readFirst(const WorkingFolder& folder, const QString& lockName)
{
    const GivesLockBack unlock {folder, lockName};
    FirstRead r;
    const QString path = folder.filePath(kPlacesFileName);
    BackupFile(folder, QFileInfo(path).fileName(), true);
    r.stamp = stampOf(path);
    PlacesReadOptions options;
    options.spare = true;
    // Records of another layout are queued when the read is taken in, so that the next write
    // stores the current layout; a read that is not taken in queues nothing.
    options.onConverted = [&r](PlacesStruct& p) {
        stampChange(p);
        r.converted.push_back(p);
    };
    r.read = ReadPlacesFile(path, r.places, options);
    return r;
}

// Main thread: an array that has been replaced is freed on a worker (a large register's memory
// takes a while to give back).
void PlacesRegister::retire(PlacesArray old)
{
    if (old.capacity() == 0)
        return;
    std::thread([gone = std::move(old)]() mutable { PlacesArray freed = std::move(gone); }).detach();
}

// Main thread: the first read's places become the register's.
PlacesStep PlacesRegister::takeFirstRead(FirstRead read)
{
    {
        std::lock_guard lock(lock_);
        if (std::exchange(discardRead_, false)) {
            activity(PlacesActivity::Idle);
            retire(std::move(read.places));
            return PlacesStep::Idle;  // the next run reads the folder as it is now
        }
    }
    activity(PlacesActivity::Busy);
    fileStamp_ = read.stamp;
    writeDue_ = false;
    firstLoadUnread_ = !read.read.ok() && read.read.status != PlacesReadStatus::Missing;
    if (firstLoadUnread_)
        reportFileProblem(read.read.error, read.stamp);
    retire(std::exchange(places_, std::move(read.places)));
    {
        std::lock_guard lock(lock_);
        if (!read.converted.empty()) {
            queue_.insert(queue_.end(), read.converted.begin(), read.converted.end());
            placesUpdated_ = true;
        }
        loaded_ = true;
    }
    activity(PlacesActivity::Idle);
    return PlacesStep::Loaded;
}

PlacesStep PlacesRegister::reload(const FileStamp& stamp)
{
    activity(PlacesActivity::Busy);
    if (!takeLock()) {
        activity(PlacesActivity::Idle);
        return PlacesStep::Locked;
    }
    activity(PlacesActivity::Reading);
    // This instance's changes that still wait for their write are applied to the new array
    // again, so that the user's edits do not vanish from the register until the write. Those
    // queued while the read runs are applied when it is taken in.
    std::vector<PlacesStruct> pending;
    {
        std::lock_guard lock(lock_);
        pending = queue_;
        discardRead_ = false;
    }
    if (reloadOnWorker_) {
        reloadJob_ = onWorker<Reload>(link_, [folder = folder_, name = lockName_, pending = std::move(pending), stamp]() mutable {
            return readAgain(folder, name, std::move(pending), stamp);
        });
        return PlacesStep::Reading;
    }
    return takeReload(readAgain(folder_, lockName_, std::move(pending), stamp));
}

// Under the places lock, which it gives back: the file as it is now, with `pending` merged into
// it. Reads only the file and its own copies, so it may run on a worker; `seen` is the stamp
// that made the run reload.
PlacesRegister::Reload PlacesRegister::readAgain(const WorkingFolder& folder, const QString& lockName,
                                                 std::vector<PlacesStruct> pending, const FileStamp& seen)
{
    const GivesLockBack unlock {folder, lockName};
    Reload r;
    const QString path = folder.filePath(kPlacesFileName);
    BackupFile(folder, QFileInfo(path).fileName(), true);
    const FileStamp readStamp = stampOf(path);
    r.stamp = readStamp.exists ? readStamp : seen;
    PlacesReadOptions options;
    options.spare = true;
    r.read = ReadPlacesFile(path, r.places, options);
    if (r.read.ok() && !pending.empty()) {
        PlaceMerger merger(r.places);
        for (const PlacesStruct& p : pending)
            merger.merge(p);
        r.places.removeErased();
    }
    r.merged = pending.size();
    return r;
}

// Main thread: a reload's array becomes the register's.
PlacesStep PlacesRegister::takeReload(Reload read)
{
    std::vector<PlacesStruct> later;
    {
        std::lock_guard lock(lock_);
        if (std::exchange(discardRead_, false)) {
            activity(PlacesActivity::Idle);
            retire(std::move(read.places));
            return PlacesStep::Idle;  // the folder changed meanwhile: the next run loads it
        }
        // The queue only grows while a read runs (writes wait for it).
        if (read.merged < queue_.size())
            later.assign(queue_.begin() + static_cast<std::ptrdiff_t>(read.merged), queue_.end());
    }
    activity(PlacesActivity::Busy);
    fileStamp_ = read.stamp;
    if (!read.read.ok()) {
        // Keep what is in memory rather than an empty register; the file stays as it is.
        reportFileProblem(read.read.error, fileStamp_);
        retire(std::move(read.places));
        activity(PlacesActivity::Idle);
        return PlacesStep::Failed;
    }
    if (!later.empty()) {
        PlaceMerger merger(read.places);
        for (const PlacesStruct& p : later)
            merger.merge(p);
        read.places.removeErased();
    }
    retire(std::exchange(places_, std::move(read.places)));
    firstLoadUnread_ = false;
    {
        std::lock_guard lock(lock_);
        writeDue_ = !queue_.empty();
        placesUpdated_ = true;
        reloadPlaces_ = true;
    }
    activity(PlacesActivity::Idle);
    return PlacesStep::Reloaded;
}

PlacesStep PlacesRegister::writeQueued()
{
    // After a failed write the next waits its turn: a full disk is not re-read and re-packed at
    // every run.
    if (failedWrites_ > 0 && std::chrono::steady_clock::now() < nextWriteTry_)
        return PlacesStep::Deferred;
    activity(PlacesActivity::Busy);
    if (!takeLock())
        return PlacesStep::Locked;
    writeDue_ = false;
    std::vector<PlacesStruct> pending;
    {
        std::lock_guard lock(lock_);
        pending = queue_;
    }
    if (!writeOnWorker_)
        return takeWrite(writeFile(folder_, lockName_, std::move(pending), fileStamp_, link_.get()));
    writeJob_ = onWorker<QueuedWrite>(
        link_, [folder = folder_, name = lockName_, pending = std::move(pending), known = fileStamp_, link = link_]() mutable {
            return writeFile(folder, name, std::move(pending), known, link.get());
        });
    return PlacesStep::Writing;
}

// Under the places lock, which it gives back: `pending` (the queue as the write began) merged
// into a fresh read of the file, and that written. Reads only the file and its own copies, so it
// may run on a worker; `known` is the file as this instance last read or wrote it.
PlacesRegister::QueuedWrite PlacesRegister::writeFile(const WorkingFolder& folder, const QString& lockName,
                                                      std::vector<PlacesStruct> pending, const FileStamp& known,
                                                      WorkerLink* link)
{
    const GivesLockBack unlock {folder, lockName};
    QueuedWrite done;
    const QString path = folder.filePath(kPlacesFileName);
    link->activity(PlacesActivity::Reading);
    done.before = stampOf(path);
    PlacesArray scratch;
    PlacesReadOptions options;
    options.includeErased = true;
    const PlacesReadResult read = ReadPlacesFile(path, scratch, options);
    // Never write over a register that cannot be read, and never start a new one in place of a
    // file that this instance has read and that has gone since (a network share that did not
    // answer, say): either would lose every place that is not in the queue.
    const bool vanished = read.status == PlacesReadStatus::Missing && known.exists;
    if ((!read.ok() && read.status != PlacesReadStatus::Missing) || vanished) {
        done.unreadable = true;
        done.problem = vanished ? QStringLiteral("filen saknas") : read.error;
        return done;
    }
    link->activity(PlacesActivity::Busy);

    PlaceMerger merger(scratch);
    for (const PlacesStruct& p : pending) {
        if (merger.merge(p) == MergeResult::NoMemory) {
            // Dropping the change would lose it: the write fails and the queue stays.
            done.problem = scratch.roomFor(1)
                ? QStringLiteral("minnet räcker inte")
                : QStringLiteral("platsregistret är fullt (högst %1 platser)").arg(PlacesArray::kMaxPlaces);
            done.memo = QStringLiteral("Platseditor data kunde inte sparas: %1").arg(done.problem);
            return done;
        }
    }
    if (merger.changed()) {
        link->activity(PlacesActivity::Writing);
        const SaveOutcome saved = SavePlaces(folder, scratch);
        if (saved.result != SaveResult::Written) {
            done.problem = saved.error;
            done.memo = QStringLiteral("Platseditor data kunde inte sparas: %1").arg(saved.error);
            return done;
        }
        done.written = stampOf(path);
        link->activity(PlacesActivity::Busy);
    }
    done.merged = pending.size();
    done.step = PlacesStep::Written;
    return done;
}

// Main thread: what a write did becomes the register's state.
PlacesStep PlacesRegister::takeWrite(QueuedWrite done)
{
    if (done.unreadable) {
        reportFileProblem(done.problem, done.before);
        activity(PlacesActivity::Idle);
        return PlacesStep::Failed;
    }
    if (done.step != PlacesStep::Written) {
        activity(PlacesActivity::Idle);
        // Tried again later, at a growing interval; the user is told once, not at every try.
        ++failedWrites_;
        auto delay = timings_.writeRetryFirst;
        for (int i = 1; i < failedWrites_ && delay < timings_.writeRetryMax; ++i)
            delay *= 2;
        nextWriteTry_ = std::chrono::steady_clock::now() + std::min(delay, timings_.writeRetryMax);
        if (!writeProblemTold_ && !done.problem.isEmpty()) {
            writeProblemTold_ = true;
            if (status_)
                status_->SyncMemo(done.memo);
            if (ui_)
                ui_->PlacesNotSaved(QStringLiteral("Ändrade platser kunde inte sparas i %1: %2\r\n\r\nÄndringarna finns "
                                                   "kvar i programmet och sparas så snart det går; programmet "
                                                   "försöker igen med jämna mellanrum.")
                                        .arg(placesPath(), done.problem));
        }
        return done.step;
    }
    // When nobody else wrote since this instance last read the file, the new file holds
    // nothing that memory lacks and need not be read back. Otherwise the next run reloads.
    if (done.written.exists && done.before == fileStamp_)
        fileStamp_ = done.written;
    {
        std::lock_guard lock(lock_);
        // Only what was merged leaves the queue.
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(done.merged));
    }
    problemReported_ = false;
    failedWrites_ = 0;
    if (std::exchange(writeProblemTold_, false)) {
        const QString text = QStringLiteral("Ändrade platser har nu sparats i %1.").arg(placesPath());
        if (status_)
            status_->SyncMemo(text);
        if (ui_)
            ui_->PlacesSavedAgain(text);
    }
    activity(PlacesActivity::Idle);
    return PlacesStep::Written;
}

bool PlacesRegister::EndWork()
{
    return endWork(true);
}

bool PlacesRegister::endWork(bool tell)
{
    ended_ = true;
    const auto deadline = std::chrono::steady_clock::now() + timings_.endWait;
    const auto running = [this] {
        return (firstReadJob_.valid() && !isReady(firstReadJob_)) || (reloadJob_.valid() && !isReady(reloadJob_))
            || (writeJob_.valid() && !isReady(writeJob_));
    };
    // The window goes on painting meanwhile; the register's own runs do nothing now.
    while (running() && std::chrono::steady_clock::now() < deadline) {
        if (tell && ui_ && onMainThread())
            ui_->ProcessMessages();
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            pauseOf(timings_.step, tell && ui_ && onMainThread()), std::max<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(), {})));
    }
    const bool returned = !running();
    if (returned)
        return true;
    // Left to itself: it works on its own copies and gives its lock back if it ever returns.
    firstReadJob_ = {};
    reloadJob_ = {};
    writeJob_ = {};
    if (tell && status_) {
        const std::size_t queued = QueuedChanges();
        status_->SyncMemo(QStringLiteral("Platseditorns fil %1 svarar inte: en läsning eller skrivning av den har "
                                         "inte blivit klar. Programmet avslutas utan att vänta på den.%2")
                              .arg(placesPath(),
                                   queued == 0 ? QString()
                                               : QStringLiteral(" %1 ändrade platser har inte kunnat sparas.").arg(queued)));
    }
    return false;
}

bool PlacesRegister::WaitForPlacesToBeSaved()
{
    // Someone waits for the write now: a failed one is tried again at once.
    nextWriteTry_ = {};
    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    bool saved = true;
    while (MustSavePlaces()) {
        if (ui_)
            ui_->ProcessMessages();
        if (!MustSavePlaces())
            break;
        std::this_thread::sleep_for(pauseOf(timings_.step, ui_ && onMainThread()));
        if (!shown && ui_ && std::chrono::steady_clock::now() - start >= timings_.saveWindowAfter) {
            ui_->ShowWaitWindow(PlacesWait::Save, true);
            shown = true;
        }
        if (shown && ui_->WaitCancelled(PlacesWait::Save)) {
            saved = false;
            break;
        }
    }
    if (shown)
        ui_->ShowWaitWindow(PlacesWait::Save, false);
    return saved;
}

} // namespace resbok
