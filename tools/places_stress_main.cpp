// One program instance's places traffic, for stress runs of several processes on one data folder.
// An editor thread makes this instance's own edits through the places register as the place
// editor does (new places, renames, erasures, and new places on the spots of erased ones), while
// the main thread runs the places process as the window's timer does, only more often, and a
// reader thread reads "Places.bin" over and over without the lock. When the time is up the editor
// stops and the queue is written out. The report lists, per spot this instance
// used, what the file must hold there, and every problem met on the way.
//
//   resbok-places-stress --folder DIR --instance N --seconds S --report FILE [--tick-ms MS] [--name COMPUTER.USER]
//                        [--workers 1]
// With --workers 1 the first read, the reloads and the writes run on workers, as in the window.
//
// Exit code 0 when every queued change was written, 1 otherwise, 2 for a bad command line.

#include "journal/records/date_time.h"
#include "journal/records/journal_file.h"
#include "journal/places/places_file.h"
#include "journal/places/places_register.h"
#include "journal/records/text_field.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace resbok;
using Clock = std::chrono::steady_clock;

namespace {

// Spots this instance places its own places on: 48 points about 110 m apart, away from every
// other instance's, so no two instances ever meet within the 1 m that makes two places one.
constexpr int kSpots = 48;

struct Spot {
    float lat = 0, lon = 0;
    bool used = false;      // a place was ever made here
    bool live = false;      // the place is there now (not erased)
    quint64 version = 0;    // what the place's version must be
    QString name;
};

class Problems {
public:
    void add(const QString& text)
    {
        QMutexLocker l(&mutex_);
        lines_ << text;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    QStringList lines() const
    {
        QMutexLocker l(&mutex_);
        return lines_;
    }

private:
    mutable QMutex mutex_;
    QStringList lines_;
};

// The window's part: nothing to show, never gives up a wait, keeps every foreign lock, and counts
// every report of a file that could not be read.
struct StressUi : PlacesUi, StatusSink {
    Problems* problems = nullptr;
    void ProcessMessages() override {}
    void ShowWaitWindow(PlacesWait, bool) override {}
    bool WaitCancelled(PlacesWait) override { return false; }
    bool AskRemoveStaleLock(const QString& question) override
    {
        problems->add(QStringLiteral("stale lock: ") + question);
        return false;
    }
    void ShowPlacesActivity(PlacesActivity) override {}
    void PlacesFileProblem(const QString& message) override { problems->add(QStringLiteral("file problem: ") + message); }
    void SyncStatus(const QString&) override {}
    void SyncMemo(const QString& line) override { problems->add(QStringLiteral("memo: ") + line); }
};

// When each of this instance's changes was queued, so that the age of the oldest one still
// unwritten can be told: the queue is first in, first out, one entry per edit, and a write takes
// a run of its first entries away.
class QueueTimes {
public:
    // Runs queue() (which queues one change when it returns true) and notes the time.
    template <typename F>
    bool note(F queue)
    {
        std::lock_guard lock(mutex_);
        const bool queued = queue();
        if (queued)
            times_.push_back(Clock::now());
        return queued;
    }
    // How long the oldest change still in the register's queue has waited.
    Clock::duration oldestWait(const PlacesRegister& reg)
    {
        std::lock_guard lock(mutex_);
        const std::size_t waiting = std::min(reg.QueuedChanges(), times_.size());
        return waiting == 0 ? Clock::duration {} : Clock::now() - times_[times_.size() - waiting];
    }

private:
    std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

std::int64_t findPlace(const PlacesArray& places, const Spot& s)
{
    for (std::uint32_t i = 0; i < places.size(); ++i)
        if (places[i].lat == s.lat && places[i].lon == s.lon)
            return i;
    return -1;
}

class Editor {
public:
    Editor(PlacesRegister& reg, int instance, Problems& problems, QueueTimes& times)
        : reg_(reg), instance_(instance), problems_(problems), times_(times),
          random_(static_cast<unsigned>(instance) * 7919u + 1u)
    {
        for (int k = 0; k < kSpots; ++k) {
            spots_[k].lat = 57.0f + 0.01f * static_cast<float>(instance) + 0.001f * static_cast<float>(k % 8);
            spots_[k].lon = 12.0f + 0.002f * static_cast<float>(k / 8);
        }
    }

    void run(Clock::time_point until)
    {
        while (Clock::now() < until) {
            edit();
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(2, 25)));
        }
    }

    const Spot* spots() const { return spots_; }
    int edits() const { return edits_; }

private:
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

    void edit()
    {
        std::vector<int> live, free;
        for (int k = 0; k < kSpots; ++k)
            (spots_[k].live ? live : free).push_back(k);
        const int roll = pick(0, 99);
        if (!free.empty() && (live.empty() || roll < 40))
            create(free[pick(0, static_cast<int>(free.size()) - 1)]);
        else
            change(live[pick(0, static_cast<int>(live.size()) - 1)], roll >= 80);
    }

    QString baseName(int k) const { return QStringLiteral("I%1 plats %2").arg(instance_).arg(k); }

    void create(int k)
    {
        Spot& s = spots_[k];
        const QString name = baseName(k) + QStringLiteral(" ny %1").arg(++edits_);
        if (!times_.note([&] { return reg_.AddPlace(s.lat, s.lon, encodeDateTime(2026, 1, 1, 8), 50, name, t_work, false); })) {
            problems_.add(QStringLiteral("could not add ") + name);
            return;
        }
        s.used = s.live = true;
        s.version = 1;
        s.name = name;
    }

    // Index of this instance's place on the spot, under the caller's exclusive hold; -1 when it
    // has gone from memory, which must never happen.
    std::int64_t ownPlace(const Spot& s)
    {
        const std::int64_t i = findPlace(reg_.Places(), s);
        if (i < 0)
            problems_.add(QStringLiteral("own place missing in memory: ") + s.name);
        else if (reg_.Places()[static_cast<std::uint32_t>(i)].Version != s.version)
            problems_.add(QStringLiteral("%1: version %2 in memory, %3 expected")
                              .arg(s.name)
                              .arg(reg_.Places()[static_cast<std::uint32_t>(i)].Version)
                              .arg(s.version));
        return i;
    }

    // Renames the place on spot k, or erases it as the place editor deletes: marked, queued and
    // removed from the array under the same hold.
    void change(int k, bool erase)
    {
        Spot& s = spots_[k];
        PlacesHold hold(reg_, true);
        const std::int64_t i = ownPlace(s);
        if (i < 0)
            return;
        PlacesStruct& p = reg_.Places().edit(static_cast<std::uint32_t>(i));
        const QString name = baseName(k) + QStringLiteral(" namn %1").arg(++edits_);
        if (erase)
            p.ErasedRecord = true;
        else
            StrToWchar(p.place_name, name);
        times_.note([&] { return reg_.AddPlaceToChangeStream(p, false); });
        s.version = p.Version;
        if (erase) {
            s.live = false;
            reg_.Places().remove(static_cast<std::uint32_t>(i));
        } else {
            s.name = name;
        }
    }

    PlacesRegister& reg_;
    int instance_;
    Problems& problems_;
    QueueTimes& times_;
    std::mt19937 random_;
    Spot spots_[kSpots];
    int edits_ = 0;
};

struct Figures {
    std::atomic<int> reads {0};
    std::map<PlacesStep, int> steps {{PlacesStep::Written, 0}, {PlacesStep::Reloaded, 0}, {PlacesStep::Locked, 0}};
    Clock::duration longestWait {};   // the longest time a change waited in the queue for its write
};

bool writeReport(const QString& path, const Editor& editor, const Problems& problems, const Figures& figures)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&f);
    out << "edits " << editor.edits() << "\nreads " << figures.reads.load() << "\nwritten "
        << figures.steps.at(PlacesStep::Written) << "\nreloaded " << figures.steps.at(PlacesStep::Reloaded)
        << "\nlocked " << figures.steps.at(PlacesStep::Locked) << "\nlongestWaitMs "
        << std::chrono::duration_cast<std::chrono::milliseconds>(figures.longestWait).count() << "\n";
    for (int k = 0; k < kSpots; ++k) {
        const Spot& s = editor.spots()[k];
        if (s.used)
            out << "spot " << qSetRealNumberPrecision(9) << s.lat << ' ' << s.lon << ' '
                << (s.live ? "live" : "erased") << ' ' << s.version << ' ' << s.name << "\n";
    }
    for (const QString& line : problems.lines())
        out << "problem " << QString(line).replace(QLatin1Char('\n'), QLatin1Char(' ')) << "\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString folderPath, reportPath, name;
    int instance = -1;
    double seconds = 0;
    int tickMs = 0;   // 0: 3 to 30 ms between runs; the window's timer runs it every 1000 ms
    bool workers = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--folder"))
            folderPath = args[i + 1];
        else if (args[i] == QLatin1String("--instance"))
            instance = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--report"))
            reportPath = args[i + 1];
        else if (args[i] == QLatin1String("--tick-ms"))
            tickMs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--name"))
            name = args[i + 1];
        else if (args[i] == QLatin1String("--workers"))
            workers = args[i + 1].toInt() != 0;
    }
    if (folderPath.isEmpty() || reportPath.isEmpty() || instance < 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: %s --folder DIR --instance N --seconds S --report FILE [--tick-ms MS] [--name COMPUTER.USER] [--workers 1]\n", argv[0]);
        return 2;
    }

    Problems problems;
    StressUi ui;
    ui.problems = &problems;
    const WorkingFolder folder(folderPath);
    PlacesTimings timings;
    timings.step = std::chrono::milliseconds(2);
    // Each instance under a name of its own (other users or computers), or all under one (copies
    // of the program by one user on one computer).
    if (name.isEmpty())
        name = QStringLiteral("stress%1.instance").arg(instance);
    PlacesRegister reg(folder, name, &ui, &ui, timings);
    reg.SetFirstReadOnWorker(workers);
    reg.SetReloadOnWorker(workers);
    reg.SetWriteOnWorker(workers);

    std::mt19937 random(static_cast<unsigned>(instance) + 100u);
    auto tick = [&] {
        const int ms = tickMs > 0 ? tickMs : std::uniform_int_distribution<int>(3, 30)(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    Figures figures;
    QueueTimes queueTimes;
    auto process = [&] {
        ++figures.steps[reg.PlacesProcess()];
        figures.longestWait = std::max(figures.longestWait, queueTimes.oldestWait(reg));
    };

    // The register loads before any edit, as the window's first timer tick does.
    const auto loadUntil = Clock::now() + std::chrono::seconds(60);
    while (!reg.PlacesIsLoaded() && Clock::now() < loadUntil) {
        reg.PlacesProcess();
        tick();
    }

    // Reads without the lock, one after the other, until this instance is done.
    std::atomic<bool> done {false};
    std::thread reader([&] {
        const QString placesPath = folder.filePath(kPlacesFileName);
        while (!done) {
            PlacesArray scratch;
            PlacesReadOptions options;
            options.includeErased = true;
            const PlacesReadResult r = ReadPlacesFile(placesPath, scratch, options);
            ++figures.reads;
            if (!r.ok() && r.status != PlacesReadStatus::Missing)
                problems.add(QStringLiteral("unreadable without the lock: ") + r.error);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    Editor editor(reg, instance, problems, queueTimes);
    std::atomic<bool> editing {true};
    const auto editUntil = Clock::now() + std::chrono::milliseconds(static_cast<qint64>(seconds * 1000));
    std::thread editorThread([&] {
        editor.run(editUntil);
        editing = false;
    });
    while (editing) {
        process();
        tick();
    }
    editorThread.join();

    const auto drainUntil = Clock::now() + std::chrono::seconds(60);
    while (reg.MustSavePlaces() && Clock::now() < drainUntil) {
        process();
        tick();
    }
    done = true;
    reader.join();
    const bool drained = !reg.MustSavePlaces();
    if (!drained)
        problems.add(QStringLiteral("%1 changes never written").arg(reg.QueuedChanges()));
    if (!writeReport(reportPath, editor, problems, figures))
        return 1;
    return drained ? 0 : 1;
}
