#pragma once
// Numbers as the program writes them for the user: the regional decimal separator, no group
// separators, an ASCII hyphen-minus for negative values whatever the locale's minus sign, and
// whole kronor rounded half to even.

#include <QLocale>
#include <QString>

namespace resbok {

// Fixed notation with `decimals` decimals. With `significant` above 0 the value is first cut to
// that many significant digits, and a value with more integer digits than that comes out in
// exponent notation ("1,234568E10"). Non-finite values give "NAN", "INF" or "-INF".
QString fixedText(double value, int decimals, int significant = 0);

// The default locale's number form, looked up once for many texts in a row: append() adds
// exactly fixedText's text to `out`. The reference current() gives stays valid until the default
// locale changes.
class FixedTextForm {
public:
    static const FixedTextForm& current();
    explicit FixedTextForm(const QLocale& locale);
    void append(QString& out, double value, int decimals, int significant = 0) const;

private:
    QLocale locale_;
    QChar point_;
    bool plainDigits_ = false;
};

// Amounts and distances in the statistics: two decimals, at most seven significant digits.
inline QString amountText(double value) { return fixedText(value, 2, 7); }

// Nearest integer, halves to the even one (22.5 -> 22, 23.5 -> 24); 0 for non-finite input, so
// no NaN reaches a record.
double RoundHalfEven(double value);
QString wholeText(double value);

} // namespace resbok
