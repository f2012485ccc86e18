/*
 * Checks the amounts and the Swedish report lines of CalcPassageStatistics, which sums road
 * charges, and of CalcStatistics, which covers a whole period and places the passage lines between
 * the period line and the fuel figures. A test fills in passages or a StatisticsInput and compares
 * the result with amounts worked out by hand. Lines are compared as complete text, so wording,
 * decimal comma and order are fixed as well.
 */
#include "journal/records/date_time.h"
#include "journal/figures/trip_statistics.h"

#include <gtest/gtest.h>

using namespace resbok;

namespace {

// sign is the charge by the station's sign and ts the charge in the tax decision, which the daily
// cap may have lowered. Both are floats side by side, so swapping them would compile.
PayIndexStruct passage(QDate day, int hour, t_type type, float sign, float ts)
{
    PayIndexStruct p;
    p.timestamp = encodeDateTime(day.year(), day.month(), day.day(), hour);
    p.travel_type = type;
    p.price_sign = sign;
    p.price_ts = ts;
    p.Valid = true;
    return p;
}

const QDate kMonday(2024, 3, 4);
const QDate kTuesday(2024, 3, 5);

// records is above 0 because an empty journal gives no lines. Fuel choice and company car keep
// their defaults, and tests lean on that: the fuel benefit tests set no fuel choice, and the last
// test expects a company car line without asking for one.
StatisticsInput period(QDate from, QDate to)
{
    StatisticsInput in;
    in.records = 10;
    in.from = from;
    in.to = to;
    in.marketValue = QStringLiteral("0,00");
    return in;
}

} // namespace

// The decision charges 30 + 15 = 45. Less the 30 that the business passage costs by its sign, 15
// is left as benefit. The simplified rule takes the private share of the passages, 1 of 2, which
// gives 22.5 and is shown as 22kr.
TEST(PassageStatistics, CappedDayGivesBenefitBeyondTheBusinessSigns)
{
    // Business at 30 and private at 20 by the signs; the daily cap leaves the private one 15.
    const std::vector<PayIndexStruct> passages = {passage(kMonday, 7, t_buisness, 30, 30),
                                                  passage(kMonday, 17, t_private, 20, 15)};
    QStringList lines;
    const PassageStatistics s = CalcPassageStatistics(passages, kMonday, kMonday, &lines);
    EXPECT_EQ(s.benefit, 15.0f);
    EXPECT_EQ(s.work, 0.0f);
    EXPECT_EQ(s.prop, 22.5f);
    EXPECT_EQ(s.antal_charged, 2);
    EXPECT_EQ(s.b_cost, 30.0f);
    EXPECT_EQ(s.p_cost, 15.0f);
    EXPECT_EQ(lines, QStringList({
                         "",
                         "Trängselskatt och Infrastrukturavgift",
                         "Totalt antal passager: 2 Under beskattningsbar tid: 2 antal som beskattas: 2",
                         "Debiterade passager vid betalstationer: 2 varav, tjänst: 1 arbetsresor: 0 privat: 1",
                         "Skatt för betalstationer vid tjänsteresor: 30kr Snittpris per passage: 30,00kr",
                         "Skatt för betalstationer vid arbetsresor (till och från arbetet): 0kr",
                         "Skatt för betalstationer vid privatresor: 15kr Snittpris per passage: 15,00kr",
                         "Förmånsvärde enligt den förenklade proportioneringsregeln 1 / 2 x 45 = 22kr",
                         "Förmånsvärde enligt optimerad beräkning: 15kr",
                     }));
}

// The results follow the decision, not the signs: 60 a day for two days is 120, where the signs
// would give 150. Commuting counts as benefit too, so without business passages the simplified
// rule takes 6 of 6 passages and also reaches 120.
TEST(PassageStatistics, CommuteDaysGiveTheirChargesAsDeductionBasis)
{
    // Each day three commute passages: signs 25 (75 in all), tax decision 20 (60 in all).
    std::vector<PayIndexStruct> passages;
    for (QDate day : {kMonday, kTuesday})
        for (int hour : {7, 8, 17})
            passages.push_back(passage(day, hour, t_tax, 25, 20));
    QStringList lines;
    const PassageStatistics s = CalcPassageStatistics(passages, kMonday, kTuesday, &lines);
    EXPECT_EQ(s.work, 120.0f);
    EXPECT_EQ(s.benefit, 120.0f);
    EXPECT_EQ(s.prop, 120.0f);
    EXPECT_EQ(s.antal_tax, 6);
    EXPECT_EQ(lines.mid(lines.size() - 2),
              QStringList({"Förmånsvärde enligt optimerad beräkning: 120kr", "Deklarationsunderlag för arbetsresor: 120kr"}));

    // A period of Tuesday only leaves Monday out entirely.
    const PassageStatistics tuesday = CalcPassageStatistics(passages, kTuesday, kTuesday);
    EXPECT_EQ(tuesday.antal_total, 3);
    EXPECT_EQ(tuesday.work, 60.0f);
}

// Nothing is charged in these cases, but the text differs: an empty list gives no lines, while
// passages outside the period still give the heading and zero totals. The passage at 08:00 counts
// as taxable time although its charge is 0.
TEST(PassageStatistics, FreePassagesAndEmptyPeriods)
{
    struct Case {
        const char* what;
        std::vector<PayIndexStruct> passages;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {"no passages at all", {}, {}},
        {"passages, none in the period",
         {passage(kMonday.addDays(-1), 8, t_private, 20, 20), passage(kTuesday.addDays(1), 8, t_private, 20, 20)},
         {"", "Trängselskatt och Infrastrukturavgift",
          "Totalt antal passager: 0 Under beskattningsbar tid: 0 antal som beskattas: 0"}},
        {"a free passage in taxable time and one outside it",
         {passage(kMonday, 8, t_private, 11, 0), passage(kMonday, 22, t_private, 0, 0)},
         {"", "Trängselskatt och Infrastrukturavgift",
          "Totalt antal passager: 2 Under beskattningsbar tid: 1 antal som beskattas: 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines;
        const PassageStatistics s = CalcPassageStatistics(c.passages, kMonday, kTuesday, &lines);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(s.antal_charged, 0);
        EXPECT_EQ(s.prop, 0.0f);
        EXPECT_EQ(s.benefit, 0.0f);
    }
}

// With 1000 km the rates are easy to read: 1850,00 is 1,85 kronor a kilometre. The electric
// company car has the same rate in 2022 and 2023, while diesel goes from 0,65 to 1,20. The 250
// private kilometres must not add to the allowance.
TEST(TripStatistics, MileageAllowanceByCarFuelAndYear)
{
    struct Case {
        int year;
        bool companyCar;
        FuelChoice fuel;
        QString line;
    };
    const std::vector<Case> cases = {
        {2022, false, FuelChoice::DriverDiesel, "Milersättning privatbil: 1850,00kr"},
        {2023, false, FuelChoice::DriverElectric, "Milersättning privatbil: 2500,00kr"},
        {2022, true, FuelChoice::DriverElectric, "Milersättning tjänstebil, el: 950,00kr"},
        {2023, true, FuelChoice::DriverElectric, "Milersättning tjänstebil, el: 950,00kr"},
        {2022, true, FuelChoice::DriverDiesel, "Milersättning tjänstebil, diesel: 650,00kr"},
        {2023, true, FuelChoice::DriverDiesel, "Milersättning tjänstebil, diesel: 1200,00kr"},
        {2022, true, FuelChoice::DriverPetrol, "Milersättning tjänstebil, bensin: 950,00kr"},
        {2024, true, FuelChoice::DriverPetrol, "Milersättning tjänstebil, bensin: 1200,00kr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " " + std::to_string(c.year));
        StatisticsInput in = period(QDate(c.year, 1, 1), QDate(c.year, 12, 31));
        in.companyCar = c.companyCar;
        in.fuel = c.fuel;
        in.distance_t = 1000000;  // 1000 km of business trips
        in.distance_p = 250000;
        const StatisticsResult r = CalcStatistics(in);
        EXPECT_EQ(r.lines, QStringList({"Angiven period: " + QString::number(c.year) + "-01-01 till "
                                            + QString::number(c.year) + "-12-31",
                                        "", "Milersättning:", "Tjänsteresor, antal km: 1000,00", c.line}));
        EXPECT_TRUE(r.shown);
        // The market value field belongs to fuel paid by the employer, so it is off when the
        // driver pays.
        EXPECT_FALSE(r.marketValueEnabled);
        EXPECT_EQ(r.status, "Tar fram statistik...");
    }
}

// A period across 2022 and 2023 would mix different amounts, and filtered trip types would leave
// out kilometres; both give a single explaining line. An empty journal gives neither lines nor
// status.
TEST(TripStatistics, RefusalsAndAnEmptyJournal)
{
    StatisticsInput spanning = period(QDate(2022, 12, 1), QDate(2023, 1, 31));
    spanning.distance_t = 1000000;
    EXPECT_EQ(CalcStatistics(spanning).lines,
              QStringList {"Kan ej beräkna statistik under vald period då olika belopp används under vald period, "
                           "ändra period och försök igen"});

    StatisticsInput filtered = period(QDate(2024, 1, 1), QDate(2024, 12, 31));
    filtered.allTravelTypesShown = false;
    // A fuel cost above 0 would otherwise end up in the field, as the fill-up case further down
    // shows.
    filtered.fuelCost = 500;
    const StatisticsResult f = CalcStatistics(filtered);
    EXPECT_EQ(f.lines, QStringList {"Vissa restyper är filtrerade i filtret, kan ej beräkna statistik."});
    EXPECT_EQ(f.marketValue, "0,00");  // a refused run does not touch the field
    EXPECT_TRUE(f.marketValueEnabled);

    StatisticsInput empty = period(QDate(2024, 1, 1), QDate(2024, 12, 31));
    empty.records = 0;
    empty.fuelCost = 500;
    const StatisticsResult e = CalcStatistics(empty);
    EXPECT_TRUE(e.lines.isEmpty());
    EXPECT_FALSE(e.shown);
    EXPECT_FALSE(e.marketValueEnabled);
    EXPECT_TRUE(e.status.isEmpty());
    EXPECT_EQ(e.marketValue, "0,00");
}

// Other trips are 400 + 200 + 100 = 700 of 1000 km, so the benefit is 0.7 of the fuel value: 700
// of 1000, or 840 after the factor 1.2 for a company car. A fuelCost above 0 replaces the typed
// value, giving 2000 x 0.7 = 1400; 0 keeps it, and -1 puts a word in the field that is then
// refused as a sum.
TEST(TripStatistics, FuelBenefitWhenTheEmployerPaysTheFuel)
{
    const QStringList head = {"Angiven period: 2024-01-01 till 2024-12-31", "", "Drivmedelsförmån från arbetsgivaren:",
                              "Tjänsteresor, antal km: 300,00", "Övriga resor, antal km: 700,00"};
    struct Case {
        const char* what;
        bool companyCar;
        float fuelCost;
        QString typed;
        QString fieldAfter;
        QStringList tail;
    };
    const std::vector<Case> cases = {
        {"company car", true, 0, "1000", "1000",
         {"Drivmedelsförmånsvärde för tjänstebil (summan är multiplicerad med 1.2) : 840,00kr",
          "Underlag för skatteavdrag : 840,00kr", "Underlag för arbetsgivaravgifter : 700,00kr"}},
        {"private car", false, 0, "1000,00", "1000,00", {"Drivmedelsförmån för privatbil: 700,00kr"}},
        {"fill-ups of the period", false, 2000, "1000", "2000,00", {"Drivmedelsförmån för privatbil: 1400,00kr"}},
        {"no fill-up in the period", true, -1, "1000", "okänd", {"Ogiltig summa för drivmedel angivet"}},
        {"an empty field", true, 0, "", "", {"Ogiltig summa för drivmedel angivet"}},
        {"a negative value", true, 0, "-50", "-50", {"Ingen drivmedelskostnad angiven"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StatisticsInput in = period(QDate(2024, 1, 1), QDate(2024, 12, 31));
        in.companyCar = c.companyCar;
        in.fuelCost = c.fuelCost;
        in.marketValue = c.typed;
        in.distance_t = 300000;
        in.distance_p = 400000;
        in.distance_w = 200000;
        in.distance_f = 100000;
        const StatisticsResult r = CalcStatistics(in);
        // The heading and both distances come first even when the fuel value is refused.
        EXPECT_EQ(r.lines, head + c.tail);
        EXPECT_EQ(r.marketValue, c.fieldAfter);
        EXPECT_TRUE(r.marketValueEnabled);
    }
}

// Without other kilometres there is no benefit to work out. The second case has no kilometres at
// all, where a share of the total would be 0 / 0.
TEST(TripStatistics, FuelBenefitWithoutOtherKilometres)
{
    for (float business : {300000.0f, 0.0f}) {
        SCOPED_TRACE(business);
        StatisticsInput in = period(QDate(2024, 1, 1), QDate(2024, 12, 31));
        in.marketValue = "1000";
        in.distance_t = business;
        const StatisticsResult r = CalcStatistics(in);
        ASSERT_FALSE(r.lines.isEmpty());
        EXPECT_EQ(r.lines.back(), "Inga övriga resor gjorda under vald period");
    }
}

TEST(TripStatistics, PassageLinesComeBetweenThePeriodAndTheFuelFigures)
{
    const std::vector<PayIndexStruct> passages = {passage(kMonday, 7, t_private, 20, 20)};
    StatisticsInput in = period(kMonday, kTuesday);
    in.passages = passages;
    in.fuel = FuelChoice::DriverPetrol;
    in.distance_t = 20000;
    const QStringList lines = CalcStatistics(in).lines;
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], "Angiven period: 2024-03-04 till 2024-03-05");
    EXPECT_EQ(lines[2], "Trängselskatt och Infrastrukturavgift");
    EXPECT_EQ(lines[9], "Förmånsvärde enligt optimerad beräkning: 20kr");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[13], "Milersättning tjänstebil, bensin: 24,00kr");
}
