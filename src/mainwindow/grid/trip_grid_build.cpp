/*
 * Turns the journal's records into the rows of the trip grid and of the grids derived from it:
 * visits, passages, journeys and fill-ups. PrePass first walks the records backwards and builds
 * look-ups and prefix sums, so that the main pass can ask about later records without searching.
 * Builder then steps through the records once in order, gathers them into an open row, and writes
 * the row when it closes if it passes the filter. Derived rows are added just before the trip row,
 * which stores how many there are so far, and this links the grids. The pass depends on records in
 * time order.
 */
#include "mainwindow/grid/trip_grid_build.h"

#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/rules/holiday_calendar.h"
#include "journal/records/text_field.h"

#include <QLocale>

#include <cmath>
#include <cstddef>

namespace resbok {

namespace {

using Index = std::uint32_t;

// A visit's next trip must start within this distance of the arrival (or under the same name).
constexpr float kVisitReach = 250.0f;

bool bit(const ResbokStruct& r, int n) { return r.flags.GetBit(n); }

// Dates are compared as whole days, so the time of day has no influence on the period filter. An
// invalid date becomes day 0.
qint64 dayNumber(double dt)
{
    const QDate d = splitDateTime(dt).date;
    return d.isValid() ? d.toJulianDay() : 0;
}

// The name filter, upper-cased once per build.
struct PreparedFilter {
    // Only a reference is kept, so the TripFilter must live as long as this object.
    const TripFilter& filter;
    bool allNames = true;
    QString upperText;
    qint64 fromDay = 0;
    qint64 toDay = 0;
    QLocale locale;

    explicit PreparedFilter(const TripFilter& f) : filter(f)
    {
        // An empty text and a lone "*" both mean no name filter, and then no names are upper-cased
        // at all.
        allNames = f.nameText.isEmpty() || f.nameText == QLatin1String("*");
        if (!allNames)
            upperText = locale.toUpper(f.nameText);
        fromDay = dayNumber(f.from);
        toDay = dayNumber(f.to);
    }

    QString upper(const QString& name) const { return locale.toUpper(name); }

    bool passesType(t_type type) const
    {
        if (type == t_buisness)
            return filter.showBusiness;
        if (type == t_private)
            return filter.showPrivate;
        if (type == t_tax)
            return filter.showCommute;
        // Types other than these three have no switch and always pass.
        return true;
    }

    bool passesDays(double start, double end) const
    {
        // A trip passes when it touches the period: one that starts on day 10 at 23:00 and ends on
        // day 11 passes for 10..10 as well as 11..11. A period whose end lies before its start
        // lets nothing through.
        return fromDay <= toDay && fromDay <= dayNumber(end) && toDay >= dayNumber(start);
    }

    // Names already upper-cased.
    bool passesNames(const QString& upperStart, const QString& upperEnd) const
    {
        // With a name text but neither matchStart nor matchEnd set, no trip passes.
        if (allNames)
            return true;
        if (filter.matchEnd && upperEnd.contains(upperText))
            return true;
        if (filter.matchStart)
            return upperStart.contains(upperText);
        return false;
    }
};

// Per-record look-ups made once before the pass, so no step walks the journal per row.
struct PrePass {
    std::vector<Index> closingRecord;   // first record at or after i with a merge end; n when none
    std::vector<Index> nextEndNotPassage;  // first record at or after i not ending at a passage point
    std::vector<Index> returnRecord;    // first record at or after i whose end place is not ignored
    std::vector<float> price;           // price of the record's first priced passage, 0 without
    std::vector<std::int32_t> journey;  // index in Trakt of the record's first journey, -1 without
    // Prefix sums over the records (entry i covers records 0..i-1), for the visits' counted trips.
    std::vector<double> distanceSum, paySum, usageSum, co2Sum;
    std::vector<Index> usageMissing, co2Missing;  // how many records have no usage / CO2 figure

    // nextEndNotPassage stays empty without a name filter. Its only reader is nameValues, which is
    // called only when there is one, so both conditions must stay the same.
    PrePass(const JournalState& journal, const GridOptions& options, bool nameFilter)
    {
        const auto& records = journal.ResbokData;
        const Index n = Index(records.size());
        closingRecord.assign(n, n);
        returnRecord.assign(n, n);
        if (nameFilter)
            nextEndNotPassage.assign(n, n);
        Index closing = n, notPassage = n, ret = n;
        // Going backwards, each variable holds the nearest match at or after i. With 4 records and
        // a merge end at record 2, closingRecord becomes {2, 2, 2, 4}, where 4 = n means none. The
        // decrement sits in the condition because Index is unsigned and cannot go below 0.
        for (Index i = n; i-- > 0;) {
            const ResbokStruct& r = records[i];
            if (bit(r, rflag::MergeEnd))
                closing = i;
            closingRecord[i] = closing;
            if (r.slut_travel_type != t_ignore)
                ret = i;
            returnRecord[i] = ret;
            if (nameFilter) {
                if (!bit(r, rflag::PassageEnd))
                    notPassage = i;
                nextEndNotPassage[i] = notPassage;
            }
        }

        price.assign(n, 0.0f);
        // A passage may cost 0, so the price itself cannot tell whether the record already has
        // one; this list does, and it lets the first passage win.
        std::vector<bool> priced(n, false);
        for (const PayIndexStruct& p : journal.PayData) {
            if (p.ResbokIndex < n && !priced[p.ResbokIndex]) {
                priced[p.ResbokIndex] = true;
                price[p.ResbokIndex] = options.showSignPrice ? p.price_sign : p.price_ts;
            }
        }
        journey.assign(n, -1);
        for (std::size_t t = 0; t < journal.Trakt.size(); ++t) {
            // An entry that points outside the records is skipped, and the first journey of a
            // record is kept.
            const Index at = journal.Trakt[t].ResbokIndex;
            if (at < n && journey[at] < 0)
                journey[at] = std::int32_t(t);
        }

        // The extra entry at the front is 0, so the sum over records d..e is sum[e + 1] - sum[d]
        // even for d = 0. Distances 5, 7, 9 give 0, 5, 12, 21, and records 1..2 give 21 - 5 = 16.
        distanceSum.assign(n + 1, 0.0);
        paySum.assign(n + 1, 0.0);
        usageSum.assign(n + 1, 0.0);
        co2Sum.assign(n + 1, 0.0);
        usageMissing.assign(n + 1, 0);
        co2Missing.assign(n + 1, 0);
        for (Index i = 0; i < n; ++i) {
            const ResbokStruct& r = records[i];
            distanceSum[i + 1] = distanceSum[i] + r.distance;
            paySum[i + 1] = paySum[i] + (bit(r, rflag::Passage) ? price[i] : 0.0f);
            usageSum[i + 1] = usageSum[i] + r.fuel_usage;
            co2Sum[i + 1] = co2Sum[i] + r.co2;
            // Equal counts at both ends of a stretch mean that no record in it lacks the figure.
            usageMissing[i + 1] = usageMissing[i] + (r.fuel_usage > 0 ? 0 : 1);
            co2Missing[i + 1] = co2Missing[i] + (r.co2 > 0 ? 0 : 1);
        }
    }
};

// Compares up to the terminating zero; characters left behind it in the buffers do not count.
bool sameName(const std::array<char16_t, 256>& a, const std::array<char16_t, 256>& b)
{
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k])
            return false;
        if (a[k] == 0)
            return true;
    }
    return true;
}

// A trip-grid row while the pass walks its records.
struct OpenRow {
    bool open = false;
    bool mergedOpen = false;  // opened by a merge start that has its merge end later
    Index first = 0;
    Index count = 0;
    double distance = 0;
    double scaleSum = 0;
    double consumption = 0;
    // Once such a flag is false it stays false for the row: one record without a figure makes the
    // total incomplete.
    bool consumptionOk = false;
    double usage = 0;
    bool usageOk = false;
    double co2 = 0;
    bool co2Ok = false;
};

// Carries the state of the single pass. An object is good for one run, because run moves the
// result out and the counters are not reset.
class Builder {
public:
    Builder(const JournalState& journal, const TripFilter& filter, const GridOptions& options)
        : journal_(journal), records_(journal.ResbokData), n_(Index(records_.size())), options_(options),
          filter_(filter), pre_(journal, options, !filter_.allNames)
    {
    }

    GridBuild run()
    {
        build_.stampFormat = options_.stampFormat;
        build_.ResbokIndex.reserve(n_);
        for (Index i = 0; i < n_; ++i)
            step(i);
        finish();
        return std::move(build_);
    }

private:
    void step(Index i)
    {
        const ResbokStruct& r = records_[i];
        // Recorded before the filter and before produceWork: a fill-up on a trip that is filtered
        // away still gives the fuel price for later visits, and one on the arriving trip counts
        // for its own visit.
        if (bit(r, rflag::FillUp))
            lastFillUp_ = std::int64_t(i);
        // A visit's departure is the nearest trip back that starts at a real place or is no
        // business trip (record 0 when there is none).
        if (!((bit(r, rflag::Passage) || r.start_travel_type == t_ignore) && r.travel_type == t_buisness))
            lastDepartureStop_ = i;

        if (!row_.open)
            openRow(i);
        else
            joinRow(r);

        // A row that is not waiting for a merge end closes with the record that opened it; a
        // merged one stays open until the record with MergeEnd.
        bool closes = !row_.mergedOpen;
        bool merged = false;
        if (bit(r, rflag::MergeEnd)) {
            closes = true;
            merged = true;
        }
        // For a merged row the last record is looked up ahead, so its records are all judged by
        // the same period and the same names, also before the pass has reached the end. The travel
        // type is that of the record at hand.
        const Index last = row_.mergedOpen ? pre_.closingRecord[row_.first] : i;
        const ResbokStruct& first = records_[row_.first];
        const bool passes = filter_.passesType(r.travel_type)
            && filter_.passesDays(first.o_start_date_time, records_[last].o_slut_date_time)
            && filter_.passesNames(startName_, endName_);
        if (passes) {
            // The cost is the price per unit times the amount: 20 times 45 adds 900. A negative
            // price is left out, while 0 is accepted.
            if (bit(r, rflag::FillUp) && r.fuel_amount > 0 && r.fuel_cost >= 0)
                fuelCost_ += double(r.fuel_cost) * double(r.fuel_amount);
            // The derived rows must come before writeTripRow, which copies their counters; in the
            // other order a trip row would not count the visit, passage, journey or fill-up of its
            // own records.
            produceWork(i);
            producePay(i);
            produceTrakt(i);
            produceFuel(i);
        }
        if (closes) {
            if (passes)
                writeTripRow(i, merged);
            // The row is dropped even when it was filtered away, otherwise the next record would
            // join it.
            row_ = OpenRow {};
        }
    }

    void openRow(Index i)
    {
        const ResbokStruct& r = records_[i];
        row_ = OpenRow {};
        row_.open = true;
        row_.first = i;
        row_.count = 1;
        row_.distance = r.distance;
        row_.scaleSum = r.scalefactor;
        row_.consumption = r.fuel_consumption;
        // A figure of 0 or less counts as missing, here and in joinRow.
        row_.consumptionOk = r.fuel_consumption > 0;
        row_.usage = r.fuel_usage;
        row_.usageOk = r.fuel_usage > 0;
        row_.co2 = r.co2;
        row_.co2Ok = r.co2 > 0;
        // A merge start whose merge end never comes (a damaged or hand-edited journal) would hide
        // every later trip: such a record stays a row of its own.
        row_.mergedOpen = bit(r, rflag::MergeStart) && !bit(r, rflag::MergeEnd) && pre_.closingRecord[i] < n_;
        if (!filter_.allNames)
            nameValues(i);
    }

    void joinRow(const ResbokStruct& r)
    {
        ++row_.count;
        row_.distance += r.distance;
        row_.scaleSum += r.scalefactor;
        // Adds until the first missing figure. With 4.0, 0 and 3.5 the flag becomes false at the
        // second value and the sum stays at 4.0, which is then not marked as usable.
        auto add = [](double& sum, bool& ok, float value) {
            if (!ok)
                return;
            if (value > 0)
                sum += value;
            else
                ok = false;
        };
        add(row_.consumption, row_.consumptionOk, r.fuel_consumption);
        add(row_.usage, row_.usageOk, r.fuel_usage);
        add(row_.co2, row_.co2Ok, r.co2);
    }

    // The names the name filter looks at for the whole row: where the trip really started (the
    // last row that did not start at a passage point) and where it really ended (past the
    // passage points after the row's last record).
    void nameValues(Index i)
    {
        const ResbokStruct& r = records_[i];
        // startName_ is kept from earlier rows on purpose of the test: for a trip from A to B
        // split at a passage point, the second row still has start A, and the first already has
        // end B, so both rows match the same filter text.
        if (!bit(r, rflag::Passage))
            startName_ = filter_.upper(WcharToStr(r.start_name));
        const Index last = row_.mergedOpen ? pre_.closingRecord[i] : i;
        const Index end = pre_.nextEndNotPassage[last];
        // When no later record ends outside a passage point the end name is empty, and a filter
        // text never matches it.
        endName_ = end < n_ ? filter_.upper(WcharToStr(records_[end].slut_name)) : QString();
    }

    void writeTripRow(Index e, bool merged)
    {
        const ResbokStruct& s = records_[row_.first];
        const ResbokStruct& last = records_[e];
        // The whole row's distance goes to the type of its first record, even when later records
        // of a merged row have another type.
        switch (s.travel_type) {
        case t_buisness: distanceT_ += row_.distance; break;
        case t_private: distanceP_ += row_.distance; break;
        case t_tax: distanceW_ += row_.distance; break;
        default: distanceF_ += row_.distance; break;
        }

        ResbokIndexStruct x;
        x.start_index = row_.first;
        x.slut_index = e;
        x.travel_type_source = s.travel_type_source;
        x.start_name_locked = bit(s, rflag::StartNameLocked);
        x.start_pay = bit(s, rflag::Passage);
        x.in_locked = bit(s, rflag::TripInLocked);
        x.slut_name_locked = bit(last, rflag::EndNameLocked);
        x.slut_pay = bit(last, rflag::PassageEnd);
        x.out_locked = bit(last, rflag::TripOutLocked);
        x.merged = merged;
        x.start_dow = dayClass(s.o_start_date_time);
        x.slut_dow = dayClass(last.o_slut_date_time);
        x.distance = float(row_.distance);
        // Times are counted in days, hence the factor 24. For 60000 m in half an hour, 60 km / 0.5
        // h gives 120 km/h. Without distance or duration the speed keeps its default, which also
        // avoids a division by 0.
        const double hours = std::fabs(last.o_slut_date_time - s.o_start_date_time) * 24.0;
        if (row_.distance > 0 && hours > 0 && std::isfinite(hours))
            x.avg_speed = float(row_.distance / 1000.0 / hours);
        // The average over the row's records, shown as a deviation in percent: factors 1.02 and
        // 1.04 average 1.03 and give 3. openRow sets the count to 1, so it is never 0 here.
        const double scale = row_.scaleSum / row_.count;
        if (scale != 1.0) {
            x.ScaleFactorUsed = true;
            x.ScaleFactor = float((scale - 1.0) * 100.0);
        }
        x.FuelConsumptionUsed = row_.consumptionOk;
        // Consumption is a rate and is averaged over the records, while usage and CO2 are amounts
        // and stay sums.
        x.FuelConsumption = float(row_.consumptionOk ? row_.consumption / row_.count : row_.consumption);
        x.FuelUsageUsed = row_.usageOk;
        x.FuelUsage = float(row_.usage);
        x.CO2Used = row_.co2Ok;
        x.CO2 = float(row_.co2);
        x.DateTime = s.o_start_date_time;
        // Each index is the number of derived rows so far, which is also the 1-based number of the
        // latest one; 0 means none has come yet. Consecutive trip rows with the same value added
        // none in between.
        x.Arb_index = arb_;
        x.Betal_index = betal_;
        x.Trakt_index = trakt_;
        x.Fuel_index = fuel_;
        build_.ResbokIndex.push_back(x);
    }

    // Day class of a time; trips come in time order, so one remembered day serves most calls.
    int dayClass(double dt)
    {
        const QDate d = splitDateTime(dt).date;
        if (d != classDay_) {
            classDay_ = d;
            classOfDay_ = GetDayOfWeekSpecial(d, true).dow;
        }
        return classOfDay_;
    }

    void produceWork(Index a)
    {
        // A visit lasts until the next trip starts, so the last record cannot give one.
        if (a + 1 >= n_)
            return;
        const ResbokStruct& arrival = records_[a];
        const ResbokStruct& next = records_[a + 1];
        // A visit needs a business trip that ends at a business place, a next trip that does not
        // start at a passage point, and some time between the two.
        if (arrival.travel_type != t_buisness || arrival.slut_travel_type != t_buisness
            || bit(next, rflag::Passage) || msBetween(arrival.o_slut_date_time, next.o_start_date_time) == 0)
            return;
        if (!(CalcDistance(arrival.o_slut_lat, arrival.o_slut_lon, next.o_start_lat, next.o_start_lon) < kVisitReach
              || sameName(arrival.slut_name, next.start_name)))
            return;

        const Index d = lastDepartureStop_;
        // The search for the way back starts after the arrival. Leaving home in record 0 and
        // returning in record 1 gives d = 0, a = 0 and b = 1, so both trips count. If the first
        // real stop after the visit is neither home nor work, only the trips up to the arrival
        // count.
        const Index b = pre_.returnRecord[a + 1];
        const bool returnLeg = b < n_ && (records_[b].slut_travel_type == t_home || records_[b].slut_travel_type == t_work);
        const Index end = returnLeg ? b : a;  // counted trips: d..end

        WorkRow w;
        w.arrival = a;
        w.departure = d;
        w.distance = pre_.distanceSum[end + 1] - pre_.distanceSum[d];
        w.payStations = pre_.paySum[end + 1] - pre_.paySum[d];
        const bool usageOk = pre_.usageMissing[end + 1] == pre_.usageMissing[d];
        w.co2Complete = pre_.co2Missing[end + 1] == pre_.co2Missing[d];
        if (w.co2Complete)
            w.co2 = pre_.co2Sum[end + 1] - pre_.co2Sum[d];
        // The stretch's usage is priced at the latest fill-up at or before the arrival. There is
        // no cost when a trip lacks its usage, when no fill-up has come yet, or when that price is
        // negative.
        if (usageOk && lastFillUp_ >= 0 && records_[std::size_t(lastFillUp_)].fuel_cost >= 0) {
            w.hasFuelCost = true;
            w.fuelCost = (pre_.usageSum[end + 1] - pre_.usageSum[d]) * records_[std::size_t(lastFillUp_)].fuel_cost;
        }

        const double arrivalTime = arrival.o_slut_date_time;
        const double departureTime = records_[d].o_start_date_time;
        const double nextStart = next.o_start_date_time;
        // The times are differences in days. Leaving at 8:00, arriving at 9:00, going on at 15:00
        // and being home at 16:30 gives 6 hours of work, 1 + 1.5 = 2.5 hours of travel and 8.5
        // hours in total.
        w.workTime = nextStart - arrivalTime;
        if (returnLeg) {
            w.travelTime = (arrivalTime - departureTime) + (records_[b].o_slut_date_time - nextStart);
            w.totalTime = records_[b].o_slut_date_time - departureTime;
        } else {
            // Without a way back only the outward travel counts, and the total ends when the next
            // trip starts.
            w.travelTime = arrivalTime - departureTime;
            w.totalTime = nextStart - departureTime;
        }
        // One visit with a cost, a pay-station sum or a CO2 figure is enough to turn the extra
        // columns on for the whole grid.
        if ((w.hasFuelCost && w.fuelCost != 0) || w.payStations != 0 || (w.co2Complete && w.co2 > 0))
            build_.workExtraColumns = true;
        build_.workRows.push_back(w);
        arb_ = Index(build_.workRows.size());
    }

    void producePay(Index i)
    {
        if (!bit(records_[i], rflag::Passage))
            return;
        const float price = pre_.price[i];
        // A passage without a price has 0 from PrePass, so this option hides it together with the
        // free ones.
        if (price == 0 && options_.ignoreFreePassage)
            return;
        build_.payRows.push_back({i, price});
        betal_ = Index(build_.payRows.size());
    }

    void produceTrakt(Index i)
    {
        if (!bit(records_[i], rflag::PerDiemStart) || journal_.Trakt.empty())
            return;
        TraktRow t;
        t.record = i;
        // The row is added even when no journey belongs to the record; hasJourney then tells
        // readers not to use the journey data.
        if (pre_.journey[i] >= 0) {
            t.hasJourney = true;
            t.journey = journal_.Trakt[std::size_t(pre_.journey[i])];
        }
        build_.traktRows.push_back(t);
        build_.traktVisible = true;
        trakt_ = Index(build_.traktRows.size());
    }

    void produceFuel(Index i)
    {
        if (!bit(records_[i], rflag::FillUp))
            return;
        build_.fuelRows.push_back({i});
        fuel_ = Index(build_.fuelRows.size());
    }

    void finish()
    {
        // The sums are kept in double during the pass and narrowed only here, so rounding does not
        // build up over many trips.
        build_.distance_t = float(distanceT_);
        build_.distance_p = float(distanceP_);
        build_.distance_w = float(distanceW_);
        build_.distance_f = float(distanceF_);
        build_.fuelCost = float(fuelCost_);
        build_.workVisible = !build_.workRows.empty();
        build_.payVisible = !build_.payRows.empty();
        build_.fuelVisible = !build_.fuelRows.empty();
        if (!build_.workVisible)
            build_.workExtraColumns = false;

        const auto& rows = build_.ResbokIndex;
        if (rows.empty())
            return;
        const int count = int(rows.size());
        // Going to the last line takes precedence over finding the earlier trip again.
        if (options_.gotoLastLine) {
            build_.selectedRow = count;
            build_.scrollToEnd = true;
            return;
        }
        const double current = options_.currentLineDateTime;
        // Selects the first row that starts at or after the remembered time, and the ends are
        // handled first. With rows at 10, 20 and 30, a time of 15 selects row 2, 10 or less
        // selects row 1, and 30 or more selects row 3.
        if (rows.front().DateTime >= current) {
            build_.selectedRow = 1;
        } else if (current >= rows.back().DateTime) {
            build_.selectedRow = count;
        } else {
            for (int r = 0; r < count; ++r) {
                if (rows[std::size_t(r)].DateTime >= current) {
                    build_.selectedRow = r + 1;
                    break;
                }
            }
        }
    }

    // Members are initialised in the order declared here, and some use earlier ones: records_
    // gives n_, and pre_ needs filter_ to know whether names are filtered. Keep that order when
    // adding members.
    const JournalState& journal_;
    const std::vector<ResbokStruct>& records_;
    const Index n_;
    const GridOptions& options_;
    PreparedFilter filter_;
    PrePass pre_;
    GridBuild build_;

    OpenRow row_;
    QString startName_, endName_;
    std::int64_t lastFillUp_ = -1;
    Index lastDepartureStop_ = 0;
    Index arb_ = 0, betal_ = 0, trakt_ = 0, fuel_ = 0;
    double distanceT_ = 0, distanceP_ = 0, distanceW_ = 0, distanceF_ = 0, fuelCost_ = 0;
    QDate classDay_;
    int classOfDay_ = 0;
};

} // namespace

GridBuild BuildGrids(const JournalState& journal, const TripFilter& filter, const GridOptions& options)
{
    return Builder(journal, filter, options).run();
}

// Applies the grid's filter rules to a single trip given by its values. The names are tested as
// passed, without the look past passage points that the grid build does.
bool TripPassesFilter(const TripFilter& filter, double startTime, double endTime, t_type travelType,
                      const QString& startName, const QString& endName)
{
    const PreparedFilter f(filter);
    if (!f.passesType(travelType) || !f.passesDays(startTime, endTime))
        return false;
    // Type and period are tested first and the names last, so upper-casing is done only when the
    // result depends on it.
    if (f.allNames)
        return true;
    return f.passesNames(f.upper(startName), f.upper(endName));
}

} // namespace resbok
