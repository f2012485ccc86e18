/*
 * Tests the logic behind a grid of places and the adjustment of a place's radius, without any
 * window. Columns are passed as numbers, and a number means the same field whether the grid sorts,
 * edits or shows it. The grid tests cover sorting, storing an edited cell, the texts shown and the
 * choice of rows to measure. The radius tests work on a list with one entry per place, parallel to
 * a list of radii: inclusion is worked out for a radius first, and marks for removal count only
 * for places inside it.
 */
#include "journal/records/date_time.h"
#include "journal/places/place_editor.h"
#include "journal/records/text_field.h"

#include <QLocale>

#include <random>

#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace place_editor_test {

using namespace resbok;

namespace {

PlacesStruct place(float lat, float lon, int radius, const QString& name = {}, t_type type = t_auto)
{
    PlacesStruct p;
    p.lat = lat;
    p.lon = lon;
    p.radius = radius;
    p.travel_type = type;
    StrToWchar(p.place_name, name);
    return p;
}

QStringList names(const std::vector<PlacesStruct>& places)
{
    QStringList out;
    for (const PlacesStruct& p : places)
        out << WcharToStr(p.place_name);
    return out;
}

} // namespace

TEST(PlaceEditor, SortsEachKindOfColumnAscending)
{
    // The values are chosen so that each sorted column gives a different order. The same vector is
    // sorted again and again, so a sort that did nothing would leave the previous order and fail.
    std::vector<PlacesStruct> places {place(58, 12, 300, "apotek", t_home), place(57, 14, 100, "Zoo", t_buisness),
                                      place(59, 11, 200, "Bad", t_work), place(56, 13, 50, "bil", t_private)};
    SortPlaces(places, 4);   // by code units: capitals before small letters
    EXPECT_EQ(names(places), (QStringList {"Bad", "Zoo", "apotek", "bil"}));
    SortPlaces(places, 0);
    EXPECT_EQ(names(places), (QStringList {"bil", "Zoo", "apotek", "Bad"}));
    SortPlaces(places, 2);
    EXPECT_EQ(names(places), (QStringList {"bil", "Zoo", "Bad", "apotek"}));
    // Bad has the type t_work, shown as Arbete, and still comes last of the four.
    SortPlaces(places, 3);   // by the code, not by the text
    EXPECT_EQ(names(places), (QStringList {"Zoo", "bil", "apotek", "Bad"}));

    // A larger set comes out sorted whatever its start.
    std::vector<PlacesStruct> many;
    // 37 and 101 share no factor, so the radii are 1 to 101, each once, in scrambled order: 1, 38,
    // 75, 11 and so on.
    for (int i = 0; i < 101; ++i)
        many.push_back(place(57, 12, (i * 37) % 101 + 1));
    SortPlaces(many, 2);
    // Written as i + 1 < size because size - 1 would wrap round for an empty vector.
    for (std::size_t i = 0; i + 1 < many.size(); ++i)
        ASSERT_LE(many[i].radius, many[i + 1].radius);
}

TEST(PlaceEditor, RadiusCellTakesWholeOrRoundedNumbersAndRefusesTheRest)
{
    struct Case {
        QString text;
        bool refused;
        int stored;
    };
    // Comma and point both work as decimal sign, and 120,6 is stored as 121. "inf" has a row of
    // its own because Qt can read it as a number, so a failed parse alone would not stop it. The
    // last row is accepted but changes nothing.
    const Case cases[] {{" 250 ", false, 250}, {"120,6", false, 121}, {"120.4", false, 120}, {"0", true, 100},
                        {"abc", true, 100}, {"-5", true, 100}, {"50001", true, 100}, {"inf", true, 100},
                        {"100", false, 100}};
    for (const Case& c : cases) {
        PlacesStruct p = place(57, 12, 100);
        const PlaceCellEdit edit = CommitPlaceCell(p, 2, c.text);
        EXPECT_EQ(edit.refused, c.refused) << c.text.toStdString();
        EXPECT_EQ(p.radius, c.stored) << c.text.toStdString();
        // The place starts at 100, so a stored value other than 100 is the same as a change.
        EXPECT_EQ(edit.changed, c.stored != 100) << c.text.toStdString();
        // The cell shows what is stored and not what was typed, so a refused text falls back to
        // 100.
        EXPECT_EQ(edit.shown, QString::number(c.stored));
    }
}

TEST(PlaceEditor, TextAndTypeCellsStoreOnlyWhatChangedAndCutToTheField)
{
    PlacesStruct p = place(57, 12, 100, "Kontor");
    EXPECT_FALSE(CommitPlaceCell(p, 4, "Kontor").changed);
    EXPECT_TRUE(CommitPlaceCell(p, 7, "41138").changed);
    EXPECT_EQ(WcharToStr(p.zip), "41138");
    // Forty letters are cut to what the field holds, and the edit is not refused.
    const PlaceCellEdit longZip = CommitPlaceCell(p, 7, QString(40, 'x'));
    EXPECT_TRUE(longZip.changed);
    EXPECT_EQ(WcharToStr(p.zip).size(), 15);   // 16 units with the closing NUL
    EXPECT_TRUE(CommitPlaceCell(p, 11, "Kundbesök").changed);
    EXPECT_EQ(WcharToStr(p.purpose), "Kundbesök");
    // The type column takes its value from the last argument and ignores the text; 5 is a known
    // type and 7 is not.
    EXPECT_TRUE(CommitPlaceCell(p, 3, {}, 5).changed);
    EXPECT_EQ(p.travel_type, t_home);
    EXPECT_TRUE(CommitPlaceCell(p, 3, {}, 7).refused);
    EXPECT_TRUE(CommitPlaceCell(p, 0, "12").refused);   // the position is not edited in the grid
    // Column 10 shows a text put together from scope and dates, so there is no single field to
    // store it in.
    EXPECT_TRUE(CommitPlaceCell(p, 10, "x").refused);
}

TEST(PlaceEditor, KeysAndTexts)
{
    EXPECT_EQ(PlaceKeyTravelType(QChar('b')), t_home);
    EXPECT_EQ(PlaceKeyTravelType(QChar('R')), t_work);
    EXPECT_EQ(PlaceKeyTravelType(QChar('f')), t_ask);
    EXPECT_FALSE(PlaceKeyTravelType(QChar('x')));

    // The default locale applies to the whole process and gives the decimal comma expected below,
    // so it must be set before the texts are made.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    PlacesStruct p = place(57.708870f, 11.974560f, 100, {}, t_work);
    EXPECT_EQ(PlaceCellText(p, 0, {}), "57,70887");
    EXPECT_EQ(PlaceCellText(p, 3, {}), "Arbete");
    // An end date of 2999-12-31 leaves the dates out of the text, while the space after the scope
    // stays.
    p.ValidTo = encodeDateTime(2999, 12, 31);
    EXPECT_EQ(PlaceCellText(p, 10, {}), "Alla ");
    p.ValidFor = placescope::Group;
    p.Category = 3;
    p.ValidFrom = encodeDateTime(2024, 1, 1);
    // The period ends in the last millisecond of the day, so rounding the time up would show 1
    // July.
    p.ValidTo = encodeDateTime(2024, 6, 30, 23, 59, 59, 999);
    PlaceValidityNames names;
    // Only category 3 has a name here, so "Buss" in the result proves that the category of the
    // place was passed on.
    names.group = [](std::uint8_t c) { return c == 3 ? QStringLiteral("Buss") : QString(); };
    EXPECT_EQ(PlaceValidityText(p, names), "Buss 2024-01-01 -. 2024-06-30");
}

// A grid that fits its columns to the whole register measures only the rows widestRows gives:
// the widest cell of every column is among them, measured with a font whose digits share one
// width (as the grid's fonts do) and whose letters do not.
TEST(PlaceEditor, TheWidestCellOfEachColumnIsAmongTheRowsToMeasure)
{
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    // Letters differ in width so that the longest text need not be the widest: "WW" takes 24 and
    // "iiiii" only 15. A choice of rows by length alone would fail.
    const auto advance = [](char16_t c) -> double {
        if (c >= u'0' && c <= u'9')
            return 6;
        switch (c) {
        case u'W': case u'M': case u'Ö': return 12;
        case u'i': case u'l': case u',': case u'.': return 3;
        case u' ': case u'-': return 4;
        default: return 7;
        }
    };
    const auto width = [&](const QString& text) {
        double w = 0;
        for (QChar c : text)
            w += advance(c.unicode());
        return w;
    };
    // The fixed seed makes a failure come back on the next run with the same build.
    std::mt19937 rng(7);
    // Gives 0 to n - 1, so n must be at least 1.
    const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    const QString letters = QStringLiteral("WMÖilabcdeö ,.-");
    // The length runs from 0 to the given longest, so empty cells occur too.
    const auto text = [&](int longest) {
        QString t;
        for (int n = pick(longest + 1); n > 0; --n)
            t += letters[pick(int(letters.size()))];
        return t;
    };
    std::vector<PlacesStruct> places;
    for (int i = 0; i < 400; ++i) {
        // Gives latitudes from -90.00 to 89.99, longitudes from -180.00 to 179.99 and radii from 1
        // to 50000, so minus signs and differing digit counts take part in the widths.
        PlacesStruct p = place(float(pick(18000) - 9000) / 100.0f, float(pick(36000) - 18000) / 100.0f, 1 + pick(50000));
        StrToWchar(p.place_name, text(30));
        StrToWchar(p.description, text(40));
        StrToWchar(p.address, text(20));
        StrToWchar(p.zip, text(6));
        StrToWchar(p.city, text(12));
        StrToWchar(p.country, text(8));
        StrToWchar(p.purpose, text(25));
        p.ValidFor = std::uint8_t(pick(3));
        p.Category = std::uint8_t(pick(3));
        p.ID_Number = std::uint64_t(pick(3));
        // About half the places get dates of their own and the rest keep the default validity.
        // Days stop at 28 so that every month has them.
        if (pick(2)) {
            p.ValidFrom = encodeDateTime(2024, 1 + pick(12), 1 + pick(28));
            p.ValidTo = p.ValidFrom + 1 + pick(400);
        }
        places.push_back(p);
    }
    PlaceValidityNames names;
    // The names grow with the number, by wide letters for groups and narrow ones for journals, so
    // the widest validity text depends on what a place refers to and not only on its dates.
    names.group = [](std::uint8_t c) -> QString { return QStringLiteral("Grupp ") + QString(c + 1, QLatin1Char('W')); };
    names.journal = [](std::uint64_t id) -> QString { return QStringLiteral("Bil ") + QString(int(id) + 1, QLatin1Char('i')); };
    const PlaceGridRows rows(places, names);

    // The second argument is a column to leave out, and its list comes back empty.
    const auto widest = rows.widestRows(advance, 3);
    for (int column = 0; column < kPlaceColumns; ++column) {
        if (column == 3)
            continue;  // the travel types: every name is measured
        // Finds the widest cell the slow way, by measuring every row, as the answer to compare
        // with.
        std::size_t widestRow = 0;
        for (std::size_t r = 1; r < rows.size(); ++r)
            if (width(rows.cellText(r, column)) > width(rows.cellText(widestRow, column)))
                widestRow = r;
        const auto& candidates = widest[static_cast<std::size_t>(column)];
        double found = 0;
        for (std::size_t r : candidates)
            found = std::max(found, width(rows.cellText(r, column)));
        // Widths are compared and not row numbers, because another row with an equally wide cell
        // serves just as well.
        EXPECT_EQ(found, width(rows.cellText(widestRow, column)))
            << "column " << column << ": " << rows.cellText(widestRow, column).toStdString();
        EXPECT_LE(candidates.size(), 18u) << column;  // a few rows, not the register
    }
    EXPECT_TRUE(widest[3].empty());
    // With no places there must be no candidate at all, since even row 0 would be outside the
    // register.
    EXPECT_TRUE(PlaceGridRows({}, names).widestRows(advance, 3)[4].empty());
}

TEST(PlaceEditor, RadiusAdjustmentErasesOnlyPlacesStillInsideAndMarkedForRemoval)
{
    // Centre, a small place 200 m away, another 500 m away.
    const std::vector<PlacesStruct> places {place(57.70000f, 12.0f, 100), place(57.70180f, 12.0f, 50),
                                            place(57.70450f, 12.0f, 50)};
    // The second argument is the row being adjusted; distances are measured from it, and it is
    // never a neighbour of itself.
    std::vector<PlacesAdjustStruct> list = FillPlacesAdjustList(places, 0);
    const std::vector<std::int32_t> radii = PlaceRadii(places);
    EXPECT_NEAR(list[1].Distance, 200, 2);
    // 600 takes in both: the farther place reaches to about 500 + 50 = 550 m. At 300 only the
    // nearer one fits, reaching to 250 m.
    MarkIncludedPlaces(list, radii, 0, 600);
    EXPECT_TRUE(list[1].Included && list[2].Included);
    EXPECT_FALSE(list[0].Included);
    SetPlaceRemoved(list[1], true);
    SetPlaceRemoved(list[2], true);
    // The result holds row numbers in the register, not positions among the neighbours.
    EXPECT_EQ(PlacesToErase(list, 0), (std::vector<std::uint32_t> {1, 2}));

    // A smaller radius takes the far one out of the circle: it is kept, not erased unseen.
    MarkIncludedPlaces(list, radii, 0, 300);
    EXPECT_FALSE(list[2].Included);
    EXPECT_TRUE(list[2].Keep);
    EXPECT_FALSE(list[2].Remove);
    EXPECT_EQ(PlacesToErase(list, 0), (std::vector<std::uint32_t> {1}));
    SetPlaceRemoved(list[2], true);   // a place outside cannot be marked
    EXPECT_FALSE(list[2].Remove);
}

TEST(PlaceEditor, GrowingAndShrinkingStepFromNeighbourToNeighbour)
{
    // Neighbours 150 m (radius 50) and 400 m (radius 100) away from a place of radius 100.
    std::vector<PlacesAdjustStruct> list(3);
    // Only distances and radii matter for the steps, so the list is filled by hand and the place
    // itself keeps entry 0.
    list[1].Distance = 150;
    list[2].Distance = 400;
    const std::vector<std::int32_t> radii {100, 50, 100};
    // The next radius is one metre past the far edge of the nearest place not yet inside: 150 + 50
    // + 1 = 201, and after that 400 + 100 + 1 = 501.
    EXPECT_EQ(GrowRadius(list, radii, 0, 100), 201.0);
    EXPECT_TRUE(list[1].Included);
    EXPECT_EQ(GrowRadius(list, radii, 0, 201), 501.0);
    EXPECT_TRUE(list[2].Included);
    // With every neighbour inside there is no next step, and the result is empty instead of the
    // same radius again.
    EXPECT_FALSE(GrowRadius(list, radii, 0, 501));
    SetPlaceRemoved(list[2], true);
    // Shrinking stops one metre short of the outermost place's far edge, 400 + 100 - 1 = 499. That
    // releases this place only, since the other reaches no farther than 200.
    EXPECT_EQ(ShrinkRadius(list, radii, 0, 501), 499.0);
    EXPECT_FALSE(list[2].Included);
    EXPECT_FALSE(list[2].Remove);   // released, so kept
    EXPECT_TRUE(list[1].Included);
    // Long distances are given in kilometres with two decimals and short ones in whole metres,
    // each with the unit right after the number.
    EXPECT_EQ(AdjustListText("Kiosken", 1234.5f), "Kiosken, avstånd: 1,23km");
    EXPECT_EQ(AdjustListText("Kiosken", 150.4f), "Kiosken, avstånd: 150meter");
}

}  // namespace place_editor_test
