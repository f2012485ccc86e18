// The update window's choices and its download through the real HTTP layer against the stand-in
// server, the about window's version line and links, and the splash window's lifetime on an
// injected clock.
#include "dialogs/modal_result.h"
#include "dialogs/program_windows.h"
#include "server/cert_guard.h"
#include "support/stand_in_server/stand_in_http.h"
#include "support/window/window_fakes.h"
#include "support/window/wait_for.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace resbok;
using namespace resbok::test;

namespace {

QPushButton* button(QWidget& w, const char* name)
{
    return w.findChild<QPushButton*>(name);
}
QProgressBar* bar(QWidget& w, const char* name)
{
    return w.findChild<QProgressBar*>(name);
}
QLabel* label(QWidget& w, const char* name)
{
    return w.findChild<QLabel*>(name);
}

class UpdateWindowTest : public StandInTest {
protected:
    UpdateOffer Offer(bool continueAllowed = true, bool installAllowed = true)
    {
        UpdateOffer o;
        o.continueAllowed = continueAllowed;
        o.installAllowed = installAllowed;
        o.updatePath = server.baseUrl(QStringLiteral("www.brastavik.test")) + QStringLiteral("x.exe");
        o.downloadPage = QUrl(QStringLiteral("https://www.brastavik.test/nedladdning.htm"));
        o.saveFolder = folder.path();
        return o;
    }
    std::unique_ptr<TForm3> Window(const UpdateOffer& offer, server::HttpOptions http)
    {
        return std::make_unique<TForm3>(offer, std::move(http), [this](const QString& e) { errors << e; });
    }
    std::unique_ptr<TForm3> Window(const UpdateOffer& offer) { return Window(offer, standInOptions(server, &guard)); }
    static void WaitForEnd(TForm3& w)
    {
        bool ended = false;
        QObject::connect(&w, &TForm3::downloadEnded, [&] { ended = true; });
        test::WaitFor([&] { return ended; }, 20000);
        ASSERT_TRUE(ended);
    }
    server::TCertGuard guard {server::deployedPins()};
    QTemporaryDir folder;
    QStringList errors;
    RecordingDesktopOpener desktop;
};

TEST_F(UpdateWindowTest, ButtonsAndEscapeGiveTheirResults)
{
    struct Case {
        bool continueAllowed;
        bool installAllowed;
        std::function<void(TForm3&)> act;
        int result;
    };
    auto escape = [](TForm3& w) { QTest::keyClick(&w, Qt::Key_Escape); };
    auto closeBox = [](TForm3& w) { w.close(); };
    auto click = [](const char* name) { return [name](TForm3& w) { w.findChild<QPushButton*>(name)->click(); }; };
    const Case cases[] = {
        {true, true, click("Button2"), mr::Continue},
        {true, true, click("Button3"), mr::Abort},
        {true, true, escape, mr::Continue},
        // A required update: Escape and the close box end the program like "Avsluta".
        {false, true, escape, mr::Abort},
        {false, true, closeBox, mr::Abort},
        {false, false, escape, mr::Abort},  // an outdated beta
    };
    for (const Case& c : cases) {
        auto w = Window(Offer(c.continueAllowed, c.installAllowed));
        w->show();
        EXPECT_EQ(button(*w, "Button2")->isEnabled(), c.continueAllowed);
        EXPECT_EQ(button(*w, "Button1")->isEnabled(), c.installAllowed);
        c.act(*w);
        EXPECT_EQ(w->result(), c.result) << c.continueAllowed << c.installAllowed;
    }
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(UpdateWindowTest, InstallFetchesTheNewVersionAndOpensTheDownloadPage)
{
    QByteArray installer(300000, 'x');
    installer[0] = 'M';
    putFile(server, QStringLiteral("x.exe"), installer);
    // A file left by an earlier download is replaced.
    QFile old(folder.filePath(QStringLiteral("ResbokInstall.exe")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    auto w = Window(Offer());
    button(*w, "Button1")->click();
    for (QPushButton* b : {button(*w, "Button1"), button(*w, "Button2"), button(*w, "Button3")})
        EXPECT_FALSE(b->isEnabled());
    QTest::keyClick(w.get(), Qt::Key_Escape);  // does not leave the window while it downloads
    EXPECT_EQ(w->result(), 0);
    WaitForEnd(*w);
    EXPECT_EQ(w->result(), mr::Yes);
    EXPECT_EQ(bar(*w, "ProgressBar1")->value(), 100);
    QFile saved(folder.filePath(QStringLiteral("ResbokInstall.exe")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), installer);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QUrl("https://www.brastavik.test/nedladdning.htm"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(UpdateWindowTest, FailedDownloadIsShownAndCancels)
{
    // Not on the server (404), and a server the certificate check refuses.
    server::HttpOptions refusing = standInOptions(server);
    refusing.validator = [](const QString&, const server::CertInfo&, bool) { return false; };
    for (bool refused : {false, true}) {
        errors.clear();
        auto w = refused ? Window(Offer(), refusing) : Window(Offer());
        button(*w, "Button1")->click();
        WaitForEnd(*w);
        EXPECT_EQ(w->result(), mr::Cancel) << refused;
        EXPECT_EQ(errors, QStringList {"Kan ej hämta ny version"}) << refused;
        EXPECT_EQ(bar(*w, "ProgressBar1")->value(), 0);
    }
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("ResbokInstall.exe"))));
    EXPECT_TRUE(desktop.opened.empty());
}

TEST(AboutWindow, VersionLineFromTheCaptionAndLinks)
{
    EXPECT_EQ(AboutVersionLine(QStringLiteral("Resbok, Version 7.0.25 270101")),
              "Resbok, Version 7.0.25 270101 Linux 64-bit");
    RecordingDesktopOpener desktop;
    AboutInfo info;
    info.versionLine = AboutVersionLine(QStringLiteral("Resbok, Version 7.0.24 261111 BETA"));
    info.email = QStringLiteral("support@brastavik.test");
    info.dataFolder = QStringLiteral("/home/anna/Resbok data/");
    info.places = 12;
    TForm5 about(info);
    EXPECT_EQ(label(about, "Label1")->text(), "Resbok, Version 7.0.24 261111 BETA Linux 64-bit");
    EXPECT_EQ(label(about, "Label11")->text(), "12");
    QTest::mouseClick(label(about, "Label4"), Qt::LeftButton);
    QTest::mouseClick(label(about, "Label9"), Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 2u);
    EXPECT_EQ(desktop.opened[0], QUrl("mailto:support@brastavik.test"));
    EXPECT_EQ(desktop.opened[1], QUrl::fromLocalFile("/home/anna/Resbok data/"));
    button(about, "Button1")->click();
    EXPECT_EQ(about.result(), mr::OK);
}

TEST(SplashWindow, ClosesItselfTenSecondsAfterItWasShown)
{
    QDateTime now(QDate(2024, 5, 2), QTime(8, 0));
    QPointer<TForm13> splash = new TForm13(QStringLiteral("notis"), [&] { return now; });
    splash->show();
    EXPECT_TRUE(splash->Timer1->isActive());
    now = now.addMSecs(TForm13::kLifetimeMs - 1);
    splash->Timer1Timer();
    QCoreApplication::processEvents();
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->isVisible());
    now = now.addMSecs(1);
    splash->Timer1Timer();
    test::WaitFor([&] { return splash.isNull(); }, 5000, test::DeferredDeletes::Run);
    EXPECT_TRUE(splash.isNull());
}

TEST(DebugWindow, FollowsItsLastLineAndClears)
{
    TForm44 debug;
    auto* memo = debug.findChild<QPlainTextEdit*>("Memo1");
    for (int i = 0; i < 200; ++i)
        debug.AppendLine(QStringLiteral("rad %1").arg(i));
    EXPECT_TRUE(memo->textCursor().atEnd());
    button(debug, "Button1")->click();
    EXPECT_TRUE(memo->toPlainText().isEmpty());
}

} // namespace
