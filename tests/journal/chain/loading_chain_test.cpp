// A journal opened from disk with the shared places register, working hours and pay-station
// tables of its data folder: every calculation step works on what the steps before it wrote.
// The trips are chosen so that a step run early, late or not at all changes the outcome:
// - the names step writes the place types and the passage ends that the classification reads;
// - an automatic place is decided by the shared working hours (Saturday is worked);
// - the per-diem round-trip rule turns a private leg of a mostly-business round into business,
//   and the day's pay-station cap is then shared out with that leg counted as business;
// - the odometer scaling stretches the distances the per-diem journey sums;
// - the new place for an unknown trip end takes the trip's own name and type.

#include "journal/chain/journal_loading.h"
#include "journal/chain/journal_state.h"
#include "journal/places/places_register.h"
#include "journal/records/text_field.h"
#include "journal/rules/work_days.h"
#include "journal/recording_sink.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/places_bytes.h"
#include "support/pay_fixture/sample_tables.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace loading_chain_test {

using namespace resbok;

namespace {

constexpr quint64 kId = 0x00000000C4A1B003ull;
const QString kMe = QStringLiteral("kontor.anna");

struct QuietUi : JournalLoadUi {
    void ClearStatusMemo() override {}
    void ShowLoadMessage(const QString&) override {}
    int AskLoadError(const QString&, const QString&) override { return 3; }
    bool PasswordChecker(bool, const ResbokHeaderStructVer1&) override { return true; }
    void ShowLoadFaults(const QString&) override {}
    void JournalRead(const JournalState&) override {}
    void AddToLoggList(JournalState&) override {}
};

struct Point {
    float lat, lon;
};

const Point kHome {57.650f, 11.900f};
const Point kWork {57.800f, 12.050f};
const Point kCustomer {57.750f, 12.100f};
const Point kShop {57.680f, 12.050f};
const Point kGate {58.450f, 13.000f};   // an automatic place
const Point kNorth {59.000f, 17.000f};  // in no place: a new one is made
Point station(int index)
{
    const fixture::SampleStation& s = fixture::sampleStation(index);
    return {s.lat, s.lon};
}

// Stored as a stale journal would hold them: no names, no place types, every trip private.
ResbokStruct trip(Point from, Point to, double start, double end, float km, bool passage = false)
{
    ResbokStruct r = newResbokRecord();
    r.o_start_lat = from.lat;
    r.o_start_lon = from.lon;
    r.o_slut_lat = to.lat;
    r.o_slut_lon = to.lon;
    r.o_start_date_time = start;
    r.o_slut_date_time = end;
    r.o_distance = r.distance = km * 1000;
    r.travel_type_source = t_places;
    r.travel_type = t_private;
    r.start_travel_type = r.slut_travel_type = t_ask;
    r.flags.SetBit(rflag::Passage, passage);
    return r;
}

double at(int month, int day, int h, int m) { return fixture::days(2024, month, day, h, m); }

std::vector<ResbokStruct> journal()
{
    const Point tingstad = station(fixture::kTingstad), backa = station(fixture::kBacka),
                bron = station(fixture::kBron);
    std::vector<ResbokStruct> t = {
        // Saturday 2 March: from the automatic place over the bridge home.
        trip(kGate, bron, at(3, 2, 10, 0), at(3, 2, 10, 15), 20),
        trip(bron, kHome, at(3, 2, 10, 15), at(3, 2, 11, 30), 150, true),
        // Tuesday 5 March in town, five passages of the 60-minute schedule, each in its own hour.
        trip(kHome, tingstad, at(3, 5, 6, 0), at(3, 5, 6, 35), 10),
        trip(tingstad, kWork, at(3, 5, 6, 35), at(3, 5, 6, 50), 10, true),
        trip(kWork, backa, at(3, 5, 7, 0), at(3, 5, 7, 40), 20),
        trip(backa, kCustomer, at(3, 5, 7, 40), at(3, 5, 8, 20), 20, true),
        trip(kCustomer, kShop, at(3, 5, 8, 30), at(3, 5, 9, 30), 20),
        trip(kShop, tingstad, at(3, 5, 9, 40), at(3, 5, 10, 20), 10),
        trip(tingstad, kWork, at(3, 5, 10, 20), at(3, 5, 11, 0), 10, true),
        trip(kWork, backa, at(3, 5, 15, 30), at(3, 5, 16, 10), 10),
        trip(backa, kHome, at(3, 5, 16, 10), at(3, 5, 16, 40), 15, true),
        // Wednesday to Thursday: a business journey with a night away.
        trip(kHome, kNorth, at(3, 6, 7, 30), at(3, 6, 12, 30), 400),
        trip(kNorth, kHome, at(3, 7, 15, 0), at(3, 7, 20, 0), 400),
    };
    // The one trip end no place covers carries its own name and type.
    StrToWchar(t[11].slut_name, QStringLiteral("Kund Norr"));
    t[11].slut_travel_type = t_buisness;
    // 1095 km logged between readings 1368.75 km apart.
    t.front().trip_in = 100000;
    t.front().flags.SetBit(rflag::TripInLocked, true);
    t.back().trip_out = 1468750;
    t.back().flags.SetBit(rflag::TripOutLocked, true);
    return t;
}

QByteArray placesFile()
{
    auto place = [](Point p, std::uint32_t type, const char* name) {
        fixture::PlaceSpec s;
        s.lat = p.lat;
        s.lon = p.lon;
        s.radius = 200;
        s.travelType = type;
        s.name = QString::fromUtf8(name);
        return fixture::placeBytes(s);
    };
    const std::vector<QByteArray> records = {
        place(kHome, 5, "Hemma"),       place(kWork, 6, "Jobbet"),  place(kCustomer, 0, "Kunden"),
        place(kShop, 1, "Affären"),     place(kGate, 4, "Infarten"),
    };
    return fixture::zipOf({{"Places.bin", fixture::placesEntry(5248, records.size(), records)}});
}

struct TripOutcome {
    QString from, to;
    t_type type;
    bool operator==(const TripOutcome&) const = default;
};
void PrintTo(const TripOutcome& o, std::ostream* os)
{
    *os << o.from.toStdString() << " -> " << o.to.toStdString() << " (" << int(o.type) << ")";
}

std::vector<TripOutcome> outcome(const JournalState& s)
{
    std::vector<TripOutcome> out;
    for (const ResbokStruct& r : s.ResbokData)
        out.push_back({WcharToStr(r.start_name), WcharToStr(r.slut_name), r.travel_type});
    return out;
}

struct Passage {
    std::uint32_t trip;
    QString station;
    float sign, taxed;
    t_type type;
};

class LoadingChain : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    WorkingFolder folder {tmp.path()};
    std::unique_ptr<PlacesRegister> places;
    QuietUi ui;
    RecordingSink sink;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(fixture::writeFile(tmp.path() + "/Places.bin", placesFile()));
        ASSERT_TRUE(fixture::writeSampleTables(tmp.path()));
        WorkDaysStruct hours = SetDefaultWorkDays();
        hours.Workday[6].workday = 1;  // Saturdays worked, 08:00 to 16:30
        ASSERT_EQ(SaveSharedWorkDays(folder, hours).result, SaveResult::Written);
        ASSERT_EQ(SaveResbokData(folder, BuildSaveHeader({}, kId, 13, QStringLiteral("Firmabilen"), std::nullopt),
                                 journal(), nullptr)
                      .result,
                  SaveResult::Written);
        places = std::make_unique<PlacesRegister>(folder, kMe);
        ASSERT_EQ(places->PlacesProcess(), PlacesStep::Loaded);
        ASSERT_EQ(places->Places().size(), 5u);
    }

    LoadOutcome open(JournalState& state)
    {
        state.ActiveUnit = kId;
        LoadContext context;
        context.folder = &folder;
        context.computerAndUser = kMe;
        context.status = &sink;
        context.places = places.get();
        return LoadResbokDataFromDisc(state, context, ui, false);
    }
};

} // namespace

TEST_F(LoadingChain, EveryStepWorksOnWhatTheStepsBeforeItWrote)
{
    JournalState state;
    ASSERT_EQ(open(state), LoadOutcome::Loaded);
    ASSERT_EQ(state.ResbokData.size(), 13u);

    // New places: only the unknown end, with the trip's name and type; the trip back starts in it.
    ASSERT_EQ(places->Places().size(), 6u);
    EXPECT_EQ(QString::fromUtf16(places->Places()[5].place_name.data()), "Kund Norr");
    EXPECT_EQ(places->Places()[5].travel_type, t_buisness);
    EXPECT_TRUE(sink.lines.contains("1 nya adresser funna"));

    // The Tuesday cap (60 kr) goes to business first (22 + 9), the rest (29 of 38) to the commute.
    const QString cap16 = QStringLiteral("Tingstadstunneln 12,21kr"), cap22 = QStringLiteral("Backa 16,79kr");
    const std::vector<TripOutcome> expected = {
        {"Infarten", "Bron 22,00kr", t_buisness},  // Saturday worked: the automatic place is business
        {"Bron 22,00kr", "Hemma", t_buisness},
        {"Hemma", cap16, t_tax},  // home to work through a passage is one commute
        {cap16, "Jobbet", t_tax},
        {"Jobbet", "Backa 22,00kr", t_buisness},
        {"Backa 22,00kr", "Kunden", t_buisness},
        {"Kunden", "Affären", t_buisness},
        // Private by the places; business by the round trip from work (75 % business).
        {"Affären", "Tingstadstunneln 9,00kr", t_buisness},
        {"Tingstadstunneln 9,00kr", "Jobbet", t_buisness},
        {"Jobbet", cap22, t_tax},
        {cap22, "Hemma", t_tax},
        {"Hemma", "Kund Norr", t_buisness},
        {"Kund Norr", "Hemma", t_buisness},
    };
    EXPECT_EQ(outcome(state), expected);
    for (int end : {0, 2, 4, 7, 9})
        EXPECT_TRUE(state.ResbokData[end].flags.GetBit(rflag::PassageEnd)) << end;

    const std::vector<Passage> passages = {
        {1, "  Bron ", 22, 22, t_buisness},  // 22.50 to the even krona; no daily cap on the bridge
        {3, "Tingstadstunneln", 16, 16.0f * 29 / 38, t_tax},
        {5, "Backa", 22, 22, t_buisness},
        {8, "Tingstadstunneln", 9, 9, t_buisness},
        {10, "Backa", 22, 22.0f * 29 / 38, t_tax},
    };
    ASSERT_EQ(state.PayData.size(), passages.size());
    for (std::size_t i = 0; i < passages.size(); ++i) {
        const PayIndexStruct& p = state.PayData[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.ResbokIndex, passages[i].trip);
        EXPECT_EQ(QString::fromUtf16(p.name.data()), passages[i].station);
        EXPECT_FLOAT_EQ(p.price_sign, passages[i].sign);
        EXPECT_FLOAT_EQ(p.price_ts, passages[i].taxed);
        EXPECT_EQ(p.travel_type, passages[i].type);
    }

    // Scaling by 1.25 before the per diem: 800 km logged, 1000 km travelled; Wednesday 07:30 to
    // Thursday 20:00 is two full days of 2024.
    EXPECT_TRUE(state.Scaling.ok);
    EXPECT_FLOAT_EQ(state.ResbokData[11].distance, 500000);
    ASSERT_EQ(state.Trakt.size(), 1u);
    EXPECT_EQ(state.Trakt[0].ResbokIndex, 11u);
    EXPECT_FLOAT_EQ(state.Trakt[0].distance_t, 1000000);
    EXPECT_EQ(state.Trakt[0].fullday, 2);
    EXPECT_EQ(state.Trakt[0].halfday, 0);
    EXPECT_FLOAT_EQ(state.Trakt[0].cost, 580);
    EXPECT_TRUE(state.ResbokData[11].flags.GetBit(rflag::PerDiemStart));
    EXPECT_TRUE(state.MustSaveResbokData);

    // The journal saved with the chain's own output opens to the same outcome: no step trips over
    // the names, marks or types another step wrote.
    ASSERT_NE(SaveResbokDataToDisc(state, folder).result, SaveResult::Failed);
    JournalState again;
    ASSERT_EQ(open(again), LoadOutcome::Loaded);
    EXPECT_EQ(outcome(again), expected);
    EXPECT_EQ(places->Places().size(), 6u);
    ASSERT_EQ(again.PayData.size(), passages.size());
    for (std::size_t i = 0; i < passages.size(); ++i)
        EXPECT_FLOAT_EQ(again.PayData[i].price_ts, passages[i].taxed) << i;
    EXPECT_EQ(again.Trakt, state.Trakt);
}

// The passages, journeys and scaling verdict belong to the journal they were worked out for:
// whatever the next open gives (a journal without trips, a new journal, a refusal), none of the
// previous journal's rows stay to be shown or summed as this one's.
TEST_F(LoadingChain, NothingDerivedOutlivesItsJournal)
{
    constexpr quint64 kOther = 0x00000000C4A1B004ull;
    enum Case { EmptyFile, NoFile, LockedByAnother };
    for (Case c : {EmptyFile, NoFile, LockedByAnother}) {
        SCOPED_TRACE(int(c));
        JournalState state;
        ASSERT_EQ(open(state), LoadOutcome::Loaded);
        ASSERT_FALSE(state.PayData.empty());
        ASSERT_FALSE(state.Trakt.empty());
        ASSERT_EQ(state.Scaling.locks, 2);
        SaveResbokDataToDisc(state, folder);
        DeleteLogLock(folder, state.LogLock);

        QFile::remove(folder.filePath(JournalFileName(kOther)));
        if (c == EmptyFile) {
            const auto header = BuildSaveHeader({}, kOther, 0, QStringLiteral("Tom"), std::nullopt);
            ASSERT_EQ(SaveResbokData(folder, header, {}, nullptr).result, SaveResult::Written);
        }
        if (c == LockedByAnother) {
            ASSERT_TRUE(fixture::writeFile(folder.filePath(LogLockName(kOther, QStringLiteral("verkstad.bertil"))), {}));
        }

        state.ActiveUnit = kOther;
        LoadContext context;
        context.folder = &folder;
        context.computerAndUser = kMe;
        context.places = places.get();
        const LoadOutcome outcome = LoadResbokDataFromDisc(state, context, ui, false);
        EXPECT_EQ(outcome, (std::vector {LoadOutcome::Loaded, LoadOutcome::NewJournal, LoadOutcome::Locked})[c]);
        EXPECT_TRUE(state.ResbokData.empty());
        EXPECT_TRUE(state.PayData.empty());
        EXPECT_TRUE(state.Trakt.empty());
        EXPECT_EQ(state.Scaling.locks, 0);
        EXPECT_TRUE(state.payTables.PayDefLoaded);  // the tables serve every journal
        DeleteLogLock(folder, state.LogLock);
        QFile::remove(folder.filePath(LogLockName(kOther, QStringLiteral("verkstad.bertil"))));
    }
}

}  // namespace loading_chain_test
