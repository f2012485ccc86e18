#include "platform/desktop_opener.h"

#include <QDesktopServices>

#include <utility>

namespace resbok::platform {

bool SystemDesktopOpener::Open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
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
