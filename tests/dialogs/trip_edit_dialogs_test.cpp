// The trip dialogs' accepting buttons follow what is typed and chosen, and their figures read as
// the user's locale writes them.
#include "dialogs/insert_trip_dialog.h"
#include "dialogs/modal_result.h"
#include "dialogs/trip_edit_dialogs.h"
#include "journal/records/date_time.h"
#include "journal/records/text_field.h"
#include "support/window/drawn_texts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace trip_edit_dialogs_test {

using namespace resbok;

namespace {

// Leaving W out finds a widget of any class, which is enough for enabled. A failed EXPECT does not
// stop the test, so a wrong name is reported first and then crashes at the null pointer.
template <typename W = QWidget>
W* child(QWidget& dialog, const char* name)
{
    auto* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

bool enabled(QWidget& dialog, const char* name)
{
    return child(dialog, name)->isEnabled();
}

// All places share one longitude, so their distances follow from latitude alone: 0.1 degree is
// about 11.1 km.
PlacesStruct place(const char* name, float lat)
{
    PlacesStruct p {};
    p.lat = lat;
    p.lon = 11.97f;
    p.radius = 100;
    StrToWchar(p.place_name, QString::fromLatin1(name));
    return p;
}

} // namespace

TEST(TripEditDialogs, StopDialogNeedsAStopAndShowsTheSpeedLeftForDriving)
{
    TForm17 d;
    // A trip of 1800 s and 20000 m: 20 km in half an hour is 40 km/h. A stop of 10 minutes leaves
    // 20 minutes for the same distance, hence 60.
    d.Prepare({QStringLiteral("Mitt"), QStringLiteral("Kiosk")}, 1800, 20000);
    EXPECT_FALSE(enabled(d, "Button1"));
    EXPECT_EQ(child<QLabel>(d, "Label4")->text(), "40,0km/t");
    child<QSpinBox>(d, "SpinEdit1")->setValue(10);
    EXPECT_EQ(child<QLabel>(d, "Label4")->text(), "60,0km/t");
    // A stop as long as the trip leaves no driving time.
    child<QSpinBox>(d, "SpinEdit1")->setValue(30);
    EXPECT_EQ(child<QLabel>(d, "Label4")->text(), "ogiltig");
    child<QComboBox>(d, "ComboBox1")->setCurrentIndex(1);
    // Button1 waits for a chosen stop; the list starts with none.
    EXPECT_TRUE(enabled(d, "Button1"));
    EXPECT_EQ(d.chosenStop(), 1);
}

TEST(TripEditDialogs, DeleteConfirmationShowsCountPeriodAndDistance)
{
    TForm20 d;
    d.Prepare(3, encodeDateTime(2024, 3, 1, 8), encodeDateTime(2024, 3, 2, 9), 30050);
    EXPECT_EQ(child<QLabel>(d, "Label3")->text(), "3");
    EXPECT_TRUE(child<QLabel>(d, "Label5")->text().contains(" till "));
    // 30050 m is 30.05 km, rounded to one decimal as 30,1.
    EXPECT_EQ(child<QLabel>(d, "Label7")->text(), "30,1km");
    d.reject();
    // Escape or closing ends in reject, which here answers No, the code for keeping the trips, and
    // not the common cancel code.
    EXPECT_EQ(d.result(), mr::No);
}

TEST(TripEditDialogs, FillUpOkNeedsAPositiveAmountAPriceAndAFuel)
{
    TForm21 d;
    // nullopt means that no fill-up exists yet, so Button3, which removes one, is closed.
    d.Prepare({QStringLiteral("Bensin 95"), QStringLiteral("Diesel")}, std::nullopt, 0, 0);
    EXPECT_FALSE(enabled(d, "Button1"));
    EXPECT_FALSE(enabled(d, "Button3"));
    auto* amount = child<QLineEdit>(d, "Edit1");
    auto* price = child<QLineEdit>(d, "Edit2");
    // The fuel is chosen before the loop, so each case turns on the two texts alone. A price of 0
    // passes but an amount of 0 does not. "inf" and "nan" can be read as numbers by Qt's parsing,
    // so a successful conversion is not enough to accept them.
    child<QComboBox>(d, "ComboBox1")->setCurrentIndex(1);
    struct Case {
        const char *amount, *price;
        bool ok;
    } cases[] = {{"40", "18,5", true},  {"fyrtio", "18,5", false}, {"0", "18,5", false}, {"-5", "18,5", false},
                 {"40", "0", true},     {"40", "-1", false},       {"40", "", false},     {"inf", "18", false},
                 {"nan", "18", false}};
    for (const Case& c : cases) {
        amount->setText(QString::fromLatin1(c.amount));
        price->setText(QString::fromLatin1(c.price));
        EXPECT_EQ(enabled(d, "Button1"), c.ok) << c.amount << " / " << c.price;
    }
    // An existing fill-up is shown and may be removed.
    d.Prepare({QStringLiteral("Bensin 95"), QStringLiteral("Diesel")}, std::optional(gasoline95),
              40, 18.5f);
    // The numbers come back with two decimals and a decimal comma, and such text must itself be
    // accepted as input, since Button1 is open without any typing.
    EXPECT_EQ(amount->text(), "40,00");
    EXPECT_EQ(price->text(), "18,50");
    EXPECT_TRUE(enabled(d, "Button1"));
    EXPECT_TRUE(enabled(d, "Button3"));
}

TEST(TripEditDialogs, ManualFillUpListsTheTripsOfTheDayAndSumsVolumeTimesPrice)
{
    TForm38 d;
    std::vector<FillUpTrip> trips {{encodeDateTime(2024, 3, 1, 8), QStringLiteral("Hem")},
                                   {encodeDateTime(2024, 3, 3, 8), QStringLiteral("Kontor")},
                                   {encodeDateTime(2024, 3, 3, 16), QStringLiteral("Lager")}};
    d.Prepare({QStringLiteral("Bensin 95"), QStringLiteral("Diesel")}, trips);
    auto* times = child<QComboBox>(d, "ComboBox1");
    // The dialog starts on the day of the last trip, 3 March, which has two of the three trips;
    // the first of them, "Kontor", is selected.
    EXPECT_EQ(times->count(), 2);
    EXPECT_EQ(child<QLabel>(d, "Label10")->text(), "Kontor");
    child<QComboBox>(d, "ComboBox2")->setCurrentIndex(0);
    child<QLineEdit>(d, "Edit1")->setText("40");
    child<QLineEdit>(d, "Edit2")->setText("18,50");
    EXPECT_TRUE(enabled(d, "Button1"));
    // 40 times 18,50 is 740,00. A price that is no number empties the sum, so no old total is left
    // standing.
    EXPECT_EQ(child<QLineEdit>(d, "Edit3")->text(), "740,00");
    times->setCurrentIndex(1);
    // index counts in the whole trip vector, not in the day's list: row 1 of 3 March is trip 2,
    // because the trip of 1 March comes before it.
    EXPECT_EQ(d.index, 2u);
    child<QLineEdit>(d, "Edit2")->setText("dyrt");
    EXPECT_FALSE(enabled(d, "Button1"));
    EXPECT_TRUE(child<QLineEdit>(d, "Edit3")->text().isEmpty());
    // A day without trips.
    child<QDateEdit>(d, "DateTimePicker1")->setDate(QDate(2024, 3, 2));
    EXPECT_FALSE(enabled(d, "ComboBox1"));
    EXPECT_FALSE(enabled(d, "Edit1"));
    EXPECT_FALSE(enabled(d, "Button1"));
}

// The "Klockslag" list shows a time of day as the grids do, with no time zone after it, in
// winter and in summer alike.
TEST(TripEditDialogs, ManualFillUpTimesShowNoTimeZone)
{
    TForm38 d;
    const std::vector<FillUpTrip> trips {{encodeDateTime(2024, 1, 15, 7, 26), QStringLiteral("Hem")},
                                         {encodeDateTime(2024, 7, 15, 16, 5, 9), QStringLiteral("Kontor")}};
    d.Prepare({QStringLiteral("Bensin 95")}, trips);
    d.show();
    auto* times = child<QComboBox>(d, "ComboBox1");
    auto* day = child<QDateEdit>(d, "DateTimePicker1");
    // One trip on each side of the change to summer time. Setting the date refills the list, which
    // then holds that day's single trip.
    for (const auto& [date, shown] : {std::pair {QDate(2024, 1, 15), "07:26:00"}, {QDate(2024, 7, 15), "16:05:09"}}) {
        day->setDate(date);
        ASSERT_EQ(times->count(), 1);
        EXPECT_EQ(times->itemText(0).toStdString(), shown);
        // The item text is only what the list stores; the closed box may draw something else, so
        // the drawn text is compared too. toStdString makes both checks compare characters with
        // the C string.
        EXPECT_EQ(test::DrawnTextIn(test::DrawnTexts(*times), times->rect()).toStdString(), shown);
    }
}

TEST(TripEditDialogs, TimeDialogAcceptsOnlyTimesWithinItsLimitsBothIncluded)
{
    TForm47 d;
    const double lower = encodeDateTime(2024, 3, 1, 8, 0, 0);
    const double upper = encodeDateTime(2024, 3, 1, 9, 0, 0);
    d.Prepare(encodeDateTime(2024, 3, 1, 8, 30, 0), lower, upper);
    EXPECT_TRUE(enabled(d, "Button1"));
    EXPECT_FALSE(enabled(d, "DateEdit1"));  // both limits on one day
    auto* time = child<QTimeEdit>(d, "TimeEdit1");
    // Exactly the upper limit is accepted and one second later is not; the lower limit is tried in
    // the same way. Times are fractions of a day, where a second is about 0.0000116, so the
    // picker's 09:00:00 must still count as equal to the limit.
    time->setTime(QTime(9, 0, 0));
    EXPECT_TRUE(enabled(d, "Button1"));
    time->setTime(QTime(9, 0, 1));
    EXPECT_FALSE(enabled(d, "Button1"));
    time->setTime(QTime(8, 0, 0));
    EXPECT_TRUE(enabled(d, "Button1"));
    time->setTime(QTime(7, 59, 59));
    EXPECT_FALSE(enabled(d, "Button1"));
}

TEST(TripEditDialogs, PayStationDialogNeedsAStationAndKeepsTheTimeOnTheTrip)
{
    TForm49 d;
    const double start = encodeDateTime(2024, 3, 1, 8), end = encodeDateTime(2024, 3, 1, 9);
    std::vector<InBetweenBetalStopStruct> stops(2);
    stops[0].Name = QStringLiteral("Norra");
    stops[0].Tid = encodeDateTime(2024, 3, 1, 8, 20);
    stops[0].DistanceBefore = 4000;
    stops[1].Name = QStringLiteral("Södra");
    d.Prepare(stops, start, end, QStringLiteral("Hem"), QStringLiteral("Kontor"), 12000);
    EXPECT_FALSE(enabled(d, "Button2"));
    auto* picker = child<QDateTimeEdit>(d, "DateTimePicker1");
    // Ten minutes past the trip's end: the picker is pulled back to 09:00, and moving the time
    // does not stand in for choosing a station.
    picker->setDateTime(toQDateTime(end).addSecs(600));
    EXPECT_EQ(picker->dateTime(), toQDateTime(end));
    EXPECT_FALSE(enabled(d, "Button2"));
    child<QComboBox>(d, "ComboBox1")->setCurrentIndex(0);
    EXPECT_TRUE(enabled(d, "Button2"));
    // The station's DistanceBefore, 4000 m, beside the length of the whole trip, 12000 m.
    EXPECT_EQ(child<QLabel>(d, "Label10")->text(), "4,0km");
    EXPECT_EQ(child<QLabel>(d, "Label12")->text(), "12,0km");
    picker->setDateTime(toQDateTime(stops[0].Tid).addSecs(60));
    // chosenTime follows the picker, now at 08:21, not the station's own 08:20. Both are in days,
    // so they are turned into whole seconds before comparing; the raw fractions could differ in
    // their last bits.
    EXPECT_DOUBLE_EQ(std::round(d.chosenTime() * 86400), std::round(stops[0].Tid * 86400) + 60);
}

TEST(TripEditDialogs, InsertDialogWithoutAReferencePlaceStillOffersEveryPlace)
{
    // The trip before the marked one ended where no place covers it.
    const std::vector<PlacesStruct> places {place("A", 57.70f), place("B", 57.80f), place("C", 57.90f)};
    InsertGaps g;
    g.BeforeMin = encodeDateTime(2024, 3, 1, 8);
    g.BeforeMax = encodeDateTime(2024, 3, 1, 12);
    g.BeforeDistance = 5000;
    g.firstStartPlace = 1;
    TForm19 d;
    // The last two arguments are the known start and end place as indexes into places, -1 for
    // none. With only B known, the distances are measured from B.
    d.Prepare(places, g, Placement::Before, 15, -1, 1);
    auto* from = child<QComboBox>(d, "ComboBox1");
    ASSERT_EQ(from->count(), 3);  // within 15 km of the end place B, nearest first
    EXPECT_EQ(from->itemText(0), "B");
    // A lies 0.1 degree from B, about 11.1 km and inside the limit of 15. B itself comes first and
    // carries no distance.
    EXPECT_TRUE(from->itemText(1).startsWith("A 11,1")) << from->itemText(1).toStdString();
    // Neither end covered by a place: every place, in register order, without distances.
    d.Prepare(places, g, Placement::Before, 15, -1, -1);
    EXPECT_EQ(from->count(), 3);
    EXPECT_EQ(from->itemText(0), "A");
    EXPECT_FALSE(enabled(d, "Button1"));  // no end place chosen
    // Both lists are now in register order, so index 2 is C and index 1 is B.
    child<QComboBox>(d, "ComboBox2")->setCurrentIndex(2);
    from->setCurrentIndex(1);
    EXPECT_TRUE(enabled(d, "Button1")) << d.choice().start << " " << d.choice().slut;
    // B and C are about 11.1 km apart, and a trip of 5 km cannot join them, so the distance closes
    // Button1 although both places are chosen.
    child<QDoubleSpinBox>(d, "SpinBox1")->setValue(5);  // shorter than B..C
    EXPECT_FALSE(enabled(d, "Button1"));
}

}  // namespace trip_edit_dialogs_test
