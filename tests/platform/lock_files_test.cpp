#include "platform/held_lock_file.h"
#include "platform/program_instance.h"
#include "support/files/running_holder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace resbok::platform;
using resbok::test::RunningHolder;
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

TEST(ProgramInstance, ASecondCopyIsRefusedWhileTheFirstRuns)
{
    QTemporaryDir dir;
    HeldLockFile first;
    ASSERT_TRUE(ClaimProgramInstance(first, dir.path()));
    HeldLockFile second;
    EXPECT_FALSE(ClaimProgramInstance(second, dir.path()));

    first.forget();  // the first copy was killed: its mark is left, nobody holds it
    EXPECT_TRUE(ClaimProgramInstance(second, dir.path()));
    EXPECT_FALSE(ClaimProgramInstance(first, dir.path()));
    second.release();
    EXPECT_TRUE(ClaimProgramInstance(first, dir.path()));
}
