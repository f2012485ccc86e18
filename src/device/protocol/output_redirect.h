#pragma once
// Points the device-access object's output at other targets for as long as it lives, and gives
// the previous targets back on every way out, a thrown exception included.

#include "device/protocol/device_output.h"

namespace resbok::device {

class OutputRedirect {
public:
    OutputRedirect(DeviceOutput& output, MemoTarget* memo, ProgressTarget* bar, StatusTarget* status)
        : output_(output), memo_(output.memo()), bar_(output.bar()), status_(output.status())
    {
        output_.setMemo(memo);
        output_.setBar(bar);
        output_.setStatus(status);
    }
    ~OutputRedirect()
    {
        output_.setMemo(memo_);
        output_.setBar(bar_);
        output_.setStatus(status_);
    }
    OutputRedirect(const OutputRedirect&) = delete;
    OutputRedirect& operator=(const OutputRedirect&) = delete;

private:
    DeviceOutput& output_;
    MemoTarget* memo_;
    ProgressTarget* bar_;
    StatusTarget* status_;
};

} // namespace resbok::device
