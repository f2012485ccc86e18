// Fill-ups on trips: the fuel pass with its purpose texts and consumption spans, storing and
// withdrawing reported fill-ups.
#include "journal/chain/calculation_chain.h"
#include "journal/records/date_time.h"
#include "journal/figures/fuel_fillups.h"
#include "journal/records/text_field.h"
#include "journal/recording_sink.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace resbok;

namespace {

// Trips end to end along a meridian, each `km` long, one a day at 08:00.
std::vector<ResbokStruct> chain(std::initializer_list<float> km)
{
    // Each trip starts at the very float where the previous one ended, so the gap between
    // neighbours is zero until a test moves a point. The dates stay within May, which limits a
    // chain to 31 trips.
    std::vector<ResbokStruct> data;
    float lat = 57.0f;
    int day = 1;
    for (float k : km) {
        ResbokStruct r = newResbokRecord();
        r.o_start_lat = lat;
        r.o_start_lon = r.o_slut_lon = 12.0f;
        // One degree of latitude is about 111.2 km, so 10 km moves the end by about 0.09 degrees.
        // A length of 0 gives a trip that ends where it starts.
        lat += k / 111.2f;
        r.o_slut_lat = lat;
        r.distance = r.o_distance = k * 1000;
        r.o_start_date_time = encodeDateTime(2025, 5, day, 8);
        r.o_slut_date_time = encodeDateTime(2025, 5, day, 9);
        ++day;
        data.push_back(r);
    }
    return data;
}

// The price is per unit, not the total: 50 litres at 20 give the sum 1000 in the purpose text.
void fill(ResbokStruct& r, fuel_type fuel, float amount, float price)
{
    r.flags.SetBit(rflag::FillUp, true);
    r.fuel = fuel;
    r.fuel_amount = amount;
    r.fuel_cost = price;
}

QString purpose(const ResbokStruct& r) { return WcharToStr(r.purpose); }

} // namespace

TEST(FuelPass, ConsumptionAcrossSeveralFillUps)
{
    // Fill-ups on records 2, 6 and 8; the tank filled on 6 covers records 2..5 (100 km), the one
    // on 8 covers 6..7 (30 km). Stale figures on the last fill-up and on record 9 are cleared.
    auto data = chain({5, 5, 10, 20, 30, 40, 10, 20, 15, 5});
    // A fill-up belongs to the start of its record and pays for the trips since the previous one.
    // This is the first, so its 40 litres give records 0 and 1 no figures.
    fill(data[2], gasoline95, 40, 18);
    fill(data[6], diesel, 50, 20);
    fill(data[8], E85, 3, 15);
    data[8].fuel_consumption = data[8].fuel_usage = data[8].co2 = 7;
    data[9].fuel_consumption = 9;
    data[0].fuel_amount = 12;  // no bit 11: not a fill-up

    RecordingSink sink;
    const FuelPassResult result = FuelHandler(data, sink);
    EXPECT_EQ(result.NumFuelings, 3);
    EXPECT_FALSE(result.PurposeError);

    // 50 litres over 100 km is 5 per 10 km, so the trips of 10, 20, 30 and 40 km used 5, 10, 15
    // and 20 litres, together the 50 filled.
    const float usage[] = {5, 10, 15, 20};
    for (int k = 2; k <= 5; ++k) {
        EXPECT_FLOAT_EQ(data[k].fuel_consumption, 5) << k;
        EXPECT_FLOAT_EQ(data[k].fuel_usage, usage[k - 2]) << k;
        EXPECT_FLOAT_EQ(data[k].co2, usage[k - 2] * 2540 / 1000) << k;  // the diesel filled on 6
    }
    EXPECT_FLOAT_EQ(data[6].fuel_consumption, 1);
    // 3 litres over 30 km is 1 per 10 km; record 7 is 20 km long and so used 2 litres, counted
    // with the factor for E85.
    EXPECT_FLOAT_EQ(data[7].co2, 2 * 470 / 1000.0f);
    // Records 0 and 1 come before the first fill-up, and no later fill-up closes the span that
    // begins at record 8. -1 stands for no figure.
    for (int k : {0, 1, 8, 9}) {
        EXPECT_EQ(data[k].fuel_consumption, -1) << k;
        EXPECT_EQ(data[k].fuel_usage, -1) << k;
        EXPECT_EQ(data[k].co2, -1) << k;
    }
    EXPECT_EQ(data[0].fuel_amount, -1);
    // The text goes on the trip that ended at the pump, the record before the fill-up.
    EXPECT_EQ(purpose(data[5]), QStringLiteral("Bränslepåfyllning 50,00liter Diesel a 20,00 Summa: 1000,00"));
}

TEST(FuelPass, SpansWithoutDistanceOrAmountGiveNoFigures)
{
    auto data = chain({0, 0, 10, 10, 10});
    data[0].o_slut_lat = data[1].o_start_lat;
    fill(data[0], gasoline95, 30, 18);
    fill(data[2], gasoline95, 30, 18);  // records 0..1 drove no distance
    fill(data[4], gasoline95, 0, 18);   // damaged: no amount
    RecordingSink sink;
    FuelHandler(data, sink);
    // 30 litres over 0 km would divide by zero, and 0 litres over 20 km tell nothing about
    // consumption. Record 4 has no later fill-up.
    for (const ResbokStruct& r : data) {
        EXPECT_TRUE(std::isfinite(r.fuel_consumption));
        EXPECT_EQ(r.fuel_consumption, -1);
        EXPECT_EQ(r.co2, -1);
    }
}

TEST(FuelPass, PurposeTextsAndTheirRefusals)
{
    auto data = chain({10, 10, 10, 10, 10, 10});
    StrToWchar(data[0].purpose, QStringLiteral("Kundbesök"));
    StrToWchar(data[2].purpose, QStringLiteral("Bränslepåfyllning 1,00liter gammal"));
    fill(data[1], diesel, 40, 20);     // previous purpose holds other text
    fill(data[3], ng, 12.5f, 30);      // previous holds an older fill-up text: replaced
    fill(data[4], ACP, 10, 10);        // a code without a name
    // The text for this fill-up would go on record 4, but that trip ended too far away to be the
    // drive to the pump.
    data[5].o_start_lat += 0.01f;      // about 1.1 km from the previous end
    fill(data[5], diesel, 10, 10);
    StrToWchar(data[5].purpose, QStringLiteral("Bränslepåfyllning kvar"));  // a fill-up's own text goes
    data[5].flags.SetBit(rflag::FillUp, true);

    RecordingSink sink;
    const FuelPassResult result = FuelHandler(data, sink);
    EXPECT_TRUE(result.PurposeError);
    EXPECT_EQ(purpose(data[0]), QStringLiteral("Kundbesök"));
    // Gas is counted in kg: 12.5 at 30 make 375.
    EXPECT_EQ(purpose(data[2]), QStringLiteral("Bränslepåfyllning 12,50kg Natusgas a 30,00 Summa: 375,00"));
    // A fuel without a name has no unit either, which leaves the two spaces in a row.
    EXPECT_EQ(purpose(data[3]), QStringLiteral("Bränslepåfyllning 10,00  a 10,00 Summa: 100,00"));
    EXPECT_EQ(purpose(data[4]), QString());
    EXPECT_EQ(purpose(data[5]), QString());
    // One line for each refusal, in record order: first the fill-up on record 1, then the one on
    // record 5.
    ASSERT_EQ(sink.lines.size(), 2);
    EXPECT_TRUE(sink.lines[0].endsWith(QStringLiteral("eftersom det redan finns någon annan text i ärende kolumnen.")));
    EXPECT_TRUE(sink.lines[1].endsWith(QStringLiteral("eftersom föregående slutpunkt är mer än 300 meter bort.")));
}

TEST(FuelPass, FuelCodesOutsideTheTableAreNoFillUp)
{
    auto data = chain({10, 10});
    // 0xFFFFFFFF turns into -1 as a signed 32-bit number, so it also catches a check that looks at
    // the upper bound alone.
    for (std::uint32_t code : {20u, 25u, 0xFFFFFFFFu}) {
        // Set anew in each round, because the pass clears the mark and resets the fuel and the
        // amount.
        data[1].flags.SetBit(rflag::FillUp, true);
        data[1].fuel = static_cast<fuel_type>(code);
        data[1].fuel_amount = 30;
        RecordingSink sink;
        EXPECT_EQ(FuelHandler(data, sink).NumFuelings, 0) << code;
        EXPECT_FALSE(data[1].flags.GetBit(rflag::FillUp));
        EXPECT_EQ(data[1].fuel, gasoline91);
        EXPECT_EQ(data[1].fuel_amount, -1);
        EXPECT_EQ(purpose(data[0]), QString());
    }
}

TEST(FuelPass, StoreAndDeleteAReportedFillUp)
{
    auto data = chain({10, 10, 10});
    for (auto& r : data)
        r.fuel_amount = r.fuel_cost = -1;
    RecordingSink sink;
    // Values that are no fill-up are refused.
    EXPECT_FALSE(StoreFueling(data, 1, diesel, 19.9, 0, sink));
    // The price comes before the amount in the call, so here it is the price that is negative.
    EXPECT_FALSE(StoreFueling(data, 1, diesel, -1, 30, sink));
    // Comparisons such as NaN <= 0 are false, so a plain range check would let this amount
    // through.
    EXPECT_FALSE(StoreFueling(data, 1, diesel, 19.9, std::nan(""), sink));
    EXPECT_FALSE(StoreFueling(data, 9, diesel, 19.9, 30, sink));

    // Report values are doubles; the record keeps floats and still matches when withdrawn.
    const double price = 19.93, amount = 41.37;
    ASSERT_TRUE(StoreFueling(data, 1, diesel, price, amount, sink));
    EXPECT_EQ(sink.lines.last(), QStringLiteral("Tankning Diesel volym: 41,37liter. Pris per liter 19,93"));
    // The refused call must leave the stored values alone; the text below still names 41,37 litres
    // of diesel.
    EXPECT_FALSE(StoreFueling(data, 1, E85, 10, 10, sink));  // already has one
    FuelHandler(data, sink);
    EXPECT_TRUE(purpose(data[0]).startsWith(QStringLiteral("Bränslepåfyllning 41,37liter Diesel")));

    // Fuel and amount must both match: another fuel is refused, and so is 41.0 against the stored
    // 41.37. A refusal keeps the fill-up, or the correct call below would fail.
    EXPECT_FALSE(DeleteFueling(data, 1, E85, price, amount));
    EXPECT_FALSE(DeleteFueling(data, 1, diesel, price, 41.0));
    EXPECT_TRUE(DeleteFueling(data, 1, diesel, price, amount));
    // The text is gone at once, before the fuel pass runs again.
    EXPECT_EQ(purpose(data[0]), QString());
    EXPECT_EQ(FuelHandler(data, sink).NumFuelings, 0);
    EXPECT_EQ(data[1].fuel_amount, -1);
}

TEST(FuelPass, RemovingAFillUpClearsItsServerMarkAndText)
{
    auto data = chain({10, 10});
    fill(data[1], gasoline95, 30, 18);
    data[1].flags.SetBit(rflag::ServerStart, true);
    RecordingSink sink;
    FuelHandler(data, sink);
    // Without a text at this point the check for an empty one after the removal would prove
    // nothing.
    ASSERT_FALSE(purpose(data[0]).isEmpty());
    // Takes the index of the fill-up itself, though the text to clear sits on the record before.
    RemoveFillUp(data, 1);
    EXPECT_FALSE(data[1].flags.GetBit(rflag::FillUp));
    EXPECT_FALSE(data[1].flags.GetBit(rflag::ServerStart));
    EXPECT_EQ(purpose(data[0]), QString());
    EXPECT_EQ(FuelHandler(data, sink).NumFuelings, 0);
}
