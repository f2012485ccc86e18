#include "journal/records/date_time.h"
#include "journal/places/place_matching.h"
#include "journal/places/place_merge.h"
#include "journal/places/places_file.h"
#include "journal/records/text_field.h"
#include "journal/places_test_support.h"
#include "support/files/full_disk.h"
#include "support/files/running_holder.h"
#include "support/files/special_files.h"
#include "support/files/stalled_file.h"
#include "support/journal_fixture/places_bytes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <future>
#include <thread>

using namespace resbok;
using namespace placestest;

namespace {

class PlacesRegisterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    WorkingFolder folder {dir.path()};
    QString placesPath() const { return dir.path() + "/Places.bin"; }

    static bool addPlace(Instance& in, float lat, float lon, const QString& name)
    {
        return addPlaceTo(*in.reg, lat, lon, name);
    }
    static bool addPlaceTo(PlacesRegister& reg, float lat, float lon, const QString& name)
    {
        return reg.AddPlace(lat, lon, encodeDateTime(2025, 3, 1, 8), 100, name, t_work, false);
    }
    // Renames place i the way an editor does: exclusive hold, change, queue.
    static void rename(Instance& in, std::uint32_t i, const QString& name)
    {
        PlacesHold hold(*in.reg, true);
        ASSERT_TRUE(hold);
        PlacesStruct& p = in.reg->Places().edit(i);
        StrToWchar(p.place_name, name);
        in.reg->AddPlaceToChangeStream(p, false);
    }
    void writePlacesFile(const QByteArray& entry)
    {
        ASSERT_TRUE(fixture::writeFile(placesPath(), fixture::zipOf({{"Places.bin", entry}})));
    }
};

} // namespace

TEST_F(PlacesRegisterTest, TwoInstancesEditingDifferentPlacesEndWithBothEditsInTheFileAndInBoth)
{
    Instance a(folder, "kontor.anna"), b(folder, "lager.bo");
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Loaded);
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Loaded);

    ASSERT_TRUE(addPlace(a, 57.7000f, 11.9700f, "Kontoret"));
    ASSERT_TRUE(addPlace(a, 57.8000f, 12.1000f, "Hemma"));
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Idle) << "its own write is not read back";

    ASSERT_TRUE(addPlace(b, 59.3300f, 18.0600f, "Lagret"));
    // B finds A's newer file first and reloads; its own queued place stays visible meanwhile.
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_TRUE(b.reg->TakeReloadPlaces());
    EXPECT_EQ(names(b.reg->Places()), QStringList({"Kontoret", "Hemma", "Lagret"}));
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(names(fileRows(placesPath())), QStringList({"Kontoret", "Hemma", "Lagret"}));

    // Now each edits a different existing place.
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Reloaded);
    rename(a, 0, "Kontoret Sveavägen");
    rename(b, 2, "Lagret Frihamnen");
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Reloaded);

    const QStringList expected {"Kontoret Sveavägen", "Hemma", "Lagret Frihamnen"};
    EXPECT_EQ(names(fileRows(placesPath())), expected);
    EXPECT_EQ(names(a.reg->Places()), expected);
    EXPECT_EQ(names(b.reg->Places()), expected);
    EXPECT_FALSE(a.reg->MustSavePlaces());
    EXPECT_FALSE(b.reg->MustSavePlaces());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Places.kontor.anna.lock"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Places.lager.bo.lock"));
}

// With the window's timer every instance runs the process once a second. When another instance
// writes before each of this one's runs, every run finds a newer file: the change must still be
// written after the reload, not wait until the others stop.
TEST_F(PlacesRegisterTest, AChangeIsWrittenWhileAnotherInstanceWritesBeforeEveryRun)
{
    Instance a(folder, "kontor.anna"), b(folder, "lager.bo");
    a.reg->PlacesProcess();
    b.reg->PlacesProcess();
    ASSERT_TRUE(addPlace(b, 59.33f, 18.06f, "Lagret"));
    std::vector<PlacesStep> steps;
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(addPlace(a, 57.0f + 0.01f * round, 12.0f, QStringLiteral("A %1").arg(round)));
        PlacesStep step = PlacesStep::Idle;
        for (int run = 0; run < 3 && step != PlacesStep::Written; ++run)
            step = a.reg->PlacesProcess();
        ASSERT_EQ(step, PlacesStep::Written);
        steps.push_back(b.reg->PlacesProcess());
    }
    // B reloads A's first write, writes its change at the next run although A has written again,
    // and reads the file back after that.
    EXPECT_EQ(steps, (std::vector<PlacesStep> {PlacesStep::Reloaded, PlacesStep::Written, PlacesStep::Reloaded,
                                               PlacesStep::Reloaded}));
    EXPECT_FALSE(b.reg->MustSavePlaces());
    const QStringList expected {"A 0", "A 1", "Lagret", "A 2", "A 3"};
    EXPECT_EQ(names(fileRows(placesPath())), expected);
    EXPECT_EQ(names(b.reg->Places()), expected);
}

TEST_F(PlacesRegisterTest, OfTwoEditsOfOnePlaceTheOneWrittenFirstWinsAndADeletionReachesTheOther)
{
    Instance a(folder, "kontor.anna"), b(folder, "lager.bo");
    a.reg->PlacesProcess();
    ASSERT_TRUE(addPlace(a, 57.7f, 11.97f, "Kontoret"));
    a.reg->PlacesProcess();
    b.reg->PlacesProcess();   // first load sees version 1

    rename(a, 0, "A:s namn");  // version 2
    rename(b, 0, "B:s namn");  // also version 2
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_EQ(names(b.reg->Places()), QStringList({"A:s namn"})) << "a version that is not greater loses";
    b.reg->PlacesProcess();
    EXPECT_EQ(names(fileRows(placesPath())), QStringList({"A:s namn"}));

    // B deletes the place: an erased record with a raised version, kept in the file.
    {
        PlacesHold hold(*b.reg, true);
        PlacesStruct gone = b.reg->Places()[0];
        gone.ErasedRecord = true;
        b.reg->AddPlaceToChangeStream(gone, false);
    }
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Written);
    const auto rows = fileRows(placesPath());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].erased);
    EXPECT_EQ(rows[0].version, 3u);
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_TRUE(a.reg->Places().empty()) << "erased places are not kept in memory";

    // A new place at the same spot replaces the erased record whatever its version.
    ASSERT_TRUE(addPlace(a, 57.7f, 11.97f, "Nytt kontor"));
    a.reg->PlacesProcess();
    EXPECT_EQ(names(fileRows(placesPath())), QStringList({"Nytt kontor"}));
}

TEST(PlaceMerge, VersionDecidesUnlessTheStoredPlaceIsErased)
{
    struct Case { quint64 stored; bool storedErased; quint64 queued; float dLatMetres; MergeResult expected; };
    const Case cases[] = {
        {5, false, 4, 0, MergeResult::Kept},
        {5, false, 5, 0, MergeResult::Kept},
        {5, false, 6, 0, MergeResult::Replaced},
        {9, true, 2, 0, MergeResult::Replaced},
        {5, false, 6, 0.8f, MergeResult::Replaced},   // within 1 m counts as the same place
        {5, false, 6, 3.0f, MergeResult::Appended},
        {~0ull, false, 1, 0, MergeResult::Kept},       // unsigned comparison
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.storedErased << " " << c.queued << " " << c.dLatMetres);
        for (bool indexed : {true, false}) {
            PlacesArray target;
            PlacesStruct other;
            other.lat = 59.0f;
            other.lon = 18.0f;
            PlacesStruct stored;
            stored.lat = 57.7f;
            stored.lon = 11.97f;
            stored.Version = c.stored;
            stored.ErasedRecord = c.storedErased;
            target.append(other);
            target.append(stored);
            PlacesStruct queued = stored;
            queued.ErasedRecord = false;
            queued.lat = 57.7f + c.dLatMetres / 111226.0f;
            queued.Version = c.queued;
            StrToWchar(queued.place_name, "ny");
            MergeResult r;
            if (indexed) {
                PlaceMerger m(target);
                r = m.merge(queued);
                EXPECT_EQ(m.changed(), r != MergeResult::Kept);
            } else {
                r = MergePlaceLinear(queued, target);
            }
            EXPECT_EQ(r, c.expected);
            EXPECT_EQ(target.size(), c.expected == MergeResult::Appended ? 3u : 2u);
            EXPECT_EQ(WcharToStr(target[1].place_name), c.expected == MergeResult::Replaced ? "ny" : "");
        }
    }
}

TEST_F(PlacesRegisterTest, AForeignLockBlocksLoadAndWriteAndHoldsWaitUntilCancelled)
{
    const QString foreign = dir.path() + "/Places.annan.dator.lock";
    ASSERT_TRUE(fixture::writeFile(foreign, {}));
    Instance a(folder, "kontor.anna");
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Locked);
    EXPECT_FALSE(a.reg->PlacesIsLoaded());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Places.kontor.anna.lock")) << "the own lock is withdrawn";

    // Nobody gets a hold before the first load; the wait shows its window and can be given up.
    a.ui.cancel = true;
    EXPECT_FALSE(a.reg->WaitForPlaceProcess(false));
    EXPECT_EQ(a.ui.holdWindows, 1);
    EXPECT_EQ(a.ui.questions, 0) << "a fresh lock is no question";

    ASSERT_TRUE(QFile::remove(foreign));
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Loaded);
    ASSERT_TRUE(addPlace(a, 57.7f, 11.97f, "Kontoret"));
    ASSERT_TRUE(fixture::writeFile(foreign, {}));
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Locked);
    EXPECT_FALSE(QFileInfo::exists(placesPath()));
    EXPECT_TRUE(a.reg->MustSavePlaces());

    // The save wait is given up too, and the change stays queued.
    EXPECT_FALSE(a.reg->WaitForPlacesToBeSaved());
    EXPECT_EQ(a.ui.saveWindows, 1);
    EXPECT_EQ(a.reg->QueuedChanges(), 1u);

    ASSERT_TRUE(QFile::remove(foreign));
    a.ui.cancel = false;
    EXPECT_TRUE(a.reg->WaitForPlacesToBeSaved());
    EXPECT_EQ(names(fileRows(placesPath())), QStringList({"Kontoret"}));
}

// Two instances under one computer and user name (a second copy of the program by the same
// user): the own name's lock is the running one's while it holds it, and blocks the other as a
// foreign lock does, however old; what an instance that ended left is taken over.
TEST_F(PlacesRegisterTest, AnOwnNamedLockThatARunningInstanceHoldsBlocksUntilItEnds)
{
    const QString own = dir.path() + "/Places.kontor.anna.lock";
    Instance a(folder, "kontor.anna");
    {
        resbok::test::RunningHolder other(own);
        ASSERT_TRUE(other.holds());
        QFile aged(own);
        ASSERT_TRUE(aged.open(QIODevice::ReadWrite));
        ASSERT_TRUE(aged.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        aged.close();
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Locked);
        EXPECT_FALSE(a.reg->PlacesIsLoaded());
        EXPECT_TRUE(QFileInfo::exists(own)) << "the running instance's lock is left alone";
        EXPECT_EQ(a.ui.questions, 0) << "a lock whose holder runs is never offered for removal";
    }
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Loaded);
    EXPECT_FALSE(QFileInfo::exists(own));

    ASSERT_TRUE(addPlace(a, 57.7f, 11.97f, "Kontoret"));
    {
        resbok::test::RunningHolder other(own);
        ASSERT_TRUE(other.holds());
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Locked);
        EXPECT_FALSE(QFileInfo::exists(placesPath())) << "written while the other instance held the lock";
        EXPECT_TRUE(a.reg->MustSavePlaces());
    }
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(names(fileRows(placesPath())), QStringList({"Kontoret"}));
    EXPECT_FALSE(QFileInfo::exists(own));
}

TEST_F(PlacesRegisterTest, AStaleLockIsRemovedOnlyWhenTheUserSaysSo)
{
    const QString foreign = dir.path() + "/Places.annan.dator.lock";
    ASSERT_TRUE(fixture::writeFile(foreign, {}));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    f.close();

    Instance a(folder, "kontor.anna");
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Locked);
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Locked);
    EXPECT_EQ(a.ui.questions, 1) << "a lock the user chose to keep is not asked about again";
    EXPECT_TRUE(a.ui.lastQuestion.contains("annan.dator"));
    EXPECT_TRUE(QFileInfo::exists(foreign));

    Instance b(folder, "lager.bo");
    b.ui.removeStaleLock = true;
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Loaded);
    EXPECT_FALSE(QFileInfo::exists(foreign));
}

TEST_F(PlacesRegisterTest, AFailedWriteKeepsTheQueueAndThePreviousFile)
{
    Instance a(folder, "kontor.anna");
    a.reg->PlacesProcess();
    ASSERT_TRUE(addPlace(a, 57.7f, 11.97f, "Kontoret"));
    ASSERT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    const QByteArray before = fixture::readFile(placesPath());
    ASSERT_TRUE(addPlace(a, 59.33f, 18.06f, "Lagret"));

    // The disk "fills up": no file may grow past a few bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &tiny);
    const PlacesStep failed = a.reg->PlacesProcess();
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(failed, PlacesStep::Failed);
    EXPECT_EQ(fixture::readFile(placesPath()), before);
    EXPECT_EQ(a.reg->QueuedChanges(), 1u);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Places.kontor.anna.lock")) << "a failed write does not block others";

    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(names(fileRows(placesPath())), QStringList({"Kontoret", "Lagret"}));
    EXPECT_EQ(names(fileRows(dir.path() + "/Places.bak")), QStringList({"Kontoret"}));
}

// A full disk during the places save: the memo names the cause.
TEST_F(PlacesRegisterTest, AWriteOnAFullDiskSaysSoInTheMemo)
{
    struct Memo : StatusSink {
        QStringList lines;
        void SyncStatus(const QString&) override {}
        void SyncMemo(const QString& l) override { lines << l; }
    } memo;
    FakeUi ui;
    PlacesRegister reg(folder, QStringLiteral("kontor.anna"), &ui, &memo, fastTimings());
    ui.reg = &reg;
    reg.PlacesProcess();
    for (int i = 0; i < 400; ++i)  // a file of some size, so a write is cut part-way
        ASSERT_TRUE(reg.AddPlace(57.0f + 0.01f * float(i), 11.97f, encodeDateTime(2025, 3, 1, 8), 100,
                                 QStringLiteral("Plats %1").arg(i), t_work, false));
    PlacesStep step;
    {
        resbok::test::FullDisk full(dir.path(), 4096);
        step = reg.PlacesProcess();
    }
    EXPECT_EQ(step, PlacesStep::Failed);
    ASSERT_FALSE(memo.lines.isEmpty());
    EXPECT_EQ(memo.lines.back(), QStringLiteral("Platseditor data kunde inte sparas: Kan inte skriva %1: Inget ledigt utrymme på enheten")
                                     .arg(placesPath()));
}

TEST_F(PlacesRegisterTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    struct Case { const char* what; QByteArray bytes; };
    fixture::PlaceSpec want;
    want.name = "Kontoret";
    const QByteArray rec = fixture::placeBytes(want);
    const Case cases[] = {
        {"not a places file", QByteArray("hello, this is no register at all")},
        {"count larger than the bytes", fixture::zipOf({{"Places.bin", fixture::placesEntry(5248, 4, {rec, rec, rec})}})},
        {"record size 0", fixture::zipOf({{"Places.bin", fixture::placesEntry(0, 7, {})}})},
        {"count that wraps in 32 bits", fixture::zipOf({{"Places.bin", fixture::placesEntry(0x8000, 0x20000, {})}})},
        {"byte 17 not zero", fixture::zipOf({{"Places.bin", fixture::placesEntry(5248, 1, {rec}, "Brastavik Places", 1)}})},
        {"truncated archive", fixture::zipOf({{"Places.bin", fixture::placesEntry(5248, 1, {rec})}}).left(60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fixture::writeFile(placesPath(), c.bytes));
        Instance a(folder, "kontor.anna");
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Loaded);
        EXPECT_TRUE(a.reg->Places().empty());
        EXPECT_EQ(a.ui.problems, 1);

        ASSERT_TRUE(addPlace(a, 59.33f, 18.06f, "Lagret"));
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Failed);
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Failed);
        EXPECT_EQ(fixture::readFile(placesPath()), c.bytes);
        EXPECT_EQ(a.reg->QueuedChanges(), 1u);
        EXPECT_EQ(a.ui.problems, 1) << "told once, not at every retry";
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Places.kontor.anna.lock"));
    }

    // A register in memory is kept when the file turns unreadable under it.
    const QByteArray good = fixture::zipOf({{"Places.bin", fixture::placesEntry(5248, 1, {rec})}});
    {
        ASSERT_TRUE(fixture::writeFile(placesPath(), good));
        Instance c(folder, "kontor.carl");
        c.reg->PlacesProcess();
        ASSERT_TRUE(fixture::writeFile(placesPath(), "garbage"));
        EXPECT_EQ(c.reg->PlacesProcess(), PlacesStep::Failed);
        EXPECT_EQ(names(c.reg->Places()), QStringList({"Kontoret"}));
        EXPECT_EQ(c.ui.problems, 1);
        EXPECT_EQ(c.reg->PlacesProcess(), PlacesStep::Idle) << "not read again until the file changes";
    }

    // Once the file is readable again (say, restored from a backup), the change is written.
    Instance b(folder, "lager.bo");
    b.reg->PlacesProcess();
    ASSERT_TRUE(addPlace(b, 59.33f, 18.06f, "Lagret"));
    ASSERT_TRUE(fixture::writeFile(placesPath(), good));
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_EQ(names(b.reg->Places()), QStringList({"Kontoret", "Lagret"}));
    EXPECT_EQ(b.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(names(fileRows(placesPath())), QStringList({"Kontoret", "Lagret"}));
}

TEST_F(PlacesRegisterTest, AFileUnreadableAtTheFirstLoadIsReadOnceItReadsEvenWhenItLooksUnchanged)
{
    // A share that fails to deliver the file at start-up and delivers the same file later: same
    // inode, size and time stamp. Without a read the register would stay empty for the session
    // and every trip end would be added again as a new place.
    fixture::PlaceSpec want;
    want.name = "Kontoret";
    const QByteArray good = fixture::zipOf({{"Places.bin", fixture::placesEntry(5248, 1, {fixture::placeBytes(want)})}});
    ASSERT_TRUE(fixture::writeFile(placesPath(), good));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(placesPath()).constData(), &before), 0);
    auto overwriteInPlace = [&](const QByteArray& bytes) {
        QFile f(placesPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(placesPath()).constData(), times, 0), 0);
    };

    overwriteInPlace(QByteArray(good.size(), 'x'));
    Instance a(folder, "kontor.anna");
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Loaded);
    EXPECT_TRUE(a.reg->Places().empty());
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Failed) << "tried again while it cannot be read";
    EXPECT_EQ(a.ui.problems, 1);

    overwriteInPlace(good);
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Reloaded);
    EXPECT_EQ(names(a.reg->Places()), QStringList({"Kontoret"}));
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Idle);
}

TEST_F(PlacesRegisterTest, ARegisterThatVanishedIsNotStartedAgainWithOnlyTheQueuedPlaces)
{
    Instance a(folder, "kontor.anna");
    a.reg->PlacesProcess();
    ASSERT_TRUE(addPlace(a, 57.7f, 11.97f, "Kontoret"));
    ASSERT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);

    const QByteArray saved = fixture::readFile(placesPath());
    ASSERT_TRUE(QFile::remove(placesPath()));
    ASSERT_TRUE(addPlace(a, 59.33f, 18.06f, "Lagret"));
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Failed);
    EXPECT_FALSE(QFileInfo::exists(placesPath()));
    EXPECT_EQ(a.ui.problems, 1);
    EXPECT_EQ(a.reg->QueuedChanges(), 1u);

    // The file is back (restored from a copy): the change is merged into it.
    ASSERT_TRUE(fixture::writeFile(placesPath(), saved));
    a.reg->PlacesProcess();   // reload
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(names(fileRows(placesPath())), QStringList({"Kontoret", "Lagret"}));
}

TEST_F(PlacesRegisterTest, OlderRecordLayoutIsConvertedAndWrittenInTheCurrentOneAtTheFirstLoad)
{
    fixture::PlaceSpec kept;
    kept.name = "Kontoret";
    kept.version = 4;
    kept.radius = 250;
    kept.travelType = 6;
    fixture::PlaceSpec erased;
    erased.lat = 59.33f;
    erased.lon = 18.06f;
    erased.name = "Borta";
    erased.version = 7;
    erased.erased = true;
    writePlacesFile(fixture::placesEntry(3179, 2, {fixture::oldPlaceBytes(kept), fixture::oldPlaceBytes(erased)}));

    Instance a(folder, "kontor.anna");
    ASSERT_EQ(a.reg->PlacesProcess(), PlacesStep::Loaded);
    ASSERT_EQ(a.reg->Places().size(), 1u);
    EXPECT_EQ(a.reg->Places()[0].Version, 5u);
    EXPECT_EQ(a.reg->Places()[0].radius, 250);
    EXPECT_EQ(a.reg->QueuedChanges(), 2u);

    ASSERT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    int size = 0;
    const auto rows = fileRows(placesPath(), &size);
    EXPECT_EQ(size, 5248);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Kontoret");
    EXPECT_EQ(rows[0].version, 5u);
    EXPECT_TRUE(rows[1].erased);
    EXPECT_EQ(rows[1].version, 8u);
    // The day's backup holds the file as it was before the first write.
    const QStringList backups = QDir(dir.path() + "/Backup").entryList({"Places_*.bin"}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(fixture::readFile(dir.path() + "/Backup/" + backups[0]).size(), QFileInfo(dir.path() + "/Places.bak").size());
}

TEST_F(PlacesRegisterTest, AnExclusiveHoldKeepsOtherThreadsAndTheProcessOut)
{
    Instance a(folder, "kontor.anna");
    a.reg->PlacesProcess();
    ASSERT_TRUE(a.reg->WaitForPlaceProcess(true));
    // Nested holds of the same thread go through (an editor that queues its change).
    ASSERT_TRUE(a.reg->WaitForPlaceProcess(false));
    a.reg->DecPlacesBusy();
    EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Skipped);

    std::atomic<bool> got {false};
    std::thread reader([&] {
        if (a.reg->WaitForPlaceProcess(false)) {
            got = true;
            a.reg->DecPlacesBusy();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(got);
    a.reg->DecPlacesBusy();
    reader.join();
    EXPECT_TRUE(got);

    // And an exclusive hold waits for the other threads' holds.
    ASSERT_TRUE(a.reg->WaitForPlaceProcess(false));
    std::atomic<bool> exclusive {false};
    std::thread editor([&] {
        if (a.reg->WaitForPlaceProcess(true)) {
            exclusive = true;
            a.reg->DecPlacesBusy();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(exclusive);
    a.reg->DecPlacesBusy();
    editor.join();
    EXPECT_TRUE(exclusive);
}

TEST_F(PlacesRegisterTest, ReadersOnSeveralThreadsWhileAnotherAppends)
{
    Instance a(folder, "kontor.anna");
    a.reg->PlacesProcess();
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(addPlace(a, 57.0f + 0.002f * i, 12.0f, QString::number(i)));

    std::atomic<int> found {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                PlacesHold hold(*a.reg, false);
                ASSERT_TRUE(hold);
                const PlacesArray& places = a.reg->Places();
                const PlacesStruct& first = places[0];   // stays valid while others append
                for (int i = 0; i < 50; ++i) {
                    const PlaceQuery q {57.0f + 0.002f * float((i * 7 + t + round) % 1400), 12.0f};
                    found += FindCoveringPlace(places, q, {}) >= 0;
                }
                EXPECT_EQ(WcharToStr(first.place_name), "0");
            }
        });
    }
    threads.emplace_back([&] {
        // Appends past several 512-record blocks while the readers run.
        for (int i = 600; i < 1400; ++i)
            ASSERT_TRUE(addPlace(a, 57.0f + 0.002f * i, 12.0f, QString::number(i)));
    });
    for (std::thread& t : threads)
        t.join();

    EXPECT_GT(found, 0);
    const PlacesArray& places = a.reg->Places();
    ASSERT_EQ(places.size(), 1400u);
    for (int i = 0; i < 1400; i += 97) {
        const PlaceQuery q {57.0f + 0.002f * i, 12.0f};
        EXPECT_EQ(FindCoveringPlace(places, q, {}), i);
    }
    EXPECT_EQ(a.reg->QueuedChanges(), 1400u);
}

TEST_F(PlacesRegisterTest, AFirstReadOnAWorkerIsTakenInByTheRunAfterItWithWhatASynchronousLoadGives)
{
    // The window's register reads the file on a worker: the lock is given back, records of the
    // older layout are queued for the next write, and an unreadable file is reported and left
    // as it is, exactly as when the run reads the file itself.
    fixture::PlaceSpec kept;
    kept.name = "Kontoret";
    kept.version = 4;
    fixture::PlaceSpec erased;
    erased.name = "Borta";
    erased.erased = true;
    const QByteArray older = fixture::zipOf(
        {{"Places.bin", fixture::placesEntry(3179, 2, {fixture::oldPlaceBytes(kept), fixture::oldPlaceBytes(erased)})}});
    struct Case {
        const char* what;
        QByteArray file;
        QStringList names;
        std::size_t queued;
        int problems;
    } cases[] = {
        {"older layout", older, {"Kontoret"}, 2, 0},
        {"unreadable", QByteArray(older.size(), 'x'), {}, 0, 1},
        {"no file", {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir caseDir;
        WorkingFolder caseFolder(caseDir.path());
        const QString path = caseDir.path() + "/Places.bin";
        if (!c.file.isEmpty())
            ASSERT_TRUE(fixture::writeFile(path, c.file));
        struct ReadUi : FakeUi {
            std::promise<void> ended;
            void PlacesReadEnded() override { ended.set_value(); }
        } ui;
        PlacesRegister reg(caseFolder, "kontor.anna", &ui, nullptr, fastTimings());
        reg.SetFirstReadOnWorker(true);
        std::future<void> ended = ui.ended.get_future();

        ASSERT_EQ(reg.PlacesProcess(), PlacesStep::Reading);
        ASSERT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_FALSE(reg.PlacesIsLoaded()) << "taken in only by a run, on the thread that runs the process";
        ASSERT_EQ(reg.PlacesProcess(), PlacesStep::Loaded);
        EXPECT_TRUE(reg.PlacesIsLoaded());
        EXPECT_EQ(names(reg.Places()), c.names);
        EXPECT_EQ(reg.QueuedChanges(), c.queued);
        EXPECT_EQ(ui.problems, c.problems);
        EXPECT_TRUE(QDir(caseDir.path()).entryList({"Places.*.lock"}, QDir::Files).isEmpty());
        if (!c.file.isEmpty())
            EXPECT_EQ(fixture::readFile(path), c.file) << "the first load never writes";
    }
}

namespace {

// The window's stand-in for the reads on workers: counts the ends they report.
struct EndedUi : FakeUi {
    std::atomic<int> ended {0};
    void PlacesReadEnded() override { ++ended; }
    bool waitEnded(int n)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ended < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ended >= n;
    }
};

} // namespace

// A site archive opened (the working folder changes) while the first read of the user's own
// register still runs, with records of the older layout in the own file: the read is not taken
// in, and nothing of it, its converted records neither, may reach the site's file.
TEST_F(PlacesRegisterTest, AFirstReadDiscardedByAChangeOfFolderLeavesNothingOfItsRegisterBehind)
{
    fixture::PlaceSpec office;
    office.name = "Eget kontor";
    fixture::PlaceSpec home;
    home.lat = 57.6f;
    home.lon = 11.9f;
    home.name = "Egen bostad";
    writePlacesFile(fixture::placesEntry(3179, 2, {fixture::oldPlaceBytes(office), fixture::oldPlaceBytes(home)}));
    const QByteArray own = fixture::readFile(placesPath());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/ZipSite"));
    const QString sitePath = dir.path() + "/ZipSite/Places.bin";
    fixture::PlaceSpec customer;
    customer.lat = 59.3f;
    customer.lon = 18.0f;
    customer.name = "Kundens lager";
    ASSERT_TRUE(fixture::writeFile(sitePath, fixture::zipOf({{"Places.bin", fixture::placesEntry(5248, 1, {fixture::placeBytes(customer)})}})));

    EndedUi ui;
    PlacesRegister reg(folder, "kontor.anna", &ui, nullptr, fastTimings());
    reg.SetFirstReadOnWorker(true);
    // The read has ended but is not taken in yet when the site is opened.
    ASSERT_EQ(reg.PlacesProcess(), PlacesStep::Reading);
    ASSERT_TRUE(ui.waitEnded(1));
    folder.setZipSite(true);
    reg.ResetLoaded();
    EXPECT_EQ(reg.PlacesProcess(), PlacesStep::Idle) << "the read of the own folder is not taken in";
    EXPECT_EQ(reg.QueuedChanges(), 0u);

    ASSERT_EQ(reg.PlacesProcess(), PlacesStep::Reading);
    ASSERT_TRUE(ui.waitEnded(2));
    ASSERT_EQ(reg.PlacesProcess(), PlacesStep::Loaded);
    EXPECT_EQ(names(reg.Places()), QStringList {"Kundens lager"});
    EXPECT_EQ(reg.QueuedChanges(), 0u);
    ASSERT_TRUE(reg.AddPlace(59.4f, 18.1f, encodeDateTime(2025, 3, 1, 8), 100, "Kundens kontor", t_work, false));
    ASSERT_EQ(reg.PlacesProcess(), PlacesStep::Written);
    EXPECT_EQ(names(fileRows(sitePath)), QStringList({"Kundens lager", "Kundens kontor"}));
    EXPECT_EQ(fixture::readFile(placesPath()), own) << "the own file is as it was";
}

// A write that fails (a full disk) is told once, with its reason, and tried again at a growing
// interval rather than at every run; someone waiting for the write has it tried at once, and the
// first write that succeeds says so.
TEST_F(PlacesRegisterTest, AFailedWriteIsToldOnceAndTriedAgainAtAMeasuredPaceUntilItSucceeds)
{
    struct Memo : StatusSink {
        QStringList lines;
        void SyncStatus(const QString&) override {}
        void SyncMemo(const QString& l) override { lines << l; }
    } memo;
    struct WriteUi : FakeUi {
        QStringList notSaved, savedAgain;
        void PlacesNotSaved(const QString& m) override { notSaved << m; }
        void PlacesSavedAgain(const QString& m) override { savedAgain << m; }
    } ui;
    PlacesTimings timings = fastTimings();
    timings.writeRetryFirst = std::chrono::hours(1);  // no retry comes by itself in this test
    timings.writeRetryMax = std::chrono::hours(2);
    PlacesRegister reg(folder, QStringLiteral("kontor.anna"), &ui, &memo, timings);
    ui.reg = &reg;
    ASSERT_EQ(reg.PlacesProcess(), PlacesStep::Loaded);
    ASSERT_TRUE(addPlaceTo(reg, 57.7f, 11.97f, "Kontoret"));
    ASSERT_EQ(reg.PlacesProcess(), PlacesStep::Written);
    const QByteArray before = fixture::readFile(placesPath());
    for (int i = 0; i < 400; ++i)  // a file of some size, so a write is cut part-way
        ASSERT_TRUE(addPlaceTo(reg, 58.0f + 0.01f * float(i), 11.97f, QStringLiteral("Plats %1").arg(i)));
    {
        resbok::test::FullDisk full(dir.path(), 4096);
        EXPECT_EQ(reg.PlacesProcess(), PlacesStep::Failed);
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(reg.PlacesProcess(), PlacesStep::Deferred) << "no repack at every run";
    }
    const QString reason = QStringLiteral("Kan inte skriva %1: Inget ledigt utrymme på enheten").arg(placesPath());
    ASSERT_EQ(ui.notSaved.size(), 1);
    EXPECT_TRUE(ui.notSaved[0].contains(reason)) << ui.notSaved[0].toStdString();
    EXPECT_EQ(memo.lines, QStringList {"Platseditor data kunde inte sparas: " + reason});
    EXPECT_EQ(fixture::readFile(placesPath()), before);
    EXPECT_EQ(reg.QueuedChanges(), 400u);
    EXPECT_TRUE(ui.savedAgain.isEmpty());

    // Meanwhile another computer's writes are still read, each time.
    Instance other(folder, "lager.bo");
    ASSERT_EQ(other.reg->PlacesProcess(), PlacesStep::Loaded);
    for (const char* name : {"Lagret", "Verkstaden"}) {
        ASSERT_TRUE(addPlace(other, 59.0f + float(std::strlen(name)) * 0.01f, 18.0f, name));
        ASSERT_EQ(other.reg->PlacesProcess(), PlacesStep::Written);
        EXPECT_EQ(reg.PlacesProcess(), PlacesStep::Reloaded) << name;
    }
    EXPECT_EQ(reg.Places().size(), 403u);

    // The disk has room again; the close waits for the write, which is tried at once.
    EXPECT_TRUE(reg.WaitForPlacesToBeSaved());
    EXPECT_EQ(reg.QueuedChanges(), 0u);
    EXPECT_EQ(fileRows(placesPath()).size(), 403u);
    EXPECT_EQ(ui.notSaved.size(), 1);
    ASSERT_EQ(ui.savedAgain.size(), 1);
    EXPECT_TRUE(ui.savedAgain[0].contains("har nu sparats")) << ui.savedAgain[0].toStdString();
    EXPECT_EQ(memo.lines.size(), 2);
}

// A FIFO (or a device) in the place of "Places.bin": opening it for reading would wait for a
// writer that never comes. The first load and a reload refuse it at once, and say why.
TEST_F(PlacesRegisterTest, APlacesFileThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // The run under test on a thread of its own, so that a run that hangs fails the test instead
    // of hanging it: the FIFO is then opened for writing and closed, which lets the open go on.
    const auto runWithin = [this](PlacesRegister& reg) {
        std::future<PlacesStep> run = std::async(std::launch::async, [&reg] { return reg.PlacesProcess(); });
        if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the places run waits on the file";
            const int fd = ::open(QFile::encodeName(placesPath()).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        return run.get();
    };
    for (const auto kind : {resbok::test::SpecialFile::Fifo, resbok::test::SpecialFile::LinkToDevZero}) {
        SCOPED_TRACE(int(kind));
        QFile::remove(placesPath());
        ASSERT_TRUE(resbok::test::MakeSpecialFile(kind, placesPath()));
        Instance a(folder, "kontor.anna");
        EXPECT_EQ(runWithin(*a.reg), PlacesStep::Loaded);
        EXPECT_EQ(a.ui.problems, 1);
        EXPECT_TRUE(a.ui.lastProblem.contains("ingen vanlig fil")) << a.ui.lastProblem.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList({"Places.*.lock"}, QDir::Files).isEmpty());
    }

    // One that appears while the program runs: the reload keeps what memory holds.
    QFile::remove(placesPath());
    Instance a(folder, "kontor.anna");
    ASSERT_EQ(a.reg->PlacesProcess(), PlacesStep::Loaded);
    ASSERT_TRUE(addPlace(a, 57.7f, 11.97f, "Kontoret"));
    ASSERT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
    ASSERT_TRUE(QFile::remove(placesPath()));
    ASSERT_TRUE(resbok::test::MakeSpecialFile(resbok::test::SpecialFile::Fifo, placesPath()));
    EXPECT_EQ(runWithin(*a.reg), PlacesStep::Failed);
    EXPECT_EQ(names(a.reg->Places()), QStringList {"Kontoret"});
    EXPECT_EQ(a.ui.problems, 1);
    EXPECT_TRUE(a.ui.lastProblem.contains("ingen vanlig fil")) << a.ui.lastProblem.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList({"Places.*.lock"}, QDir::Files).isEmpty());
}

// A data folder that stops answering while the first read runs on its worker: the read never
// returns, yet the register (and so the program) can still end. The read, when the folder
// answers again, ends on its own and gives its lock back.
TEST_F(PlacesRegisterTest, ARegisterWhoseReadNeverReturnsStillEnds)
{
    Instance writer(folder, "lager.bo");
    ASSERT_EQ(writer.reg->PlacesProcess(), PlacesStep::Loaded);
    ASSERT_TRUE(addPlace(writer, 57.7f, 11.97f, "Kontoret"));
    ASSERT_EQ(writer.reg->PlacesProcess(), PlacesStep::Written);

    resbok::test::StalledFile stalled(placesPath());
    EndedUi ui;
    auto reg = std::make_unique<PlacesRegister>(folder, "kontor.anna", &ui, nullptr, fastTimings());
    reg->SetFirstReadOnWorker(true);
    ASSERT_EQ(reg->PlacesProcess(), PlacesStep::Reading);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stalled.Waiting() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(stalled.Waiting(), 1) << "the read reached the file";

    std::future<void> end = std::async(std::launch::async, [&reg] { reg.reset(); });
    const bool ended = end.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the register waits for a read that never returns";
    stalled.Release();
    end.get();
    EXPECT_EQ(ui.ended, 0) << "nothing is told to a window that is gone";
    const QString lock = dir.path() + "/" + PlacesLockName("kontor.anna");
    while (QFileInfo::exists(lock) && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// Our places lock's name names something that cannot be a lock file: no holder to wait for, so
// the register does not wait without end (every hold and the journal's load would); the user is
// told what and why, once; places stay unread and unwritten until the name is usable again.
TEST_F(PlacesRegisterTest, AnUnusableOwnLockIsToldAndTheRegisterDoesNotWaitForIt)
{
    const QString lock = dir.path() + "/Places.kontor.anna.lock";
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"dangling link", [&] { return QFile::link(dir.path() + "/borta", lock); }, "namnet är en symbolisk länk"},
        {"folder", [&] { return QDir().mkdir(lock); }, "namnet är en mapp"},
        {"fifo", [&] { return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0; }, "namnet är ingen vanlig fil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(placesPath());
        {
            Instance other(folder, "lager.bo");
            ASSERT_EQ(other.reg->PlacesProcess(), PlacesStep::Loaded);
            ASSERT_TRUE(addPlace(other, 57.7000f, 11.9700f, "Kontoret"));
            ASSERT_EQ(other.reg->PlacesProcess(), PlacesStep::Written);
        }
        ASSERT_TRUE(c.make());
        Instance a(folder, "kontor.anna");
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Failed);
        EXPECT_TRUE(a.reg->PlacesIsLoaded());
        EXPECT_EQ(a.ui.problems, 1);
        EXPECT_TRUE(a.ui.lastProblem.startsWith("Platseditorns låsfil " + lock + " kan inte användas (" + c.reason))
            << a.ui.lastProblem.toStdString();
        {
            PlacesHold hold(*a.reg, false);  // the journal's chain takes one: granted at once
            EXPECT_TRUE(hold);
        }
        EXPECT_EQ(a.ui.holdWindows, 0);
        ASSERT_TRUE(addPlace(a, 59.3300f, 18.0600f, "Lagret"));
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Locked);
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Locked);
        EXPECT_EQ(a.ui.problems, 1) << "told once, not at every run";
        EXPECT_EQ(a.reg->QueuedChanges(), 1u);
        EXPECT_EQ(names(fileRows(placesPath())), QStringList {"Kontoret"});

        // Put right: the file is read, and the queued place written.
        ASSERT_TRUE(QFileInfo(lock).isDir() ? QDir().rmdir(lock) : QFile::remove(lock));
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Reloaded);
        EXPECT_EQ(names(a.reg->Places()), QStringList({"Kontoret", "Lagret"}));
        EXPECT_EQ(a.reg->PlacesProcess(), PlacesStep::Written);
        EXPECT_EQ(names(fileRows(placesPath())), QStringList({"Kontoret", "Lagret"}));
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
}
