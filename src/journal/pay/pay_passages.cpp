/*
 * Turns the journal's passage records into priced entries, runs those through the exemption and
 * cap rules, and writes names and prices back into the trips. PayCalc drives this path:
 * MatchPassages builds the entries, ApplyPassageRules rewrites price_ts while price_sign stays as
 * matched, and WritePassageNames produces the text. The rules look at neighbours and runs of
 * entries, so they rely on the journal being in time order. Entries point to their trips by index,
 * so they hold only until a trip is inserted or removed. A separate path proposes stations that a
 * trip may have passed and splits the trip at one of them.
 */
#include "journal/pay/pay_passages.h"

#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/rules/holiday_calendar.h"
#include "journal/records/number_text.h"
#include "journal/pay/pay_price.h"
#include "journal/records/text_field.h"

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

// These spans are in milliseconds, the unit of msBetween, and are qint64 to match it.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHalfHour = 30 * kMinute;
constexpr qint64 kHour = 60 * kMinute;

// A station more than this many degrees of latitude away is beyond the search radius
// (0.05 degrees is about 5.5 km on the distance function's sphere), so its distance is not
// worth computing.
constexpr float kLatPrefilter = 0.05f;

// Gives a calendar day as a date-time number that can be compared directly with passage
// timestamps. The rules use it for their first and last days.
double dayValue(int y, int m, int d)
{
    return fromDate(QDate(y, m, d));
}

// The absolute value makes the order of the two passages irrelevant, so the same test serves for
// looking back and ahead.
qint64 apart(const PayIndexStruct& a, const PayIndexStruct& b)
{
    return std::llabs(msBetween(a.timestamp, b.timestamp));
}

bool hasBit(const PayTables& tables, const PayIndexStruct& p, int bit)
{
    return tables.flagsOf(p.pay_schedule).GetBit(bit);
}

// Before 2015-09-07 a passage at a bit-0 schedule within 30 minutes of one at a schedule without
// it made both free.
void oldMultiPassageExemption(std::vector<PayIndexStruct>& e, const PayTables& tables)
{
    const double cutoff = dayValue(2015, 9, 7);
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (!hasBit(tables, e[i], payflag::OldMultiPassage) || !(e[i].timestamp < cutoff))
            continue;
        // Only the entries directly before and after are tried. The wrapped index fails the size
        // test below, so the first entry has just a later neighbour and the last just an earlier
        // one. The neighbour's own date is not compared with the cutoff.
        for (std::size_t j : {i - 1, i + 1}) {  // i - 1 wraps to a huge value for i == 0
            if (j >= e.size() || hasBit(tables, e[j], payflag::OldMultiPassage))
                continue;
            if (apart(e[i], e[j]) <= kHalfHour) {
                e[i].price_ts = 0;
                e[j].price_ts = 0;
            }
        }
    }
}

// From 2018-05-01 a bit-5 passage is charged only within 30 minutes of a bit-4 passage.
void combinationRule(std::vector<PayIndexStruct>& e, const PayTables& tables)
{
    const double from = dayValue(2018, 5, 1);
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (!hasBit(tables, e[i], payflag::Combination) || e[i].price_sign == 0 || e[i].timestamp < from)
            continue;
        bool partner = false;
        // Walks back from the nearest entry and stops at the first one more than 30 minutes away,
        // which is enough because entries further back are older still. With j starting at i and
        // decremented in the test, i == 0 gives no iteration.
        for (std::size_t j = i; j-- > 0 && !partner && apart(e[i], e[j]) <= kHalfHour;)
            partner = hasBit(tables, e[j], payflag::Free);
        // The same search forward, skipped when the backward one has found a partner. A partner
        // counts by its schedule's flag alone; CalcPrice gives such a schedule 0 kronor, so
        // entries without a price must stay in the list.
        for (std::size_t j = i + 1; j < e.size() && !partner && apart(e[i], e[j]) <= kHalfHour; ++j)
            partner = hasBit(tables, e[j], payflag::Free);
        if (!partner)
            e[i].price_ts = 0;
    }
}

// Within 60 minutes of a charged passage only the highest price of the window is charged, on
// the window's first passage.
void sixtyMinuteRule(std::vector<PayIndexStruct>& e, const PayTables& tables)
{
    std::size_t i = 0;
    while (i < e.size()) {
        // This reference stays valid through the loop because the rules change entries in place
        // and never add or remove any.
        PayIndexStruct& p = e[i];
        if (p.price_sign == 0 || !hasBit(tables, p, payflag::SixtyMinutes)) {
            ++i;
            continue;
        }
        float highest = p.price_sign;
        p.price_ts = 0;
        std::size_t j = i + 1;
        // The window is measured from its first passage and does not slide. With passages at 08:00
        // for 11 kr, 08:30 for 22 kr and 09:00 for 11 kr, the first two form one window: 08:00 is
        // charged 22 and 08:30 nothing. The one at 09:00 is exactly an hour away, fails the strict
        // test and opens a new window.
        for (; j < e.size() && msBetween(p.timestamp, e[j].timestamp) < kHour; ++j) {
            // A passage without the flag keeps its price but does not end the window.
            if (!hasBit(tables, e[j], payflag::SixtyMinutes))
                continue;
            highest = std::max(highest, e[j].price_sign);
            e[j].price_ts = 0;
        }
        p.price_ts = highest;
        // Continues at the first passage outside the window, so no passage is counted in two
        // windows.
        i = j;
    }
}

// The group holds indexes into e, not entries. The scaled price is stored as a float and may have
// decimals.
void scale(std::vector<PayIndexStruct>& e, const std::vector<std::size_t>& group, t_type type, double factor)
{
    for (std::size_t k : group)
        if (e[k].travel_type == type)
            e[k].price_ts = static_cast<float>(e[k].price_ts * factor);
}

// A factor that never divides by zero: nothing to share among no kronor.
double share(double part, double whole)
{
    return whole > 0 ? part / whole : 0.0;
}

// One day's passages of one list: over the cap, the cap goes to business trips first, then
// commute, then private; other travel types get nothing.
void capDay(std::vector<PayIndexStruct>& e, const std::vector<std::size_t>& group, double cap)
{
    double total = 0, business = 0, commute = 0, privat = 0;
    for (std::size_t k : group) {
        const double v = e[k].price_ts;
        total += v;
        if (e[k].travel_type == t_buisness)
            business += v;
        else if (e[k].travel_type == t_tax)
            commute += v;
        else if (e[k].travel_type == t_private)
            privat += v;
    }
    // A day that comes exactly to the cap is left untouched.
    if (!(total > cap))
        return;
    auto zeroOthers = [&](std::initializer_list<t_type> keep) {
        for (std::size_t k : group)
            if (std::find(keep.begin(), keep.end(), e[k].travel_type) == keep.end())
                e[k].price_ts = 0;
    };
    // Business trips alone fill the cap, so they are scaled down to it and the other types get
    // nothing. With a cap of 60 and 80 kr of business, the factor is 0.75.
    if (cap <= business) {
        scale(e, group, t_buisness, share(cap, business));
        zeroOthers({t_buisness});
        return;
    }
    // Business fits whole and keeps its prices; commuting is scaled to what is left. With a cap of
    // 60, business 40, commute 30 and private 10, the rest is 20, commute is scaled by 20/30 to 20
    // and private becomes 0.
    const double rest = RoundHalfEven(cap - business);
    if (commute >= rest) {
        scale(e, group, t_tax, share(rest, commute));
        zeroOthers({t_buisness, t_tax});
        return;
    }
    // Business and commute both fit whole, and private gets the remainder. With a cap of 60,
    // business 20, commute 10 and private 50, the remainder is 30 and private is scaled by 0.6.
    const double rest2 = RoundHalfEven(rest - commute);
    scale(e, group, t_private, share(rest2, privat));
    zeroOthers({t_buisness, t_tax, t_private});
}

// Splits the charged passages into two lists and caps each list day by day. The lists are capped
// independently, so a day with passages in both can cost up to the sum of the two caps.
void dailyMaximum(std::vector<PayIndexStruct>& e, const PayTables& tables)
{
    std::vector<std::size_t> lists[2];  // [0] schedules with the 60-minute rule, [1] the others
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (e[i].price_ts == 0 || !hasBit(tables, e[i], payflag::DailyMax))
            continue;
        lists[hasBit(tables, e[i], payflag::SixtyMinutes) ? 0 : 1].push_back(i);
    }
    for (int l = 0; l < 2; ++l) {
        const std::vector<std::size_t>& list = lists[l];
        std::size_t begin = 0;
        while (begin < list.size()) {
            const QDate day = splitDateTime(e[list[begin]].timestamp).date;
            std::size_t end = begin + 1;
            // A day is a run of consecutive entries with the same date. If the entries were out of
            // time order, one date could form several runs and each would get a full cap.
            while (end < list.size() && splitDateTime(e[list[end]].timestamp).date == day)
                ++end;
            const std::vector<std::size_t> group(list.begin() + begin, list.begin() + end);
            capDay(e, group, DailyCap(l == 0, day));
            begin = end;
        }
    }
}

} // namespace

// The 60-minute list has the same cap on every date. For the others the cap is 60 before 2016 and
// 105 from then on, except for 135 on high-season days from 2020.
double DailyCap(bool sixtyMinuteList, const QDate& day)
{
    if (sixtyMinuteList || day < QDate(2016, 1, 1))
        return 60;
    if (day >= QDate(2020, 1, 1) && GetSeason(day).HighSeason)
        return 135;
    return 105;
}

std::vector<PayIndexStruct> MatchPassages(const std::vector<ResbokStruct>& ld, const PayTables& tables)
{
    std::vector<PayIndexStruct> out;
    // An upper bound, since flagged records without a station nearby are left out below.
    out.reserve(static_cast<std::size_t>(std::count_if(
        ld.begin(), ld.end(), [](const ResbokStruct& r) { return r.flags.GetBit(rflag::Passage); })));
    for (std::size_t r = 0; r < ld.size(); ++r) {
        const ResbokStruct& rec = ld[r];
        if (!rec.flags.GetBit(rflag::Passage))
            continue;
        const float lat = rec.o_start_lat;
        const float lon = rec.o_start_lon;
        const paystruct* best = nullptr;
        float bestDistance = kPassageSearchMetres;
        for (const paystruct& st : tables.paystation) {
            if (std::fabs(st.lat2 - lat) > kLatPrefilter)
                continue;
            const float d = CalcDistance(lat, lon, st.lat2, st.lon2);
            // The strict comparison keeps the station that comes first in the table when two are
            // equally near. A distance that is not a number never wins.
            if (d < bestDistance) {
                bestDistance = d;
                best = &st;
            }
        }
        if (!best || !(bestDistance < kPassageMatchMetres))
            continue;  // no station: the record is left out
        PayIndexStruct p;
        // The way back to the trip, needed because skipped records make positions in the result
        // differ from those in the journal.
        p.ResbokIndex = static_cast<std::uint32_t>(r);
        p.lat = lat;
        p.lon = lon;
        p.timestamp = rec.o_start_date_time;
        p.travel_type = rec.travel_type;
        p.Valid = true;
        std::copy(best->name.begin(), best->name.end(), p.name.begin());
        // Ends the copied name even if the station's name fills the whole array.
        p.name.back() = u'\0';
        p.pay_schedule = best->pay_schedule;
        // Both prices start equal. The entry is kept even at 0 kronor, because combinationRule
        // looks for passages at free schedules.
        p.price_sign = p.price_ts = static_cast<float>(CalcPrice(tables, best->pay_schedule, p.timestamp));
        out.push_back(p);
    }
    return out;
}

void ApplyPassageRules(std::vector<PayIndexStruct>& payData, const PayTables& tables)
{
    // The order matters. The 60-minute rule sets price_ts from price_sign, so running it after the
    // daily maximum would overwrite capped prices, and the daily maximum has to add up what the
    // earlier rules leave to be charged.
    oldMultiPassageExemption(payData, tables);
    combinationRule(payData, tables);
    sixtyMinuteRule(payData, tables);
    dailyMaximum(payData, tables);
}

void WritePassageNames(std::vector<ResbokStruct>& ld, const std::vector<PayIndexStruct>& payData,
                       const PayCalcOptions& options)
{
    for (const PayIndexStruct& p : payData) {
        const std::size_t r = p.ResbokIndex;
        // Guards against entries built from a longer journal.
        if (r >= ld.size())
            continue;
        // The text is built from the station's name, not from the trip's present one, so repeated
        // runs do not pile up prices. At a price of 0 the name stands alone.
        QString text = WcharToStr(p.name).trimmed();
        const float price = ShownPrice(p, options);
        if (price != 0)
            text += QLatin1Char(' ') + fixedText(price, 2) + QLatin1String("kr");
        StrToWchar(ld[r].start_name, text);
        // The trip before ends at the same station, so its end name must match this trip's start
        // name. It is changed only when flagged as ending at a passage.
        if (r > 0 && ld[r - 1].flags.GetBit(rflag::PassageEnd))
            StrToWchar(ld[r - 1].slut_name, text);
    }
}

bool PayCalc(std::vector<ResbokStruct>& ld, PayTables& tables, const QString& dataFolder,
             std::vector<PayIndexStruct>& payData, const PayCalcOptions& options, StatusSink* status)
{
    // Cleared before the first exit, so a journal whose last passage was removed does not keep old
    // entries.
    payData.clear();
    const bool anyPassage = std::any_of(ld.begin(), ld.end(),
                                        [](const ResbokStruct& r) { return r.flags.GetBit(rflag::Passage); });
    if (!anyPassage)
        return false;
    if (status)
        status->SyncStatus(QStringLiteral("Beräknar kostnad för passeringar vid betalstationer..."));
    if (!EnsurePayTablesLoaded(dataFolder, tables)) {
        if (status)
            status->SyncStatus(QStringLiteral("Fel vid inläsning av betalstation data."));
        return false;
    }
    payData = MatchPassages(ld, tables);
    ApplyPassageRules(payData, tables);
    WritePassageNames(ld, payData, options);
    return true;
}

std::vector<InBetweenBetalStopStruct> FindPassedPayStations(const std::vector<ResbokStruct>& ld, std::size_t trip,
                                                            const PayTables& tables)
{
    std::vector<InBetweenBetalStopStruct> out;
    if (!tables.PayDefLoaded || tables.paystation.empty() || trip >= ld.size())
        return out;
    const ResbokStruct& r = ld[trip];
    const double D = r.distance;
    // Date-times count in days; the trip's length is taken in seconds so that the offset can be
    // rounded before it is turned back into days.
    const double seconds = msBetween(r.o_start_date_time, r.o_slut_date_time) / 1000.0;
    for (std::size_t k = 0; k < tables.paystation.size(); ++k) {
        const paystruct& st = tables.paystation[k];
        const float d1 = CalcDistance(r.o_start_lat, r.o_start_lon, st.lat2, st.lon2);
        const float d2 = CalcDistance(r.o_slut_lat, r.o_slut_lon, st.lat2, st.lon2);
        // A detour over the station must fit in the logged distance: with 10000 m logged, 3000 +
        // 6000 m fits and 5000 + 6000 m does not. Stations at distance 0 from either end are left
        // out, which also keeps the divisor below above zero.
        if (d1 == 0 || d2 == 0 || !(D >= static_cast<double>(d1) + d2))
            continue;
        InBetweenBetalStopStruct c;
        c.Name = WcharToStr(st.name);
        c.Index = static_cast<std::uint32_t>(k);
        // Assumes even speed along the two straight parts. For 600 s with 3000 m before and 6000 m
        // after, the passage falls 200 s after the start.
        const double offset = RoundHalfEven(seconds * share(d1, static_cast<double>(d1) + d2));
        c.Tid = r.o_start_date_time + offset / kSecondsPerDay;
        c.DistanceBefore = d1;
        c.DistanceAfter = d2;
        out.push_back(c);
    }
    return out;
}

bool InsertPayStationPassage(std::vector<ResbokStruct>& ld, std::size_t trip, const InBetweenBetalStopStruct& stop,
                             const PayTables& tables)
{
    if (trip >= ld.size() || stop.Index >= tables.paystation.size())
        return false;
    const double parts = static_cast<double>(stop.DistanceBefore) + stop.DistanceAfter;
    // Checked before anything is changed, since a bad share or time would end up in both halves.
    if (!(parts > 0) || !std::isfinite(parts) || !std::isfinite(stop.Tid))
        return false;
    const double before = share(stop.DistanceBefore, parts);
    const paystruct& st = tables.paystation[stop.Index];

    // Both halves start as full copies, so the first keeps the trip's own start and the second its
    // own end. Only the fields at the new joint and the distances are replaced.
    ResbokStruct first = ld[trip];
    ResbokStruct second = ld[trip];
    first.o_distance = static_cast<float>(ld[trip].o_distance * before);
    first.distance = static_cast<float>(ld[trip].distance * before);
    // Taken as the remainder rather than multiplied by its own share, so that rounding does not
    // shift the sum. A 12000 m trip with parts 3000 and 6000 becomes 4000 and 8000.
    second.o_distance = ld[trip].o_distance - first.o_distance;
    second.distance = ld[trip].distance - first.distance;

    first.o_slut_date_time = stop.Tid;
    first.o_slut_lat = st.lat2;
    first.o_slut_lon = st.lon2;
    first.flags.SetBit(rflag::PassageEnd, true);
    // The locks copied from the old end do not apply to the new joint; those on the trip's outer
    // ends stay.
    first.flags.SetBit(rflag::TripOutLocked, false);
    first.flags.SetBit(rflag::EndNameLocked, false);
    first.slut_travel_type = t_ignore;
    StrToWchar(first.slut_name, WcharToStr(st.name));

    second.o_start_date_time = stop.Tid;
    second.o_start_lat = st.lat2;
    second.o_start_lon = st.lon2;
    second.flags.SetBit(rflag::Passage, true);
    second.flags.SetBit(rflag::UserCreated, true);
    second.flags.SetBit(rflag::TripInLocked, false);
    second.flags.SetBit(rflag::StartNameLocked, false);
    second.start_travel_type = t_ignore;
    StrToWchar(second.start_name, WcharToStr(st.name));

    ld[trip] = first;
    // Every later trip moves up one place, so the ResbokIndex values of entries built earlier no
    // longer fit, and references into ld may be invalid.
    ld.insert(ld.begin() + static_cast<std::ptrdiff_t>(trip) + 1, second);
    return true;
}

} // namespace resbok
