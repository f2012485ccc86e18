#pragma once
// Opens files, web links and mail links with the desktop's handlers (xdg-open through
// QDesktopServices). Everything that hands something to another program goes through one
// opener, which tests replace with a recording one.

#include <QString>
#include <QUrl>

namespace resbok::platform {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // False when no handler took it.
    virtual bool Open(const QUrl& url) = 0;
    // The desktop's default program for a MIME type ("application/vnd.ms-excel"), as
    // `xdg-mime query default` names it; empty when there is none.
    virtual QString DefaultHandler(const QString& mimeType);
};

class SystemDesktopOpener final : public DesktopOpener {
public:
    bool Open(const QUrl& url) override;
};

// The program's opener; the system one unless a test set another.
DesktopOpener& Desktop();
// Replaces the program's opener (nullptr restores the system one); returns the previous one.
DesktopOpener* SetDesktop(DesktopOpener* opener);

} // namespace resbok::platform
