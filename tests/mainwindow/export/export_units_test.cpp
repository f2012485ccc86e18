// Export pieces without a window: file names, clipboard text, KML circles and places, print pages.

#include "mainwindow/export/grid_export.h"
#include "mainwindow/export/kml_export.h"
#include "mainwindow/export/print_layout.h"
#include "journal/records/text_field.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace resbok;

namespace {

// A model of `rows` rows and three columns "A", "B", "C" with cells "r<row>c<column>".
std::unique_ptr<QStandardItemModel> table(int rows)
{
    // Cell texts count rows from 1 and columns from 0, so the top left cell is r1c0. A row's
    // number thus equals its index in a displayed grid, where row 0 is the header. The model owns
    // the items it is given.
    auto model = std::make_unique<QStandardItemModel>(rows, 3);
    model->setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            model->setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r + 1).arg(c)));
    return model;
}

// KmlCircle ends its text with a blank. Skipping empty parts keeps that blank from counting as a
// 37th point.
QStringList circlePoints(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(GridExport, XlsExtensionReplacesTheChosenOne)
{
    // Only what follows the last dot of the file name counts as an extension: resa.2024.csv keeps
    // its .2024, a dot in a folder name is left alone, and a leading dot belongs to the name, so
    // .dold gains .xls.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/resa.txt", "/a/b/resa.xls"}, {"/a/b/resa", "/a/b/resa.xls"}, {"/a/b.c/resa", "/a/b.c/resa.xls"},
        {"/a/resa.2024.csv", "/a/resa.2024.xls"}, {"/a/resa.xls", "/a/resa.xls"}, {"/a/.dold", "/a/.dold.xls"}};
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(WithXlsExtension(QString::fromUtf8(chosen)), QString::fromUtf8(written)) << chosen;
}

TEST(GridExport, ClipboardTextFollowsTheShownColumnsAndTheSelection)
{
    auto model = table(8);
    // Model row 5 is the one labelled r6, and its column 1 stands last in the order chosen below,
    // so its line ends with a tab and nothing after it.
    model->setItem(5, 1, new QStandardItem());  // an empty cell keeps its tabs
    // The list gives the model's columns in display order, hence C, A, B.
    const DisplayedGrid grid(model.get(), {2, 0, 1});
    // Row 0 is the header and is copied even though the range starts at 5, so three selected rows
    // give four lines.
    EXPECT_EQ(GridClipboardText(grid, 5, 7),
              QStringLiteral("C\tA\tB\r\nr5c2\tr5c0\tr5c1\r\nr6c2\tr6c0\t\r\nr7c2\tr7c0\tr7c1\r\n"));
    // A range that includes the header row must not write it twice.
    EXPECT_EQ(GridClipboardText(grid, 0, 1), QStringLiteral("C\tA\tB\r\nr1c2\tr1c0\tr1c1\r\n"));
    // Without a range the whole grid is copied: the header and 8 rows make 9 line ends.
    EXPECT_EQ(GridClipboardText(grid).count(QStringLiteral("\r\n")), 9);
}

TEST(KmlExport, CircleCoordinates)
{
    // Radius 0: 36 times the centre.
    const QStringList still = circlePoints(KmlCircle(57.7f, 11.97f, 0));
    ASSERT_EQ(still.size(), 36);
    // Latitude goes in first, but KML wants longitude first, followed by the height.
    for (const QString& p : still)
        EXPECT_EQ(p, QStringLiteral("11.97000,57.70000,0"));
    EXPECT_TRUE(KmlCircle(57.7f, 11.97f, 0).endsWith(QStringLiteral(",0 ")));

    // 100 m at latitude 60: 0.00090 degrees north, about twice that east.
    const QStringList ring = circlePoints(KmlCircle(60.0f, 15.0f, 100));
    // The points lie 10 degrees apart, starting in the north and turning east, so index 9 is due
    // east and 18 due south. A degree of latitude is about 111 km, which makes 100 m 0.00090
    // degrees. At latitude 60 a degree of longitude is half as long, so the same distance takes
    // 0.00180.
    ASSERT_EQ(ring.size(), 36);
    EXPECT_EQ(ring[0], QStringLiteral("15.00000,60.00090,0"));
    EXPECT_EQ(ring[9], QStringLiteral("15.00180,60.00000,0"));
    EXPECT_EQ(ring[18], QStringLiteral("15.00000,59.99910,0"));
}

TEST(KmlExport, PlacesAsStyledCircles)
{
    std::vector<PlacesStruct> places(2);
    places[0].lat = 57.5f;
    places[0].lon = 12.25f;
    places[0].radius = 150;
    places[0].travel_type = t_home;
    // The name holds characters that are markup in XML. Read back unchanged, it proves that they
    // were escaped.
    StrToWchar(places[0].place_name, QStringLiteral("Hemma & <borta>"));
    // This place gets a type but no name, and must still write a name element, an empty one, so
    // that names and places stay paired.
    places[1].travel_type = t_tax;
    const QByteArray kml = PlacesKml(places);

    QXmlStreamReader xml(kml);
    QStringList styles, names, urls, descriptions;
    // Counts the coordinate lists that have exactly 36 points, which is one full circle per place.
    int rings = 0;
    // readElementText consumes an element up to its end tag, so the loop goes on with what follows
    // it. That works because the elements read this way hold nothing but text.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        EXPECT_EQ(xml.namespaceUri(), QStringLiteral("http://earth.google.com/kml/2.0"));
        if (xml.name() == QStringLiteral("Style"))
            styles << xml.attributes().value(QStringLiteral("id")).toString();
        else if (xml.name() == QStringLiteral("name"))
            names << xml.readElementText();
        else if (xml.name() == QStringLiteral("styleUrl"))
            urls << xml.readElementText();
        else if (xml.name() == QStringLiteral("description"))
            descriptions << xml.readElementText();
        else if (xml.name() == QStringLiteral("coordinates"))
            rings += circlePoints(xml.readElementText()).size() == 36;
    }
    // A syntax error also ends the loop above, so it has to be ruled out before the collected
    // lists mean anything.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // All eight styles are written, although the two places use just Home and Tax.
    EXPECT_EQ(styles, (QStringList {"Buisness", "Private", "Ignore", "Ask", "Auto", "Home", "Work", "Tax"}));
    EXPECT_EQ(names, (QStringList {QStringLiteral("Hemma & <borta>"), QString()}));
    EXPECT_EQ(urls, (QStringList {"#Home", "#Tax"}));
    // The description uses a decimal comma for the reader, while the coordinates keep the decimal
    // point that KML requires.
    EXPECT_EQ(descriptions[0], QStringLiteral("Lat: 57,50000 Lon: 12,25000 Radie: 150 Restyp: Bostad"));
    EXPECT_EQ(rings, 2);
}

TEST(PrintLayout, HeadingTexts)
{
    EXPECT_EQ(IncludedTypesText(true, true, true), QStringLiteral("Tjänst, Privat, Arbetsresa"));
    EXPECT_EQ(IncludedTypesText(false, true, false), QStringLiteral("Privat"));
    EXPECT_EQ(IncludedTypesText(false, false, false), QString());
    // Three flags are followed by the three distances in metres. The private distance of 1 is left
    // out because its flag is false, and a negative total keeps its sign.
    EXPECT_EQ(PeriodDistancesText(true, false, true, 12345, 1, -2500),
              QStringLiteral("Tjänst: 12,35km, Arbetsresa: -2,50km"));
    // The first page holds 42 rows and the following ones 47, so 42 + 47 = 89 rows still fit on
    // two pages and the 90th starts a third. No rows means no pages.
    for (auto [rows, pages] : {std::pair {0, 0}, {1, 1}, {42, 1}, {43, 2}, {89, 2}, {90, 3}})
        EXPECT_EQ(PrintPageCount(rows), pages) << rows;
}

TEST(PrintLayout, PagesRepeatTheHeaderAndSplitAfter42And47Rows)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    // These two counts lie on either side of the step from two pages to three.
    for (int rows : {89, 90}) {
        auto model = table(rows);
        {
            // The inner scope ends the painter first and then the writer, which completes the PDF
            // before pdftotext reads it.
            QPdfWriter writer(pdf);
            writer.setPageOrientation(QPageLayout::Landscape);
            writer.setResolution(1200);
            QPainter painter(&writer);
            std::vector<std::pair<int, int>> started;
            ASSERT_TRUE(PrintDisplayedGrid(writer, painter, DisplayedGrid(model.get(), {0, 1, 2}, {1, 2, 1}),
                                           {QStringLiteral("Körjournal"), QStringLiteral("rad 1"), QStringLiteral("rad 2"), {}, {}},
                                           [&](int p, int n) { started.emplace_back(p, n); }));
            // The last progress report must name the final page out of the total: (2, 2) for 89
            // rows and (3, 3) for 90.
            EXPECT_EQ(started.back(), std::make_pair(PrintPageCount(rows), PrintPageCount(rows)));
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(60000));
        // pdftotext ends a page with a form feed, so splitting there gives one text per page, and
        // the empty rest after the last one is dropped.
        const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_GE(pages.size(), 2);
        EXPECT_TRUE(pages[0].contains(QStringLiteral("r42c1")));
        EXPECT_FALSE(pages[0].contains(QStringLiteral("r43c1")));
        EXPECT_TRUE(pages[1].contains(QStringLiteral("r43c1")));
        EXPECT_TRUE(pages[1].contains(QStringLiteral("r89c1")));
        // No cell or heading text contains a capital B, so this can only be the repeated column
        // title.
        EXPECT_TRUE(pages[1].contains(QStringLiteral("B")));
        EXPECT_TRUE(pages[1].contains(QStringLiteral("Sida 2 av %1").arg(PrintPageCount(rows))));
        if (rows == 90) {
            EXPECT_TRUE(pages.size() >= 3 && pages[2].contains(QStringLiteral("r90c1")));
        }
    }
}

TEST(PrintLayout, EachColumnOnPaperHoldsItsLongestTextAndTheRestKeepTheirShares)
{
    // The trip grid's type column is narrow on screen; "Arbetsresa" and the bold title must fit
    // on paper, the other columns keep their on-screen proportions of what is left.
    QStandardItemModel model(2, 4);
    model.setHorizontalHeaderLabels({QStringLiteral("Restyp"), QStringLiteral("Körsträcka"), QStringLiteral("Startpunkt"),
                                     QStringLiteral("Ärende")});
    const QString texts[2][4] = {{QStringLiteral("Arbetsresa"), QStringLiteral("12,35"), QStringLiteral("Storgatan 1"),
                                  QStringLiteral("Kund")},
                                 {QStringLiteral("Tjänst"), QStringLiteral("1,20"), QStringLiteral("Lager"), QString()}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            model.setItem(r, c, new QStandardItem(texts[r][c]));
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath(QStringLiteral("w.pdf")));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setResolution(1200);
    // The table takes 96 percent of the page width. This is the total that the column widths must
    // add up to.
    const double W = writer.width() * 0.96;
    const double R = 0.02 * writer.height() * 0.99;
    auto font = [&](bool bold) {
        QFont f(QStringLiteral("Verdana"));
        f.setPixelSize(int(0.48 * R));
        f.setBold(bold);
        // The metrics are taken for the PDF writer, so that the text widths are in the same units
        // as the column widths they are compared with.
        return QFontMetricsF(f, &writer);
    };
    // A column needs a margin of 0.0025 of the table width on both sides of its text.
    const double inset = 2 * 0.0025 * W;

    const std::vector<double> widths = PrintColumnWidths(writer, DisplayedGrid(&model, {0, 1, 2, 3}, {40, 60, 250, 250}), W);
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_GE(widths[0], font(false).horizontalAdvance(QStringLiteral("Arbetsresa")) + inset);
    EXPECT_GE(widths[1], font(true).horizontalAdvance(QStringLiteral("Körsträcka")) + inset);
    EXPECT_NEAR(widths[0] + widths[1] + widths[2] + widths[3], W, W * 1e-6);
    // The last two columns are equally wide on screen, 250 each, so they must share what is left
    // equally.
    EXPECT_NEAR(widths[2], widths[3], W * 1e-6);

    // Columns wide enough on screen keep exactly their screen proportions.
    const std::vector<double> even = PrintColumnWidths(writer, DisplayedGrid(&model, {0, 1, 2, 3}, {300, 300, 300, 600}), W);
    // The screen widths add up to 1500, so 300 of them is a fifth of the table and 600 is two
    // fifths.
    EXPECT_NEAR(even[0], W / 5, W * 1e-6);
    EXPECT_NEAR(even[3], 2 * W / 5, W * 1e-6);
}
