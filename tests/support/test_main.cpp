// Entry point of every test program: a headless, Swedish, Stockholm-time environment with a
// private HOME and XDG folders, so no test touches the real user's files or settings.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "dialogs/modal_runner.h"
#include "platform/qt_translations.h"

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    setenv("TZ", "Europe/Stockholm", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_NUMERIC", "C", 1);

    QTemporaryDir home(QDir::tempPath() + "/resbok-test-XXXXXX");
    if (!home.isValid())
        return 2;
    const QString root = home.path();
    for (const char* sub : {"config", "data", "cache", "runtime"})
        QDir(root).mkpath(sub);
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("HOME", root.toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").toLocal8Bit().constData(), 1);
    setenv("TMPDIR", root.toLocal8Bit().constData(), 1);

    resbok::platform::SwedishSystemLocale swedish;
    QApplication app(argc, argv);
    swedish.finish();
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    // As the program starts: the framework's own dialogs in Swedish.
    resbok::platform::InstallQtTranslations(QLocale());
    // No test may block in a real modal loop: a dialog nobody scripted fails the test.
    resbok::SetModalRunner([](QDialog& dialog) {
        ADD_FAILURE() << "modal dialog shown without a script: " << dialog.objectName().toStdString();
        return 2;
    });
    return RUN_ALL_TESTS();
}
