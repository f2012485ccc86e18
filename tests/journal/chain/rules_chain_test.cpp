// Classification as part of a journal load: the working hours in force (the data folder's or the
// journal's own) decide the trips that start at automatic places.

#include "journal/chain/journal_loading.h"
#include "journal/chain/journal_state.h"
#include "journal/rules/work_days.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace rules_chain_test {

using namespace resbok;

namespace {

// The same id goes into the saved header and into ActiveUnit, so the load asks for the journal
// that the test has just written.
constexpr quint64 kId = 0x00000000000A0B0Cull;

// Lets a load run with nobody at the screen: the password check passes for whatever header comes,
// and notices are dropped.
struct QuietUi : JournalLoadUi {
    void ClearStatusMemo() override {}
    void ShowLoadMessage(const QString&) override {}
    int AskLoadError(const QString&, const QString&) override { return 3; }
    bool PasswordChecker(bool, const ResbokHeaderStructVer1&) override { return true; }
    void ShowLoadFaults(const QString&) override {}
    void JournalRead(const JournalState&) override {}
    void AddToLoggList(JournalState&) override {}
};

// Monday 18:00 and Saturday 10:00, both from an automatic place to home.
std::vector<ResbokStruct> autoTrips()
{
    std::vector<ResbokStruct> trips;
    // The two starts are picked so that the hours of the two tests give opposite answers for both
    // trips.
    for (double start : {fixture::days(2024, 3, 4, 18), fixture::days(2024, 3, 9, 10)}) {
        const QByteArray bytes = fixture::tripBytes(fixture::tripAt(start, 30));
        ResbokStruct r = decodeResbokStruct(reinterpret_cast<const unsigned char*>(bytes.constData()));
        r.travel_type_source = t_places;
        r.start_travel_type = t_auto;
        r.slut_travel_type = t_home;
        // Neither test expects t_ask, so a load that leaves the type as stored fails.
        r.travel_type = t_ask;
        trips.push_back(r);
    }
    return trips;
}

class RulesInTheLoad : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Must stay below tmp: members are initialised in the order they are declared, and this one
    // needs the finished path.
    WorkingFolder folder {tmp.path()};
    QuietUi ui;

    std::vector<t_type> loadTypes()
    {
        // A fresh state for the load, so the types can only come from the files on disc.
        JournalState state;
        state.ActiveUnit = kId;
        EXPECT_EQ(LoadResbokDataFromDisc(state, LoadContext {&folder, "pc.anna", nullptr, {}, 0, {}}, ui, false),
                  LoadOutcome::Loaded);
        std::vector<t_type> types;
        for (const ResbokStruct& r : state.ResbokData)
            types.push_back(r.travel_type);
        return types;
    }
};

WorkDaysStruct saturdaysWorked()
{
    WorkDaysStruct w = SetDefaultWorkDays();
    // Index 6 is Saturday. Only the mark changes; the hours stay at their defaults, and the 10:00
    // trip has to lie within them.
    w.Workday[6].workday = 1;
    return w;
}

} // namespace

TEST_F(RulesInTheLoad, SharedWorkingHoursDecideAutomaticPlaces)
{
    ASSERT_EQ(SaveSharedWorkDays(folder, saturdaysWorked()).result, SaveResult::Written);
    const ResbokHeaderStructVer1 header = BuildSaveHeader({}, kId, 2, "Bilen", std::nullopt);
    ASSERT_EQ(SaveResbokData(folder, header, autoTrips(), nullptr).result, SaveResult::Written);
    // Monday 18:00 is past the default end of the day, hence private; Saturday 10:00 is now
    // working time.
    EXPECT_EQ(loadTypes(), (std::vector<t_type> {t_private, t_buisness}));
}

TEST_F(RulesInTheLoad, JournalsOwnWorkingHoursWinOverTheShared)
{
    ASSERT_EQ(SaveSharedWorkDays(folder, saturdaysWorked()).result, SaveResult::Written);
    WorkDaysStruct own = SetDefaultWorkDays();
    own.Workday[1].end = WorkTime(19, 0);  // long Mondays, free Saturdays
    ResbokHeaderStructVer1 header = BuildSaveHeader({}, kId, 2, "Bilen", std::nullopt);
    // The bit announces the hours passed as &own below and must be set before the header is saved.
    header.flags.SetBit(hflag::OwnWorkDays, true);
    ASSERT_EQ(SaveResbokData(folder, header, autoTrips(), &own).result, SaveResult::Written);
    // The reverse of the shared hours' answer for both trips, so a mix of the two sets would show.
    EXPECT_EQ(loadTypes(), (std::vector<t_type> {t_buisness, t_private}));
}

}  // namespace rules_chain_test
