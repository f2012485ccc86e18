#include "journal/records/number_text.h"

#include <QLocale>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace resbok {

namespace {

using u128 = unsigned __int128;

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

// The general form through the locale, for what the exact integer form below does not cover:
// locales with digits other than ASCII ones or a decimal separator of several characters, and
// values far outside what the program shows.
QString localeFixedText(double value, int decimals, int significant, const QLocale& locale)
{
    if (significant > 0 && value != 0)
        value = QString::number(value, 'g', significant).toDouble();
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

constexpr int kMaxScale = 22;  // 10^22 is the largest power of ten a double holds exactly

constexpr std::uint64_t pow10u(int n)
{
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

constexpr u128 pow10wLoop(int n)
{
    u128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// 10^0 .. 10^38 (below 2^127), looked up rather than multiplied out per call.
constexpr auto kPow10w = [] {
    std::array<u128, 39> t {};
    for (int i = 0; i < 39; ++i)
        t[std::size_t(i)] = pow10wLoop(i);
    return t;
}();

u128 pow10w(int n) { return kPow10w[std::size_t(n)]; }

constexpr double pow10d(int n)
{
    double p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// 10^0 .. 10^22, each exact.
constexpr auto kPow10d = [] {
    std::array<double, kMaxScale + 1> t {};
    for (int i = 0; i <= kMaxScale; ++i)
        t[std::size_t(i)] = pow10d(i);
    return t;
}();

// |value| * 10^scale as an exact integer, cut (floor) or rounded with halves away from zero as
// the locale's own formatting rounds them. False when it does not fit in 127 bits.
bool scaledInteger(double value, int scale, bool round, u128& out)
{
    if (scale < 0 || scale > kMaxScale)
        return false;
    // |value| = mantissa * 2^shift exactly, the mantissa in [2^52, 2^53) (zero for zero): read from
    // the double's bits where it is normal, through frexp otherwise.
    std::uint64_t bits;
    const double magnitude = std::fabs(value);
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = int(bits >> 52);
    std::uint64_t mantissa;
    int shift;
    if (biased != 0) {
        mantissa = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
        shift = biased - 1075;
    } else {
        int exponent2;
        const double fraction = std::frexp(magnitude, &exponent2);  // [0.5, 1)
        mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
        shift = exponent2 - 53;
    }
    const u128 scaled = u128(mantissa) * pow10w(scale);  // below 2^53 * 10^22 < 2^127
    if (shift >= 0) {
        if (shift >= 127 || (scaled >> (127 - shift)) != 0)
            return false;
        out = scaled << shift;
        return true;
    }
    const int down = -shift;
    if (down > 126) {  // scaled / 2^down is below one half
        out = 0;
        return true;
    }
    out = round ? (scaled + (u128(1) << (down - 1))) >> down : scaled >> down;
    return true;
}

// The double nearest to `value` cut to `significant` significant digits, halves away from zero:
// the number the digits of QString::number(value, 'g', significant) stand for, found without
// printing them. False when the value is outside the exact integer form's reach.
bool cutToSignificant(double value, int significant, double& out)
{
    const double magnitude = std::fabs(value);
    const u128 low = pow10w(significant - 1);
    const u128 high = pow10w(significant);
    int scale = significant - 1 - static_cast<int>(std::floor(std::log10(magnitude)));
    u128 cut = 0;
    for (int tries = 0;; ++tries) {
        if (tries > 3 || !scaledInteger(magnitude, scale, false, cut))
            return false;
        if (cut >= high)
            --scale;
        else if (cut < low)
            ++scale;
        else
            break;
    }
    u128 digits;
    if (!scaledInteger(magnitude, scale, true, digits))
        return false;
    if (digits == high) {  // rounding carried into a new digit
        digits = low;
        --scale;
    }
    // digits < 10^15 < 2^53 and 10^scale exact: one correctly rounded operation, the same double
    // as reading the digits back.
    const auto whole = static_cast<double>(static_cast<std::uint64_t>(digits));
    const double result = scale >= 0 ? whole / kPow10d[std::size_t(scale)] : whole * kPow10d[std::size_t(-scale)];
    out = std::copysign(result, value);
    return true;
}

// Writes the decimal digits of v ending just before `end`; returns where they begin.
QChar* putDigits(QChar* end, u128 v, int atLeast)
{
    int n = 0;
    while (v >> 64 != 0) {
        *--end = QChar(char16_t(u'0' + int(v % 10)));
        v /= 10;
        ++n;
    }
    // The rest in 64 bits: far cheaper than dividing 128-bit integers.
    auto w = static_cast<std::uint64_t>(v);
    do {
        *--end = QChar(char16_t(u'0' + int(w % 10)));
        w /= 10;
        ++n;
    } while (w != 0 || n < atLeast);
    return end;
}

} // namespace

FixedTextForm::FixedTextForm(const QLocale& locale) : locale_(locale)
{
    // What the locale needs of a number: its decimal separator, and whether its fixed notation is
    // ASCII digits, that separator and a sign in front.
    locale_.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString point = locale_.decimalPoint();
    point_ = point.isEmpty() ? QLatin1Char('.') : point.front();
    plainDigits_ = point.size() == 1 && locale_.zeroDigit() == QLatin1String("0")
        && locale_.toString(-1234567.25, 'f', 2) == locale_.negativeSign() + QStringLiteral("1234567") + point + QStringLiteral("25")
        && locale_.toString(9876543210.0, 'f', 0) == QLatin1String("9876543210");
}

const FixedTextForm& FixedTextForm::current()
{
    thread_local QLocale seen {QLocale::c()};
    thread_local FixedTextForm cached {seen};
    const QLocale now;
    if (now != seen) {
        seen = now;
        cached = FixedTextForm(now);
    }
    return cached;
}

void FixedTextForm::append(QString& out, double value, int decimals, int significant) const
{
    if (!std::isfinite(value)) {
        out += nonFinite(value);
        return;
    }
    if (significant > 0 && value != 0) {
        if (std::fabs(value) >= (significant <= kMaxScale ? kPow10d[std::size_t(significant)] : std::pow(10.0, significant))) {
            out += exponentText(value, significant, locale_);
            return;
        }
    }
    // A value under a tenth of the last decimal shows as zero, whatever its digits.
    const bool zero = value == 0 || (decimals >= 0 && decimals < kMaxScale && std::fabs(value) < 0.1 / kPow10d[std::size_t(decimals)]);
    u128 units = 0;
    bool exact = plainDigits_ && decimals >= 0 && decimals <= kMaxScale && significant <= 15;
    if (exact && !zero) {
        double shown = value;
        exact = (significant <= 0 || cutToSignificant(value, significant, shown))
            && scaledInteger(shown, decimals, true, units);
    }
    if (!exact) {
        out += localeFixedText(value, decimals, significant, locale_);
        return;
    }

    // At most 39 digits, the separator, the decimals and a sign.
    QChar buffer[40 + kMaxScale + 2];
    QChar* const end = buffer + sizeof buffer / sizeof buffer[0];
    QChar* p = end;
    if (decimals > 0) {
        const u128 unit = pow10w(decimals);
        const u128 whole = (units | unit) >> 64 == 0 ? u128(std::uint64_t(units) / std::uint64_t(unit)) : units / unit;
        p = putDigits(p, units - whole * unit, decimals);
        *--p = point_;
        p = putDigits(p, whole, 1);
    } else {
        p = putDigits(p, units, 1);
    }
    if (value < 0 && units != 0)
        *--p = QLatin1Char('-');
    out.append(p, end - p);
}

QString fixedText(double value, int decimals, int significant)
{
    QString out;
    FixedTextForm::current().append(out, value, decimals, significant);
    return out;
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
