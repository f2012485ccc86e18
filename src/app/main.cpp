// The program entry: the application object, the main window, the event loop.

#include "mainwindow/main_form.h"
#include "resbok_application.h"

#ifdef RESBOK_DEMO_BUILD
#include "demo_server.h"
#endif

#include <QLocale>

int main(int argc, char** argv)
{
    resbok::ResbokApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));

    resbok::MainFormOptions options;
    options.arguments = QApplication::arguments().mid(1);
#ifdef RESBOK_DEMO_BUILD
    if (!resbok::UseDemoServer(options))
        qWarning("resbok-demo: RESBOK_DEMO_CA_FILE and RESBOK_DEMO_SERVER_PORT are not set; "
                 "the index file cannot be fetched (scripts/run.sh starts the stand-in server).");
    resbok::UseDemoRecorder(options);
#endif

    resbok::TForm1 form(std::move(options));
    form.show();
    return QApplication::exec();
}
