#pragma once
// The ten quick purposes (keys 0 to 9), shared by every journal: texts with the travel-type change
// that goes with each, stored in the working folder as PurposeStrings2.bin (20492 bytes); the older
// PurposeStrings.bin (the texts only, 20480 bytes) is read when the newer file is missing and kept
// in step with it while it exists.

#include "journal/records/journal_file.h"
#include "journal/records/resbok_struct.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace resbok {

inline constexpr char kPurposeStrings2FileName[] = "PurposeStrings2.bin";
inline constexpr char kPurposeStringsFileName[] = "PurposeStrings.bin";
inline constexpr std::size_t kPurposeStringsSize = 20480;   // ten 2048-byte texts
inline constexpr std::size_t kPurposeStrings2Size = 20492;  // + ten actions, the hand-edit action, a spare byte
inline constexpr int kQuickPurposeCount = 10;

struct PurposeStringsStruct2 {
    std::array<std::array<char16_t, 1024>, kQuickPurposeCount> Purpose {};
    std::array<std::uint8_t, kQuickPurposeCount> TravelType {};
    std::uint8_t TravelType_X = 0;  // applied when the user types a purpose by hand
    std::uint8_t dummy = 0;
    bool operator==(const PurposeStringsStruct2&) const = default;
};

// Travel-type actions, in the dialog's order.
enum class PurposeAction : std::uint8_t { Keep = 0, Business = 1, Private = 2, Commute = 3, Ignore = 4 };
// A stored action byte; values the program does not know are "Ändra inte".
PurposeAction PurposeActionOf(std::uint8_t stored);

QByteArray encodePurposeStrings2(const PurposeStringsStruct2& p);  // 20492 bytes
// From 20492 bytes, or the older 20480 (all actions "Ändra inte"); nothing for other sizes.
std::optional<PurposeStringsStruct2> decodePurposeStrings(const QByteArray& bytes);

// "Kundbesök", "Varuleverans", ... in 0 to 5, 6 to 9 empty, every action "Ändra inte".
PurposeStringsStruct2 DefaultPurposeStrings();

QString PurposeText(const PurposeStringsStruct2& p, int n);
// Cut to 1023 characters; the rest of the field is zeroed.
void SetPurposeText(PurposeStringsStruct2& p, int n, const QString& text);

struct PurposeStringsLoad {
    PurposeStringsStruct2 strings;
    bool createFile = false;  // neither file existed: the defaults are to be saved
    QString error;            // a file was there but could not be read: the defaults are shown, the file kept
};

// Reads PurposeStrings2.bin, else PurposeStrings.bin (each backed up once first). A file that is
// there but unreadable or of another size is left as it is until the user saves.
PurposeStringsLoad LoadPurposeStrings(const WorkingFolder& folder);

// Writes PurposeStrings2.bin, and PurposeStrings.bin when that exists, each after a backup copy.
// Empty on success, otherwise the Swedish message.
QString SavePurposeStrings(const WorkingFolder& folder, const PurposeStringsStruct2& p);

// The captions: the label "3: "Service"" or "6:", the popup item "Ärendesnabbval 3 (Service)".
QString QuickPurposeLabel(int n, const QString& text);
QString QuickPurposeMenuText(int n, const QString& text);

struct QuickPurposeOutcome {
    bool changed = false;       // purposes written
    bool typeChanged = false;   // travel types set: the rules, per diem and pay stations run again
};

// Purpose n into the records first..last; with an action, the travel type of the span widened
// over its passage records as well. Nothing when the purpose is empty.
QuickPurposeOutcome ApplyQuickPurpose(std::vector<ResbokStruct>& records, qint64 first, qint64 last,
                                      const PurposeStringsStruct2& p, int n);

} // namespace resbok
