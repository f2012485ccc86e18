// Numbers in the recorder's service views: the journal viewer's trip and point rows, the date
// repair's rows and the settings lines of an opened flash image.
#include "device/support/date_repair.h"
#include "device/flash/flash_image.h"
#include "device/support/journal_viewer_rows.h"
#include "support/default_locale.h"

#include <gtest/gtest.h>

using namespace resbok::device;

// A west longitude and a southern latitude show an ASCII hyphen-minus (U+002D), not the Swedish
// locale's U+2212, decimals with the user's comma and no group separators.
TEST(RecorderViews, NumbersShowAHyphenMinusAndTheDecimalComma)
{
    const resbok::test::DefaultLocale swedish(QLocale(QLocale::Swedish, QLocale::Sweden));

    ResbokDataStruct trip;
    trip.StartLat = 57.70887f;
    trip.StartLon = -11.97f;
    trip.SlutLat = -33.5f;
    trip.SlutLon = -0.25f;
    trip.Distance = 12345678.0f;
    const QStringList tripRow = TripRow(trip, QString(), QString());

    LogBook point;
    point.Pos = {-12.25f, -11.97f};
    point.Distance = 1500.0f;
    const QStringList pointRow = PointRow(point, 0, QString());

    DatePoint stored;
    stored.rec.lat = -12.25f;
    stored.rec.lon = -11.97f;
    const QStringList dateRow = DatePointRow(stored, 0, QString());

    EEPROM_data ee;
    ee.LogTrip = 1234567.0f;
    ee.TriggerVolt = 63;
    const QStringList settings = KavlonSettingsLines(ee);

    const struct {
        QString shown;
        const char* expected;
    } cases[] = {
        {tripRow[1], "12345,68"},   // km
        {tripRow[2], "57,70887"},
        {tripRow[3], "-11,97000"},
        {tripRow[6], "-33,50000"},
        {tripRow[7], "-0,25000"},
        {pointRow[1], "-12,25000"},
        {pointRow[2], "-11,97000"},
        {pointRow[8], "1,500"},
        {dateRow[1], "-12,25000"},
        {dateRow[2], "-11,97000"},
        {settings.value(0), "LogTrip: 1234,57"},
        {settings.filter(QStringLiteral("TriggerVolt")).value(0), "TriggerVolt: 12,6V"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown.toStdString(), c.expected);
}
