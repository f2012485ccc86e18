/*
 * Runs version numbers as read from the index through JudgeVersion and checks the verdict: whether
 * an update is offered, whether the user may continue or install, and which label is shown.
 */
#include "mainwindow/version_check.h"

#include <gtest/gtest.h>

using namespace resbok;

TEST(VersionCheck, IndexValuesAgainstThisBetaBuild)
{
    // A number of -1 stands for a key that is absent or unreadable.
    struct Case {
        const char* name;
        int current, beta, minimum;
        bool offered, continueAllowed, installAllowed, belowMinimum;
        const char* label;
    };
    // With build 224, a minimum of 224 still lets the user continue, but 225 does not. Beta 230
    // also blocks continuing, and installing is then allowed only with a newer release such as
    // 226.
    const Case cases[] = {
        {"current release and beta", 224, 224, 200, false, true, true, false, ""},
        {"keys absent", -1, -1, -1, false, true, true, false, ""},
        {"newer release", 225, 224, 200, true, true, true, false, ""},
        {"newer release, minimum this build", 225, 224, 224, true, true, true, false, ""},
        {"newer release, minimum above this build", 225, 224, 225, true, false, true, true, ""},
        {"current release unreadable, minimum above this build", -1, 224, 230, true, false, true, true, ""},
        {"newer beta only", 224, 230, 200, true, false, false, false, "Denna betaversionen är för gammal"},
        {"newer release and another beta", 226, 230, 200, true, false, true, false, ""},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the loop goes on after a failed EXPECT.
        SCOPED_TRACE(c.name);
        const VersionVerdict v = JudgeVersion(c.current, c.beta, c.minimum);
        EXPECT_EQ(v.updateOffered(), c.offered);
        EXPECT_EQ(v.continueAllowed, c.continueAllowed);
        EXPECT_EQ(v.installAllowed, c.installAllowed);
        EXPECT_EQ(v.belowMinimum, c.belowMinimum);
        EXPECT_EQ(v.label, QString::fromUtf8(c.label));
    }
    // A release build takes no notice of the beta entry.
    EXPECT_FALSE(JudgeVersion(224, 230, 200, 224, false).updateOffered());
}
