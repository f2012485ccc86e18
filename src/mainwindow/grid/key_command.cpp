/*
 * Runs a command when its widget receives a key press with exactly the given key and modifiers,
 * and stops the event when the command returns true; otherwise the event goes on to the widget.
 */
#include "mainwindow/grid/key_command.h"

#include "mainwindow/app_exception.h"

#include <QKeyEvent>
#include <QWidget>

namespace resbok {

KeyCommand::KeyCommand(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, std::function<bool()> command)
    : QObject(widget), key_(key), modifiers_(modifiers), command_(std::move(command))
{
    widget->installEventFilter(this);
}

bool KeyCommand::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Shift+C does not set off a command for Ctrl+C.
        if (key->key() == key_ && (key->modifiers() & ~Qt::KeypadModifier) == modifiers_) {
            bool taken = false;
            Guarded([&] { taken = command_(); });
            if (taken)
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace resbok
