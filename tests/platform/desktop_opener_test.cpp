// The system opener against stand-in xdg-open and xdg-mime scripts on PATH: their exit decides,
// however late it comes, while the event loop runs on; and what the user is told names the file
// and where it lies.

#include "platform/desktop_opener.h"
#include "support/window/fake_desktop_helper.h"
#include "support/window/wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace resbok::platform;
using namespace resbok::test;

namespace {

// Opens url through opener and waits for the answer.
std::optional<bool> Opened(DesktopOpener& opener, const QUrl& url)
{
    QObject context;
    std::optional<bool> answer;
    opener.Open(url, &context, [&](bool opened) { answer = opened; });
    EXPECT_FALSE(answer) << "answered from inside the call";
    WaitFor([&] { return answer.has_value(); });
    return answer;
}

TEST(SystemDesktopOpener, TheHelpersExitIsTheVerdict)
{
    SystemDesktopOpener opener;
    const QUrl file = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("rapport.xls")));
    {
        // As on a desktop with no program for the type.
        FakeDesktopHelper xdg(QStringLiteral("xdg-open"), "echo 'xdg-open: no method available for opening' >&2; exit 3");
        EXPECT_EQ(Opened(opener, file), false);
    }
    {
        FakeDesktopHelper xdg(QStringLiteral("xdg-open"), "echo \"$1\" > \"$(dirname \"$0\")/opened\"; exit 0");
        EXPECT_EQ(Opened(opener, file), true);
        QFile log(xdg.file(QStringLiteral("opened")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(log.readAll()).trimmed(), file.toLocalFile());
    }
    {
        // No xdg-open at all.
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toLocal8Bit());
        EXPECT_EQ(Opened(opener, file), false);
        qputenv("PATH", path);
    }
}

// A helper that takes long to refuse (a busy machine): the call returns at once, the event loop
// runs meanwhile, and the refusal is the answer when it comes; one that takes long to succeed
// (xdg-open waiting for the program it started) answers true when it ends.
TEST(SystemDesktopOpener, ALateAnswerIsTheAnswerAndNothingWaitsForIt)
{
    SystemDesktopOpener opener;
    for (const bool succeeds : {false, true}) {
        FakeDesktopHelper xdg(QStringLiteral("xdg-open"), kWaitForGate + (succeeds ? "exit 0" : "exit 4"));
        QObject context;
        std::optional<bool> answer;
        opener.Open(QUrl(QStringLiteral("https://example.invalid/hjalp")), &context, [&](bool opened) { answer = opened; });
        ASSERT_TRUE(WaitFor([&] { return xdg.started(); }));
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(1);
        ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
        EXPECT_FALSE(answer) << "an answer before the helper ended";
        xdg.release();
        ASSERT_TRUE(WaitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, succeeds);
    }
}

TEST(SystemDesktopOpener, AnAnswerForAContextThatIsGoneIsDropped)
{
    SystemDesktopOpener opener;
    FakeDesktopHelper xdg(QStringLiteral("xdg-open"), kWaitForGate + "touch \"$dir/ended\"; exit 3");
    bool called = false;
    auto context = std::make_unique<QObject>();
    opener.Open(QUrl(QStringLiteral("https://example.invalid/")), context.get(), [&](bool) { called = true; });
    ASSERT_TRUE(WaitFor([&] { return xdg.started(); }));
    context.reset();
    xdg.release();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(xdg.file(QStringLiteral("ended"))); }));
    // A helper started after the first one ended is met after it.
    FakeDesktopHelper quick(QStringLiteral("xdg-open"), "exit 3");
    EXPECT_EQ(Opened(opener, QUrl(QStringLiteral("https://example.invalid/2"))), false);
    EXPECT_FALSE(called);
}

TEST(SystemDesktopOpener, DefaultHandlerAsXdgMimeNamesIt)
{
    SystemDesktopOpener opener;
    struct Case {
        const char* script;
        QString expected;
    };
    const Case cases[] = {
        {"[ \"$1 $2 $3\" = 'query default application/vnd.ms-excel' ] && echo kalkyl.desktop", QStringLiteral("kalkyl.desktop")},
        {"exit 0", QString()},  // nothing registered
        {"echo kalkyl.desktop; exit 2", QString()},
        // A helper that goes on printing: its first line is the answer, the rest is not kept.
        {"echo kalkyl.desktop; head -c 20000000 /dev/zero | tr '\\0' y", QStringLiteral("kalkyl.desktop")},
        // One that never ends its line names no program.
        {"head -c 20000000 /dev/zero | tr '\\0' y", QString()},
    };
    for (const Case& c : cases) {
        FakeDesktopHelper mime(QStringLiteral("xdg-mime"), c.script);
        QObject context;
        std::optional<QString> program;
        opener.QueryDefaultHandler(QStringLiteral("application/vnd.ms-excel"), &context,
                                   [&](const QString& p) { program = p; });
        ASSERT_TRUE(WaitFor([&] { return program.has_value(); })) << c.script;
        EXPECT_EQ(*program, c.expected) << c.script;
    }
}

// What xdg-open prints is of no use to the program: it goes nowhere, so a helper that prints
// without end takes no memory. The stand-in refuses unless its output is thrown away.
TEST(SystemDesktopOpener, WhatTheOpenerPrintsIsNotKept)
{
    SystemDesktopOpener opener;
    FakeDesktopHelper xdg(QStringLiteral("xdg-open"),
                          "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] || exit 5\n"
                          "head -c 20000000 /dev/zero\n"
                          "exit 0");
    EXPECT_EQ(Opened(opener, QUrl(QStringLiteral("https://example.invalid/sida"))), true);
}

TEST(SystemDesktopOpener, TheFailureTextSaysWhatAndWhere)
{
    const QString saved = QDir::temp().filePath(QStringLiteral("resa.xls"));
    const QString fileText = OpenFailedText(QUrl::fromLocalFile(saved));
    EXPECT_TRUE(fileText.contains(QStringLiteral("xls-filer"))) << fileText.toStdString();
    EXPECT_TRUE(fileText.contains(QDir::toNativeSeparators(saved))) << fileText.toStdString();
    EXPECT_TRUE(OpenFailedText(QUrl(QStringLiteral("mailto:support@example.invalid")))
                    .contains(QStringLiteral("e-postprogram")));
    EXPECT_TRUE(OpenFailedText(QUrl(QStringLiteral("https://example.invalid/sida"))).contains(QStringLiteral("webbläsare")));
    EXPECT_TRUE(OpenFailedText(QUrl::fromLocalFile(QDir::tempPath())).contains(QStringLiteral("Mappen")));
}

} // namespace
