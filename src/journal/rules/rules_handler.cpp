#include "journal/rules/rules_handler.h"

#include "journal/places/place_matching.h"
#include "journal/rules/work_days.h"

namespace resbok {

namespace {

using Records = std::vector<ResbokStruct>;

bool startsAtPassage(const ResbokStruct& r) { return r.flags.GetBit(rflag::Passage); }
bool endsAtPassage(const ResbokStruct& r) { return r.flags.GetBit(rflag::PassageEnd); }

t_type workHoursVerdict(const WorkDaysStruct& workDays, double at)
{
    return OutsideWorkHours(workDays, at) ? t_private : t_buisness;
}

// Manually typed trips at a passage hand their type to the trip and passage records they belong
// to.
void manualTypesOverPassages(Records& records)
{
    const qint64 n = qint64(records.size());
    for (qint64 i = 0; i < n; ++i) {
        const ResbokStruct& r = records[std::size_t(i)];
        if (r.travel_type_source != t_manual || !(startsAtPassage(r) || endsAtPassage(r)))
            continue;
        qint64 start = i, slut = i;
        ExpandSpanOverPassages(records, start, slut);
        const t_type type = r.travel_type;
        for (qint64 k = start; k <= slut; ++k) {
            records[std::size_t(k)].travel_type_source = t_manual;
            records[std::size_t(k)].travel_type = type;
        }
        i = std::max(i, slut);
    }
}

void typesFromSource(Records& records, const WorkDaysStruct& workDays)
{
    const std::size_t n = records.size();
    for (std::size_t i = 0; i < n; ++i) {
        ResbokStruct& r = records[i];
        const bool passageNext = i + 1 < n && startsAtPassage(records[i + 1]);
        if (startsAtPassage(r)) {
            if (i > 0) {
                const ResbokStruct& prev = records[i - 1];
                if (prev.travel_type_source == t_unit || prev.travel_type_source == t_manual) {
                    r.travel_type_source = prev.travel_type_source;
                    r.o_travel_type = prev.travel_type;
                }
            } else {
                r.travel_type = t_ask;
            }
        }
        switch (r.travel_type_source) {
        case t_unit:
            r.travel_type = r.o_travel_type;
            if (!startsAtPassage(r))
                r.start_travel_type = r.o_travel_type;
            if (!passageNext)
                r.slut_travel_type = r.o_travel_type;
            break;
        case t_manual:
            if (!startsAtPassage(r))
                r.start_travel_type = r.travel_type;
            if (!passageNext)
                r.slut_travel_type = r.travel_type;
            break;
        case t_places:
            if (r.start_travel_type == t_auto)
                r.start_travel_type = workHoursVerdict(workDays, r.o_start_date_time);
            if (r.slut_travel_type == t_auto)
                r.slut_travel_type = workHoursVerdict(workDays, r.o_slut_date_time);
            r.travel_type = CombineTravelTypes(r.start_travel_type, r.slut_travel_type, false);
            break;
        }
    }
}

// A trip that starts at an ignored place and is itself ignored belongs to the chain from the last
// trip that started somewhere real to the first trip that ends somewhere real.
void chainsThroughIgnoredPlaces(Records& records)
{
    const std::size_t n = records.size();
    t_type a = t_ask;
    std::size_t b = 0;
    // The end found for one trip holds for every later trip up to it (the end types do not
    // change here), and a repeat of the same assignment changes nothing: both are remembered so
    // that a long chain is walked once.
    std::size_t knownEnd = 0;
    bool haveEnd = false;
    struct Applied { std::size_t from, to; t_type type; };
    std::optional<Applied> lastApplied;

    for (std::size_t j = 0; j < n; ++j) {
        const ResbokStruct& r = records[j];
        if (r.start_travel_type == t_ignore && r.travel_type == t_ignore) {
            if (!haveEnd || j > knownEnd) {
                knownEnd = j;
                while (knownEnd < n && records[knownEnd].slut_travel_type == t_ignore)
                    ++knownEnd;
                haveEnd = true;
            }
            std::size_t e = knownEnd;
            t_type f;
            if (e < n) {
                f = records[e].slut_travel_type;
            } else {
                e = n - 1;
                f = t_ask;
            }
            const t_type type = CombineTravelTypes(a, f, true);
            if (lastApplied && lastApplied->from == b && lastApplied->to == e && lastApplied->type == type)
                continue;
            for (std::size_t k = b; k <= e; ++k)
                records[k].travel_type = type;
            lastApplied = Applied {b, e, type};
        } else if (r.start_travel_type != t_ignore) {
            a = r.start_travel_type;
            b = j;
        }
    }
}

void remainingIgnores(Records& records)
{
    for (ResbokStruct& r : records)
        if (r.slut_travel_type == t_ignore && r.travel_type == t_ignore)
            r.travel_type = t_ask;
}

// Merged chains the journal already has take one type; marks without a partner are removed.
void existingMergeMarks(Records& records)
{
    const std::size_t n = records.size();
    // nextEnd[i]: the first trip from i on with a merge-end mark, n when none. Only marks behind
    // the walk are ever cleared, so the table stays right for every look-up ahead of it.
    std::vector<std::size_t> nextEnd(n + 1, n);
    for (std::size_t i = n; i-- > 0;)
        nextEnd[i] = records[i].flags.GetBit(rflag::MergeEnd) ? i : nextEnd[i + 1];

    std::size_t k = 0;
    while (k < n) {
        ResbokStruct& r = records[k];
        if (r.flags.GetBit(rflag::MergeStart)) {
            const std::size_t c = nextEnd[k];
            if (c < n) {
                t_type e = CombineTravelTypes(r.start_travel_type, records[c].slut_travel_type, true);
                if (e != t_buisness && e != t_private && e != t_tax)
                    e = t_ask;
                for (std::size_t x = k; x < c; ++x)
                    records[x].travel_type = e;
                for (std::size_t x = k + 1; x <= c; ++x)
                    records[x].flags.SetBit(rflag::MergeStart, false);
                k = c + 1;
                continue;
            }
            r.flags.SetBit(rflag::MergeStart, false);
        } else if (r.flags.GetBit(rflag::MergeEnd)) {
            r.flags.SetBit(rflag::MergeEnd, false);
        }
        ++k;
    }
}

// Chains of trips that meet at ignored places: one type for the chain, and merge marks set or
// cleared by the automatic-merge setting.
void chainsToMerge(Records& records, bool autoMerge)
{
    const std::size_t n = records.size();
    bool inMerge = false;
    const auto passOver = [&](const ResbokStruct& r) {
        if (r.flags.GetBit(rflag::MergeStart))
            inMerge = true;
        if (r.flags.GetBit(rflag::MergeEnd))
            inMerge = false;
    };

    std::size_t m = 0;
    while (m < n) {
        ResbokStruct& first = records[m];
        if (first.slut_travel_type == t_ignore) {
            std::size_t f = m;
            while (f + 1 < n && records[f + 1].start_travel_type == t_ignore && records[f].slut_travel_type == t_ignore)
                ++f;
            if (f > m && records[f].start_travel_type == t_ignore) {
                ResbokStruct& last = records[f];
                // A chain with ignored places at both ends stays undecided rather than ignored, as
                // the earlier passes leave it; a type the user chose is kept as chosen.
                t_type g = CombineTravelTypes(first.start_travel_type, last.slut_travel_type, true);
                if (g == t_ignore)
                    g = t_ask;
                for (std::size_t x = m; x <= f; ++x) {
                    if (records[x].travel_type_source == t_manual) {
                        g = records[x].travel_type;
                        break;
                    }
                }
                // The merge flag as it stands on reaching m.
                const bool mergeBefore = inMerge || first.flags.GetBit(rflag::MergeStart);
                if (autoMerge) {
                    if (!first.flags.GetBit(rflag::MergeStart) && !last.flags.GetBit(rflag::MergeEnd) && !mergeBefore) {
                        first.flags.SetBit(rflag::MergeStart, true);
                        last.flags.SetBit(rflag::MergeEnd, true);
                    }
                } else if (first.flags.GetBit(rflag::MergeStart) && last.flags.GetBit(rflag::MergeEnd)) {
                    first.flags.SetBit(rflag::MergeStart, false);
                    last.flags.SetBit(rflag::MergeEnd, false);
                }
                for (std::size_t x = m; x <= f; ++x) {
                    records[x].travel_type = g;
                    passOver(records[x]);
                }
                m = f + 1;
                continue;
            }
        }
        passOver(first);
        ++m;
    }
}

} // namespace

void ExpandSpanOverPassages(const std::vector<ResbokStruct>& records, qint64& start, qint64& slut)
{
    const qint64 n = qint64(records.size());
    if (n == 0)
        return;
    if (slut > n - 1)
        slut = n - 1;
    if (slut < start)
        start = slut;
    if (start < 0)
        start = 0;
    if (slut < 0)
        slut = 0;
    while (start > 0 && startsAtPassage(records[std::size_t(start)]))
        --start;
    while (slut + 1 < n && endsAtPassage(records[std::size_t(slut)]))
        ++slut;
}

void RulesHandler(std::vector<ResbokStruct>& records, const WorkDaysStruct& workDays, const RulesOptions& options,
                  StatusSink* status)
{
    if (records.empty())
        return;
    if (status)
        status->SyncStatus(QStringLiteral("Bestämmer restyper..."));
    manualTypesOverPassages(records);
    typesFromSource(records, workDays);
    chainsThroughIgnoredPlaces(records);
    remainingIgnores(records);
    existingMergeMarks(records);
    chainsToMerge(records, options.autoMerge);
}

namespace {

std::optional<TripSpan> widened(const std::vector<ResbokStruct>& records, qint64 first, qint64 last)
{
    if (records.empty())
        return std::nullopt;
    TripSpan span {first, last};
    ExpandSpanOverPassages(records, span.start, span.slut);
    return span;
}

} // namespace

std::optional<TripSpan> SetManualTravelType(std::vector<ResbokStruct>& records, qint64 first, qint64 last, t_type type)
{
    const std::optional<TripSpan> span = widened(records, first, last);
    if (!span)
        return span;
    for (qint64 i = span->start; i <= span->slut; ++i) {
        records[std::size_t(i)].travel_type_source = t_manual;
        records[std::size_t(i)].travel_type = type;
    }
    return span;
}

std::optional<TripSpan> SetPlacesTravelType(std::vector<ResbokStruct>& records, qint64 first, qint64 last)
{
    const std::optional<TripSpan> span = widened(records, first, last);
    if (!span)
        return span;
    for (qint64 i = span->start; i <= span->slut; ++i) {
        ResbokStruct& r = records[std::size_t(i)];
        r.travel_type_source = t_places;
        r.flags.SetBit(rflag::StartNameLocked, false);
        r.flags.SetBit(rflag::EndNameLocked, false);
    }
    return span;
}

} // namespace resbok
