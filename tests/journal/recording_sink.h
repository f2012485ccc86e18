#pragma once
// A status sink that keeps what it was told, for tests of the journal calculations.

#include "journal/records/status_sink.h"

#include <QStringList>

struct RecordingSink : resbok::StatusSink {
    QStringList lines, status;
    void SyncStatus(const QString& t) override { status << t; }
    void SyncMemo(const QString& l) override { lines << l; }
};
