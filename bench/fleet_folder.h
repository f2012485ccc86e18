#pragma once
// A fleet car's data folder for the benchmarks that open a journal the way the window does: the
// places register, the pay-station tables and one journal on disk, and a load UI that asks
// nothing.

#include "journal/records/journal_file.h"
#include "journal/chain/journal_loading.h"
#include "journal/pay/pay_tables.h"
#include "journal/places/places_array.h"
#include "journal/places/places_file.h"

#include <QFile>

#include <vector>

namespace resbok::benchdata {

struct QuietLoadUi : JournalLoadUi {
    void ClearStatusMemo() override {}
    void ShowLoadMessage(const QString&) override {}
    int AskLoadError(const QString&, const QString&) override { return 3; }
    bool PasswordChecker(bool, const ResbokHeaderStructVer1&) override { return true; }
    void ShowLoadFaults(const QString&) override {}
    void JournalRead(const JournalState&) override {}
    void AddToLoggList(JournalState&) override {}
};

// Writes the register, the three pay-station tables and the journal Log_<id>.bin; false when a
// file could not be written.
inline bool writeFleetFolder(const WorkingFolder& folder, const PlacesArray& places, const PayTables& tables,
                             const std::vector<ResbokStruct>& journal, quint64 id)
{
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder.homePath() + name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    return SavePlaces(folder, places).result != SaveResult::Failed
        && write(kPayStationFile, encodePayStations(tables.paystation))
        && write(kPayScheduleFile, encodePaySchedules(tables.payschedule))
        && write(kPayDefFile, encodePayDefs(tables.paydef))
        && SaveResbokData(folder, BuildSaveHeader({}, id, journal.size(), QStringLiteral("Bench"), Kavlon), journal,
                          nullptr)
               .result
        != SaveResult::Failed;
}

} // namespace resbok::benchdata
