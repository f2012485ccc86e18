// The quick purposes: their two files, the captions and applying one to trips.
#include "journal/rules/purpose_strings.h"
#include "journal/records/text_field.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resbok;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so tests that need a
// file to be absent ask QFile::exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it; a failure leaves only this helper, not the calling
// test. The file is closed, and so flushed, when f goes out of scope.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The older file, built by hand: text n at n * 2048, UTF-16LE.
QByteArray olderFile(const QString& text3)
{
    // Ten texts of 2048 bytes; the zeros make the other nine read as empty.
    QByteArray b(20480, '\0');
    for (int i = 0; i < text3.size(); ++i) {
        // Low byte first: the ö of "Möte" is U+00F6, so F6 goes to byte 6146 and 00 to byte 6147.
        b[3 * 2048 + 2 * i] = char(text3[i].unicode() & 0xFF);
        b[3 * 2048 + 2 * i + 1] = char(text3[i].unicode() >> 8);
    }
    return b;
}

} // namespace

TEST(PurposeStrings, NoFileGivesTheDefaultsAndOnlyTheNewerFile)
{
    QTemporaryDir dir;
    const WorkingFolder folder(dir.path());
    const PurposeStringsLoad load = LoadPurposeStrings(folder);
    // A missing file is not an error: createFile is set and the error text stays empty, unlike the
    // damaged case below.
    EXPECT_TRUE(load.createFile);
    EXPECT_TRUE(load.error.isEmpty());
    EXPECT_EQ(PurposeText(load.strings, 0), QStringLiteral("Kundbesök"));
    EXPECT_EQ(PurposeText(load.strings, 4), QStringLiteral("Övernattning/Hotell"));
    EXPECT_EQ(PurposeText(load.strings, 6), QString());
    // Saving returns an error text, so an empty string means success.
    ASSERT_EQ(SavePurposeStrings(folder, load.strings), QString());
    EXPECT_EQ(readAll(dir.filePath("PurposeStrings2.bin")).size(), 20492);
    EXPECT_FALSE(QFile::exists(dir.filePath("PurposeStrings.bin")));
}

TEST(PurposeStrings, OlderFileIsReadAndKeptInStep)
{
    QTemporaryDir dir;
    const WorkingFolder folder(dir.path());
    writeAll(dir.filePath("PurposeStrings.bin"), olderFile(QStringLiteral("Möte")));
    PurposeStringsLoad load = LoadPurposeStrings(folder);
    EXPECT_FALSE(load.createFile);
    EXPECT_EQ(PurposeText(load.strings, 3), QStringLiteral("Möte"));
    // An older file replaces the defaults as a whole; its empty texts are not filled in from them.
    EXPECT_EQ(PurposeText(load.strings, 0), QString());
    // The older layout has no room for travel types, so they load as zeros.
    EXPECT_EQ(load.strings.TravelType, (std::array<std::uint8_t, 10> {}));
    EXPECT_FALSE(QFile::exists(dir.filePath("PurposeStrings2.bin")));  // nothing written by a read

    SetPurposeText(load.strings, 9, QStringLiteral("Bank"));
    load.strings.TravelType[9] = 2;
    load.strings.TravelType_X = 4;
    ASSERT_EQ(SavePurposeStrings(folder, load.strings), QString());
    const QByteArray newer = readAll(dir.filePath("PurposeStrings2.bin"));
    const QByteArray older = readAll(dir.filePath("PurposeStrings.bin"));
    ASSERT_EQ(newer.size(), 20492);
    // The newer file begins with the older layout unchanged, so the older one is exactly its first
    // 20480 bytes.
    EXPECT_EQ(older, newer.left(20480));
    // The ten type bytes follow the texts: entry 9 is at 20480 + 9, and TravelType_X comes right
    // after at 20490.
    EXPECT_EQ(newer[20489], char(2));
    EXPECT_EQ(newer[20490], char(4));
    // The newer file wins from now on, and round-trips whole.
    EXPECT_EQ(LoadPurposeStrings(folder).strings, load.strings);
}

TEST(PurposeStrings, DamagedFileIsKeptAndTheUserTold)
{
    // 20480 is the length of a complete older file, which must still be refused under the newer
    // name.
    for (int size : {20480, 100, 0}) {
        QTemporaryDir dir;
        const WorkingFolder folder(dir.path());
        const QByteArray damaged(size, 'x');
        writeAll(dir.filePath("PurposeStrings2.bin"), damaged);
        const PurposeStringsLoad load = LoadPurposeStrings(folder);
        EXPECT_FALSE(load.error.isEmpty()) << size;
        // createFile stays false, so a caller can tell this from a missing file and leave the
        // damaged one in place.
        EXPECT_FALSE(load.createFile);
        EXPECT_EQ(PurposeText(load.strings, 1), QStringLiteral("Varuleverans"));
        EXPECT_EQ(readAll(dir.filePath("PurposeStrings2.bin")), damaged);
    }
}

TEST(PurposeStrings, CaptionsAndUnknownActions)
{
    EXPECT_EQ(QuickPurposeLabel(3, QStringLiteral("Service")), QStringLiteral("3: \"Service\""));
    EXPECT_EQ(QuickPurposeLabel(6, QString()), QStringLiteral("6:"));
    EXPECT_EQ(QuickPurposeMenuText(3, QStringLiteral("Service")), QStringLiteral("Ärendesnabbval 3 (Service)"));
    EXPECT_EQ(PurposeActionOf(4), PurposeAction::Ignore);
    // 5 is the first value after Ignore and 255 the largest a stored type byte can hold; both
    // leave the type alone.
    EXPECT_EQ(PurposeActionOf(5), PurposeAction::Keep);
    EXPECT_EQ(PurposeActionOf(255), PurposeAction::Keep);

    PurposeStringsStruct2 p;
    // A 2048-byte text holds 1024 UTF-16 units, one of them the NUL, so 1500 letters are cut to
    // 1023.
    SetPurposeText(p, 0, QString(1500, QLatin1Char('a')));
    EXPECT_EQ(PurposeText(p, 0).size(), 1023);
}

TEST(PurposeStrings, ApplyingWritesPurposeAndWidensTheTypeOverPassages)
{
    std::vector<ResbokStruct> records(5, newResbokRecord());
    // A common starting type that no action used below produces, so a record that was touched
    // stands out.
    for (auto& r : records)
        r.travel_type = t_auto;
    records[2].flags.SetBit(rflag::PassageEnd, true);  // trip 2 ends at a passage record
    records[3].flags.SetBit(rflag::Passage, true);
    records[3].travel_type = t_ignore;
    PurposeStringsStruct2 p = DefaultPurposeStrings();
    p.TravelType[3] = 3;
    p.TravelType[7] = 1;  // an empty purpose: its action does nothing
    p.TravelType[1] = 9;  // unknown action: the type stays

    // With an empty text nothing is applied, even though entry 7 has an action set.
    EXPECT_FALSE(ApplyQuickPurpose(records, 2, 2, p, 7).changed);
    EXPECT_EQ(records[2].travel_type, t_auto);

    const QuickPurposeOutcome o = ApplyQuickPurpose(records, 2, 2, p, 3);
    EXPECT_TRUE(o.changed && o.typeChanged);
    EXPECT_EQ(WcharToStr(records[2].purpose), QStringLiteral("Service"));
    // Only the type spreads to the passage record; the purpose text stays within the requested
    // span.
    EXPECT_EQ(WcharToStr(records[3].purpose), QString());
    EXPECT_EQ(records[3].travel_type, t_tax);  // the passage record goes with its trip
    EXPECT_EQ(records[2].travel_type, t_tax);
    // The type now counts as the user's own choice, which the rules keep when they classify the
    // journal again.
    EXPECT_EQ(records[2].travel_type_source, t_manual);
    EXPECT_EQ(records[1].travel_type, t_auto);

    const QuickPurposeOutcome keep = ApplyQuickPurpose(records, 0, 0, p, 1);
    // The purpose is still written when the action is unknown, so changed and typeChanged can
    // differ.
    EXPECT_TRUE(keep.changed);
    EXPECT_FALSE(keep.typeChanged);
    EXPECT_EQ(records[0].travel_type, t_auto);
}
