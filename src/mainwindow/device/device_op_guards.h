#pragma once
// What a device operation on the worker puts back on every way out, a thrown exception
// included: the device poll and automatic save (Timer1) and the main window's content.

#include "mainwindow/main_form.h"
#include "mainwindow/main_thread.h"

namespace resbok {

// Timer1 off while a task holds the recorder, on again on every way out.
class Timer1Paused {
public:
    explicit Timer1Paused(TForm1& form) : form_(form) { form_.SetTimer1(false); }
    ~Timer1Paused()
    {
        try {
            form_.SetTimer1(true);
        } catch (...) {
        }
    }
    Timer1Paused(const Timer1Paused&) = delete;
    Timer1Paused& operator=(const Timer1Paused&) = delete;

private:
    TForm1& form_;
};

// The main window's content enabled again on every way out (a journal switch that runs enables
// it at its own end).
class MainLayoutRestored {
public:
    explicit MainLayoutRestored(TForm1& form) : form_(form) {}
    ~MainLayoutRestored()
    {
        try {
            UI([this] {
                if (!form_.FResbokSwitching)
                    form_.MainLayout->setEnabled(true);
            });
        } catch (...) {
        }
    }
    MainLayoutRestored(const MainLayoutRestored&) = delete;
    MainLayoutRestored& operator=(const MainLayoutRestored&) = delete;

private:
    TForm1& form_;
};

// The recorder let go on every way out; the work closes it itself on its ordinary paths.
class RecorderReleased {
public:
    explicit RecorderReleased(device::TZentravoxKavlon& device) : device_(device) {}
    ~RecorderReleased()
    {
        try {
            device_.Disconnect();
        } catch (...) {
        }
    }
    RecorderReleased(const RecorderReleased&) = delete;
    RecorderReleased& operator=(const RecorderReleased&) = delete;

private:
    device::TZentravoxKavlon& device_;
};

} // namespace resbok
