#pragma once
// Test stand-ins for what a window hands to the desktop or asks the user through a chooser, and
// the scripted modal runner. Each installs itself for its lifetime and restores what was there.

#include "dialogs/modal_runner.h"
#include "platform/desktop_opener.h"
#include "platform/file_chooser.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <vector>

namespace resbok::test {

// Records what is handed to the desktop and answers as scripted. Each answer comes on a later turn
// of the event loop, as the system opener's do: Open with `answer`, a query from `handlers`. With
// holdOpens / holdQueries set, the answers wait until the test gives them (answerOpen,
// answerQueries), as from a helper that answers late.
class RecordingDesktopOpener final : public platform::DesktopOpener {
public:
    RecordingDesktopOpener() : previous_(platform::SetDesktop(this)) {}
    ~RecordingDesktopOpener() override { platform::SetDesktop(previous_); }
    void Open(const QUrl& url, QObject* context, Opened done) override
    {
        opened.push_back(url);
        if (holdOpens)
            heldOpens_.push_back({orApp(context), std::move(done)});
        else
            later(context, [done = std::move(done), a = answer] { done(a); });
    }
    void QueryDefaultHandler(const QString& mimeType, QObject* context, Handler done) override
    {
        queried << mimeType;
        if (holdQueries)
            heldQueries_.push_back({mimeType, orApp(context), std::move(done)});
        else
            later(context, [done = std::move(done), h = handlers.value(mimeType)] { done(h); });
    }
    // The oldest held Open gets its answer now; false when none was waiting.
    bool answerOpen(bool opened)
    {
        if (heldOpens_.empty())
            return false;
        HeldOpen held = std::move(heldOpens_.front());
        heldOpens_.pop_front();
        if (held.context)
            held.done(opened);
        return true;
    }
    // Every held query gets its answer from `handlers` now.
    void answerQueries()
    {
        while (!heldQueries_.empty()) {
            HeldQuery held = std::move(heldQueries_.front());
            heldQueries_.pop_front();
            if (held.context)
                held.done(handlers.value(held.mimeType));
        }
    }
    std::size_t heldOpens() const { return heldOpens_.size(); }

    std::vector<QUrl> opened;
    QStringList queried;
    bool answer = true;
    QHash<QString, QString> handlers;  // MIME type -> desktop program; none unless a test adds one
    bool holdOpens = false;
    bool holdQueries = false;

private:
    struct HeldOpen {
        QPointer<QObject> context;
        Opened done;
    };
    struct HeldQuery {
        QString mimeType;
        QPointer<QObject> context;
        Handler done;
    };
    static QObject* orApp(QObject* context) { return context ? context : QCoreApplication::instance(); }
    static void later(QObject* context, std::function<void()> call)
    {
        QMetaObject::invokeMethod(orApp(context), std::move(call), Qt::QueuedConnection);
    }
    std::deque<HeldOpen> heldOpens_;
    std::deque<HeldQuery> heldQueries_;
    platform::DesktopOpener* previous_;
};

// Answers each chooser call with the next queued path ("" = cancelled once the queue is empty)
// and records the captions asked.
class ScriptedFileChooser final : public platform::FileChooser {
public:
    ScriptedFileChooser() : previous_(platform::SetFiles(this)) {}
    ~ScriptedFileChooser() override { platform::SetFiles(previous_); }
    QString OpenFile(QWidget*, const QString& caption, const QString&, const QString&) override { return next(caption); }
    QString SaveFile(QWidget*, const QString& caption, const QString&, const QString&) override { return next(caption); }
    QString Folder(QWidget*, const QString& caption, const QString&) override { return next(caption); }
    std::deque<QString> answers;
    QStringList captions;

private:
    QString next(const QString& caption)
    {
        captions << caption;
        if (answers.empty())
            return {};
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
    platform::FileChooser* previous_;
};

// Runs each modal dialog through the next queued step, which sets widgets, checks states and
// returns the modal result. A dialog with no step left fails the test and answers Cancel (2).
class ScriptedModalRunner {
public:
    using Step = std::function<int(QDialog&)>;
    ScriptedModalRunner();
    ~ScriptedModalRunner();
    ScriptedModalRunner& then(Step step)
    {
        steps.push_back(std::move(step));
        return *this;
    }
    std::deque<Step> steps;
    QStringList shown;  // object names of the dialogs shown, in order

private:
    ModalRunner previous_;
};

} // namespace resbok::test
