#pragma once
// Test stand-ins for what a window hands to the desktop or asks the user through a chooser, and
// the scripted modal runner. Each installs itself for its lifetime and restores what was there.

#include "dialogs/modal_runner.h"
#include "platform/desktop_opener.h"
#include "platform/file_chooser.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <vector>

namespace resbok::test {

class RecordingDesktopOpener final : public platform::DesktopOpener {
public:
    RecordingDesktopOpener() : previous_(platform::SetDesktop(this)) {}
    ~RecordingDesktopOpener() override { platform::SetDesktop(previous_); }
    bool Open(const QUrl& url) override
    {
        opened.push_back(url);
        return answer;
    }
    QString DefaultHandler(const QString& mimeType) override { return handlers.value(mimeType); }
    std::vector<QUrl> opened;
    bool answer = true;
    QHash<QString, QString> handlers;  // MIME type -> desktop program; none unless a test adds one

private:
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
