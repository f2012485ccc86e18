#pragma once
// Where core operations report to the user: the status bar text and the status window's memo.
// The main window implements it with main-thread calls; tests record the lines. Calls may come
// from any thread.

#include <QString>

namespace resbok {

class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SyncStatus(const QString& text) = 0;
    virtual void SyncMemo(const QString& line) = 0;
};

// Drops everything; for callers that run quietly.
class NullStatusSink final : public StatusSink {
public:
    void SyncStatus(const QString&) override {}
    void SyncMemo(const QString&) override {}
};

} // namespace resbok
