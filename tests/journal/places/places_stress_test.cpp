// Eight program instances on one data folder, each a process of its own (resbok-places-stress)
// that makes its own place edits through the places register and its lock for a while. Then the
// file must hold every instance's last edit of each of its places, exactly once, and no instance
// may have found the file unreadable, with the lock or without it. The same with all eight under
// one computer and user name, where only the lock's holder, not its name, tells them apart. Each
// once with the places process as the register's own tests run it (reads and writes in the run)
// and once as the window runs it (first read, reloads and writes on workers).
//
// RESBOK_PLACES_STRESS_SECONDS sets how long the instances edit (3 s by default; the script
// scripts/places-stress.sh runs it longer), RESBOK_PLACES_STRESS_TICK_MS how often each runs the
// places process (by default every 3 to 30 ms; the window's timer runs it every 1000 ms).

#include "journal/places_test_support.h"
#include "support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace placestest;

namespace {

constexpr int kInstances = 8;

struct ExpectedPlace {
    float lat = 0, lon = 0;
    bool erased = false;
    quint64 version = 0;
    QString name;
};

struct Report {
    std::vector<ExpectedPlace> places;
    QStringList problems;
    std::map<QString, int> counts;   // edits, reads, written, reloaded, locked
};

Report readReport(const QString& path)
{
    Report r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        r.problems << "no report " + path;
        return r;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList w = line.split(' ');
        if (w[0] == "spot" && w.size() >= 6) {
            ExpectedPlace p;
            p.lat = w[1].toFloat();
            p.lon = w[2].toFloat();
            p.erased = w[3] == "erased";
            p.version = w[4].toULongLong();
            p.name = w.mid(5).join(' ');
            r.places.push_back(p);
        } else if (w[0] == "problem") {
            r.problems << line.mid(8);
        } else if (w.size() == 2) {
            r.counts[w[0]] = w[1].toInt();
        }
    }
    return r;
}

double fromEnvironment(const char* name, double fallback)
{
    bool ok = false;
    const double v = qEnvironmentVariable(name).toDouble(&ok);
    return ok && v > 0 ? v : fallback;
}

// sharedName empty: each instance under a computer and user name of its own; otherwise all of
// them under that one (copies of the program by one user on one computer).
// workers: the first read, the reloads and the writes on workers, as the window has them.
void RunEightInstances(const QString& sharedName, bool workers)
{
    const QString tool = resbok::test::BinaryDir() + QStringLiteral("/tools/resbok-places-stress");
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString();
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    ASSERT_TRUE(QDir().mkpath(data));
    const double seconds = fromEnvironment("RESBOK_PLACES_STRESS_SECONDS", 3);
    const int tickMs = static_cast<int>(fromEnvironment("RESBOK_PLACES_STRESS_TICK_MS", 0));

    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kInstances; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(tool);
        p->setArguments({"--folder", data, "--instance", QString::number(i), "--seconds", QString::number(seconds),
                         "--report", dir.filePath(QStringLiteral("report%1.txt").arg(i)), "--tick-ms",
                         QString::number(tickMs)});
        if (!sharedName.isEmpty())
            p->setArguments(p->arguments() << "--name" << sharedName);
        if (workers)
            p->setArguments(p->arguments() << "--workers" << "1");
        p->start();
        ASSERT_TRUE(p->waitForStarted()) << p->errorString().toStdString();
        processes.push_back(std::move(p));
    }
    // Editing, then writing out the queue, which may wait for the lock behind the others.
    const int deadlineMs = static_cast<int>((seconds + 150) * 1000);
    for (int i = 0; i < kInstances; ++i) {
        QProcess& p = *processes[i];
        ASSERT_TRUE(p.waitForFinished(deadlineMs)) << "instance " << i << " still running";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "instance " << i;
        EXPECT_EQ(p.exitCode(), 0) << "instance " << i << ": " << p.readAllStandardError().toStdString();
    }

    std::vector<ExpectedPlace> expected;
    std::map<QString, int> totals;
    for (int i = 0; i < kInstances; ++i) {
        const Report r = readReport(dir.filePath(QStringLiteral("report%1.txt").arg(i)));
        for (const QString& problem : r.problems)
            ADD_FAILURE() << "instance " << i << ": " << problem.toStdString();
        expected.insert(expected.end(), r.places.begin(), r.places.end());
        for (const auto& [key, n] : r.counts)
            totals[key] = key == "longestWaitMs" ? std::max(totals[key], n) : totals[key] + n;
    }
    EXPECT_GT(totals["edits"], kInstances) << "the instances hardly edited";

    // Read back with the test's own reader: one record per spot any instance used, holding that
    // instance's last edit of it; nothing else.
    const std::vector<PlaceRow> rows = fileRows(data + "/Places.bin");
    for (const ExpectedPlace& e : expected) {
        std::vector<const PlaceRow*> at;
        for (const PlaceRow& row : rows)
            if (row.lat == e.lat && row.lon == e.lon)
                at.push_back(&row);
        ASSERT_EQ(at.size(), 1u) << e.name.toStdString() << " is in the file " << at.size() << " times";
        EXPECT_EQ(at[0]->erased, e.erased) << e.name.toStdString();
        EXPECT_EQ(at[0]->version, e.version) << e.name.toStdString();
        EXPECT_EQ(at[0]->name, e.name) << "version " << e.version;
    }
    EXPECT_EQ(rows.size(), expected.size()) << "records no instance made";
    EXPECT_TRUE(QDir(data).entryList({"Places.*.lock"}, QDir::Files | QDir::Hidden).isEmpty());

    std::printf("%d instances%s, %.1f s: %d edits, %d writes, %d reloads, %d runs locked out, %d reads without "
                "the lock; %zu places in the file; changes waited at most %d ms for their write\n",
                kInstances, workers ? " (workers)" : "", seconds, totals["edits"], totals["written"], totals["reloaded"], totals["locked"],
                totals["reads"], rows.size(), totals["longestWaitMs"]);
}

} // namespace

TEST(PlacesStress, EightInstancesOnOneFolderLoseAndDoubleNothing)
{
    RunEightInstances({}, false);
}

TEST(PlacesStress, EightInstancesUnderOneNameLoseAndDoubleNothing)
{
    RunEightInstances(QStringLiteral("dator1.anna"), false);
}

TEST(PlacesStress, EightInstancesReadingAndWritingOnWorkersLoseAndDoubleNothing)
{
    RunEightInstances({}, true);
}

TEST(PlacesStress, EightInstancesUnderOneNameReadingAndWritingOnWorkersLoseAndDoubleNothing)
{
    RunEightInstances(QStringLiteral("dator1.anna"), true);
}
