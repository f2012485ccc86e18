// The program entry: the application object, the main window, the event loop.

#include "deploy/deployment.h"
#include "dialogs/program_windows.h"
#include "mainwindow/main_form.h"
#include "mainwindow/main_thread.h"
#include "platform/program_instance.h"
#include "platform/qt_translations.h"
#include "resbok_application.h"
#include "second_start.h"

#ifdef RESBOK_DEMO_BUILD
#include "demo_server.h"
#endif

#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <QPointer>

int main(int argc, char** argv)
{
    // The framework's dates and sizes (the file dialog's columns) in Swedish as well.
    resbok::platform::SwedishSystemLocale swedish;
    resbok::ResbokApplication app(argc, argv);
    swedish.finish();
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    // The file, print and message dialogs of the framework speak Swedish like the rest.
    if (!resbok::platform::InstallQtTranslations(QLocale()))
        qWarning("resbok: Qt's Swedish translations were not found; its own dialogs stay in English.");

    // One running copy per user and computer: a later start hands its command line to it.
    resbok::platform::ProgramInstance instance;
    if (const std::optional<int> ended = resbok::SecondStart(instance, QApplication::arguments().mid(1)))
        return *ended;

    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(resbok::ResbokIcon(size)));
    QApplication::setWindowIcon(icon);

    // The splash shows while the window starts; the first Timer1 tick (or 10 s) closes it.
    auto* splash = new resbok::TForm13(QString::fromUtf8(resbok::deploy::deployment().makerNotice));
    splash->show();

    resbok::MainFormOptions options;
    options.arguments = QApplication::arguments().mid(1);
#ifdef RESBOK_DEMO_BUILD
    if (!resbok::UseDemoServer(options))
        qWarning("resbok-demo: RESBOK_DEMO_CA_FILE and RESBOK_DEMO_SERVER_PORT are not set; "
                 "the index file cannot be fetched (scripts/run.sh starts the stand-in server).");
    resbok::UseDemoRecorder(options);
#endif

    options.closing = [&instance](bool closing) { instance.setClosing(closing); };

    resbok::TForm1 form(std::move(options));
    // Files handed over arrive on the instance's own thread and are taken on the window's.
    instance.setReceiver([window = QPointer<resbok::TForm1>(&form)](const QStringList& arguments) {
        resbok::UIQueue([window, arguments] {
            if (window)
                window->TakeHandedFiles(arguments);
        });
    });
    form.SetSplash(splash);
    form.show();
    const int code = QApplication::exec();
    // The window has gone; what is left (the places written, the workers ended) may take a while,
    // and a start meanwhile is told so.
    instance.setClosing(true);
    return code;
}
