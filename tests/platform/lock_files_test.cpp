#include "platform/held_lock_file.h"
#include "support/files/running_holder.h"
#include "support/files/special_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace resbok::platform;
using resbok::test::MakeSpecialFile;
using resbok::test::RunningHolder;
using resbok::test::SpecialFile;
using Take = HeldLockFile::Take;

// The name says who holds a lock file; whether a running holder has it decides.
TEST(HeldLockFile, ARunningHolderBlocksWhatItLeftBehindIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Places.dator1.anna.lock");

    HeldLockFile first;
    EXPECT_EQ(first.take(path), Take::Created);
    HeldLockFile second;
    EXPECT_EQ(second.take(path), Take::Busy) << "two holds in one process exclude each other too";
    EXPECT_FALSE(second.held());
    RunningHolder other(path);
    EXPECT_FALSE(other.holds());

    first.release();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(second.take(path), Take::Created);
    second.forget();  // the lock goes, the file stays: what a crash leaves
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(first.take(path), Take::TakenOver);
    first.release();

    {
        RunningHolder live(path);
        ASSERT_TRUE(live.holds());
        EXPECT_EQ(first.take(path), Take::Busy);
        first.release();
        EXPECT_TRUE(QFileInfo::exists(path)) << "a running holder's file is never removed";
    }
    EXPECT_EQ(first.take(path), Take::TakenOver);

    // A file removed behind the holder's back is not the hold's any more: its release leaves the
    // new one that another holder made.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(first.stillNamed());
    EXPECT_EQ(second.take(path), Take::Created);
    first.release();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(second.stillNamed());
}

// Threads taking and giving back one name as fast as they can: never two holders at once.
TEST(HeldLockFile, NeverTwoHoldersAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Log_0000000000000001.dator1.anna.lock");
    std::atomic<int> holders {0}, most {0}, taken {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 2000; ++round) {
                HeldLockFile hold;
                const Take got = hold.take(path);
                if (got != Take::Created && got != Take::TakenOver)
                    continue;
                ++taken;
                const int now = ++holders;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                --holders;
                if (round % 3 == 0)
                    hold.forget();  // ended without removing its file
                else
                    hold.release();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_GT(taken.load(), 0);
}

// What the name names cannot be a lock file of ours: never taken, never waited for as a holder's,
// and the user can be told why.
TEST(HeldLockFile, ANameThatIsNoLockFileFailsWithItsReason)
{
    struct Case {
        const char* name;
        std::function<bool(const QString& path, const QString& dir)> make;
        QString reason;
        bool asRootToo;
    };
    const Case cases[] = {
        {"dangling link", [](const QString& path, const QString& dir) { return QFile::link(dir + "/nowhere", path); },
         "namnet är en symbolisk länk, ingen låsfil", true},
        {"link to a file",
         [](const QString& path, const QString& dir) {
             QFile other(dir + "/other");
             return other.open(QIODevice::WriteOnly) && QFile::link(other.fileName(), path);
         },
         "namnet är en symbolisk länk, ingen låsfil", true},
        {"folder", [](const QString& path, const QString&) { return QDir().mkdir(path); }, "namnet är en mapp, ingen låsfil",
         true},
        {"fifo", [](const QString& path, const QString&) { return MakeSpecialFile(SpecialFile::Fifo, path); },
         "namnet är ingen vanlig fil", true},
        {"read-only file",
         [](const QString& path, const QString&) {
             QFile f(path);
             return f.open(QIODevice::WriteOnly) && f.setPermissions(QFile::ReadOwner);
         },
         "Åtkomst nekad", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.asRootToo && ::geteuid() == 0)
            continue;  // root may write any file
        QTemporaryDir dir;
        const QString path = dir.filePath("Log_0000000000000001.dator1.anna.lock");
        ASSERT_TRUE(c.make(path, dir.path()));
        HeldLockFile hold;
        EXPECT_EQ(hold.take(path), Take::Failed);
        EXPECT_EQ(hold.reason(), c.reason);
        EXPECT_FALSE(hold.held());
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/nowhere")) << "made through the link";
        QString reason;
        EXPECT_EQ(held_locks::take(path, &reason), held_locks::Take::Failed);
        EXPECT_EQ(reason, c.reason);
    }
}
