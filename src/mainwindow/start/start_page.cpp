/*
 * Fetches a page and its pictures in one blocking pass, then shows them in a browser that answers
 * picture requests from memory. FetchStartPage touches no widget and returns all it got in one
 * value, which showPage copies into the browser. Both sides resolve a picture's address against
 * the same page address, and that is what makes the lookup in loadResource match.
 */
#include "mainwindow/start/start_page.h"

#include "platform/desktop_opener.h"

#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>

namespace resbok {

namespace {

constexpr qint64 kPageMaxBytes = 2 * 1024 * 1024;
constexpr qint64 kPictureMaxBytes = 4 * 1024 * 1024;
// Counts pictures stored, so names that were skipped or failed do not use up the limit.
constexpr int kMaxPictures = 32;

// The port is -1 when an address names none, so one that spells out the default port does not
// match a root without it.
bool underRoot(const QUrl& url, const QUrl& root)
{
    return url.scheme() == root.scheme() && url.host() == root.host() && url.port() == root.port()
        && url.path().startsWith(root.path());
}

} // namespace

StartPageContent FetchStartPage(const server::HttpClient& http, const QString& webRoot)
{
    StartPageContent page;
    const QUrl root(webRoot);
    // webRoot needs its closing slash: a root path of /app/ keeps app in the page's address, while
    // /app would have it replaced by the page name.
    page.base = root.resolved(QUrl(QString::fromLatin1(kStartPageName)));
    try {
        const server::HttpResponse answer = http.get(page.base.toString(), kPageMaxBytes);
        if (answer.status != 200) {
            page.error = QStringLiteral("HTTP %1").arg(answer.status);
            return page;
        }
        page.html = QString::fromUtf8(answer.body);
    } catch (const std::exception& e) {
        page.error = QString::fromUtf8(e.what());
        return page;
    }
    // Set before the pictures are fetched, so a failing picture cannot turn a page that arrived
    // into a failure.
    page.ok = true;

    // Pictures: only from the maker's web root, through the same client. One that cannot be
    // fetched is simply not shown.
    static const QRegularExpression img(QStringLiteral(R"(<img\b[^>]*\bsrc\s*=\s*["']([^"']+)["'])"),
                                        QRegularExpression::CaseInsensitiveOption);
    auto matches = img.globalMatch(page.html);
    while (matches.hasNext() && page.resources.size() < kMaxPictures) {
        const QUrl url = page.base.resolved(QUrl(matches.next().captured(1)));
        // A picture already stored is not fetched again when the page names it twice.
        if (!underRoot(url, root) || page.resources.contains(url))
            continue;
        try {
            const server::HttpResponse answer = http.get(url.toString(), kPictureMaxBytes);
            if (answer.status == 200)
                page.resources.insert(url, answer.body);
        } catch (const std::exception&) {
        }
    }
    return page;
}

StartPageBrowser::StartPageBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("WebBrowser1"));
    // With both off, a click only emits anchorClicked and the view keeps its page.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const QUrl target = base_.resolved(link);
        platform::OpenOrTell(target, this, [this](const QString& failure) { Q_EMIT openFailed(failure); });
    });
}

void StartPageBrowser::showPage(const StartPageContent& page)
{
    // The address and pictures must be in place before setHtml, since laying out the page calls
    // loadResource.
    base_ = page.base;
    resources_ = page.resources;
    document()->setBaseUrl(page.base);
    setHtml(page.html);
}

QVariant StartPageBrowser::loadResource(int type, const QUrl& name)
{
    // Nothing is fetched here: what the worker brought is all there is.
    const QUrl url = base_.resolved(name);
    if (type == QTextDocument::ImageResource) {
        const auto it = resources_.constFind(url);
        if (it != resources_.constEnd()) {
            QImage image;
            // Bytes that do not decode as an image fall through to the transparent pixel below.
            if (image.loadFromData(it.value()))
                return image;
        }
        // A picture left out (another host, or it could not be fetched) takes no room and
        // shows no broken-picture sign.
        QImage none(1, 1, QImage::Format_ARGB32);
        none.fill(Qt::transparent);
        return none;
    }
    // Style sheets and other kinds of resource get an empty answer.
    return {};
}

} // namespace resbok
