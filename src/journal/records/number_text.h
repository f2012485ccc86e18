#pragma once
// Numbers as the program writes them for the user: the regional decimal separator, no group
// separators, an ASCII hyphen-minus for negative values whatever the locale's minus sign, and
// whole kronor rounded half to even.

#include <QString>

namespace resbok {

// Fixed notation with `decimals` decimals. With `significant` above 0 the value is first cut to
// that many significant digits, and a value with more integer digits than that comes out in
// exponent notation ("1,234568E10"). Non-finite values give "NAN", "INF" or "-INF".
QString fixedText(double value, int decimals, int significant = 0);

// Amounts and distances in the statistics: two decimals, at most seven significant digits.
inline QString amountText(double value) { return fixedText(value, 2, 7); }

// Nearest integer, halves to the even one (22.5 -> 22, 23.5 -> 24); 0 for non-finite input, so
// no NaN reaches a record.
double RoundHalfEven(double value);
QString wholeText(double value);

} // namespace resbok
