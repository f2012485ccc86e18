#pragma once
// Shared pieces of the places tests: a temporary data folder, a window stand-in for the places
// register, and readers of "Places.bin" that go through the fixture's own unzip.

#include "journal/records/journal_file.h"
#include "journal/places/places_register.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <memory>

namespace placestest {

// Stands in for the main window: ProcessMessages runs the places process as the window's timer
// would; wait windows, questions and reports are counted.
struct FakeUi : resbok::PlacesUi {
    resbok::PlacesRegister* reg = nullptr;
    std::atomic<int> holdWindows {0}, saveWindows {0}, questions {0}, problems {0};
    std::atomic<bool> cancel {false};
    bool removeStaleLock = false;
    QString lastQuestion, lastProblem;

    void ProcessMessages() override
    {
        if (reg)
            reg->PlacesProcess();
    }
    void ShowWaitWindow(resbok::PlacesWait which, bool show) override
    {
        if (show)
            ++(which == resbok::PlacesWait::Hold ? holdWindows : saveWindows);
    }
    bool WaitCancelled(resbok::PlacesWait) override { return cancel; }
    bool AskRemoveStaleLock(const QString& question) override
    {
        ++questions;
        lastQuestion = question;
        return removeStaleLock;
    }
    void ShowPlacesActivity(resbok::PlacesActivity) override {}
    void PlacesFileProblem(const QString& message) override
    {
        ++problems;
        lastProblem = message;
    }
};

inline resbok::PlacesTimings fastTimings()
{
    resbok::PlacesTimings t;
    t.step = std::chrono::milliseconds(2);
    t.holdWindowAfter = std::chrono::milliseconds(20);
    t.saveWindowAfter = std::chrono::milliseconds(20);
    t.writeRetryFirst = std::chrono::milliseconds(0);  // a failed write is retried at the next run
    t.endWait = std::chrono::milliseconds(200);
    return t;
}

// One program instance on the shared folder.
struct Instance {
    FakeUi ui;
    std::unique_ptr<resbok::PlacesRegister> reg;
    Instance(const resbok::WorkingFolder& folder, const QString& computerAndUser)
    {
        reg = std::make_unique<resbok::PlacesRegister>(folder, computerAndUser, &ui, nullptr, fastTimings());
        ui.reg = reg.get();
    }
};

struct PlaceRow {
    float lat = 0, lon = 0;
    QString name;
    quint64 version = 0;
    bool erased = false;
};

// The records of a places file, read with plain offsets.
inline std::vector<PlaceRow> fileRows(const QString& path, int* recordSize = nullptr)
{
    const auto entries = fixture::unzip(path);
    const auto it = entries.find(QStringLiteral("Places.bin"));
    std::vector<PlaceRow> rows;
    if (it == entries.end() || it->second.size() < 24)
        return rows;
    const QByteArray& b = it->second;
    quint16 size;
    quint32 count;
    std::memcpy(&size, b.constData() + 18, 2);
    std::memcpy(&count, b.constData() + 20, 4);
    if (recordSize)
        *recordSize = size;
    for (quint32 i = 0; i < count; ++i) {
        const char* r = b.constData() + 24 + qsizetype(i) * size;
        PlaceRow row;
        std::memcpy(&row.lat, r, 4);
        std::memcpy(&row.lon, r + 4, 4);
        row.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(r + 36));
        std::memcpy(&row.version, r + 3144, 8);
        row.erased = r[3152] != 0;
        rows.push_back(row);
    }
    return rows;
}

inline QStringList names(const std::vector<PlaceRow>& rows)
{
    QStringList out;
    for (const PlaceRow& r : rows)
        out << r.name + (r.erased ? QStringLiteral(" (raderad)") : QString());
    return out;
}

inline QStringList names(const resbok::PlacesArray& places)
{
    QStringList out;
    for (std::uint32_t i = 0; i < places.size(); ++i)
        out << QString::fromUtf16(places[i].place_name.data());
    return out;
}

} // namespace placestest
