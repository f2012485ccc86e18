/*
 * Tests moving old trips out of a journal into an archive file, copying and erasing periods,
 * refusing unusable archives, and restoring a journal from its backups. The archive tests build a
 * journal in memory, let the code under test write into a temporary folder, read the file back
 * with the journal reader and compare start times and lock bits with the state. The restore tests
 * start from files instead: SetUp lays out backups and a current journal, CollectRestoreData lists
 * them, and its entries are then handed to RestoreJournalFromBackup.
 */
#include "journal/records/date_time.h"
#include "journal/journals/journal_archive.h"
#include "journal/records/text_field.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/trip_record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace journal_archive_test {

using namespace resbok;

namespace {

// The same sixteen hex digits are spelled out in the Log_ file names of the restore tests, so a
// new value has to be changed there too.
constexpr quint64 kId = 0x0123456789ABCDEFull;
const QString kMe = QStringLiteral("kontor.anna");

// A half-hour trip in March 2024 that starts on the hour: Trip(5, 23) runs from 23:00 to 23:30 on
// the 5th. The flags are a bit mask, so callers shift 1u by an rflag position.
ResbokStruct Trip(int day, int hour, std::uint32_t flags = 0)
{
    return fixture::tripRecord(encodeDateTime(2024, 3, day, hour), encodeDateTime(2024, 3, day, hour, 30), flags);
}

// An open journal with a password and trips on 4, 5 (two) and 6 March.
JournalState OpenJournal(std::uint32_t firstFlags = 0)
{
    JournalState s;
    s.ActiveUnit = kId;
    s.ResbokName = QStringLiteral("Firmabil");
    StrToWchar(s.lhs.Password, QStringLiteral("hemligt"));
    // The flags go to the first trip alone, which lets a test see whether a fixed reading there
    // affects the ends of a part that does not contain it. The trips stand in time order, and the
    // tests refer to them by position.
    s.ResbokData = {Trip(4, 8, firstFlags), Trip(5, 8), Trip(5, 23), Trip(6, 8)};
    return s;
}

struct ReadBack {
    ResbokHeaderStructVer1 header;
    std::vector<ResbokStruct> records;
};

// Uses EXPECT and an early return because a fatal ASSERT works just in functions returning void. A
// file that cannot be opened marks the test failed and gives back an empty record list.
ReadBack ReadJournalFile(const QString& path)
{
    QString error;
    std::optional<ResbokFileStream> stream = IsOkResbokFile(path, error);
    EXPECT_TRUE(stream) << error.toStdString();
    if (!stream)
        return {};
    // The header has to be copied out here, since the next statement moves the stream away.
    ReadBack back {stream->header, {}};
    LoadResbokStruct(std::move(*stream), back.records, nullptr, true);
    return back;
}

// Trips are compared by start time because cutting a journal may change their flags. The four
// starts from OpenJournal all differ, so equal lists mean the same trips in the same order.
std::vector<double> Starts(const std::vector<ResbokStruct>& records)
{
    std::vector<double> out;
    for (const ResbokStruct& r : records)
        out.push_back(r.o_start_date_time);
    return out;
}

class JournalArchive : public ::testing::Test {
protected:
    // Must stay declared before folder, whose initializer uses its path. Googletest builds a new
    // fixture object for each test, so no files carry over from one test to the next.
    QTemporaryDir tmp;
    WorkingFolder folder {tmp.path()};
    QString Path(const QString& name) const { return QDir(tmp.path()).filePath(name); }
};

TEST_F(JournalArchive, ArchiveHoldsTheOldTripsAndTheJournalTheRest)
{
    // The second pass puts a fixed reading at the end of the first trip, well away from the cut
    // between 5 and 6 March.
    for (const std::uint32_t flags : {0u, 1u << rflag::TripOutLocked}) {
        SCOPED_TRACE(flags);
        JournalState state = OpenJournal(flags);
        // Copied first, because archiving takes trips out of the state and the expected lists need
        // all four.
        const std::vector<ResbokStruct> before = state.ResbokData;
        const QString path = Path(QStringLiteral("gammalt.ResbokArchive"));
        // An existing archive is replaced by the new one.
        ASSERT_TRUE(fixture::writeFile(path, "old content"));

        // The given day is included: with 5 March the trips of the 4th and both of the 5th go to
        // the archive, even the one starting at 23:00, and the one of the 6th stays.
        const ArchiveOutcome outcome = ArchiveOldTrips(state, path, QDate(2024, 3, 5), Kavlon);
        ASSERT_EQ(outcome.kind, ArchiveOutcome::Written);
        EXPECT_EQ(outcome.archived, 3u);

        const ReadBack back = ReadJournalFile(path);
        EXPECT_EQ(Starts(back.records), Starts({before[0], before[1], before[2]}));
        EXPECT_EQ(back.header.ID_number, kId);
        EXPECT_EQ(WcharToStr(back.header.name), QStringLiteral("Firmabil"));
        // The archive must carry no password, as ReadArchiveFile refuses protected files, while
        // the open journal keeps its own.
        EXPECT_TRUE(WcharToStr(back.header.Password).isEmpty());
        EXPECT_EQ(WcharToStr(state.lhs.Password), QStringLiteral("hemligt"));

        EXPECT_EQ(Starts(state.ResbokData), Starts({before[3]}));
        EXPECT_TRUE(state.MustSaveResbokData);
        // With a fixed reading in the journal both parts keep fixed readings at their new ends.
        const bool locked = flags != 0;
        // In the locked pass the input had just TripOutLocked on the first trip, so the bits
        // checked in these three lines were set by the archiving itself.
        EXPECT_EQ(back.records.front().flags.GetBit(rflag::TripInLocked), locked);
        EXPECT_EQ(back.records.back().flags.GetBit(rflag::TripOutLocked), locked);
        EXPECT_EQ(state.ResbokData.front().flags.GetBit(rflag::TripInLocked), locked);
    }
}

TEST_F(JournalArchive, AnArchiveThatCannotBeWrittenLeavesTheJournalAlone)
{
    // The fixed reading matters here: a successful cut would set lock bits at the new ends, so
    // unchanged flags below show that the state is left alone when the write fails.
    JournalState state = OpenJournal(1u << rflag::TripInLocked);
    const std::vector<ResbokStruct> before = state.ResbokData;
    // The folder "saknas" does not exist in the temporary directory, which makes the write fail.
    const ArchiveOutcome outcome =
        ArchiveOldTrips(state, Path(QStringLiteral("saknas/arkiv.ResbokArchive")), QDate(2024, 3, 5), std::nullopt);
    EXPECT_EQ(outcome.kind, ArchiveOutcome::Failed);
    EXPECT_FALSE(outcome.error.isEmpty());
    // Fatal, because the loop below indexes the state by the old size.
    ASSERT_EQ(state.ResbokData.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(state.ResbokData[k].flags.Data, before[k].flags.Data);
    EXPECT_FALSE(state.MustSaveResbokData);
}

TEST_F(JournalArchive, NothingOnOrBeforeTheDayWritesNoFile)
{
    JournalState state = OpenJournal();
    const QString path = Path(QStringLiteral("tomt.ResbokArchive"));
    // The first trip is on 4 March, so a limit of 3 March selects nothing.
    EXPECT_EQ(ArchiveOldTrips(state, path, QDate(2024, 3, 3), std::nullopt).kind, ArchiveOutcome::NothingOld);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(state.ResbokData.size(), 4u);
}

TEST_F(JournalArchive, CopiesOfAllAndOfThePeriodReadBack)
{
    struct Case {
        const char* what;
        std::uint32_t firstFlags;
        QDate from, to;
        std::vector<int> kept;  // positions in the journal
        // Whether the copy's first trip should have a locked start and its last trip a locked end.
        bool lockedEnds;
    };
    // Both dates of a period are included. In the second case the flagged trip is position 0, on 4
    // March, outside the copied day; the copy's ends are still locked, since a fixed reading
    // anywhere in the journal counts.
    const std::vector<Case> cases = {
        {"one day, no fixed readings", 0, QDate(2024, 3, 5), QDate(2024, 3, 5), {1, 2}, false},
        {"one day, a fixed reading elsewhere", 1u << rflag::TripInLocked, QDate(2024, 3, 5), QDate(2024, 3, 5), {1, 2}, true},
        // The trip of 5 March 23:00 ends 23:30 and so lies within the day.
        {"to the journal's end", 0, QDate(2024, 3, 5), QDate(2024, 3, 6), {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JournalState state = OpenJournal(c.firstFlags);
        const std::vector<ResbokStruct> copy = PeriodCopy(state.ResbokData, c.from, c.to);
        const QString path = Path(QStringLiteral("kopia.ResbokArchive"));
        // Any result but Failed will do, since the content is judged by reading the file back.
        // Each case reuses the same path and so replaces the previous copy.
        ASSERT_NE(WriteArchiveFile(path, state, copy, std::nullopt).result, SaveResult::Failed);
        const ReadBack back = ReadJournalFile(path);
        std::vector<ResbokStruct> expected;
        for (int k : c.kept)
            expected.push_back(state.ResbokData[static_cast<std::size_t>(k)]);
        EXPECT_EQ(Starts(back.records), Starts(expected));
        EXPECT_EQ(back.records.front().flags.GetBit(rflag::TripInLocked), c.lockedEnds);
        EXPECT_EQ(back.records.back().flags.GetBit(rflag::TripOutLocked), c.lockedEnds);
    }
    // "Allt" writes every trip unchanged.
    const JournalState state = OpenJournal();
    const QString path = Path(QStringLiteral("allt.ResbokArchive"));
    ASSERT_NE(WriteArchiveFile(path, state, state.ResbokData, std::nullopt).result, SaveResult::Failed);
    EXPECT_EQ(Starts(ReadJournalFile(path).records), Starts(state.ResbokData));
}

TEST_F(JournalArchive, EraseKeepsTheChosenDay)
{
    JournalState state = OpenJournal();
    // Here the given day is excluded, unlike in ArchiveOldTrips: 4 March counts none, 6 March
    // counts the three trips of the 4th and 5th, and erasing before the 5th removes one.
    EXPECT_EQ(CountTripsBefore(state.ResbokData, QDate(2024, 3, 4)), 0u);
    EXPECT_EQ(CountTripsBefore(state.ResbokData, QDate(2024, 3, 6)), 3u);
    EXPECT_EQ(EraseTripsBefore(state, QDate(2024, 3, 5)), 1u);
    EXPECT_EQ(Starts(state.ResbokData), Starts({Trip(5, 8), Trip(5, 23), Trip(6, 8)}));
    EXPECT_TRUE(state.MustSaveResbokData);
}

TEST_F(JournalArchive, ArchiveFilesThatCannotBeMergedAreRefused)
{
    using fixture::HeaderSpec;
    // Gives the ID and password cases a real trip, so that they are refused for their header and
    // not for lack of data.
    const QByteArray trip = fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 4, 8), 30));
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error;
    };
    HeaderSpec noId;
    noId.id = 0;
    noId.numRecords = 1;
    HeaderSpec password;
    password.password = QStringLiteral("x");
    password.numRecords = 1;
    const std::vector<Case> cases = {
        {"not a journal", "nonsense that is long enough to be no header at all", "Det gick inte att öppna filen eller filformatet är ej kompatibelt"},
        {"ID 0", fixture::headerBytes(noId) + trip, "Arkivfilen innehåller ogiltigt ID-nummer"},
        {"password", fixture::headerBytes(password) + trip, "Lösenordsskyddade filer kan ej läsas in"},
        {"no trips", fixture::headerBytes(HeaderSpec {}), "Ingen data i filen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(QStringLiteral("in.ResbokArchive"));
        // Every case is packed as a proper zip with the expected entry name, so the refusal comes
        // from the entry's content, not from the container.
        ASSERT_TRUE(fixture::writeFile(path, fixture::zipOf({{QStringLiteral("ResbokData.bin"), c.bytes}})));
        QString error;
        EXPECT_FALSE(ReadArchiveFile(path, error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

// --- Restore

QByteArray JournalBytes(quint64 id, int trips, std::uint32_t model = 1)
{
    fixture::HeaderSpec h;
    h.id = id;
    h.model = model;
    // Has to match the number of trips appended below. Trip k starts at 08:00 on day 4 + k and
    // lasts 30 minutes, so three trips end on 6 March at 08:30.
    h.numRecords = static_cast<std::uint32_t>(trips);
    QByteArray data = fixture::headerBytes(h);
    for (int k = 0; k < trips; ++k)
        data += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 4 + k, 8), 30));
    return fixture::zipOf({{QStringLiteral("ResbokData.bin"), data}});
}

// The files hold 2, 3 and 5 trips, so a trip count is enough to tell which of them was listed or
// restored.
class JournalRestore : public JournalArchive {
protected:
    void SetUp() override
    {
        QDir(tmp.path()).mkdir(QStringLiteral("Backup"));
        // Two backups of one journal (the later one older on disk), an unreadable one, and the
        // current file.
        Put(QStringLiteral("Backup/Log_0123456789ABCDEF_240301.bin"), JournalBytes(kId, 2), QDateTime(QDate(2024, 3, 9), QTime(9, 0)));
        // Name date and file time disagree on purpose: this one is named a day later but stamped a
        // day earlier than the two-trip backup, so sorting by name would give the wrong order.
        Put(QStringLiteral("Backup/Log_0123456789ABCDEF_240302.bin"), JournalBytes(kId, 3), QDateTime(QDate(2024, 3, 8), QTime(9, 0)));
        Put(QStringLiteral("Backup/Log_0000000000000007_240302.bin"), "broken", QDateTime(QDate(2024, 3, 8), QTime(9, 0)));
        Put(QStringLiteral("Log_0123456789ABCDEF.bin"), JournalBytes(kId, 5), QDateTime::currentDateTime());
    }
    void Put(const QString& name, const QByteArray& bytes, const QDateTime& stamp)
    {
        ASSERT_TRUE(fixture::writeFile(Path(name), bytes));
        // The time is set after the content is written, as writing would renew it, and Qt needs
        // the file open to set it.
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
};

TEST_F(JournalRestore, CollectsReadableBackupsOldestFirstWithTheCurrentFile)
{
    const RestoreData data = CollectRestoreData(folder);
    // Both readable backups share one ID with the current file and give one entry; the broken file
    // with ID 7 adds neither an ID nor a backup.
    ASSERT_EQ(data.ids.size(), 1u);
    const IDStruct& id = data.ids.front();
    EXPECT_EQ(RestoreComboText(id), QStringLiteral("0x0123456789ABCDEF (Testbil)"));
    EXPECT_TRUE(id.Existing);
    // Counted from the current file, which has five trips, not from a backup.
    EXPECT_EQ(id.CurrentNumLogs, 5);
    EXPECT_EQ(id.Filename, QStringLiteral("Log_0123456789ABCDEF.bin"));
    ASSERT_EQ(data.backups.size(), 2u);
    EXPECT_EQ(data.backups[0].NumLogs, 3);  // stamped 8 March
    EXPECT_EQ(data.backups[1].NumLogs, 2);
    EXPECT_EQ(data.backups[0].FirstDate, fixture::days(2024, 3, 4, 8));
    // The end of the third trip. A small tolerance is allowed because the trip is built from a
    // start and a length, while this value is encoded directly.
    EXPECT_NEAR(data.backups[0].LastDate, fixture::days(2024, 3, 6, 8, 30), 1e-6);
}

TEST_F(JournalRestore, RestoreReplacesTheFileAtomicallyUnderTheLock)
{
    const RestoreData data = CollectRestoreData(folder);
    const QString target = Path(QStringLiteral("Log_0123456789ABCDEF.bin"));
    const QByteArray current = fixture::readFile(target);

    // Another computer holds the journal: nothing is touched.
    const QString foreign = QStringLiteral("Log_0123456789ABCDEF.bil.erik.lock");
    // An empty file is enough: the lock is recognised by its name, which has the journal's ID
    // followed by a holder other than kMe.
    ASSERT_TRUE(fixture::writeFile(Path(foreign), {}));
    RestoreOutcome outcome = RestoreJournalFromBackup(folder, data.backups[0], data.ids[0].Filename, kMe);
    EXPECT_EQ(outcome.kind, RestoreOutcome::Locked);
    EXPECT_EQ(outcome.foreignLock, foreign);
    EXPECT_EQ(fixture::readFile(target), current);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Log_0123456789ABCDEF.bak"))));
    // A refused restore must not leave its own lock behind, or it would block others.
    EXPECT_FALSE(QFile::exists(Path(LogLockName(kId, kMe))));

    // Without the foreign lock the same call has to succeed.
    ASSERT_TRUE(QFile::remove(Path(foreign)));
    outcome = RestoreJournalFromBackup(folder, data.backups[0], data.ids[0].Filename, kMe);
    ASSERT_EQ(outcome.kind, RestoreOutcome::Restored) << outcome.error.toStdString();
    // Three trips instead of five show that backups[0] is now the journal.
    EXPECT_EQ(ReadJournalFile(target).records.size(), 3u);
    EXPECT_EQ(fixture::readFile(Path(QStringLiteral("Log_0123456789ABCDEF.bak"))), current);
    // The replaced file is kept twice, as .bak and as the day's backup; on 5 March 2024 the
    // latter's name would end in _240305.bin.
    const QString daily = QStringLiteral("Backup/Log_0123456789ABCDEF_") + QDate::currentDate().toString(QStringLiteral("yyMMdd")) + QStringLiteral(".bin");
    EXPECT_EQ(fixture::readFile(Path(daily)), current);
    EXPECT_FALSE(QFile::exists(Path(LogLockName(kId, kMe))));
}

// A lock that cannot be made stops the restore with its reason on a line of its own. A
// folder entry of the lock's name that is no file stands for any folder the lock cannot be made in.
TEST_F(JournalRestore, ALockThatCannotBeMadeStopsTheRestoreAndSaysWhy)
{
    const RestoreData data = CollectRestoreData(folder);
    const QString target = Path(QStringLiteral("Log_0123456789ABCDEF.bin"));
    const QByteArray current = fixture::readFile(target);
    ASSERT_TRUE(QDir(tmp.path()).mkdir(LogLockName(kId, kMe)));

    const RestoreOutcome outcome = RestoreJournalFromBackup(folder, data.backups[0], data.ids[0].Filename, kMe);
    EXPECT_EQ(outcome.kind, RestoreOutcome::Failed);
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Låsfilen för körjournalen kunde inte skapas\r\n")))
        << outcome.error.toStdString();
    // Section 1 onwards is everything after the first line break, so the reason must stand below
    // the general message.
    EXPECT_TRUE(outcome.error.section(QStringLiteral("\r\n"), 1).contains(QStringLiteral("mapp"))) << outcome.error.toStdString();
    // The lock comes before any change to the files, so the journal is unchanged and no .bak has
    // appeared.
    EXPECT_EQ(fixture::readFile(target), current);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("Log_0123456789ABCDEF.bak"))));
}

} // namespace

}  // namespace journal_archive_test
