// The update window's choices and its link to the download page, the about window's version line
// and links, and the splash window's lifetime on an injected clock.
#include "dialogs/modal_result.h"
#include "dialogs/program_windows.h"
#include "support/window/window_fakes.h"
#include "support/window/wait_for.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <QTimer>

using namespace resbok;
using namespace resbok::test;

namespace {

// The three finders return null for a name the window lacks and report nothing, so a mistyped name
// crashes at the caller's arrow instead of failing a check.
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

// Windows built here report failures into errors through a callback that holds this, so neither a
// window nor a pending answer may outlive the fixture. The desktop is not handed to the windows:
// constructing it is enough for their page opens to land in desktop.opened.
class UpdateWindowTest : public ::testing::Test {
protected:
    // The defaults give an optional update that can be installed. endsAfterInstall keeps
    // UpdateOffer's own default, and a test that needs it sets it on the returned copy.
    UpdateOffer Offer(bool continueAllowed = true, bool installAllowed = true)
    {
        UpdateOffer o;
        o.continueAllowed = continueAllowed;
        o.installAllowed = installAllowed;
        o.downloadPage = QUrl(QStringLiteral("https://www.brastavik.test/nedladdning.htm"));
        return o;
    }
    std::unique_ptr<TForm3> Window(const UpdateOffer& offer)
    {
        return std::make_unique<TForm3>(offer, [this](const QString& e) { errors << e; });
    }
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
    // A factory: click("Button2") returns an action that holds the name pointer by value, which
    // stays valid because the names are string literals.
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
    // A new window for each case: a dialog keeps its result, so on a shared one an act that did
    // nothing could pass on the previous answer.
    for (const Case& c : cases) {
        auto w = Window(Offer(c.continueAllowed, c.installAllowed));
        w->show();
        EXPECT_EQ(button(*w, "Button2")->isEnabled(), c.continueAllowed);
        EXPECT_EQ(button(*w, "Button1")->isEnabled(), c.installAllowed);
        c.act(*w);
        // Read with no event loop turn after the act, so the answer has to be set while the key,
        // close or click is being handled.
        EXPECT_EQ(w->result(), c.result) << c.continueAllowed << c.installAllowed;
    }
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(UpdateWindowTest, InstallOpensTheDownloadPageAndNothingIsFetched)
{
    // With a browser, and without one: the failure is told with the page's address. The window
    // answers Yes at once where the program goes on, also for a required update, and tells a
    // failure that comes after it has closed.
    const QString failure = "Kunde inte öppna https://www.brastavik.test/nedladdning.htm: ingen webbläsare hittades.";
    // Holds the desktop's answer back until answerOpen, which lets the test place it after the
    // window's destruction at the end of the inner block.
    desktop.holdOpens = true;
    for (bool browser : {true, false}) {
        errors.clear();
        desktop.opened.clear();
        {
            auto w = Window(Offer(false, true));
            w->show();
            EXPECT_FALSE(bar(*w, "ProgressBar1")->isVisible());
            button(*w, "Button1")->click();
            // Yes is already there although the desktop has not answered, so the caller can go on
            // without knowing whether a browser was found.
            EXPECT_EQ(w->result(), mr::Yes) << browser;
        }
        ASSERT_EQ(desktop.opened.size(), 1u);
        EXPECT_EQ(desktop.opened[0], QUrl("https://www.brastavik.test/nedladdning.htm"));
        ASSERT_TRUE(desktop.answerOpen(browser));
        // The window is gone by now. The failure still has to reach errors, so what reports it
        // cannot lean on the window's own members.
        EXPECT_EQ(errors, browser ? QStringList() : QStringList {failure}) << browser;
    }
}

// Below the minimum version the program ends after "Installera": the window waits for the
// desktop's answer, however late, so that a failure is told first; "Avsluta" still ends at once.
TEST_F(UpdateWindowTest, InstallThatEndsTheProgramAnswersOnceTheDesktopHas)
{
    desktop.holdOpens = true;
    for (bool browser : {true, false}) {
        errors.clear();
        UpdateOffer offer = Offer(false, true);
        offer.endsAfterInstall = true;
        auto w = Window(offer);
        w->show();
        button(*w, "Button1")->click();
        // 0 is the result of a QDialog nobody has answered yet: the click has asked for the page
        // but not closed the window.
        EXPECT_EQ(w->result(), 0);
        EXPECT_TRUE(w->isVisible());
        // Closed while the answer is pending, so a second click cannot ask for the page again.
        // Button3 stays open as the way out.
        EXPECT_FALSE(button(*w, "Button1")->isEnabled());
        EXPECT_TRUE(button(*w, "Button3")->isEnabled());
        ASSERT_TRUE(desktop.answerOpen(browser));
        EXPECT_EQ(w->result(), mr::Yes);
        EXPECT_EQ(errors.size(), browser ? 0 : 1) << browser;
    }
    // The second half leaves during the wait: Button3 answers Abort while the open is still
    // unanswered.
    auto w = Window([&] {
        UpdateOffer offer = Offer(false, true);
        offer.endsAfterInstall = true;
        return offer;
    }());
    w->show();
    button(*w, "Button1")->click();
    button(*w, "Button3")->click();
    EXPECT_EQ(w->result(), mr::Abort);
    w.reset();
    // The last round of the loop ran without a browser and left one message here, which would make
    // the final check fail.
    errors.clear();
    ASSERT_TRUE(desktop.answerOpen(false));
    EXPECT_TRUE(errors.isEmpty()) << "nothing told for a window that is gone";
}

// The platform is appended after the whole caption, so a trailing "BETA" stays in front of "Linux
// 64-bit".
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
    QStringList told;
    about.OpenFailed = [&](const QString& text) { told << text; };
    // Makes the opens fail, so both the request and the message for it can be checked from one
    // click on each link.
    desktop.answer = false;
    QTest::mouseClick(label(about, "Label4"), Qt::LeftButton);
    QTest::mouseClick(label(about, "Label9"), Qt::LeftButton);
    // The messages may come after the clicks have returned, hence the wait. told[0] and told[1]
    // are read only once both are there, in click order.
    ASSERT_TRUE(WaitFor([&] { return told.size() == 2; }));
    EXPECT_TRUE(told[0].contains("e-postprogram")) << told[0].toStdString();
    EXPECT_TRUE(told[1].contains("/home/anna/Resbok data")) << told[1].toStdString();
    ASSERT_EQ(desktop.opened.size(), 2u);
    EXPECT_EQ(desktop.opened[0], QUrl("mailto:support@brastavik.test"));
    EXPECT_EQ(desktop.opened[1], QUrl::fromLocalFile("/home/anna/Resbok data/"));
    button(about, "Button1")->click();
    EXPECT_EQ(about.result(), mr::OK);
}

// The splash deletes itself, so the test holds it by QPointer, which turns null at the deletion.
// The clock lambda refers to now, which must stay alive as long as the window.
TEST(SplashWindow, ClosesItselfTenSecondsAfterItWasShown)
{
    QDateTime now(QDate(2024, 5, 2), QTime(8, 0));
    QPointer<TForm13> splash = new TForm13(QStringLiteral("notis"), [&] { return now; });
    splash->show();
    EXPECT_TRUE(splash->Timer1->isActive());
    now = now.addMSecs(TForm13::kLifetimeMs - 1);
    // Called directly, so the lifetime is measured on the injected clock and no real seconds pass.
    // One millisecond short of kLifetimeMs the window must stay; the next step reaches the limit
    // exactly and must close it.
    splash->Timer1Timer();
    QCoreApplication::processEvents();
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->isVisible());
    now = now.addMSecs(1);
    splash->Timer1Timer();
    // A deletion through deleteLater is not carried out by a plain processEvents call here, so the
    // wait is told to run deferred deletes as well.
    test::WaitFor([&] { return splash.isNull(); }, 5000, test::DeferredDeletes::Run);
    EXPECT_TRUE(splash.isNull());
}

// The text cursor stands for the scroll position: it has to be at the end after 200 appended
// lines, without the window being shown.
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
