#pragma once
// The maker's start page in the upper pane. The page and its pictures are fetched on a worker
// through the program's pinned HTTP client, from the maker's web root only; the browser itself
// never goes to the network, and a link the user follows opens in the desktop's browser.

#include "server/http_client.h"

#include <QHash>
#include <QTextBrowser>
#include <QUrl>

namespace resbok {

inline constexpr char kStartPageName[] = "ResbokIndexWin64.htm";

struct StartPageContent {
    bool ok = false;
    QString error;                        // why the page could not be fetched
    QUrl base;                            // the page's own address
    QString html;
    QHash<QUrl, QByteArray> resources;    // pictures by their resolved address
};

// Fetches the page under webRoot and every picture it names that lies under webRoot too
// (others are left out). Blocking: run it on a worker.
StartPageContent FetchStartPage(const server::HttpClient& http, const QString& webRoot);

// The start page's view (object name "WebBrowser1").
class StartPageBrowser final : public QTextBrowser {
    Q_OBJECT

public:
    explicit StartPageBrowser(QWidget* parent = nullptr);
    void showPage(const StartPageContent& page);
    QVariant loadResource(int type, const QUrl& name) override;

Q_SIGNALS:
    // A clicked link the desktop could not open, with the text that tells the user.
    void openFailed(const QString& text);

private:
    QUrl base_;
    QHash<QUrl, QByteArray> resources_;
};

} // namespace resbok
