// One running copy per user and computer, with real processes (resbok-instance-probe: the guard
// alone, as a start of the program meets it), each in an environment of its own.
#include "platform/program_instance.h"
#include "support/instance/instance_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace program_instance_test {

using namespace resbok::platform;
using resbok::test::InstanceProbe;

namespace {

// A name of the test's own, so that a Resbok the same user runs on this computer is not met.
QString Tag()
{
    return QStringLiteral(".test.%1").arg(::getpid());
}

// The folders a start under su, ssh, cron or another terminal may be given.
QMap<QByteArray, QByteArray> Environment(const QTemporaryDir& dir, const QString& who)
{
    const QByteArray root = QFile::encodeName(dir.path() + QLatin1Char('/') + who);
    QDir().mkpath(QString::fromUtf8(root + "/run"));
    QDir().mkpath(QString::fromUtf8(root + "/cache"));
    return {{"XDG_RUNTIME_DIR", root + "/run"}, {"XDG_CACHE_HOME", root + "/cache"}, {"HOME", root},
            {"TMPDIR", root}};
}

} // namespace

// A second start, in another runtime, cache and home folder and another current folder, hands
// its command line (made absolute) to the running copy and ends with 0; a start without
// arguments does the same with none.
TEST(ProgramInstance, ASecondStartInAnyEnvironmentHandsItsFilesToTheRunningCopy)
{
    ASSERT_TRUE(QFileInfo(InstanceProbe::Program()).isExecutable()) << InstanceProbe::Program().toStdString();
    QTemporaryDir dir;
    InstanceProbe first;
    ASSERT_TRUE(first.start({"--tag", Tag()}, Environment(dir, "a")));
    ASSERT_FALSE(first.waitLine("FIRST").isEmpty());

    QDir().mkpath(dir.path() + "/elsewhere");
    InstanceProbe second;
    ASSERT_TRUE(second.start({"--tag", Tag(), "Log_00000000000000A1.bin"}, Environment(dir, "b"), dir.path() + "/elsewhere"));
    EXPECT_EQ(second.waitLine("HANDED"), QStringLiteral("HANDED %1").arg(first.pid()));
    EXPECT_EQ(second.waitExit(), 0);
    EXPECT_EQ(first.waitLine("ARGS"), "ARGS " + dir.path() + "/elsewhere/Log_00000000000000A1.bin");

    InstanceProbe third;  // no variables at all
    ASSERT_TRUE(third.start({"--tag", Tag()}, {{"XDG_RUNTIME_DIR", ""}, {"XDG_CACHE_HOME", ""}, {"TMPDIR", ""}}));
    EXPECT_FALSE(third.waitLine("HANDED").isEmpty());
    EXPECT_EQ(third.waitExit(), 0);
    EXPECT_EQ(first.waitLine("ARGS"), "ARGS ");
    EXPECT_TRUE(first.running());

    // The running copy killed: the kernel frees the name, and the next start is the running copy.
    first.closeInput();
    ASSERT_EQ(first.waitExit(), 0);
    InstanceProbe fourth;
    ASSERT_TRUE(fourth.start({"--tag", Tag()}, Environment(dir, "d")));
    EXPECT_FALSE(fourth.waitLine("FIRST").isEmpty());
    ::kill(fourth.pid(), SIGKILL);
    fourth.waitExit();
    InstanceProbe fifth;
    ASSERT_TRUE(fifth.start({"--tag", Tag()}, Environment(dir, "e")));
    EXPECT_FALSE(fifth.waitLine("FIRST").isEmpty()) << "the name of a killed copy is free";
}

// A copy whose window has closed and which still ends (its last writes to the data folder) is
// not taken for a running one: a later start says so and waits, and runs once it has ended. A
// copy that stays open after all takes the waiting start's files.
TEST(ProgramInstance, AStartWaitsForACopyThatIsEndingAndThenRuns)
{
    QTemporaryDir dir;
    InstanceProbe first;
    ASSERT_TRUE(first.start({"--tag", Tag()}, Environment(dir, "a")));
    ASSERT_FALSE(first.waitLine("FIRST").isEmpty());
    first.send("closing");
    ASSERT_FALSE(first.waitLine("STATE closing").isEmpty());

    InstanceProbe second;
    ASSERT_TRUE(second.start({"--tag", Tag(), "/data/Log_00000000000000A1.bin"}, Environment(dir, "b")));
    EXPECT_EQ(second.waitLine("FINISHING"), QStringLiteral("FINISHING %1").arg(first.pid()));
    // The close is given up: the waiting start hands its file over.
    first.send("running");
    EXPECT_FALSE(second.waitLine("HANDED").isEmpty());
    EXPECT_EQ(second.waitExit(), 0);
    EXPECT_EQ(first.waitLine("ARGS"), "ARGS /data/Log_00000000000000A1.bin");

    first.send("closing");
    ASSERT_FALSE(first.waitLine("STATE closing").isEmpty());
    InstanceProbe third;
    ASSERT_TRUE(third.start({"--tag", Tag()}, Environment(dir, "c")));
    ASSERT_FALSE(third.waitLine("FINISHING").isEmpty());
    EXPECT_TRUE(third.running());
    first.closeInput();  // the ending copy ends
    EXPECT_EQ(first.waitExit(), 0);
    EXPECT_FALSE(third.waitLine("ENDED").isEmpty());
    EXPECT_EQ(third.waitLine("FIRST"), QStringLiteral("FIRST %1").arg(third.pid()));
}

// In one process (the program's own start): the running copy's receiver gets what arrives, also
// what arrived before it was set.
TEST(ProgramInstance, WhatArrivesBeforeTheReceiverIsKeptForIt)
{
    ProgramInstance running(InstanceName(Tag() + ".inproc"));
    ASSERT_EQ(running.claim({}).kind, InstanceClaim::First);
    EXPECT_TRUE(running.holds());
    InstanceProbe second;
    ASSERT_TRUE(second.start({"--tag", Tag() + ".inproc", "/a b/Log_00000000000000A1.bin", "två"}));
    EXPECT_EQ(second.waitExit(), 0);
    std::mutex m;
    std::vector<QStringList> got;
    running.setReceiver([&](const QStringList& arguments) {
        std::lock_guard lock(m);
        got.push_back(arguments);
    });
    std::lock_guard lock(m);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], QStringList({"/a b/Log_00000000000000A1.bin", QDir::current().absoluteFilePath("två")}));
}

} // namespace program_instance_test
