/*
 * Checks the list of journals against files written to a temporary folder and against entries
 * built in memory. For the file tests, journalBytes makes a header and its trips, zipped wraps
 * them in an archive, and put writes the result under a name that hexName usually gives;
 * ReadLoggList then reads the folder and SortLoggList orders what it found. The header-only reader
 * is also compared with the full reader on damaged input. The remaining tests cover sorting,
 * adding, naming and the text forms of an entry.
 */
#include "journal/journals/journal_groups.h"
#include "journal/journals/journal_list.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resbok;
using fixture::HeaderSpec;

namespace {

// Only the digits are upper-cased, so the "Log_" prefix and the extension keep their case: 0x2A
// gives Log_000000000000002A.bin.
QString hexName(quint64 id)
{
    return QStringLiteral("Log_%1.bin").arg(QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper());
}

// The header's count is overwritten with trips, so header and records agree unless the caller cuts
// the bytes afterwards. The trips start one hour apart from 08:00 and therefore lie in start
// order.
QByteArray journalBytes(HeaderSpec h, int trips)
{
    h.numRecords = trips;
    QByteArray b = fixture::headerBytes(h);
    for (int i = 0; i < trips; ++i)
        b += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8 + i), 30));
    return b;
}

// The entry name matters: the same bytes stored as Other.bin are not listed.
QByteArray zipped(const QByteArray& data)
{
    return fixture::zipOf({{"ResbokData.bin", data}});
}

class JournalListTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Built from tmp.path(), so tmp has to stay declared before it; members are initialised in
    // declaration order.
    WorkingFolder folder {tmp.path()};

    // The name is appended without a separator, so GetWorkingPath() has to end in one. A failed
    // ASSERT here leaves only this helper; the calling test is marked as failed but runs on.
    void put(const QString& name, const QByteArray& bytes) { ASSERT_TRUE(fixture::writeFile(folder.GetWorkingPath() + name, bytes)); }
    void journal(quint64 id, const QString& name, std::uint8_t category = 0, const QString& password = {}, int trips = 2)
    {
        HeaderSpec h;
        h.id = id;
        h.name = name;
        // The number is written in decimal, unlike the file name, so ID 0x11 gets the plate ABC17.
        h.regplate = QStringLiteral("ABC%1").arg(id);
        h.category = category;
        h.password = password;
        put(hexName(id), zipped(journalBytes(h, trips)));
    }
};

} // namespace

// A data folder as users have them: good journals, a plain (unzipped) one, damaged ones, two of
// the same name and a protected one.
TEST_F(JournalListTest, ListsEveryReadableJournalFromItsHeaderAndSkipsDamagedOnes)
{
    journal(0x11, "Volvo", 0, {}, 3);
    journal(0x12, "Volvo");                   // same name, another car
    journal(0x13, "Skyddad", 0, "hemligt");   // a password does not hide it from the list
    HeaderSpec plain;
    plain.id = 0x14;
    plain.name = "Gammal";
    put(hexName(0x14), journalBytes(plain, 1));

    HeaderSpec bad;
    bad.id = 0x20;
    // A full file would be 380 + 2 * 3176 = 6732 bytes; the cut keeps 3556, which ends exactly
    // after the first record. The damage thus shows only when the count is compared with the size.
    put(hexName(0x20), zipped(journalBytes(bad, 2).left(380 + 3176)));  // counts 2, holds 1
    bad.magic = "Brastavik Places";
    put(hexName(0x21), zipped(journalBytes(bad, 1)));
    put(hexName(0x22), "not a journal at all");
    put(hexName(0x23), fixture::zipOf({{"Other.bin", journalBytes(HeaderSpec {}, 1)}}));
    put("Places.bin", zipped(journalBytes(HeaderSpec {}, 1)));  // not a journal's name

    std::vector<LoggListStruct> list = ReadLoggList(folder);
    // Without a group table the order is by name, and the two entries named Volvo are expected in
    // ID order, 0x11 before 0x12.
    SortLoggList(list, nullptr);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Name, "Gammal");
    EXPECT_EQ(list[1].Name, "Skyddad");
    EXPECT_EQ(list[2].Name, "Volvo");
    EXPECT_EQ(list[2].ID, 0x11u);
    EXPECT_EQ(list[3].ID, 0x12u);
    EXPECT_EQ(list[2].RegNumber, "ABC17");
    EXPECT_EQ(list[2].Filename, folder.GetWorkingPath() + hexName(0x11));

    // Each listed journal got its first daily backup copy; the damaged ones did not.
    const QStringList backups = QDir(folder.GetWorkingPath() + "Backup").entryList(QDir::Files);
    // ReadLoggList makes the copies as it reads, so this can be checked only after that call.
    EXPECT_EQ(backups.size(), 4);
    EXPECT_FALSE(backups.join(',').contains("0000000000000020"));
}

// Choosing an entry opens Log_<ID>.bin of its ID: only the file that opens is listed, never a
// file under another name whose header would send the choice to another journal's file (or to a
// new, empty journal when there is none).
TEST_F(JournalListTest, OnlyTheFileThatOpensForItsIdIsListed)
{
    // Header ID and file name are chosen apart from each other. The case's description becomes the
    // journal's name, which is how the result below tells which files were listed.
    const auto file = [](quint64 headerId, const QString& name) {
        HeaderSpec h;
        h.id = headerId;
        h.name = name;
        return zipped(journalBytes(h, 1));
    };
    const struct {
        const char* what;
        QString fileName;
        quint64 headerId;
        bool listed;
    } cases[] = {
        {"its own file", hexName(0xA1), 0xA1, true},
        {"a copy under another recorder's name", hexName(0xB2), 0xA1, false},
        {"another recorder's ID, no file of that ID", hexName(0xD4), 0xE5, false},
        {"a copy with a word added to the name", "Log_00000000000000A1 (kopia).bin", 0xA1, false},
        {"its own file in lower case", hexName(0xC3).toLower(), 0xC3, true},
    };
    for (const auto& c : cases)
        put(c.fileName, file(c.headerId, QString::fromUtf8(c.what)));

    std::vector<LoggListStruct> list = ReadLoggList(folder);
    SortLoggList(list, nullptr);
    QStringList listed;
    for (const LoggListStruct& e : list) {
        listed << e.Name;
        // The listed path must equal the one found by going from the ID to a file name, which
        // includes the file stored in lower case.
        EXPECT_EQ(e.Filename, folder.filePath(JournalFileName(e.ID))) << e.Name.toStdString();
    }
    QStringList expected;
    for (const auto& c : cases)
        if (c.listed)
            expected << QString::fromUtf8(c.what);
    // Sorted like the list, so the table above may hold its cases in any order.
    expected.sort();
    EXPECT_EQ(listed, expected);
}

// The list reads headers only, so it must refuse exactly what opening the journal refuses.
TEST_F(JournalListTest, HeaderCheckAgreesWithTheFullRead)
{
    // The cases do not state which of them should be accepted. The test demands only that both
    // readers give the same verdict and the same error text, so a new rule in one reader must be
    // added to the other.
    HeaderSpec h;
    HeaderSpec v2 = h;
    v2.version = 2;
    HeaderSpec big = h;
    big.structSize = 3177;
    // Two records of 100 bytes need 200 bytes after the header, and the case supplies just that
    // many. It joins the parts by hand because journalBytes would append trips of the full record
    // size.
    HeaderSpec small = h;
    small.structSize = 100;
    HeaderSpec oddHeader = h;
    oddHeader.headerSize = 300;  // records still at 380
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"good", zipped(journalBytes(h, 2))},
        {"plain file", journalBytes(h, 2)},
        {"version 0", zipped(journalBytes([] { HeaderSpec v0; v0.version = 0; return v0; }(), 1))},
        {"too short for its count", zipped(journalBytes(h, 2).chopped(10))},
        {"version 2", zipped(journalBytes(v2, 1))},
        {"record size too big", zipped(journalBytes(big, 1))},
        {"smaller records", zipped(fixture::headerBytes([&] { HeaderSpec s = small; s.numRecords = 2; return s; }()) + QByteArray(200, 'x'))},
        {"header size 300", zipped(journalBytes(oddHeader, 1))},
        {"200 bytes", zipped(QByteArray(200, 'x'))},
        {"empty entry", zipped(QByteArray())},
        {"no data entry", fixture::zipOf({{"x.bin", journalBytes(h, 1)}})},
        {"bad working hours", fixture::zipOf({{"ResbokData.bin", journalBytes(h, 1)}, {"WorkDays.bin", QByteArray(100, 0)}})},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // Every case overwrites this one file, so the path cannot explain a difference between the
        // cases.
        const QString path = folder.GetWorkingPath() + "Log_0123456789ABCDEF.bin";
        ASSERT_TRUE(fixture::writeFile(path, bytes));
        QString fullError, headerError;
        const auto full = IsOkResbokFile(path, fullError);
        const auto header = ReadResbokHeader(path, headerError);
        // This has to be fatal: the block below tests full alone and then reads through header as
        // well.
        ASSERT_EQ(full.has_value(), header.has_value());
        EXPECT_EQ(fullError, headerError);
        if (full) {
            EXPECT_EQ(header->NumRecords, full->header.NumRecords);
            EXPECT_EQ(header->header_size, full->header.header_size);
        }
    }
}

TEST_F(JournalListTest, SortsUngroupedFirstThenGroupsInTableOrderEachByCodeUnits)
{
    CategoryTable groups;
    groups.assign(*DecodeCategoryFile("Zeta\r\nAlfa\r\n"));  // group 1 Zeta, group 2 Alfa
    // The third value is the group number and the last the ID by which the order is checked. Two
    // entries are called Aaa, so the group must be compared before the name. Among the ungrouped,
    // B (0x42) precedes b (0x62), which precedes Ä (0xC4).
    std::vector<LoggListStruct> list = {
        {"bil", "", 0, 0, "", 1}, {"Bil", "", 0, 0, "", 2}, {"Ärla", "", 0, 0, "", 3},
        {"Aaa", "", 1, 0, "", 4}, {"Bbb", "", 2, 0, "", 5}, {"Aaa", "", 2, 0, "", 6},
    };
    SortLoggList(list, &groups);
    std::vector<quint64> order;
    for (const LoggListStruct& e : list)
        order.push_back(e.ID);
    // Upper case before lower case before "Ä" (code units); group Alfa's slot comes before Zeta's.
    EXPECT_EQ(order, (std::vector<quint64> {2, 1, 3, 6, 5, 4}));
}

TEST_F(JournalListTest, AddingAndNamingByRecorderId)
{
    JournalList list;
    // Before anything is assigned the name is empty; once the list holds an entry, an unknown ID
    // is shown as its 16 hex digits instead.
    EXPECT_EQ(ResbokNameForID(list, 0x2A), "");
    list.assign({});
    EXPECT_TRUE(AddToLoggList(list, folder, "Volvo", "ABC123", 0, 0x2A, nullptr));
    // The ID is the key: a second entry for 0x2A is refused although its name differs, and the
    // first name stays.
    EXPECT_FALSE(AddToLoggList(list, folder, "Annat namn", "", 0, 0x2A, nullptr));
    ASSERT_EQ(list.NumLoggList(), 1);
    EXPECT_EQ(list.entries()[0].Filename, folder.GetWorkingPath() + "Log_000000000000002A.bin");
    EXPECT_EQ(ResbokNameForID(list, 0x2A), "Volvo");
    EXPECT_EQ(ResbokNameForID(list, 0xABCDEF), "0000000000ABCDEF");
    // The second argument picks the form: 1 gives 0x and 16 hex digits, 0 gives plain decimal
    // without padding.
    EXPECT_EQ(RecorderIdText(0xABCDEF, 1), "0x0000000000ABCDEF");
    EXPECT_EQ(RecorderIdText(0xABCDEF, 0), "11259375");
}

TEST_F(JournalListTest, ClipboardListEndsEveryLineWithCrLf)
{
    CategoryTable groups;
    groups.assign(*DecodeCategoryFile("Pool\r\n"));
    const std::vector<LoggListStruct> list = {{"Volvo", "ABC123", 1, 0, "", 0x1F}, {"Saab", "", 0, 0, "", 2}};
    // An empty registration number keeps its tab, so the columns stay aligned. The single-line
    // form below has commas, puts the group in brackets and leaves out the ID.
    EXPECT_EQ(JournalClipboardList(list, &groups),
              "Volvo\tABC123\tPool\t000000000000001F\r\nSaab\t\tOgrupperad\t0000000000000002\r\n");
    EXPECT_EQ(JournalListLine(list[0], &groups), "Volvo, ABC123, [Pool]");
}
