/*
 * Runs LoadResbokDataFromDisc against real files in a temporary folder and checks what each way
 * through it leaves behind: the outcome, the journal state, the messages and the lock files. The
 * load picks its file by state.ActiveUnit and sets that to zero when it opens nothing, so a test
 * that loads again after a refusal has to set it first. The fixture writes journals and locks by
 * hand, and a scripted user interface answers in place of dialogs. An opened journal keeps a lock
 * named after computer and user; an aborted load or a refused password removes it.
 */
#include "journal/chain/journal_loading.h"
#include "journal/chain/journal_state.h"
#include "journal/records/text_field.h"
#include "journal/rules/work_days.h"
#include "support/files/running_holder.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace journal_loading_test {

using namespace resbok;

namespace {

// The file stem below spells this id as sixteen hex digits with leading zeros, so the two have to
// change together.
constexpr quint64 kId = 0x0123456789ABCDEFull;
const QString kStem = QStringLiteral("Log_0123456789ABCDEF");
// Computer name before the dot, user name after it: the lock messages show the two parts
// separately.
const QString kMe = QStringLiteral("kontor.anna");

// Answers the load's questions from a script and records what it was shown.
struct ScriptedUi : JournalLoadUi {
    // Functions rather than plain numbers, so that an answer can also change the disk before the
    // load goes on, as when the file is replaced or deleted while the question is open.
    std::deque<std::function<int()>> loadErrorAnswers;
    bool passwordOk = true;
    QStringList messages, faults, asked;
    int passwordAsks = 0, journalReads = 0, addedToList = 0;

    void ClearStatusMemo() override {}
    void ShowLoadMessage(const QString& text) override { messages << text; }
    int AskLoadError(const QString& file, const QString& reason) override
    {
        // Only the file name is kept, since the temporary folder differs from run to run.
        asked << QFileInfo(file).fileName() + QStringLiteral(": ") + reason;
        // 3 aborts the load and 4 retries it. Aborting once the script has run out keeps an
        // unexpected question from being asked for ever.
        if (loadErrorAnswers.empty())
            return 3;
        // Copied out before the pop, which destroys the queued function.
        auto answer = loadErrorAnswers.front();
        loadErrorAnswers.pop_front();
        return answer();
    }
    bool PasswordChecker(bool, const ResbokHeaderStructVer1&) override
    {
        ++passwordAsks;
        return passwordOk;
    }
    void ShowLoadFaults(const QString& text) override { faults << text; }
    void JournalRead(const JournalState&) override { ++journalReads; }
    void AddToLoggList(JournalState&) override { ++addedToList; }
};

class JournalLoading : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Built from tmp.path(), so it has to stay declared after tmp: members are initialised in
    // declaration order.
    WorkingFolder folder {tmp.path()};
    JournalState state;
    ScriptedUi ui;

    void SetUp() override
    {
        state.ActiveUnit = kId;
        // A journal that has no file yet takes this name into its new header; one read from disk
        // replaces it.
        state.ResbokName = QStringLiteral("Okänd");
    }
    // Nothing is put between folder and name, so this relies on GetWorkingPath() ending in a
    // separator.
    QString path(const QString& name) const { return folder.GetWorkingPath() + name; }
    QString journalPath() const { return path(kStem + ".bin"); }
    QString ownLock() const { return kStem + "." + kMe + ".lock"; }
    QStringList locks() const { return QDir(tmp.path()).entryList({"*.lock"}, QDir::Files, QDir::Name); }

    // The trips start one day apart, as times count in days: trip i starts at firstDay + i. The
    // record count in the header has to match the trips appended after it.
    static QByteArray journal(int trips, double firstDay = fixture::days(2024, 3, 1, 8))
    {
        fixture::HeaderSpec h;
        h.id = kId;
        h.name = QStringLiteral("Firmabilen");
        h.numRecords = trips;
        QByteArray b = fixture::headerBytes(h);
        for (int i = 0; i < trips; ++i)
            b += fixture::tripBytes(fixture::tripAt(firstDay + i, 30));
        return b;
    }
    void writeJournal(const QByteArray& bytes)
    {
        // A failed ASSERT here ends only this helper; the calling test runs on.
        ASSERT_TRUE(fixture::writeFile(journalPath(), fixture::zipOf({{"ResbokData.bin", bytes}})));
    }
    LoadOutcome load(bool askPassword = false)
    {
        // Beyond the folder and our own name everything is null, empty or zero, so the chain runs
        // without a places register or a status sink.
        return LoadResbokDataFromDisc(state, LoadContext {&folder, kMe, nullptr, {}, 0, {}}, ui, askPassword);
    }
    // MustSaveResbokData counts too: a flag left set could let a later save write over a file that
    // was never read.
    void expectNothingOpen()
    {
        EXPECT_EQ(state.ActiveUnit, 0u);
        EXPECT_TRUE(state.ResbokData.empty());
        EXPECT_FALSE(state.MustSaveResbokData);
    }
};

} // namespace

TEST_F(JournalLoading, OpensAJournalAndKeepsItsLock)
{
    writeJournal(journal(3));
    EXPECT_EQ(load(), LoadOutcome::Loaded);
    EXPECT_EQ(state.ActiveUnit, kId);
    EXPECT_EQ(state.ResbokData.size(), 3u);
    EXPECT_EQ(state.ResbokName, "Firmabilen");
    EXPECT_EQ(JournalComboText(LoadOutcome::Loaded, state), "Firmabilen");
    EXPECT_TRUE(state.lhs_loaded);
    EXPECT_TRUE(state.MustSaveResbokData);  // the odometer scaling marks a journal with trips changed
    EXPECT_EQ(ui.journalReads, 1);
    // The lock stays for as long as the journal is open, not just while it is being read.
    EXPECT_EQ(locks(), QStringList {ownLock()});
}

TEST_F(JournalLoading, OwnLockLeftFromACrashOpensForeignLockBlocks)
{
    writeJournal(journal(2));
    // An empty lock file under our name that no running program holds is taken over instead of
    // blocking.
    ASSERT_TRUE(fixture::writeFile(path(ownLock()), {}));
    EXPECT_EQ(load(), LoadOutcome::Loaded);
    EXPECT_EQ(state.ResbokData.size(), 2u);

    // Another user's lock blocks even though ours sorts first in the folder.
    JournalState other;
    // A second state, because the first one still has the journal open and its lock in the folder.
    other.ActiveUnit = kId;
    ASSERT_TRUE(fixture::writeFile(path(kStem + ".verkstad.bertil.lock"), {}));
    ui.messages.clear();
    EXPECT_EQ(LoadResbokDataFromDisc(other, LoadContext {&folder, kMe, nullptr, {}, 0, {}}, ui, false),
              LoadOutcome::Locked);
    EXPECT_EQ(ui.messages, QStringList {"Den valda körjournalen används från en annan dator och kan därför ej "
                                        "öppnas: Dator verkstad Användare bertil"});
    EXPECT_EQ(other.ActiveUnit, 0u);
    EXPECT_TRUE(other.ResbokData.empty());
    EXPECT_EQ(JournalComboText(LoadOutcome::Locked, other), "Låst körjournal");
}

// What blocks the load is said as it is: our own name held by another running program is not
// another computer, and a lock that cannot be made says why and where.
TEST_F(JournalLoading, ALockUnderOurOwnNameOrOneThatCannotBeMadeIsToldAsItIs)
{
    writeJournal(journal(1));
    {
        // The inner block ends the holder's life before the lock file is removed below.
        test::RunningHolder other(path(ownLock()));  // another Resbok under our name holds it
        ASSERT_TRUE(other.holds());
        EXPECT_EQ(load(), LoadOutcome::Locked);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_FALSE(ui.messages[0].contains("används från en annan dator")) << ui.messages[0].toStdString();
        EXPECT_TRUE(ui.messages[0].startsWith("Den valda körjournalen är redan öppen i ett annat Resbok som körs under "
                                              "samma dator- och användarnamn som du (Dator kontor Användare anna)"))
            << ui.messages[0].toStdString();
        expectNothingOpen();
    }
    // The file outlives its holder, and its name must be free before the link can take it.
    ASSERT_TRUE(QFile::remove(path(ownLock())));

    // A dangling link in its place: not taken for a holder, and nothing made through it.
    ASSERT_TRUE(QFile::link(path("borta/lås"), path(ownLock())));
    ui.messages.clear();
    // The refused load above set this to zero.
    state.ActiveUnit = kId;
    EXPECT_EQ(load(), LoadOutcome::LockFailed);
    EXPECT_EQ(ui.messages, QStringList {"Kan ej skapa låsfilen " + path(ownLock())
                                        + ": namnet är en symbolisk länk, ingen låsfil"});
    expectNothingOpen();
    // Checked directly, since locks() lists with QDir::Files, which leaves out a link whose target
    // does not exist.
    EXPECT_TRUE(QFileInfo(path(ownLock())).isSymLink());
}

TEST_F(JournalLoading, ForeignLockAloneLeavesNoLockOfOurs)
{
    writeJournal(journal(1));
    ASSERT_TRUE(fixture::writeFile(path(kStem + ".verkstad.bertil.lock"), {}));
    EXPECT_EQ(load(), LoadOutcome::Locked);
    expectNothingOpen();
    // Exactly one entry: the refused load neither leaves a lock of its own nor touches the other
    // user's.
    EXPECT_EQ(locks(), QStringList {kStem + ".verkstad.bertil.lock"});
}

TEST_F(JournalLoading, JournalWithoutTripsOpensWithoutTheChain)
{
    writeJournal(journal(0));
    EXPECT_EQ(load(), LoadOutcome::Loaded);
    EXPECT_EQ(state.ActiveUnit, kId);
    EXPECT_TRUE(state.ResbokData.empty());
    EXPECT_EQ(state.ResbokName, "Firmabilen");
    // JournalRead is not called when there are no trips, while a journal with trips gives one
    // call.
    EXPECT_EQ(ui.journalReads, 0);
    EXPECT_EQ(locks(), QStringList {ownLock()});
}

TEST_F(JournalLoading, ResultsOfThePreviousJournalDoNotOutliveALoad)
{
    // Per-diem journeys and passages point at trips by index; those of the journal before must
    // go even when the new journal runs no chain or is not opened at all.
    auto leftOver = [this] {
        state.ActiveUnit = kId;
        // Index 40, like 41 below, lies far beyond the trips of the journals loaded here, so a row
        // that stayed would point at nothing.
        state.Trakt.assign(2, TraktStruct {.ResbokIndex = 40});
        state.PayData.assign(3, PayIndexStruct {.ResbokIndex = 41});
        state.Scaling.locks = 2;
    };
    auto expectNoneLeft = [this] {
        EXPECT_TRUE(state.Trakt.empty());
        EXPECT_TRUE(state.PayData.empty());
        EXPECT_EQ(state.Scaling.locks, 0);
    };

    writeJournal(journal(0));
    leftOver();
    EXPECT_EQ(load(), LoadOutcome::Loaded);
    expectNoneLeft();

    // The first load took the path without a chain; this lock sends the second down the path that
    // opens nothing.
    ASSERT_TRUE(fixture::writeFile(path(kStem + ".verkstad.bertil.lock"), {}));
    leftOver();
    EXPECT_EQ(load(), LoadOutcome::Locked);
    expectNoneLeft();
}

TEST_F(JournalLoading, MissingFileOpensANewJournalWithoutAskingForAPassword)
{
    // A password is asked for here, but without a file there is no stored header to check it
    // against.
    EXPECT_EQ(load(true), LoadOutcome::NewJournal);
    EXPECT_EQ(ui.passwordAsks, 0);
    EXPECT_EQ(ui.addedToList, 1);
    EXPECT_EQ(state.ActiveUnit, kId);
    EXPECT_TRUE(state.lhs_loaded);
    EXPECT_EQ(state.lhs.ID_number, kId);
    // The header of a new journal is filled from the state: the name comes from SetUp, the id from
    // ActiveUnit.
    EXPECT_EQ(WcharToStr(state.lhs.name), "Okänd");
    EXPECT_EQ(JournalComboText(LoadOutcome::NewJournal, state), "Ny körjournal");
    EXPECT_EQ(locks(), QStringList {ownLock()});
}

TEST_F(JournalLoading, ANewJournalClassifiesWithTheSharedWorkingHours)
{
    WorkDaysStruct shared = SetDefaultWorkDays();
    // The week starts at index 0 with Sunday, so 6 is Saturday.
    shared.Workday[6].workday = 1;  // Saturdays too
    ASSERT_EQ(SaveSharedWorkDays(folder, shared).result, SaveResult::Written);

    // The journal open before carried its own hours: no work days at all.
    state.WorkDays = SetDefaultWorkDays();
    // With every day cleared, hours carried over from the previous journal would show at once in
    // the Monday and Saturday checks.
    for (WorkDayEntry& e : state.WorkDays.Workday)
        e.workday = 0;
    state.OwnWorkDays = true;

    EXPECT_EQ(load(), LoadOutcome::NewJournal);
    EXPECT_FALSE(state.OwnWorkDays);
    EXPECT_EQ(state.WorkDays.Workday[1].workday, 1);
    EXPECT_EQ(state.WorkDays.Workday[6].workday, 1);
    // Comparing the encoded form covers the whole table, not only the two days checked above.
    EXPECT_TRUE(encodeWorkDays(state.WorkDays) == encodeWorkDays(shared));
}

TEST_F(JournalLoading, UnreadableFileRetriedUntilItReads)
{
    ASSERT_TRUE(fixture::writeFile(journalPath(), "no journal"));
    int asks = 0;
    ui.loadErrorAnswers = {
        [&] { ++asks; return 0; },  // closed some other way: asked again
        [&] { ++asks; return 4; },  // retry, still unreadable
        [&] { ++asks; writeJournal(journal(2)); return 4; },
    };
    EXPECT_EQ(load(), LoadOutcome::Loaded);
    // One question for each failed read, plus one because the answer 0 neither aborts nor retries.
    EXPECT_EQ(asks, 3);
    ASSERT_FALSE(ui.asked.isEmpty());
    EXPECT_TRUE(ui.asked.first().startsWith(kStem + ".bin: ")) << ui.asked.first().toStdString();
    EXPECT_FALSE(ui.asked.first().endsWith(": "));  // the reason is given
    EXPECT_EQ(state.ResbokData.size(), 2u);
}

TEST_F(JournalLoading, AbortLeavesNothingOpenAndRemovesTheLock)
{
    ASSERT_TRUE(fixture::writeFile(journalPath(), "no journal"));
    state.MustSaveResbokData = true;  // left from the journal before
    ui.loadErrorAnswers = {[] { return 3; }};
    EXPECT_EQ(load(), LoadOutcome::NotRead);
    expectNothingOpen();
    EXPECT_TRUE(locks().isEmpty());
    EXPECT_EQ(JournalComboText(LoadOutcome::NotRead, state), "Data ej inläst");

    // Nothing can overwrite the unread file afterwards.
    EXPECT_EQ(SaveResbokDataToDisc(state, folder).result, SaveResult::Unchanged);
    // The bytes on disk are compared as well, not only the result the save reports.
    EXPECT_EQ(fixture::readFile(journalPath()), "no journal");
}

TEST_F(JournalLoading, FileDeletedWhileAskingGivesANewJournal)
{
    ASSERT_TRUE(fixture::writeFile(journalPath(), "no journal"));
    // The retry looks for the file anew, so its absence leads to a new journal rather than another
    // read error.
    ui.loadErrorAnswers = {[&] { QFile::remove(journalPath()); return 4; }};
    EXPECT_EQ(load(), LoadOutcome::NewJournal);
    EXPECT_EQ(state.ActiveUnit, kId);
}

TEST_F(JournalLoading, RefusedPasswordLeavesNothingOpenAndRemovesTheLock)
{
    writeJournal(journal(2));
    ui.passwordOk = false;
    EXPECT_EQ(load(true), LoadOutcome::PasswordRefused);
    expectNothingOpen();
    EXPECT_TRUE(locks().isEmpty());
    EXPECT_EQ(JournalComboText(LoadOutcome::PasswordRefused, state), "Ogiltigt lösenord");
}

TEST_F(JournalLoading, FaultyTripsAreRemovedReportedAndMarkTheJournalChanged)
{
    fixture::HeaderSpec h;
    h.id = kId;
    // The header counts both trips; dropping the faulty one leaves a single trip, and the load
    // still succeeds.
    h.numRecords = 2;
    QByteArray bytes = fixture::headerBytes(h);
    bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2005, 1, 1, 8), 30));  // before 2007
    bytes += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 1, 1, 8), 30));
    writeJournal(bytes);
    EXPECT_EQ(load(), LoadOutcome::Loaded);
    EXPECT_EQ(state.ResbokData.size(), 1u);
    EXPECT_EQ(ui.faults, QStringList {"Felakigheter funna vid inläsning av körjournal, kontrollera datan"});
    EXPECT_TRUE(state.MustSaveResbokData);
}

TEST_F(JournalLoading, OwnWorkingHoursComeFromTheFile)
{
    fixture::HeaderSpec h;
    h.id = kId;
    // This header flag accompanies the WorkDays.bin entry packed below.
    h.flags = 1u << 12;
    QByteArray work(168, '\0');
    // This byte comes back as Workday[0].workday, index 0 being Sunday; the other bytes stay zero.
    work[16] = 1;  // Sunday is a work day
    ASSERT_TRUE(fixture::writeFile(journalPath(), fixture::zipOf({{"ResbokData.bin", fixture::headerBytes(h)},
                                                                  {"WorkDays.bin", work}})));
    EXPECT_EQ(load(), LoadOutcome::Loaded);
    EXPECT_TRUE(state.OwnWorkDays);
    EXPECT_EQ(state.WorkDays.Workday[0].workday, 1);
}

}  // namespace journal_loading_test
