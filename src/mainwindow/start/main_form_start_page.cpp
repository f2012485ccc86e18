// The start page at the first show: fetched on a worker, shown when it arrives. A page that
// cannot be had is reported and start-up goes on without it.

#include "mainwindow/main_form.h"

#include "mainwindow/main_thread.h"
#include "mainwindow/start/start_page.h"

#include <QStackedWidget>

namespace resbok {

void TForm1::ShowStartPage()
{
    Panel4->setCurrentWidget(WebBrowser1);
    WebBrowser1->show();
    // The worker has its own client with the same options (pins, certificate guard): the main
    // client may be busy on the main thread meanwhile.
    const server::HttpOptions http = NetHTTPClient1->options();
    const QString root = Server->WebServer();
    QPointer<TForm1> self(this);
    startPageFetch_ = std::async(std::launch::async, [self, http, root] {
        const server::HttpClient client(http);
        StartPageContent page = FetchStartPage(client, root);
        UIQueue([self, page = std::move(page)] {
            if (self)
                self->showStartPage(page);
        });
    });
}

void TForm1::showStartPage(const StartPageContent& page)
{
    if (!page.ok) {
        ShowErrorDialog(tr("Kan ej initiera webbläsaren"));
        return;
    }
    WebBrowser1->showPage(page);
}

} // namespace resbok
