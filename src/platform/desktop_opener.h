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
    // False when nothing on the desktop took it (no program for the file type, no browser).
    virtual bool Open(const QUrl& url) = 0;
    // The desktop's default program for a MIME type ("application/vnd.ms-excel"), as
    // `xdg-mime query default` names it; empty when there is none.
    virtual QString DefaultHandler(const QString& mimeType);
};

// Hands the file or link to xdg-open and waits a moment for its verdict: it ends at once with an
// error when no program takes it; one still running then has started a program, which counts as
// opened. (QDesktopServices only reports whether xdg-open could be started.)
class SystemDesktopOpener final : public DesktopOpener {
public:
    bool Open(const QUrl& url) override;
};

// What the user is told when the desktop could not open url: what it was, and for a file the
// program has written, where it lies, so it can be opened by hand.
QString OpenFailedText(const QUrl& url);

// The program's opener; the system one unless a test set another.
DesktopOpener& Desktop();
// Replaces the program's opener (nullptr restores the system one); returns the previous one.
DesktopOpener* SetDesktop(DesktopOpener* opener);

} // namespace resbok::platform
