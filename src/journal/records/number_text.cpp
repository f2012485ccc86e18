#include "journal/records/number_text.h"

#include <QLocale>

#include <cmath>

namespace resbok {

namespace {

QLocale plainLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// Mantissa of up to `significant` digits without trailing zeros, then "E" and the exponent.
QString exponentText(double value, int significant, const QLocale& locale)
{
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    double mantissa = value / std::pow(10.0, exponent);
    QString digits = QString::number(mantissa, 'f', significant - 1);
    if (digits.startsWith(QLatin1String("10")) || digits.startsWith(QLatin1String("-10"))) {
        // Rounding carried into a new digit.
        ++exponent;
        digits = QString::number(value / std::pow(10.0, exponent), 'f', significant - 1);
    }
    if (digits.contains(QLatin1Char('.'))) {
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
    }
    digits.replace(QLatin1Char('.'), locale.decimalPoint());
    return digits + QLatin1Char('E') + QString::number(exponent);
}

} // namespace

QString fixedText(double value, int decimals, int significant)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const QLocale locale = plainLocale();
    if (significant > 0 && value != 0) {
        if (std::fabs(value) >= std::pow(10.0, significant))
            return exponentText(value, significant, locale);
        // Cut to the significant digits before the decimals are laid out.
        value = QString::number(value, 'g', significant).toDouble();
    }
    if (value == 0)
        value = 0;  // no "-0,00"
    QString text = locale.toString(value, 'f', decimals);
    if (text.startsWith(locale.negativeSign())) {
        text.remove(0, locale.negativeSign().size());
        // A small negative value that rounds to zero is shown without its sign. Otherwise the
        // minus is an ASCII hyphen: a locale's own minus sign (U+2212 in Swedish) is not read back
        // as a number by spreadsheets, nor by people pasting it.
        if (locale.toDouble(text) != 0)
            text.prepend(QLatin1Char('-'));
    }
    return text;
}

double RoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double down = std::floor(value);
    const double rest = value - down;
    if (rest < 0.5)
        return down;
    if (rest > 0.5)
        return down + 1;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

QString wholeText(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const double r = RoundHalfEven(value);
    return QString::number(r == 0 ? 0.0 : r, 'f', 0);
}

} // namespace resbok
