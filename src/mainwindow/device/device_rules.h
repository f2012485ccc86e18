#pragma once
// The rules behind the device poll and the read-out that need no window: what counts as a usable
// recorder ID and flash header, the texts the window shows for a recorder, when a read-out is
// due, the firmware advisory, and the turning of downloaded trips into journal records.

#include "device/flash/journal_points.h"
#include "device/protocol/zentravox_structs.h"
#include "journal/records/resbok_struct.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QString>

#include <cstdint>
#include <exception>
#include <vector>

namespace resbok {

// IDs that no real recorder has: erased or unset memory.
bool InvalidUnitId(quint64 id);

// The ID as the user sees it: decimal for the first family, "0x" and 16 hex digits otherwise.
QString SerialText(quint64 id, bool firstFamily);

// "Oväntat fel: " + the exception's class name as written in the source ("std::runtime_error")
// + ": " + its message: the report of an exception that ended a device operation.
QString UnexpectedErrorText(const std::exception& e);

// The name a journal gets before its header names it: the recorder's ID in the same form as its
// serial text, which the new-journal dialog shows beside the name.
QString ProvisionalJournalName(quint64 id, bool firstFamily);

// Whether the first family's flash header must be rewritten with MaxPos 0.
bool ZentravoxConfigUnusable(const device::CFG& cfg, int majorVersion);

// " -- Använt körjournalsminne: 12,34%, ca 30 dagar kvar" (no days part when unknown, -1; nothing when
// the share itself is unknown, below 0).
QString UnitMemoryStatusText(float usage, int daysLeft);

// The recorder's status-bar text ("(port) name version -- memory") as shown in room pixels: whole
// when it fits; else the port's path shortened in its middle, so the recorder's name and memory
// stay whole; else without the port; else the name cut at its end before the whole memory part;
// else what is left after the port, cut at its end with an ellipsis. Other texts are whole or cut
// at their end.
QString FitRecorderStateText(const QString& text, const QFontMetrics& metrics, int room);

// The part of the recorder's status-bar text that the bar keeps whole before it gives room to
// anything else: the recorder's name and memory (the text without its port's path), or a text
// without a port whole.
QString RecorderStateEssentialText(const QString& text);

// The status-bar text while no recorder answers; empty when there is nothing to say.
QString AttachErrorText(int generalAttachError);

// Whether the recorder holds trips newer than the journal: with trips, newer than the last trip's
// end; without, any entry after 2000-01-01.
bool ReadoutDue(const QDateTime& latestLogg, bool journalHasTrips, double lastTripEnd);

// The firmware advisory. serverAnswer: 1 current, 0 not current, negative when the server could
// not be asked. indexVersion: the index file's newest version (major * 256 + minor), -1 unknown.
struct FirmwareFacts {
    bool firstFamily = false;
    int major = 0, minor = 0;
    char versionLetter = 0;       // second family: the settings block's version letter
    bool updateable = true;       // first family: the firmware can be updated
    int serverAnswer = -1;
    int indexVersion = -1;
};
bool FirmwareAdvisoryDue(const FirmwareFacts& facts);

// Downloaded trips as journal records (travel type and its source from the recorder's byte, the
// pass-point and button flags). The first record gets the new journal's start odometer
// (kilometres, locked) when the journal holds no trips yet and `startOdometerKm` is above 0.
std::vector<ResbokStruct> ConvertReadout(const std::vector<device::ResbokDataStruct>& trips, std::size_t n,
                                         float startOdometerKm, bool journalEmpty);

// Whether a record that carries the start odometer made by ConvertReadout (its start, reading and
// lock) is in `records`: only then may the header's start odometer be cleared.
bool StartOdometerTaken(const std::vector<ResbokStruct>& records, const ResbokStruct& carrier);

} // namespace resbok
