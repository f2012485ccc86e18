#pragma once
// What the support tools need of the support window: its log memo, its progress bar and its
// tool column (Layout1). The window implements it and hands itself to the tool handlers of
// TForm1; every call is made on the main thread.

#include <QString>
#include <QtGlobal>

namespace resbok {

class SupportPanel {
public:
    virtual ~SupportPanel() = default;
    virtual void ClearMemo() = 0;
    virtual void AddLine(const QString& line) = 0;
    virtual void SetProgress(qint64 value, qint64 max) = 0;
    virtual void SetToolsEnabled(bool enabled) = 0;   // Layout1: no second tool while one runs
};

} // namespace resbok
