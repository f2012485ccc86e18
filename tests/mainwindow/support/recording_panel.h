#pragma once
// A support panel that keeps what the tools show: memo lines, the last progress, Layout1.

#include "mainwindow/support/support_panel.h"

#include <QStringList>

#include <utility>

namespace resbok::test {

struct RecordingPanel final : SupportPanel {
    void ClearMemo() override { lines.clear(); }
    void AddLine(const QString& line) override { lines << line; }
    void SetProgress(qint64 value, qint64 max) override { progress = {value, max}; }
    void SetToolsEnabled(bool on) override { enabled = on; }
    QStringList lines;
    std::pair<qint64, qint64> progress;
    bool enabled = true;
};

} // namespace resbok::test
