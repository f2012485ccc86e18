/*
 * Reads the selected journals one after another into one row of sums each, adds the rows into a
 * totals row and lays both out as texts for a summary and a table. A journal must pass selection,
 * opening, reading and the period check before it counts; one that drops out keeps its place with
 * Included false, so rows stay in step with the journal list. Averages are worked out from
 * finished sums, for each row and once more for the totals. Titles and values are matched by
 * position alone, so a new figure must go in at the same place in both lists.
 */
#include "journal/figures/compilation.h"

#include "journal/records/date_time.h"
#include "journal/records/duration_text.h"
#include "journal/records/journal_check.h"
#include "journal/records/number_text.h"
#include "journal/pay/pay_passages.h"
#include "journal/records/text_field.h"
#include "journal/figures/trip_statistics.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

QString tr(const char* text)
{
    // The texts are looked up in the translation context "Compilation"; one without a translation
    // comes back as written here.
    return QCoreApplication::translate("Compilation", text);
}

bool selected(const CompilationJournal& journal, const CompilationChoice& choice)
{
    // The optional choices are tested before they are read, so an empty one gives false instead of
    // an undefined read.
    switch (choice.selection) {
    case CompilationSelection::All:
        return true;
    case CompilationSelection::One:
        return choice.journalId && *choice.journalId == journal.ID;
    case CompilationSelection::Group:
        return choice.group && *choice.group == journal.Category;
    }
    return false;
}

// A fill-up: flag bit 11 with a fuel code the program knows (0 to 19).
bool isFillUp(const ResbokStruct& r)
{
    // The cast to unsigned lets one comparison cover both ends of the range: a code of -1 becomes
    // 4294967295 and is refused.
    return r.flags.GetBit(rflag::FillUp) && std::uint32_t(r.fuel) <= 19;
}

// The figures are assigned, not summed: a second call on the same row would replace the first
// one's figures.
void addPassages(stat_struct& row, const PassageStatistics& p)
{
    row.antal_buisness = p.antal_buisness;
    row.antal_tax = p.antal_tax;
    row.antal_private = p.antal_private;
    row.b_cost = p.b_cost;
    row.t_cost = p.t_cost;
    row.p_cost = p.p_cost;
    row.prop = p.prop;
    row.benefit = p.benefit;
    row.work = p.work;
}

// Litres per mil and km/h from the row's sums; one mil is 10 km. With 48 litres, 600 km and 28800
// seconds, consumption is 48 / 60 = 0.8 and speed is 600 / 8 = 75. Both are emptied first, so a
// row without distance shows no average rather than a division by zero.
void averages(stat_struct& row)
{
    row.avg_consump.reset();
    row.avg_speed.reset();
    if (row.total_distance > 0) {
        row.avg_consump = row.usage / (row.total_distance / 10);
        if (row.TidIBil > 0)
            row.avg_speed = row.total_distance / (row.TidIBil / 3600);
    }
}

// Averages are left out because they cannot be summed, and dist_u is not carried over either. A
// new sum in stat_struct reaches the totals only when it is added here too.
void addTo(stat_struct& totals, const stat_struct& row)
{
    totals.dist_b += row.dist_b;
    totals.dist_p += row.dist_p;
    totals.dist_t += row.dist_t;
    totals.total_distance += row.total_distance;
    totals.TidIBil += row.TidIBil;
    totals.usage += row.usage;
    totals.cost += row.cost;
    totals.co2 += row.co2;
    totals.volume += row.volume;
    totals.fuelings += row.fuelings;
    totals.Num_Travel += row.Num_Travel;
    totals.antal_buisness += row.antal_buisness;
    totals.antal_tax += row.antal_tax;
    totals.antal_private += row.antal_private;
    totals.b_cost += row.b_cost;
    totals.t_cost += row.t_cost;
    totals.p_cost += row.p_cost;
    totals.prop += row.prop;
    totals.benefit += row.benefit;
    totals.work += row.work;
}

QString withUnit(double value, const char* unit)
{
    return amountText(value) + QLatin1String(unit);
}

// A table number: empty when 0.
QString cell(double value)
{
    return value == 0 ? QString() : amountText(value);
}

// The whole-number counterpart of cell: 0 leaves the table cell empty.
QString count(qint64 value)
{
    return value == 0 ? QString() : QString::number(value);
}

} // namespace

QString CompilationIdText(quint64 id)
{
    // The limit is the largest 32-bit number. The next ID, 4294967296, is hexadecimal 100000000
    // and is padded with zeros to "0000000100000000".
    if (id <= 4294967295ull)
        return QString::number(id);
    return QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper();
}

CompilationResult Compilation(const std::vector<CompilationJournal>& journals, const CompilationChoice& choice,
                              const PayTables& tables, const std::function<void(const QString&)>& status,
                              const ResbokFileOptions& options)
{
    // status is empty by default, and calling an empty std::function throws, so lines are dropped
    // when nobody listens.
    auto say = [&](const QString& line) {
        if (status)
            status(line);
    };
    CompilationResult result;
    // Every journal gets its row up front, also those not selected or not readable, so stats[i]
    // belongs to journals[i].
    result.stats.resize(journals.size());
    // The period's days; "Allt tillgängligt" widens them over the journals as they are read.
    QDate firstDay = choice.from, lastDay = choice.to;
    for (std::size_t i = 0; i < journals.size(); ++i) {
        const CompilationJournal& journal = journals[i];
        stat_struct& row = result.stats[i];
        if (!selected(journal, choice))
            continue;

        QString fileError;
        auto stream = IsOkResbokFile(journal.Filename, fileError, options);
        // A journal that cannot be opened costs only its own row: the warning mark is set and the
        // loop goes on with the next.
        if (!stream) {
            say(tr("Error: Kunde inte öppna denna körjournal: ") + journal.Name + tr(", Filnamn: ") + journal.Filename);
            result.warnings = true;
            continue;
        }
        // The header is copied because the stream is moved away when the records are read, while
        // the name, ID and last readout are needed after that.
        const ResbokHeaderStructVer1 header = stream->header;
        if (header.NumRecords == 0) {
            say(tr("Varning: Körjournal ") + journal.Name + tr(" saknar körjournaldata"));
            result.warnings = true;
            continue;
        }
        // Only this journal's records are held; they go when the next journal is read.
        std::vector<ResbokStruct> records;
        if (!LoadResbokStruct(std::move(*stream), records, nullptr, true)) {
            say(tr("Error: Kunde läsa från denna körjournal: ") + journal.Name + tr(", Filnamn: ") + journal.Filename);
            result.warnings = true;
            continue;
        }
        row.name = WcharToStr(header.name);
        row.regplate = WcharToStr(header.regplate);
        row.ID_Number = header.ID_number;

        // The first and last records stand for the journal's whole span, which relies on the trips
        // being in time order. Journals already compiled are not redone: if the first spans March
        // to May and the second January to February, the first is summed over March to May and the
        // second over January to May.
        if (choice.wholeJournal && !records.empty()) {
            const double first = records.front().o_start_date_time;
            const double last = records.back().o_slut_date_time;
            const QDate firstTrip = toQDateTime(first).date(), lastTrip = toQDateTime(last).date();
            // An unset first day takes the first valid trip date; after that the day only moves
            // backwards. The last day below works the same way, forwards.
            if (ValidResbokDate(first, choice.now) && (!firstDay.isValid() || firstTrip < firstDay))
                firstDay = firstTrip;
            if (ValidResbokDate(last, choice.now) && (!lastDay.isValid() || lastTrip > lastDay))
                lastDay = lastTrip;
        }
        const double from = fromDate(firstDay);
        // Times are counted in days, so the added fraction is one day less a millisecond. The
        // period thus takes in its last day up to 23:59:59.999.
        const double to = fromDate(lastDay) + (86400000.0 - 1) / 86400000.0;
        // This is only a warning; the journal is still compiled with the trips it has. Since the
        // period runs to the end of its last day, a readout at 14:00 on that same day also gives
        // the warning.
        if (to > header.LastReadout) {
            say(tr("Varning: Körjournal ") + journal.Name
                + tr(" har inte lästs ut för önskad period, senast utläst: ")
                + QLocale().toString(toQDateTime(header.LastReadout).date(), QLocale::ShortFormat));
            result.warnings = true;
        }
        // A period that ends before it starts holds no trips; the journal is left out of both the
        // table and the count.
        if (from > to)
            continue;

        std::vector<PayIndexStruct> passages;
        // Matching finds the passages and the rules are then applied to them, both before the
        // statistics are taken. Without loaded tables the list stays empty and the row's
        // pay-station figures stay 0.
        if (tables.PayDefLoaded) {
            passages = MatchPassages(records, tables);
            ApplyPassageRules(passages, tables);
        }
        // The statistics follow the period's days but not the choice of travel types: passages on
        // private trips are counted even when private trips are left out of the distances.
        if (!passages.empty())
            addPassages(row, CalcPassageStatistics(passages, firstDay, lastDay));
        // From here the journal counts as compiled, even when no trip falls inside the period; its
        // row then shows empty figures.
        row.Included = true;

        double metresB = 0, metresP = 0, metresT = 0;
        for (const ResbokStruct& r : records) {
            // A trip must lie wholly inside the period. One that starts at 23:50 on the last day
            // and ends at 00:10 is left out, along with its fill-up.
            if (r.o_start_date_time < from || r.o_slut_date_time > to)
                continue;
            // Fill-ups are taken before the travel type is looked at, so one on a private trip
            // counts even when private trips are not chosen.
            if (isFillUp(r)) {
                ++row.fuelings;
                // Unset amounts and prices (-1) are no litres and no kronor.
                if (r.fuel_amount > 0) {
                    row.volume += r.fuel_amount;
                    // fuel_cost is the price per unit, so 40 litres at 18.50 add 740 kr. A price
                    // of 0 is valid; an unset price still lets the volume count.
                    if (r.fuel_cost >= 0)
                        row.cost += double(r.fuel_cost) * r.fuel_amount;
                }
            }
            double* metres = nullptr;
            bool counted = false;
            switch (r.travel_type) {
            case t_buisness: metres = &metresB; counted = choice.business; break;
            case t_private: metres = &metresP; counted = choice.privateTrips; break;
            case t_tax: metres = &metresT; counted = choice.commute; break;
            // Other travel types only add to dist_u. The continue belongs to the loop over the
            // records, so such a trip adds no fuel, time or trip count.
            default:
                row.dist_u += r.distance;
                continue;
            }
            // A travel type that is not chosen adds nothing further, so distance, usage and time
            // cover the same trips and the averages stay consistent.
            if (!counted)
                continue;
            *metres += r.distance;
            // Unset CO2 and usage are stored as -1 and would lower the sums if added.
            if (r.co2 > 0)
                row.co2 += r.co2;
            if (r.fuel_usage > 0)
                row.usage += r.fuel_usage;
            row.TidIBil += double(msBetween(r.o_start_date_time, r.o_slut_date_time)) / 1000;
            ++row.Num_Travel;
        }
        row.dist_b = metresB / 1000;
        row.dist_p = metresP / 1000;
        row.dist_t = metresT / 1000;
        row.total_distance = row.dist_b + row.dist_p + row.dist_t;
        averages(row);
        addTo(result.totals, row);
        ++result.compiled;
    }
    // The totals' averages come from the summed figures, not from the rows' averages: 5 litres
    // over 100 km and 27 litres over 300 km give 32 / 40 = 0.8 l/mil, where the mean of 0.5 and
    // 0.9 would be 0.7.
    averages(result.totals);
    result.from = firstDay;
    result.to = lastDay;
    return result;
}

QStringList CompilationSummaryTitles()
{
    return {tr("Antal sammanställda körjournaler"), tr("Körsträcka Tjänst (km)"), tr("Körsträcka Privat (km)"),
            tr("Körsträcka Arbetsresa (km)"), tr("Bränslepåfyllningar, antal"), tr("Bränslepåfyllningar, volym"),
            tr("Bränslepåfyllningskostnad, totalt"), tr("Bränsleåtgång, totalt"), tr("CO2 utsläpp (TTW), totalt"),
            tr("Snittförbrukning (liter/mil)"), tr("Medelhastighet (km/t)"), tr("Aktiv körtid, totalt"),
            tr("Totalt antal inräknade resor"), tr("Antal betalstationer tjänst"), tr("Antal betalstationer arbete"),
            tr("Antal betalstationer privat"), tr("Skatt betalstationer tjänst"), tr("Skatt betalstationer arbete"),
            tr("Skatt betalstationer privat"), tr("Förmån enligt proportioneringsregeln"),
            tr("Förmån enligt optimerad beräkning"), tr("Arbetsresor enligt optimerad beräkning")};
}

// The order must follow CompilationSummaryTitles. Sums of 0 are written out with their unit here,
// unlike in the table; only a missing average gives an empty text.
QStringList CompilationSummaryValues(const CompilationResult& result)
{
    const stat_struct& t = result.totals;
    return {QString::number(result.compiled),
            withUnit(t.dist_b, " km"),
            withUnit(t.dist_p, " km"),
            withUnit(t.dist_t, " km"),
            QString::number(t.fuelings),
            withUnit(t.volume, " liter"),
            withUnit(t.cost, " kr"),
            withUnit(t.usage, " liter"),
            withUnit(t.co2, " kg"),
            t.avg_consump ? withUnit(*t.avg_consump, " l/mil") : QString(),
            t.avg_speed ? withUnit(*t.avg_speed, " km/t") : QString(),
            TimeToString(std::uint32_t(std::llround(t.TidIBil))),
            QString::number(t.Num_Travel),
            QString::number(t.antal_buisness),
            QString::number(t.antal_tax),
            QString::number(t.antal_private),
            withUnit(t.b_cost, " kr"),
            withUnit(t.t_cost, " kr"),
            withUnit(t.p_cost, " kr"),
            withUnit(t.prop, " kr"),
            withUnit(t.benefit, " kr"),
            withUnit(t.work, " kr")};
}

std::vector<QStringList> CompilationJournalTable(const CompilationResult& result)
{
    std::vector<QStringList> table;
    table.push_back({tr("Namn"), tr("Registreringsnummer"), tr("ID"), tr("Körsträcka Tjänst (km)"),
                     tr("Körsträcka Privat (km)"), tr("Körsträcka Deklaration (km)"), tr("Bränslepåfyllningar, antal"),
                     tr("Bränslepåfyllningar, volym"), tr("Bränslepåfyllningskostnad"), tr("Bränsleåtgång"),
                     tr("CO2 utsläpp (TTW)"), tr("Snittförbrukning (liter/mil)"), tr("Medelhastighet (km/t)"),
                     tr("Aktiv körtid"), tr("Antal inräknade resor"), tr("Antal betalstationer tjänst"),
                     tr("Antal betalstationer arbete"), tr("Antal betalstationer privat"),
                     tr("Skatt betalstationer tjänst"), tr("Skatt betalstationer arbete"),
                     tr("Skatt betalstationer privat"), tr("Förmån enligt proportioneringsregeln"),
                     tr("Förmån enligt optimerad beräkning"), tr("Arbetsresor enligt optimerad beräkning")});
    for (const stat_struct& s : result.stats) {
        if (!s.Included)
            continue;
        // The cells follow the title row's order. A missing average is passed on as 0, which cell
        // turns into an empty text.
        table.push_back({s.name, s.regplate, CompilationIdText(s.ID_Number), cell(s.dist_b), cell(s.dist_p),
                         cell(s.dist_t), count(s.fuelings), cell(s.volume), cell(s.cost), cell(s.usage), cell(s.co2),
                         cell(s.avg_consump.value_or(0)), cell(s.avg_speed.value_or(0)),
                         TimeToString(std::uint32_t(std::llround(s.TidIBil))), count(s.Num_Travel),
                         count(s.antal_buisness), count(s.antal_tax), count(s.antal_private), cell(s.b_cost),
                         cell(s.t_cost), cell(s.p_cost), cell(s.prop), cell(s.benefit), cell(s.work)});
    }
    return table;
}

} // namespace resbok
