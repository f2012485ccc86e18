#pragma once
// The application object. Every slot and timer tick of the program guards itself; this is the
// last net for an exception thrown from an event handler of the framework's own widgets.

#include "mainwindow/app_exception.h"

#include <QApplication>

namespace resbok {

class ResbokApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            HandleAppException(std::current_exception());
            return false;
        }
    }
};

} // namespace resbok
