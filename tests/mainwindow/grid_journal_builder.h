#pragma once
// Builds an open journal in memory, trip by trip at record level (times, places, types, flags,
// odometer, fuel), for the grid build tests.

#include "journal/records/date_time.h"
#include "journal/chain/journal_state.h"
#include "journal/records/resbok_struct.h"
#include "journal/records/text_field.h"

#include <QString>

#include <initializer_list>

namespace resbok::test {

struct Spot {
    float lat = 57.70f, lon = 11.97f;
};

class GridJournal {
public:
    // A trip from `start` to `end` (date-times), 10 km, business, named "A" to "B".
    GridJournal& trip(double start, double end)
    {
        ResbokStruct r = newResbokRecord();
        r.o_start_date_time = start;
        r.o_slut_date_time = end;
        r.o_start_lat = r.o_slut_lat = 57.70f;
        r.o_start_lon = r.o_slut_lon = 11.97f;
        r.distance = r.o_distance = 10000;
        r.travel_type = r.o_travel_type = t_buisness;
        r.travel_type_source = t_places;
        r.start_travel_type = r.slut_travel_type = t_auto;
        r.fuel_amount = r.fuel_cost = -1;  // no fill-up
        r.fuel_usage = r.fuel_consumption = r.co2 = -1;
        r.trip_in = odometer_;
        odometer_ += r.distance;
        r.trip_out = odometer_;
        StrToWchar(r.start_name, QStringLiteral("A"));
        StrToWchar(r.slut_name, QStringLiteral("B"));
        state.ResbokData.push_back(r);
        return *this;
    }
    // The same on one day: "hh:mm" times of day.
    GridJournal& trip(int y, int m, int d, int h1, int min1, int h2, int min2)
    {
        return trip(encodeDateTime(y, m, d, h1, min1), encodeDateTime(y, m, d, h2, min2));
    }

    // Shapes the trip added last.
    ResbokStruct& last() { return state.ResbokData.back(); }
    GridJournal& type(t_type t) { last().travel_type = t; return *this; }
    GridJournal& ends(t_type startPlace, t_type endPlace)
    {
        last().start_travel_type = startPlace;
        last().slut_travel_type = endPlace;
        return *this;
    }
    GridJournal& names(const QString& from, const QString& to)
    {
        StrToWchar(last().start_name, from);
        StrToWchar(last().slut_name, to);
        return *this;
    }
    GridJournal& purpose(const QString& text) { StrToWchar(last().purpose, text); return *this; }
    GridJournal& metres(float m)
    {
        odometer_ += m - last().distance;
        last().distance = last().o_distance = m;
        last().trip_out = odometer_;
        return *this;
    }
    GridJournal& at(Spot from, Spot to)
    {
        last().o_start_lat = from.lat;
        last().o_start_lon = from.lon;
        last().o_slut_lat = to.lat;
        last().o_slut_lon = to.lon;
        return *this;
    }
    GridJournal& flags(std::initializer_list<int> bits)
    {
        for (int b : bits)
            last().flags.SetBit(b, true);
        return *this;
    }
    GridJournal& fillUp(fuel_type fuel, float amount, float price)
    {
        last().flags.SetBit(rflag::FillUp, true);
        last().fuel = fuel;
        last().fuel_amount = amount;
        last().fuel_cost = price;
        return *this;
    }
    GridJournal& fuelFigures(float usage, float co2, float consumption = 0.7f)
    {
        last().fuel_usage = usage;
        last().co2 = co2;
        last().fuel_consumption = consumption;
        return *this;
    }
    GridJournal& scale(float factor) { last().scalefactor = factor; return *this; }
    // A priced passage at the trip added last (its start is the passage point).
    GridJournal& passage(float signPrice, float taxPrice)
    {
        last().flags.SetBit(rflag::Passage, true);
        PayIndexStruct p;
        p.ResbokIndex = std::uint32_t(state.ResbokData.size() - 1);
        p.price_sign = signPrice;
        p.price_ts = taxPrice;
        p.Valid = true;
        state.PayData.push_back(p);
        return *this;
    }
    // A per-diem journey starting at the trip added last.
    GridJournal& journey(const TraktStruct& t)
    {
        last().flags.SetBit(rflag::PerDiemStart, true);
        TraktStruct x = t;
        x.ResbokIndex = std::uint32_t(state.ResbokData.size() - 1);
        state.Trakt.push_back(x);
        return *this;
    }

    JournalState state;

private:
    float odometer_ = 100000;
};

} // namespace resbok::test
