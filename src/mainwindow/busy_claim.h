#pragma once
// The main window's busy flag held for one command, typically while a modal dialog is open, so
// the device poll cannot attach a recorder, switch the journal or save it meanwhile.

#include "mainwindow/main_form.h"

namespace resbok {

// Claims ChangeInProgress with TryBeginChange and gives it back on every way out. A claim that
// failed (the window was busy) gives nothing back; the command then does nothing.
class BusyClaim {
public:
    explicit BusyClaim(TForm1& form) : form_(form), claimed_(form.TryBeginChange()) {}
    ~BusyClaim()
    {
        if (claimed_)
            form_.ChangeInProgress = false;
    }
    BusyClaim(const BusyClaim&) = delete;
    BusyClaim& operator=(const BusyClaim&) = delete;
    explicit operator bool() const { return claimed_; }
    // The flag stays held past this scope: whoever the command handed its work to gives it back.
    void handOver() { claimed_ = false; }

private:
    TForm1& form_;
    bool claimed_;
};

} // namespace resbok
