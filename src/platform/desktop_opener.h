#pragma once
// Opens files, web links and mail links with the desktop's handlers (xdg-open), and asks which
// program the desktop has for a file type (xdg-mime). Everything that hands something to another
// program goes through one opener, which tests replace with a recording one.
//
// Nothing here waits: the desktop's helpers can take seconds to answer on a busy machine, so each
// call returns at once and its answer comes later, on the thread of the context object (the window
// thread), however long it took. An answer for a context that is gone by then is dropped.

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace resbok::platform {

class DesktopOpener {
public:
    // Whether a program took the file or link: false when nothing on the desktop did (no program
    // for the file type, no browser) or the helper could not run.
    using Opened = std::function<void(bool opened)>;
    // The desktop's default program for a MIME type ("kalkyl.desktop"); empty when there is none.
    using Handler = std::function<void(const QString& program)>;

    virtual ~DesktopOpener() = default;
    // Called on the window thread. done runs after Open has returned, never from inside it.
    virtual void Open(const QUrl& url, QObject* context, Opened done) = 0;
    // The desktop's default program for mimeType ("application/vnd.ms-excel"), as
    // `xdg-mime query default` names it.
    virtual void QueryDefaultHandler(const QString& mimeType, QObject* context, Handler done) = 0;
};

// Hands the file or link to xdg-open and takes its exit as the verdict: it ends with an error
// when no program takes it. Where xdg-open waits for the program it started, the verdict comes
// when that program ends; no wait turns a helper that has not answered into a success.
class SystemDesktopOpener final : public DesktopOpener {
public:
    void Open(const QUrl& url, QObject* context, Opened done) override;
    void QueryDefaultHandler(const QString& mimeType, QObject* context, Handler done) override;
};

// What the user is told when the desktop could not open url: what it was, and for a file the
// program has written, where it lies, so it can be opened by hand.
QString OpenFailedText(const QUrl& url);

// Hands url to the desktop; when it fails, whenever that is, tell gets OpenFailedText(url) on
// context's thread (nothing when context is gone by then).
void OpenOrTell(const QUrl& url, QObject* context, std::function<void(const QString& failure)> tell);

// The program's opener; the system one unless a test set another.
DesktopOpener& Desktop();
// Replaces the program's opener (nullptr restores the system one); returns the previous one.
DesktopOpener* SetDesktop(DesktopOpener* opener);

} // namespace resbok::platform
