// The system opener against a stand-in xdg-open on PATH: its verdict decides, and what the user
// is told names the file and where it lies.

#include "platform/desktop_opener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resbok::platform;

namespace {

// Puts an xdg-open that runs script first on PATH for the test's scope.
class FakeXdgOpen {
public:
    explicit FakeXdgOpen(const QByteArray& script) : path_(qgetenv("PATH"))
    {
        const QString program = dir_.filePath(QStringLiteral("xdg-open"));
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", dir_.path().toLocal8Bit() + ':' + path_);
    }
    ~FakeXdgOpen() { qputenv("PATH", path_); }
    QString log() const { return dir_.filePath(QStringLiteral("opened")); }

private:
    QTemporaryDir dir_;
    QByteArray path_;
};

TEST(SystemDesktopOpener, ReportsWhatXdgOpenRefusedAndTakesARunningHandlerAsOpened)
{
    SystemDesktopOpener opener;
    const QUrl file = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("rapport.xls")));
    {
        // As on a desktop with no program for the type.
        FakeXdgOpen xdg("echo 'xdg-open: no method available for opening' >&2; exit 3");
        EXPECT_FALSE(opener.Open(file));
    }
    {
        FakeXdgOpen xdg("echo \"$1\" > \"$(dirname \"$0\")/opened\"; exit 0");
        EXPECT_TRUE(opener.Open(file));
        QFile log(xdg.log());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(log.readAll()).trimmed(), file.toLocalFile());
    }
    {
        // The handler keeps xdg-open waiting: the verdict does not wait for it to end.
        FakeXdgOpen xdg("exec sleep 4 >/dev/null 2>&1");
        EXPECT_TRUE(opener.Open(QUrl(QStringLiteral("https://example.invalid/hjalp"))));
    }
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
