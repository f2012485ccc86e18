#include "journal/records/duration_text.h"
#include "journal/records/number_text.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace resbok;

namespace {

// The texts as they were formed through the locale, printed to the significant digits and read
// back: the direct form must give exactly these.
QString referenceFixedText(double value, int decimals, int significant)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (significant > 0 && value != 0) {
        if (std::fabs(value) >= std::pow(10.0, significant))
            return {};  // the exponent form, the same code either way
        value = QString::number(value, 'g', significant).toDouble();
    }
    if (value == 0)
        value = 0;
    QString text = locale.toString(value, 'f', decimals);
    if (text.startsWith(locale.negativeSign())) {
        text.remove(0, locale.negativeSign().size());
        if (locale.toDouble(text) != 0)
            text.prepend(QLatin1Char('-'));
    }
    return text;
}

class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

} // namespace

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

// Halves, carries into a new digit, signs of values that round to zero, the edges of the exponent
// form and of the decimals, values from floats, and a random spread over every magnitude, in
// locales with a comma, a point, a U+2212 minus and digits of their own.
TEST(NumberText, FixedTextEqualsTheLocaleFormOverATableOfValues)
{
    std::vector<double> values = {
        0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, -0.125, 0.375, 12.125, 1234.5625, 0.05, 0.005, 0.0049999,
        0.00500001, -0.001, -0.004999, -0.005, -0.0051, 9.9999995, 99999.995, 999999.95, 9999999.4,
        9999999.5, 9999999.9999, 1e7, 1234567.5, 123456.78, 1850, 1.0 / 3, -2.0 / 3, 0.1, 0.2, 0.3,
        1e-5, 1e-9, 1e-12, 1e-15, 1e-300, 5e-324, 1e15, 1099511627776.0, 9007199254740993.0, 1e22, 1e25,
        std::ldexp(1.0, 70), 57.70887, 11.97456, double(19.2f), 45.0 * double(19.2f), double(1.05f),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), std::nextafter(0.5, 0.0),
        std::nextafter(0.5, 1.0), std::nextafter(2.5, 0.0), std::nextafter(0.125, 1.0),
    };
    for (int m = 0; m < 3000; ++m)
        values.push_back(m / 1000.0);  // metres as kilometres
    std::mt19937_64 random(37);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> magnitude(-12, 16);
    for (int i = 0; i < 4000; ++i)
        values.push_back(unit(random) * std::pow(10.0, magnitude(random)));
    for (int i = 0; i < 1000; ++i)  // exact halves at some decimal
        values.push_back(std::ldexp(double(random() % 100000), -int(random() % 12)) * (i % 2 ? -1 : 1));

    const std::vector<QLocale> locales = {QLocale(QLocale::Swedish, QLocale::Sweden),
                                          QLocale(QLocale::English, QLocale::UnitedStates),
                                          QLocale(QLocale::Finnish, QLocale::Finland),
                                          QLocale(QLocale::Arabic, QLocale::Egypt), QLocale::c()};
    const std::vector<std::pair<int, int>> forms = {{2, 7}, {1, 7}, {0, 7}, {5, 0}, {2, 0}, {0, 0}, {9, 0},
                                                    {3, 1}, {2, 2}, {4, 12}, {15, 0}, {22, 15}};
    for (const QLocale& locale : locales) {
        const DefaultLocale scope(locale);
        int differing = 0;
        for (const auto& [decimals, significant] : forms) {
            for (const double v : values) {
                const QString expected = referenceFixedText(v, decimals, significant);
                if (expected.isNull())
                    continue;
                const QString text = fixedText(v, decimals, significant);
                if (text != expected && ++differing <= 20)
                    ADD_FAILURE() << locale.name().toStdString() << " " << qPrintable(QString::number(v, 'g', 17))
                                  << " decimals " << decimals << " significant " << significant << ": "
                                  << text.toStdString() << " against " << expected.toStdString();
            }
        }
        EXPECT_EQ(differing, 0) << locale.name().toStdString();
    }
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
