/*
 * Checks that a dialog without buttons of its own closes with the cancel code on Escape, and that
 * ExecModal hands a dialog to a scripted runner, which fills its widgets and supplies the answer.
 */
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/resbok_dialog.h"
#include "support/window/window_fakes.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace resbok;

TEST(ResbokDialog, EscapeAndTheCloseBoxGiveTheDialogsCancelCode)
{
    ResbokDialog dialog;
    dialog.setObjectName("TFormX");
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), mr::Cancel);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ModalRunner, AScriptedRunnerSetsWidgetsAndAnswers)
{
    // Must exist before ExecModal, which finds it without being given it.
    test::ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        d.findChild<QLineEdit*>("Edit1")->setText("abc");
        return mr::OK;
    });
    ResbokDialog dialog;
    dialog.setObjectName("TFormY");
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("Edit1");
    EXPECT_EQ(ExecModal(dialog), mr::OK);
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_EQ(runner.shown, QStringList {"TFormY"});
}
