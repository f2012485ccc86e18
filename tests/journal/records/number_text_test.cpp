#include "journal/records/duration_text.h"
#include "journal/records/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace resbok;

TEST(NumberText, FixedWholeAndExponentForms)
{
    struct Case {
        double value;
        int decimals, significant;
        QString text;
    };
    const std::vector<Case> cases = {
        {1850, 2, 7, "1850,00"},        // no group separator
        {123456.78, 2, 7, "123456,80"}, // cut to seven significant digits first
        {-0.001, 2, 7, "0,00"},
        {-12.5, 2, 7, "-12,50"},       // ASCII hyphen, not the locale's U+2212
        {-1.5, 2, 0, "-1,50"},          // ASCII minus, also where the locale has its own sign
        {-1234.567, 2, 7, "-1234,57"},
        {-12345678, 2, 7, "-1,234568E7"},
        {12345678, 2, 7, "1,234568E7"},
        {99999999.9, 2, 7, "1E8"},
        {8.0, 1, 0, "8,0"},
        {NAN, 2, 7, "NAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedText(c.value, c.decimals, c.significant), c.text) << c.value;

    struct Whole {
        double value;
        QString text;
    };
    for (const Whole& w : std::vector<Whole> {{22.5, "22"}, {23.5, "24"}, {-2.5, "-2"}, {-0.4, "0"}, {44.51, "45"}})
        EXPECT_EQ(wholeText(w.value), w.text) << w.value;
}

TEST(NumberText, DurationInWords)
{
    struct Case {
        std::uint32_t seconds;
        QString text;
    };
    for (const Case& c : std::vector<Case> {{0, ""},
                                            {3725, "1 timmar, 2 minuter, 5 sekunder."},
                                            {86400, "1 dagar."},
                                            {90061, "1 dagar, 1 timmar, 1 minuter, 1 sekunder."},
                                            {120, "2 minuter."}})
        EXPECT_EQ(TimeToString(c.seconds), c.text) << c.seconds;
}
