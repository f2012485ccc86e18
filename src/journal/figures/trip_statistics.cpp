/*
 * Computes the figures and the Swedish text lines of the statistics view for one period.
 * CalcStatistics first turns away input it cannot work with, then lets CalcPassageStatistics add
 * its lines on road charges to the same list, and finally takes one of two paths: the benefit of
 * fuel paid by the employer, or a mileage allowance at the rate from mileageRate. Distances come
 * in as metres and amounts are in kronor. Nothing is kept between calls.
 */
#include "journal/figures/trip_statistics.h"

#include "journal/records/date_time.h"
#include "journal/records/number_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

// First day of the newer rates. CalcStatistics refuses periods that cross it, which is why
// mileageRate can go by the period's last day alone.
const QDate kNewRates(2023, 1, 1);

QString kr(double amount) { return amountText(amount) + QStringLiteral("kr"); }
QString wholeKr(double amount) { return wholeText(amount) + QStringLiteral("kr"); }
QString km(double metres) { return amountText(metres / 1000.0); }
QString dateText(QDate d) { return QLocale().toString(d, QLocale::ShortFormat); }

// A charge line with, where there were charged passages, their average price.
QString chargeLine(const QString& head, float cost, std::int32_t count)
{
    QString line = head + wholeKr(cost);
    // The average needs a count to divide by: 90 kr over 4 passages gives 22.5 kr.
    if (cost != 0 && count != 0)
        line += QStringLiteral(" Snittpris per passage: ") + kr(static_cast<double>(cost) / count);
    return line;
}

} // namespace

PassageStatistics CalcPassageStatistics(std::span<const PayIndexStruct> passages, QDate from, QDate to,
                                        QStringList* lines)
{
    // The passages must be in time order, as the sums for a day are closed when the next passage
    // falls on another day. Without passages the result is all defaults and no heading is written.
    // `lines` may be null when only the figures are wanted.
    PassageStatistics s;
    if (passages.empty())
        return s;
    if (lines) {
        *lines << QString();
        *lines << QStringLiteral("Trängselskatt och Infrastrukturavgift");
    }

    auto dayOf = [&](std::size_t k) { return splitDateTime(passages[k].timestamp).date; };
    // Both end days belong to the period; a timestamp that gives no valid date is left out.
    auto inPeriod = [&](QDate d) { return d.isValid() && d >= from && d <= to; };

    // The day's charges beyond what business trips explain are a benefit; of them, at most what
    // the commute passages cost by their signs is the commute deduction basis.
    float dayTax = 0, dayBusinessSign = 0, dayCommuteSign = 0;
    for (std::size_t k = 0; k < passages.size(); ++k) {
        const PayIndexStruct& p = passages[k];
        const QDate day = dayOf(k);
        if (!inPeriod(day))
            continue;
        // Business and commute passages add the price by the sign, while the day's total takes
        // what was charged. Private passages therefore show up only in the total.
        if (p.travel_type == t_buisness)
            dayBusinessSign += p.price_sign;
        else if (p.travel_type == t_tax)
            dayCommuteSign += p.price_sign;
        dayTax += p.price_ts;

        // The last passage, and one followed by a passage outside the period, must close the day
        // too, or that day's sums would be lost.
        const bool dayGoesOn = k + 1 < passages.size() && inPeriod(dayOf(k + 1)) && dayOf(k + 1) == day;
        if (!dayGoesOn) {
            // With 60 kr charged, 25 kr of business and 20 kr of commute by the signs, the excess
            // is 35 kr: benefit grows by 35 and work by 20. If business comes to 70 kr, the day
            // adds nothing, and the shortfall does not reduce other days.
            const float excess = dayTax - dayBusinessSign;
            if (excess > 0) {
                s.benefit += excess;
                s.work += std::min(excess, dayCommuteSign);
            }
            dayTax = dayBusinessSign = dayCommuteSign = 0;
        }

        // Passages without a charge count only in the totals below. A charged one of some other
        // travel type raises antal_charged alone.
        if (p.price_ts != 0) {
            ++s.antal_charged;
            switch (p.travel_type) {
            case t_buisness:
                ++s.antal_buisness;
                s.b_cost += p.price_ts;
                break;
            case t_tax:
                ++s.antal_tax;
                s.t_cost += p.price_ts;
                break;
            case t_private:
                ++s.antal_private;
                s.p_cost += p.price_ts;
                break;
            default:
                break;
            }
        }
        ++s.antal_total;
        if (p.price_sign > 0)
            ++s.antal_taxable_time;
    }

    const std::int32_t nonBusiness = s.antal_tax + s.antal_private;
    const float allCost = s.b_cost + s.t_cost + s.p_cost;
    // nonBusiness > 0 means at least as many charged passages: no division by zero.
    if (nonBusiness > 0)
        s.prop = static_cast<float>(static_cast<double>(nonBusiness) / s.antal_charged * allCost);

    // All figures are complete here, so the result is the same with or without text lines.
    if (!lines)
        return s;
    *lines << QStringLiteral("Totalt antal passager: ") + QString::number(s.antal_total)
            + QStringLiteral(" Under beskattningsbar tid: ") + QString::number(s.antal_taxable_time)
            + QStringLiteral(" antal som beskattas: ") + QString::number(s.antal_charged);
    if (s.antal_charged > 0) {
        *lines << QStringLiteral("Debiterade passager vid betalstationer: ") + QString::number(s.antal_charged)
                + QStringLiteral(" varav, tjänst: ") + QString::number(s.antal_buisness)
                + QStringLiteral(" arbetsresor: ") + QString::number(s.antal_tax)
                + QStringLiteral(" privat: ") + QString::number(s.antal_private);
        *lines << chargeLine(QStringLiteral("Skatt för betalstationer vid tjänsteresor: "), s.b_cost, s.antal_buisness);
        *lines << chargeLine(QStringLiteral("Skatt för betalstationer vid arbetsresor (till och från arbetet): "),
                             s.t_cost, s.antal_tax);
        *lines << chargeLine(QStringLiteral("Skatt för betalstationer vid privatresor: "), s.p_cost, s.antal_private);
        if (nonBusiness > 0) {
            *lines << QStringLiteral("Förmånsvärde enligt den förenklade proportioneringsregeln ")
                    + QString::number(nonBusiness) + QStringLiteral(" / ") + QString::number(s.antal_charged)
                    + QStringLiteral(" x ") + wholeText(allCost) + QStringLiteral(" = ") + wholeKr(s.prop);
        }
    }
    if (s.benefit > 0)
        *lines << QStringLiteral("Förmånsvärde enligt optimerad beräkning: ") + wholeKr(s.benefit);
    if (s.work > 0)
        *lines << QStringLiteral("Deklarationsunderlag för arbetsresor: ") + wholeKr(s.work);
    return s;
}

float mileageRate(bool companyCar, FuelChoice fuel, QDate periodEnd)
{
    // The rate is kronor per 10 km, as CalcStatistics divides metres by 10 000. For a private car
    // the fuel plays no part.
    const bool newRates = periodEnd >= kNewRates;
    if (!companyCar)
        return newRates ? 25.0f : 18.5f;
    switch (fuel) {
    case FuelChoice::DriverDiesel:
        return newRates ? 12.0f : 6.5f;
    case FuelChoice::DriverPetrol:
        return newRates ? 12.0f : 9.5f;
    case FuelChoice::DriverElectric:
    // Both fall through to the last return, the same amount before and after the change of rates.
    // CalcStatistics does not get here with Employer, since that path returns earlier.
    case FuelChoice::Employer:
        break;
    }
    return 9.5f;
}

StatisticsResult CalcStatistics(const StatisticsInput& in)
{
    StatisticsResult out;
    out.marketValue = in.marketValue;
    // Without trips the caller's market value is handed back and `shown` keeps its default.
    if (in.records == 0)
        return out;
    out.status = QStringLiteral("Tar fram statistik...");
    out.shown = true;
    const bool employerFuel = in.fuel == FuelChoice::Employer;
    out.marketValueEnabled = employerFuel;
    QStringList& lines = out.lines;

    // Hidden travel types would leave the distances incomplete, so the message is the only line
    // given.
    if (!in.allTravelTypesShown) {
        lines << QStringLiteral("Vissa restyper är filtrerade i filtret, kan ej beräkna statistik.");
        return out;
    }
    // A period from 2022-12-01 to 2023-01-31 is refused; one that begins on 2023-01-01 is not.
    if (in.from < kNewRates && in.to >= kNewRates) {
        lines << QStringLiteral("Kan ej beräkna statistik under vald period då olika belopp används under vald "
                                "period, ändra period och försök igen");
        return out;
    }
    lines << QStringLiteral("Angiven period: ") + dateText(in.from) + QStringLiteral(" till ") + dateText(in.to);
    // Only the text is wanted here, so the returned figures are dropped.
    CalcPassageStatistics(in.passages, in.from, in.to, &lines);

    const double business = in.distance_t;
    const double total = business + in.distance_p + in.distance_w + in.distance_f;

    // A known fuel cost replaces the caller's text and 0 leaves it as it was. A negative cost
    // gives a word that is no number, so the employer path below stops at its message about an
    // invalid sum.
    if (in.fuelCost > 0)
        out.marketValue = amountText(in.fuelCost);
    else if (in.fuelCost < 0)
        out.marketValue = QStringLiteral("okänd");

    lines << QString();
    if (employerFuel) {
        lines << QStringLiteral("Drivmedelsförmån från arbetsgivaren:");
        lines << QStringLiteral("Tjänsteresor, antal km: ") + km(business);
        lines << QStringLiteral("Övriga resor, antal km: ") + km(total - business);
        bool ok = false;
        // Read from `out`, so that a cost filled in above and the caller's own text take the same
        // way, in the user's number format.
        double value = QLocale().toDouble(out.marketValue.trimmed(), &ok);
        if (!ok || !std::isfinite(value)) {
            lines << QStringLiteral("Ogiltig summa för drivmedel angivet");
            return out;
        }
        // A negative sum is treated as 0 and gets the message that no cost was given.
        value = std::max(value, 0.0);
        if (value == 0) {
            lines << QStringLiteral("Ingen drivmedelskostnad angiven");
            return out;
        }
        const double other = total - business;
        // Without other kilometres (and so also without any at all) there is no share to take.
        if (other == 0 || total == 0) {
            lines << QStringLiteral("Inga övriga resor gjorda under vald period");
            return out;
        }
        // The other trips' share of the cost: 1 000 kr with 2 000 of 10 000 km gives 200 kr. For a
        // company car the taxed value is then 240 kr, while the employer's contributions are based
        // on the 200.
        const float benefit = static_cast<float>(value * other / total);
        if (in.companyCar) {
            const double taxed = benefit * 1.2;
            lines << QStringLiteral("Drivmedelsförmånsvärde för tjänstebil (summan är multiplicerad med 1.2) : ") + kr(taxed);
            lines << QStringLiteral("Underlag för skatteavdrag : ") + kr(taxed);
            lines << QStringLiteral("Underlag för arbetsgivaravgifter : ") + kr(benefit);
        } else {
            lines << QStringLiteral("Drivmedelsförmån för privatbil: ") + kr(benefit);
        }
        return out;
    }

    lines << QStringLiteral("Milersättning:");
    lines << QStringLiteral("Tjänsteresor, antal km: ") + km(business);
    // 1 500 km of business is 150 units of 10 km; in a private car at 25 kr that makes 3 750 kr.
    const double allowance = business / 10000.0 * mileageRate(in.companyCar, in.fuel, in.to);
    if (in.companyCar) {
        // Employer has returned above, so the last branch can only be the electric choice.
        const QString fuel = in.fuel == FuelChoice::DriverDiesel  ? QStringLiteral("diesel")
                             : in.fuel == FuelChoice::DriverPetrol ? QStringLiteral("bensin")
                                                                   : QStringLiteral("el");
        lines << QStringLiteral("Milersättning tjänstebil, ") + fuel + QStringLiteral(": ") + kr(allowance);
    } else {
        lines << QStringLiteral("Milersättning privatbil: ") + kr(allowance);
    }
    return out;
}

} // namespace resbok
