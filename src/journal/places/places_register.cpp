#include "journal/places/places_register.h"

#include "journal/records/date_time.h"
#include "journal/places/place_merge.h"
#include "journal/places/places_file.h"
#include "journal/records/text_field.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

namespace resbok {

namespace {

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Clears a flag under the register's mutex on every way out of a process run.
template <typename F>
struct OnExit {
    F f;
    ~OnExit() { f(); }
};
template <typename F> OnExit(F) -> OnExit<F>;

} // namespace

PlacesRegister::PlacesRegister(const WorkingFolder& folder, const QString& computerAndUser, PlacesUi* ui,
                               StatusSink* status, PlacesTimings timings)
    : folder_(folder), lockName_(PlacesLockName(computerAndUser)), ui_(ui), status_(status), timings_(timings)
{
}

PlacesRegister::~PlacesRegister()
{
    // The read refers to this register; its PlacesReadEnded call does not wait for the window.
    if (firstReadJob_.valid())
        firstReadJob_.wait();
    if (writeJob_.valid())
        writeJob_.wait();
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
        std::this_thread::sleep_for(timings_.step);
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
    ++place.Version;
    place.Modified = nowDateTime();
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
    // A first read under way read the folder as it was: it is not taken in.
    discardFirstRead_ = firstReadJob_.valid();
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
    try {
        if (writeJob_.valid()) {
            // Ended once the write says so (PlacesReadEnded comes just before its job is ready).
            if (!writeEnded_ && writeJob_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return PlacesStep::Writing;
            std::future<QueuedWrite> job = std::move(writeJob_);
            return takeWrite(job.get());  // what the write threw (out of memory) goes to the handler below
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
        if (changed && !(writeDue_ && mustSave))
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
        // Ended once the read says so (PlacesReadEnded comes just before its job is ready).
        if (!firstReadEnded_ && firstReadJob_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return PlacesStep::Reading;
        return takeFirstRead();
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
    if (firstReadOnWorker_) {
        {
            std::lock_guard lock(lock_);
            discardFirstRead_ = false;
        }
        firstReadEnded_ = false;
        firstReadJob_ = std::async(std::launch::async, [this] {
            struct Ended {
                PlacesRegister* reg;
                ~Ended()
                {
                    reg->firstReadEnded_ = true;
                    if (reg->ui_)
                        reg->ui_->PlacesReadEnded();
                }
            } ended {this};
            readFirst();
        });
        return PlacesStep::Reading;
    }
    readFirst();
    return takeFirstRead();
}

// Under the places lock, which it gives back: the file as it is now, read into firstRead_.
void PlacesRegister::readFirst()
{
    struct Unlock {
        PlacesRegister* reg;
        ~Unlock() { DeletePlacesLock(reg->folder_, reg->lockName_); }
    } unlock {this};
    firstRead_ = FirstRead {};
    BackupFile(folder_, QFileInfo(placesPath()).fileName(), true);
    firstRead_.stamp = currentStamp();
    PlacesReadOptions options;
    options.spare = true;
    // Records of another layout are queued, so that the next write stores the current layout.
    options.onConverted = [this](PlacesStruct& p) {
        std::lock_guard lock(lock_);
        queueLocked(p);
    };
    firstRead_.read = ReadPlacesFile(placesPath(), firstRead_.places, options);
}

// Main thread: the first read's places become the register's.
PlacesStep PlacesRegister::takeFirstRead()
{
    std::future<void> job = std::move(firstReadJob_);
    if (job.valid())
        job.get();  // what the read threw (out of memory) goes to the run's handler
    FirstRead read = std::move(firstRead_);
    firstRead_ = FirstRead {};
    {
        std::lock_guard lock(lock_);
        if (std::exchange(discardFirstRead_, false)) {
            activity(PlacesActivity::Idle);
            return PlacesStep::Idle;  // the next run reads the folder as it is now
        }
    }
    activity(PlacesActivity::Busy);
    fileStamp_ = read.stamp;
    writeDue_ = false;
    firstLoadUnread_ = !read.read.ok() && read.read.status != PlacesReadStatus::Missing;
    if (firstLoadUnread_)
        reportFileProblem(read.read.error, read.stamp);
    places_ = std::move(read.places);
    {
        std::lock_guard lock(lock_);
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
    BackupFile(folder_, QFileInfo(placesPath()).fileName(), true);
    const FileStamp readStamp = currentStamp();
    PlacesArray fresh;
    PlacesReadOptions options;
    options.spare = true;
    const PlacesReadResult read = ReadPlacesFile(placesPath(), fresh, options);
    activity(PlacesActivity::Busy);
    DeletePlacesLock(folder_, lockName_);
    fileStamp_ = readStamp.exists ? readStamp : stamp;
    if (!read.ok()) {
        // Keep what is in memory rather than an empty register; the file stays as it is.
        reportFileProblem(read.error, fileStamp_);
        activity(PlacesActivity::Idle);
        return PlacesStep::Failed;
    }
    // This instance's changes that still wait for their write are applied again, so that the
    // user's edits do not vanish from the register until the write.
    std::vector<PlacesStruct> pending;
    {
        std::lock_guard lock(lock_);
        pending = queue_;
    }
    if (!pending.empty()) {
        PlaceMerger merger(fresh);
        for (const PlacesStruct& p : pending)
            merger.merge(p);
        fresh.removeErased();
    }
    places_ = std::move(fresh);
    firstLoadUnread_ = false;
    writeDue_ = !pending.empty();
    {
        std::lock_guard lock(lock_);
        placesUpdated_ = true;
        reloadPlaces_ = true;
    }
    activity(PlacesActivity::Idle);
    return PlacesStep::Reloaded;
}

PlacesStep PlacesRegister::writeQueued()
{
    activity(PlacesActivity::Busy);
    if (!takeLock())
        return PlacesStep::Locked;
    writeDue_ = false;
    if (!writeOnWorker_)
        return takeWrite(writeFile(folder_, fileStamp_));
    writeEnded_ = false;
    writeJob_ = std::async(std::launch::async, [this, folder = folder_, known = fileStamp_] {
        struct Ended {
            PlacesRegister* reg;
            ~Ended()
            {
                reg->writeEnded_ = true;
                if (reg->ui_)
                    reg->ui_->PlacesReadEnded();
            }
        } ended {this};
        return writeFile(folder, known);
    });
    return PlacesStep::Writing;
}

// Under the places lock, which it gives back: the queue as it is now merged into a fresh read of
// the file, and that written. Reads only the file, the folder given and the queue (under the
// mutex), so it may run on a worker; `known` is the file as this instance last read or wrote it.
PlacesRegister::QueuedWrite PlacesRegister::writeFile(const WorkingFolder& folder, const FileStamp& known)
{
    struct Unlock {
        const WorkingFolder& folder;
        const QString& name;
        ~Unlock() { DeletePlacesLock(folder, name); }
    } unlock {folder, lockName_};
    QueuedWrite done;
    const QString path = folder.filePath(kPlacesFileName);
    activity(PlacesActivity::Reading);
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
    activity(PlacesActivity::Busy);

    std::vector<PlacesStruct> pending;
    {
        std::lock_guard lock(lock_);
        pending = queue_;
    }
    PlaceMerger merger(scratch);
    for (const PlacesStruct& p : pending) {
        if (merger.merge(p) == MergeResult::NoMemory) {
            // Dropping the change would lose it: the write fails and the queue stays.
            done.memo = scratch.roomFor(1)
                ? QStringLiteral("Platseditor data kunde inte sparas: minnet räcker inte")
                : QStringLiteral("Platseditor data kunde inte sparas: platsregistret är fullt (högst %1 platser)")
                      .arg(PlacesArray::kMaxPlaces);
            return done;
        }
    }
    if (merger.changed()) {
        activity(PlacesActivity::Writing);
        const SaveOutcome saved = SavePlaces(folder, scratch);
        if (saved.result != SaveResult::Written) {
            done.memo = QStringLiteral("Platseditor data kunde inte sparas: %1").arg(saved.error);
            return done;
        }
        done.written = stampOf(path);
        activity(PlacesActivity::Busy);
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
        if (status_ && !done.memo.isEmpty())
            status_->SyncMemo(done.memo);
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
    activity(PlacesActivity::Idle);
    return PlacesStep::Written;
}

bool PlacesRegister::WaitForPlacesToBeSaved()
{
    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    bool saved = true;
    while (MustSavePlaces()) {
        if (ui_)
            ui_->ProcessMessages();
        if (!MustSavePlaces())
            break;
        std::this_thread::sleep_for(timings_.step);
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
