// The maker's start page in the upper pane: fetched through the pinned client with its own
// pictures only, links handed to the desktop; a page that cannot be had is reported and start-up
// goes on.
#include "form_fixture.h"
#include "mainwindow/start/start_page.h"
#include "support/window/window_fakes.h"

#include <QImage>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

using namespace resbok;
using namespace resbok::test;

namespace {

using StartPageTest = FormTest;

TEST_F(StartPageTest, PageAndItsOwnPicturesComeThroughThePinnedClientAndLinksGoToTheDesktop)
{
    RecordingDesktopOpener desktop;
    auto form = Started();
    StartPageBrowser* browser = form->WebBrowser1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->toPlainText().contains("Välkommen till Resbok"); }, 10000));
    EXPECT_TRUE(dialogs->shown.empty());

    const QUrl page = browser->document()->baseUrl();
    EXPECT_TRUE(page.toString().endsWith("/ResbokIndexWin64.htm")) << page.toString().toStdString();
    const QVariant logo = browser->loadResource(QTextDocument::ImageResource, QUrl("img/resbok_logo.png"));
    EXPECT_EQ(logo.value<QImage>().size(), QSize(48, 48));
    // A picture from another host is neither fetched nor shown.
    EXPECT_EQ(browser->loadResource(QTextDocument::ImageResource, QUrl("https://images.elsewhere.test/tracker.png"))
                  .value<QImage>()
                  .size(),
              QSize(1, 1));
    EXPECT_EQ(StandInRequestCount(*server_, "/img/resbok_logo.png"), 1);

    Q_EMIT browser->anchorClicked(QUrl("https://www.brastavik.test/support.htm"));
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QUrl("https://www.brastavik.test/support.htm"));
}

TEST_F(StartPageTest, UnreachablePageIsReportedAndStartUpGoesOn)
{
    FailNextStandInRequest(*server_, "ResbokIndexWin64", 500);
    auto form = Started(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->shown.empty(); }, 10000));
    EXPECT_EQ(dialogs->shown[0].text, "Kan ej initiera webbläsaren");
    EXPECT_TRUE(dialogs->shown[0].onMainThread);
    EXPECT_EQ(terminated, -1);
    FirstTick(*form);
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->Timer1->isActive());
}

} // namespace
