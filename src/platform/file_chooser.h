#pragma once
// The file and folder choosers. Commands ask through this interface, so tests answer with a
// recording chooser instead of a blocking dialog. An empty string means the user cancelled.

#include <QString>

class QWidget;

namespace resbok::platform {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // filter as QFileDialog takes it: "Körjournal (*.bin);;Alla filer (*)".
    virtual QString OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter) = 0;
    // Asks before an existing file is overwritten.
    virtual QString SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter) = 0;
    // For a command that decides about an existing file itself (asks in its own words, refuses,
    // or adds a suffix to the name first): the dialog does not ask as well, so the user is asked
    // once. A chooser that never asks needs no other answer.
    virtual QString SaveFileCommandAsks(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter)
    {
        return SaveFile(parent, caption, dir, filter);
    }
    virtual QString Folder(QWidget* parent, const QString& caption, const QString& dir) = 0;
};

class SystemFileChooser final : public FileChooser {
public:
    QString OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                     const QString& filter) override;
    QString SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                     const QString& filter) override;
    QString SaveFileCommandAsks(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override;
    QString Folder(QWidget* parent, const QString& caption, const QString& dir) override;
};

// The program's chooser; the system one unless a test set another.
FileChooser& Files();
// Replaces the program's chooser (nullptr restores the system one); returns the previous one.
FileChooser* SetFiles(FileChooser* chooser);

} // namespace resbok::platform
