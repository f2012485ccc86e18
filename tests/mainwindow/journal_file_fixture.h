#pragma once
// A journal file in the data folder for the window tests: half-hour trips of 12.345 km whose
// travel types came from their places, one at each given start.

#include "journal/records/journal_file.h"
#include "journal/records/resbok_struct.h"
#include "support/journal_fixture/byte_put.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

namespace resbok::test {

inline void WriteTripsJournal(const QString& folder, quint64 id, const QString& name, std::initializer_list<double> starts)
{
    fixture::HeaderSpec h;
    h.id = id;
    h.name = name;
    h.numRecords = starts.size();
    QByteArray bytes = fixture::headerBytes(h);
    for (double start : starts) {
        QByteArray trip = fixture::tripBytes(fixture::tripAt(start, 30, 12345.0f));
        fixture::put(trip, offsetof(ResbokStruct, travel_type_source), std::uint32_t(t_places));
        bytes += trip;
    }
    ASSERT_TRUE(fixture::writeFile(folder + QLatin1Char('/') + JournalFileName(id),
                                   fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
}

} // namespace resbok::test
