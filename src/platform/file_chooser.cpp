/*
 * Shows Qt's static file dialogs, each of which returns only once the user has answered, and hands
 * callers either the chooser set last or a system one built on first use.
 */
#include "platform/file_chooser.h"

#include <QFileDialog>

#include <utility>

namespace resbok::platform {

QString SystemFileChooser::OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString SystemFileChooser::SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString SystemFileChooser::SaveFileCommandAsks(QWidget* parent, const QString& caption, const QString& dir,
                                               const QString& filter)
{
    // The null pointer fills the unused place for the chosen filter, so that the option after it
    // can be passed.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString SystemFileChooser::Folder(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

namespace {

// Never deleted here: whoever sets a chooser keeps it alive until another one, or nullptr, takes
// its place.
FileChooser* replaced = nullptr;

} // namespace

FileChooser& Files()
{
    static SystemFileChooser system;
    return replaced ? *replaced : system;
}

FileChooser* SetFiles(FileChooser* chooser)
{
    return std::exchange(replaced, chooser);
}

} // namespace resbok::platform
