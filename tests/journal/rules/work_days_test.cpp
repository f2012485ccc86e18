/*
 * Checks the shared work-day file and the work-hours rules against bytes the tests build
 * themselves, so a mistake in the production encoder cannot hide behind its own decoder. The file
 * tests share a fixture that gives each test a fresh temporary folder and a sink recording what
 * the user is told. They plant a file, load it, then compare the returned hours, the memo lines
 * and the bytes left on disk. The remaining tests need no folder and check edge times, holidays
 * and the dialog's choices on values in memory.
 */
#include "journal/records/date_time.h"
#include "journal/rules/work_days.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace work_days_test {

using namespace resbok;

namespace {

// Working-hours bytes built from the documented layout: per day start and end as little-endian
// doubles, the work-day byte, then padding (7 bytes in the current form, 3 in the older one).
struct DayBytes {
    // Times are fractions of a day, as hm() makes them: 0.5 is noon.
    double start;
    double end;
    bool workday;
};

// Shifts the bits out lowest byte first, so the result does not depend on the host's byte order:
// 0.5 has the bits 0x3FE0000000000000 and gives six zero bytes, then E0 and 3F.
void appendDouble(QByteArray& out, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.append(static_cast<char>((bits >> (8 * i)) & 0xff));
}

// A day takes 8 + 8 + 1 bytes plus the padding, so seven days give 168 bytes with padding 7 and
// 140 with padding 3.
QByteArray workDaysBytes(const std::array<DayBytes, 7>& days, int padding)
{
    QByteArray out;
    for (const DayBytes& d : days) {
        appendDouble(out, d.start);
        appendDouble(out, d.end);
        out.append(static_cast<char>(d.workday ? 1 : 0));
        out.append(QByteArray(padding, '\0'));
    }
    return out;
}

// Sums whole milliseconds as integers and divides once, so there is a single rounding; the byte
// comparisons need exactly the same double as the code under test. 16:30:59.999 is 59459999 /
// 86400000.
double hm(int h, int m, int s = 0, int ms = 0)
{
    return (((h * 60 + m) * 60 + s) * 1000 + ms) / 86400000.0;
}

class RecordingSink : public StatusSink {
public:
    void SyncStatus(const QString& text) override { statuses << text; }
    void SyncMemo(const QString& line) override { memo << line; }
    QStringList statuses, memo;
};

class WorkDaysFileTest : public ::testing::Test {
protected:
    // Must stay above folder: members are initialised in declaration order, and folder reads
    // tmp.path().
    QTemporaryDir tmp;
    WorkingFolder folder {tmp.path()};
    RecordingSink sink;
    QString path() const { return folder.GetWorkingPath() + "Workdays.bin"; }
    // Gives an empty list when there is no Backup folder, so a missing backup shows up as size 0.
    QStringList backups() const { return QDir(folder.GetWorkingPath() + "Backup").entryList(QDir::Files); }
};

// Index 0 is Sunday and 6 is Saturday. Those two days are no work days but still carry the hours,
// which matters because the tests compare whole files. The end runs to the last millisecond of
// 16:30, so that minute still counts as work time.
std::array<DayBytes, 7> defaultDays()
{
    std::array<DayBytes, 7> d {};
    for (int i = 0; i < 7; ++i)
        d[static_cast<std::size_t>(i)] = {hm(8, 0), hm(16, 30, 59, 999), i >= 1 && i <= 5};
    return d;
}

} // namespace

TEST_F(WorkDaysFileTest, MissingFileIsCreatedWithTheDefaultBytes)
{
    const WorkDaysLoad load = LoadSharedWorkDays(folder, &sink);
    EXPECT_TRUE(load.error.isEmpty());
    // The file and the returned struct are checked separately: either could hold the defaults
    // without the other.
    EXPECT_EQ(fixture::readFile(path()), workDaysBytes(defaultDays(), 7));
    EXPECT_EQ(encodeWorkDays(load.workDays), workDaysBytes(defaultDays(), 7));
    // Creating the file is normal at a first start, so the user is told nothing.
    EXPECT_TRUE(sink.memo.isEmpty());
}

TEST_F(WorkDaysFileTest, OlderFormIsWidenedKeptInUseAndBackedUp)
{
    std::array<DayBytes, 7> days = defaultDays();
    days[6] = {hm(9, 15), hm(12, 0), true};    // Saturday mornings
    days[3] = {0, 0, false};                    // Wednesdays free
    const QByteArray old = workDaysBytes(days, 3);
    // 7 * (8 + 8 + 1 + 3) = 140; the size is what sets this form apart from the 168 bytes of the
    // current one.
    ASSERT_EQ(old.size(), 140);
    ASSERT_TRUE(fixture::writeFile(path(), old));

    const WorkDaysLoad load = LoadSharedWorkDays(folder, &sink);
    EXPECT_TRUE(load.error.isEmpty());
    EXPECT_EQ(fixture::readFile(path()), workDaysBytes(days, 7));
    // By the defaults Saturday is no work day, so this answer can only come from the hours 9:15 to
    // 12:00 in the old file.
    EXPECT_FALSE(OutsideWorkHours(load.workDays, encodeDateTime(2024, 3, 9, 10, 0)));  // Saturday
    EXPECT_TRUE(OutsideWorkHours(load.workDays, encodeDateTime(2024, 3, 6, 10, 0)));   // Wednesday
    // Has to stop the test on failure, since first() below needs a list that is not empty.
    ASSERT_EQ(backups().size(), 1);
    EXPECT_EQ(fixture::readFile(folder.GetWorkingPath() + "Backup/" + backups().first()), old);
}

// Sizes that fit neither form (100, 0 and 169 bytes) must give an error and the default hours in
// memory, while the file keeps its bytes. The last case starts with 168 valid bytes, so reading a
// good beginning is not enough.
TEST_F(WorkDaysFileTest, UnreadableFileIsKeptAndTheUserTold)
{
    struct Case { const char* what; QByteArray bytes; };
    const Case cases[] = {
        {"100 bytes", QByteArray(100, '\x11')},
        {"empty", QByteArray()},
        {"one byte too many", workDaysBytes(defaultDays(), 7) + 'x'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sink lives through the whole loop; without this the second case would find two lines
        // and fail the comparison with a one-line list.
        sink.memo.clear();
        ASSERT_TRUE(fixture::writeFile(path(), c.bytes));
        const WorkDaysLoad load = LoadSharedWorkDays(folder, &sink);
        EXPECT_FALSE(load.error.isEmpty());
        EXPECT_EQ(sink.memo, QStringList {load.error});
        EXPECT_EQ(encodeWorkDays(load.workDays), workDaysBytes(defaultDays(), 7));
        EXPECT_EQ(fixture::readFile(path()), c.bytes);
    }

    // A folder where the file should be cannot be opened; it stays too.
    ASSERT_TRUE(QFile::remove(path()));
    // Works only after the remove above, as a directory cannot be made where a file of that name
    // stands.
    ASSERT_TRUE(QDir().mkpath(path()));
    const WorkDaysLoad load = LoadSharedWorkDays(folder, &sink);
    EXPECT_FALSE(load.error.isEmpty());
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(WorkDaysFileTest, FailedWriteIsReported)
{
    // The parent folders do not exist either, so the file can be neither read nor created.
    WorkingFolder missing(tmp.path() + "/no/such/folder");
    const WorkDaysLoad load = LoadSharedWorkDays(missing, &sink);
    EXPECT_FALSE(load.error.isEmpty());
    EXPECT_EQ(sink.memo.size(), 1);
    // The caller still gets usable hours when the disk fails.
    EXPECT_EQ(encodeWorkDays(load.workDays), workDaysBytes(defaultDays(), 7));
    EXPECT_EQ(SaveSharedWorkDays(missing, load.workDays).result, SaveResult::Failed);
}

TEST_F(WorkDaysFileTest, JournalsOwnSetTravelsWithTheJournal)
{
    std::array<DayBytes, 7> mine = defaultDays();
    mine[1] = {hm(6, 0), hm(14, 0), true};
    // The dereference needs a successful decode, which the 168 bytes of the current form give.
    WorkDaysStruct own = *decodeWorkDays(workDaysBytes(mine, 7));
    ResbokHeaderStructVer1 header;
    header.flags.SetBit(hflag::OwnWorkDays, true);

    // Loading: the journal's set wins; without one in its file the shared set is used.
    EXPECT_EQ(encodeWorkDays(LoadWorkDays(folder, &header, own).workDays), workDaysBytes(mine, 7));
    // Loading the own set must not create the shared file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(encodeWorkDays(LoadWorkDays(folder, &header, std::nullopt).workDays), workDaysBytes(defaultDays(), 7));
    // The load above created the shared file with the defaults. It has to go, or the check after
    // the save could not tell whether saving wrote it.
    ASSERT_TRUE(QFile::remove(path()));

    // Saving an own set only marks the journal.
    bool mustSave = false;
    EXPECT_NE(SaveWorkDays(folder, &header, own, mustSave).result, SaveResult::Failed);
    EXPECT_TRUE(mustSave);
    EXPECT_FALSE(QFileInfo::exists(path()));

    // Switching the own set off in the dialog clears the flag, marks the journal so its file
    // drops the set, and writes the hours as the new shared set.
    WorkDaysStruct inForce = own;
    // Reset because the save above left it true; otherwise the check below would pass without the
    // dialog doing anything.
    mustSave = false;
    EXPECT_EQ(ApplyWorkDaysDialog(folder, &header, false, own, inForce, mustSave).result, SaveResult::Written);
    EXPECT_FALSE(header.flags.GetBit(hflag::OwnWorkDays));
    EXPECT_TRUE(mustSave);
    EXPECT_EQ(fixture::readFile(path()), workDaysBytes(mine, 7));

    // With no journal open the dialog writes the shared file and marks nothing.
    mustSave = false;
    // The own-set choice is passed as true, yet without a header there is no journal to hold it,
    // so the hours go to the shared file. They differ from the ones written just before, which
    // proves a new write.
    EXPECT_EQ(ApplyWorkDaysDialog(folder, nullptr, true, SetDefaultWorkDays(), inForce, mustSave).result,
              SaveResult::Written);
    EXPECT_FALSE(mustSave);
    EXPECT_EQ(fixture::readFile(path()), workDaysBytes(defaultDays(), 7));
}

TEST(WorkDays, OutsideWorkHoursAtTheEdgesAndOnSpecialDays)
{
    const WorkDaysStruct w = SetDefaultWorkDays();
    struct Case { const char* what; double at; bool outside; };
    // Start and end both count as work time: 16:30:59.999 is inside, 16:31 outside. The holidays
    // and eves fall on weekdays and are tested within 8:00 to 16:30, so the weekday's hours alone
    // would give the opposite answer.
    const Case cases[] = {
        {"Monday before start", encodeDateTime(2024, 3, 4, 7, 59, 59, 999), true},
        {"Monday at start", encodeDateTime(2024, 3, 4, 8, 0), false},
        {"Monday at end", encodeDateTime(2024, 3, 4, 16, 30, 59, 999), false},
        {"Monday after end", encodeDateTime(2024, 3, 4, 16, 31), true},
        {"Saturday noon", encodeDateTime(2024, 3, 9, 12, 0), true},
        {"Sunday noon", encodeDateTime(2024, 3, 10, 12, 0), true},
        {"1 May on a Wednesday", encodeDateTime(2024, 5, 1, 12, 0), true},
        {"Ascension Day", encodeDateTime(2024, 5, 9, 12, 0), true},
        {"Christmas Eve on a Tuesday", encodeDateTime(2024, 12, 24, 12, 0), true},
        {"Midsummer Eve", encodeDateTime(2025, 6, 20, 10, 0), true},
        {"Maundy Thursday (half day) morning", encodeDateTime(2024, 3, 28, 10, 0), false},
        {"Maundy Thursday evening", encodeDateTime(2024, 3, 28, 17, 0), true},
        {"Twelfth Night eve on a Friday", encodeDateTime(2024, 1, 5, 10, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutsideWorkHours(w, c.at), c.outside) << c.what;

    // A whole-day work day covers the first and the last millisecond.
    WorkDaysStruct sundays = w;
    SetWorkDayChoice(sundays.Workday[0], WorkDayChoice::WholeDay);
    EXPECT_FALSE(OutsideWorkHours(sundays, encodeDateTime(2024, 3, 10, 0, 0)));
    EXPECT_FALSE(OutsideWorkHours(sundays, encodeDateTime(2024, 3, 10, 23, 59, 59, 999)));
    // 25 December 2024 is a Wednesday with ordinary hours, but the day is judged by entry 0, which
    // now covers the whole day.
    EXPECT_FALSE(OutsideWorkHours(sundays, encodeDateTime(2024, 12, 25, 12, 0)));  // holidays follow Sunday
}

TEST(WorkDays, DialogChoicesSurviveTheRoundTrip)
{
    WorkDayEntry e;
    for (WorkDayChoice c : {WorkDayChoice::Hours, WorkDayChoice::WholeDay, WorkDayChoice::NotWorkDay}) {
        SetWorkDayChoice(e, c, hm(7, 0), hm(15, 0));
        // The same entry fills all seven days, so looking at the first is enough.
        const WorkDayEntry stored = decodeWorkDays(encodeWorkDays(WorkDaysStruct {{e, e, e, e, e, e, e}}))->Workday[0];
        EXPECT_EQ(WorkDayChoiceOf(stored), c);
    }
    // Hours that happen to span the whole day read back as the whole-day choice.
    SetWorkDayChoice(e, WorkDayChoice::Hours, 0, hm(23, 59, 59, 999));
    EXPECT_EQ(WorkDayChoiceOf(e), WorkDayChoice::WholeDay);
    // One millisecond short of the full day is enough to keep it a choice of hours; the line
    // between the two choices lies exactly there.
    SetWorkDayChoice(e, WorkDayChoice::Hours, 0, hm(23, 59, 59, 998));
    EXPECT_EQ(WorkDayChoiceOf(e), WorkDayChoice::Hours);

    // The dialog lists Monday first while the entries start with Sunday, so row 0 is entry 1 and
    // row 6 is entry 0.
    const int rows[7] = {1, 2, 3, 4, 5, 6, 0};
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(WorkDayEntryOfRow(r), rows[r]);
}

}  // namespace work_days_test
