#include "platform/desktop_opener.h"

#include <QDesktopServices>
#include <QProcess>

#include <utility>

namespace resbok::platform {

bool SystemDesktopOpener::Open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QString DesktopOpener::DefaultHandler(const QString& mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

namespace {

DesktopOpener* replaced = nullptr;

} // namespace

DesktopOpener& Desktop()
{
    static SystemDesktopOpener system;
    return replaced ? *replaced : system;
}

DesktopOpener* SetDesktop(DesktopOpener* opener)
{
    return std::exchange(replaced, opener);
}

} // namespace resbok::platform
