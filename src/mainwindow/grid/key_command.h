#pragma once
// One key of a widget handed to a command before the widget sees it: the fill-up grid's Insert,
// the work grid's Ctrl+C. The command says whether it took the key; a taken key goes no further.

#include <QObject>

#include <functional>

class QWidget;

namespace resbok {

class KeyCommand final : public QObject {
public:
    // key with its modifiers (the keypad's ignored), installed on widget and owned by it.
    KeyCommand(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, std::function<bool()> command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int key_;
    Qt::KeyboardModifiers modifiers_;
    std::function<bool()> command_;
};

} // namespace resbok
