// The main window at its default size as a user first meets it, with no journal yet and with a
// full one: no grid title, no text of a row in view, no status-bar text and no group title of
// the left column is cut.
#include "form_fixture.h"
#include "journal/places/places_file.h"
#include "journal/records/journal_file.h"
#include "mainwindow/grid/grid_settings.h"
#include "platform/settings_store.h"
#include "support/journal_fixture/byte_put.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/journal_fixture/places_bytes.h"
#include "support/window/drawn_texts.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace window_texts_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0xB7;
const QString kStreet = QStringLiteral("Storgatan 1, 411 38 Göteborg");

QString cutLine(const QString& where, const QString& text, int need, int room)
{
    return QStringLiteral("%1 \"%2\" (%3 px in %4)").arg(where, text).arg(need).arg(room);
}

QString cutLine(const QString& where, const QString& shown, const QString& whole)
{
    return QStringLiteral("%1 shows \"%2\" for \"%3\"").arg(where, shown, whole);
}

// Each title, and each text of the rows in view, that its column does not show whole: read from
// what the header and the cells draw (elided or cut by the cell's room, which the grid line
// narrows). A column out of view is scrolled to first, as the user would.
QStringList CutGridTexts(QTableView& grid)
{
    QStringList cut;
    const QAbstractItemModel* model = grid.model();
    QHeaderView* header = grid.horizontalHeader();
    QScrollBar* scroll = grid.horizontalScrollBar();
    const int scrolled = scroll->value();
    const int top = std::max(0, grid.rowAt(0));
    int bottom = grid.rowAt(grid.viewport()->height() - 1);
    if (bottom < 0)
        bottom = model->rowCount() - 1;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        while (header->sectionViewportPosition(c) > 0
               && header->sectionViewportPosition(c) + header->sectionSize(c) > grid.viewport()->width()
               && scroll->value() < scroll->maximum())
            scroll->setValue(scroll->value() + 1);
        while (header->sectionViewportPosition(c) < 0 && scroll->value() > 0)
            scroll->setValue(scroll->value() - 1);
        const QList<DrawnText> titles = DrawnTexts(*header->viewport());
        const QList<DrawnText> cells = DrawnTexts(*grid.viewport());
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        const QString titleShown = DrawnTextIn(
            titles, QRect(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height()));
        if (titleShown.trimmed() != title.trimmed())
            cut << cutLine(grid.objectName() + QStringLiteral(" title"), titleShown, title);
        for (int r = top; r <= bottom; ++r) {
            const QModelIndex index = model->index(r, c);
            const QString text = index.data().toString();
            const QString shown = DrawnTextIn(cells, grid.visualRect(index));
            if (shown.trimmed() != text.trimmed())
                cut << cutLine(QStringLiteral("%1 row %2 \"%3\"").arg(grid.objectName()).arg(r + 1).arg(title), shown,
                               text);
        }
    }
    scroll->setValue(scrolled);
    return cut;
}

// Each status-bar text that its label shows cut, or that lies beyond the bar's right end.
QStringList CutStatusTexts(TForm1& form)
{
    QStringList cut;
    const QStatusBar* bar = form.statusBar();
    for (QLabel* label : {form.StatusText1, form.StatusText2, form.StatusText3}) {
        if (label->text().isEmpty())
            continue;
        const int room = std::min(label->contentsRect().width(), bar->width() - label->geometry().left());
        // What the label draws: the recorder's state may shorten its port's path, never the
        // recorder's name or memory.
        const QString shown = DrawnTextIn(DrawnTexts(*label), label->rect());
        if (label == form.StatusText3) {
            const qsizetype port = label->text().indexOf(QLatin1String(") "));
            if (port > 0 && !shown.endsWith(label->text().mid(port)))
                cut << cutLine(label->objectName(), shown, 0, room);
        } else if (shown != label->text()) {
            cut << cutLine(label->objectName(), shown, label->text());
        }
        const int need = label->fontMetrics().horizontalAdvance(shown);
        if (!label->isVisible() || shown.isEmpty() || need > room)
            cut << cutLine(label->objectName(), label->text(), need, room);
    }
    return cut;
}

// Each group of the left column whose title is cut or which lies partly outside the column's view.
QStringList CutGroups(TForm1& form)
{
    QStringList cut;
    auto* scroll = form.findChild<QScrollArea*>(QStringLiteral("Panel2Scroll"));
    if (!scroll)
        return {QStringLiteral("no Panel2Scroll")};
    const QWidget* view = scroll->viewport();
    for (QGroupBox* box : form.Panel2->findChildren<QGroupBox*>()) {
        if (!box->isVisibleTo(form.Panel2) || box->title().isEmpty())
            continue;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // The whole box in view: its title and every line below it (the quick purposes' five rows).
        const QRect shown(box->mapTo(view, QPoint(0, 0)), box->size());
        const int need = box->fontMetrics().horizontalAdvance(box->title());
        if (!view->rect().contains(shown) || need > title.width() || title.right() > box->width())
            cut << cutLine(box->objectName() + QStringLiteral(" down to y %1 of %2").arg(shown.bottom()).arg(view->height()),
                           box->title(), need, title.width());
    }
    return cut;
}

class WindowTextsTest : public FormTest {
protected:
    // The window at the size the program gives it on a first start (the test screen is smaller).
    std::unique_ptr<TForm1> Window()
    {
        auto form = Started();
        // The poll and the places process would change the grids and the bar while measured.
        form->Timer1->stop();
        form->Timer3->stop();
        form->setGeometry(0, 0, 1452, 972);
        EXPECT_TRUE(WaitFor([&] { return form->width() == 1452 && form->height() == 972; }, 5000));
        return form;
    }

    // The passing note gone, as a second after the last one.
    static void Quiet(TForm1& form)
    {
        form.Timer4->stop();
        form.StatusText1->clear();
        form.AdjustStatusBar();
    }

    static QStringList CutTexts(TForm1& form, std::initializer_list<QTableView*> grids)
    {
        QStringList cut;
        for (QTableView* grid : grids)
            cut << CutGridTexts(*grid);
        return cut << CutStatusTexts(form) << CutGroups(form);
    }

    // Trips over two days at the place "Storgatan 1, 411 38 Göteborg": out through a city pay
    // station and back, a commute typed by hand, an evening trip and the next morning's.
    // Without commute, the last trip is a private one: no trip of the journal is a commute.
    void WriteFullJournal(bool commute = true)
    {
        const float station[] = {57.7205f, 11.98f};
        auto leg = [](double start, double end, float fromLat, float fromLon, float toLat, float toLon,
                      std::uint32_t flags, t_type type) {
            fixture::TripSpec t = fixture::tripAt(start, (end - start) * 1440, 12345.0f);
            t.endTime = end;
            t.startLat = fromLat, t.startLon = fromLon, t.endLat = toLat, t.endLon = toLon, t.flags = flags;
            t.travelType = type;
            t.purpose = QStringLiteral("Kundbesök hos Brastavik AB i Mölndal");
            QByteArray bytes = fixture::tripBytes(t);
            fixture::put(bytes, offsetof(ResbokStruct, travel_type_source), std::uint32_t(t_manual));
            return bytes;
        };
        using fixture::days;
        const QByteArray trips[] = {
            leg(days(2024, 3, 1, 7, 40), days(2024, 3, 1, 8, 10), 57.70f, 11.97f, station[0], station[1],
                1u << rflag::PassageEnd, t_buisness),
            leg(days(2024, 3, 1, 8, 10), days(2024, 3, 1, 8, 40), station[0], station[1], station[0], station[1],
                1u << rflag::Passage | 1u << rflag::PassageEnd, t_buisness),
            leg(days(2024, 3, 1, 8, 40), days(2024, 3, 1, 9, 0), station[0], station[1], 57.71f, 12.00f,
                1u << rflag::Passage, t_buisness),
            leg(days(2024, 3, 1, 18, 41), days(2024, 3, 1, 19, 6), 57.71f, 12.00f, 57.70f, 11.97f, 0, t_private),
            leg(days(2024, 3, 2, 7, 15), days(2024, 3, 2, 8, 0), 57.70f, 11.97f, 57.71f, 12.00f, 0,
                commute ? t_tax : t_private),
        };
        fixture::HeaderSpec h;
        h.id = kId;
        h.name = QStringLiteral("Firmabilen");
        h.numRecords = std::size(trips);
        QByteArray bytes = fixture::headerBytes(h);
        for (const QByteArray& trip : trips)
            bytes += trip;
        ASSERT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + JournalFileName(kId),
                                       fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
    }

    // The register with the place "Storgatan 1, 411 38 Göteborg" the trips start and end at.
    void WritePlaces()
    {
        fixture::PlaceSpec home;
        home.name = kStreet;
        home.description = QStringLiteral("Kontoret vid torget");
        home.address = QStringLiteral("Storgatan 1");
        home.zip = QStringLiteral("411 38");
        home.city = QStringLiteral("Göteborg");
        home.country = QStringLiteral("Sverige");
        home.purpose = QStringLiteral("Möte med styrelsen");
        const QByteArray places = fixture::placesEntry(5248, 1, {fixture::placeBytes(home)});
        ASSERT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + kPlacesFileName,
                                       fixture::zipOf({{QStringLiteral("Places.bin"), places}})));
    }
};

TEST_F(WindowTextsTest, NoJournalYetShowsEveryTitleWhole)
{
    auto form = Window();
    Quiet(*form);
    const QStringList cut = CutTexts(*form, {form->StringGrid1, form->StringGrid2, form->StringGrid3, form->StringGrid4,
                                             form->StringGrid5, form->StringGrid6});
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
}

TEST_F(WindowTextsTest, FullJournalShowsItsTextsWhole)
{
    // The register is there before the window starts: its places process may load it at any
    // tick from then on, and a register written after that load would be taken in only by a later
    // reload.
    WritePlaces();
    auto form = Window();  // the first tick installs the stand-in's pay-station tables
    CloseStatusErrors close(*form);
    WriteFullJournal();  // after the first tick, which would open the folder's only journal
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    form->Journal.ActiveUnit = kId;
    ASSERT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
    form->CheckBox4->setChecked(false);  // passages as rows of their own
    QTableView* trips = form->StringGrid1;
    ASSERT_GE(trips->model()->rowCount(), 5) << form->StatusWindow->Memo1->toPlainText().toStdString();
    trips->selectAll();
    // A recorder attached on a long port path beside the long summary.
    form->StatusText3->setText(
        QStringLiteral("(/tmp/resbok-demo-ThhXlK/recorder/dev/ttyACM0) Kavlon Resbok 1.9 -- Använt "
                       "körjournalsminne: 1,48%, ca 1879 dagar kvar"));
    Quiet(*form);

    // The case is the one asked for: long names, a passage, a commute and a long summary.
    QStringList shown;
    for (int r = 0; r < trips->model()->rowCount(); ++r)
        for (int c = 0; c < trips->model()->columnCount(); ++c)
            shown << trips->model()->index(r, c).data().toString();
    EXPECT_TRUE(shown.contains(kStreet)) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Arbetsresa")));
    EXPECT_TRUE(shown.filter(QStringLiteral("Tingstadstunneln ")).size() > 0) << shown.join(" | ").toStdString();
    EXPECT_TRUE(form->StatusText2->text().contains(QStringLiteral("Stopptid: "))) << form->StatusText2->text().toStdString();

    // The fit of a journal's first rows runs one column per event-loop turn.
    QStringList cut;
    WaitFor([&] { return (cut = CutTexts(*form, {trips})).isEmpty(); }, 5000);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();

    for (QWidget* sheet : {form->PlacesSheet, form->PaySheet}) {
        form->PageControl1->setCurrentWidget(sheet);
        QTableView* grid = sheet->findChild<QTableView*>();
        ASSERT_NE(grid, nullptr);
        ASSERT_GT(grid->model()->rowCount(), 0) << grid->objectName().toStdString();
        WaitFor([&] { return (cut = CutGridTexts(*grid)).isEmpty(); }, 5000);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
    }
}

// A note in the status bar is read whole while it is there, beside a long selection summary and
// a recorder on a long port path: the close refused while an operation runs, at the default width
// and at a narrower one. The recorder's state keeps its name and memory whole.
TEST_F(WindowTextsTest, APassingNoteShowsWholeBesideTheRecorderAndTheSelection)
{
    WritePlaces();
    auto form = Window();
    CloseStatusErrors close(*form);
    WriteFullJournal();
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    form->Journal.ActiveUnit = kId;
    ASSERT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
    form->CheckBox4->setChecked(false);
    form->StringGrid1->selectAll();
    ASSERT_TRUE(form->StatusText2->text().contains(QStringLiteral("Stopptid: ")));
    const QString memory = QStringLiteral(" -- Använt körjournalsminne: 1,48%, ca 1879 dagar kvar");
    form->StatusText3->setText(
        QStringLiteral("(/tmp/resbok-demo-ThhXlK/recorder/dev/ttyACM0) Kavlon Resbok Betalstation Cam 1.9") + memory);

    form->FOpBusy = true;  // a device operation runs: the close box is refused
    EXPECT_FALSE(form->close());
    form->FOpBusy = false;
    form->Timer4->stop();  // the note stays while measured
    const QString note = form->StatusText1->text();
    ASSERT_TRUE(note.startsWith(QStringLiteral("Programmet kan inte avslutas"))) << note.toStdString();

    const QStatusBar* bar = form->statusBar();
    const auto cutAt = [&](int width) {
        QStringList cut;
        for (QLabel* label : {form->StatusText1, form->StatusText3}) {
            const QString shown = DrawnTextIn(DrawnTexts(*label), label->rect());
            const int room = std::min(label->contentsRect().width(), bar->width() - label->geometry().left());
            const bool whole = label == form->StatusText1
                ? shown == note
                : shown.contains(QStringLiteral("Kavlon Resbok Betalstation Cam 1.9")) && shown.endsWith(memory);
            if (!whole || !label->isVisible() || label->fontMetrics().horizontalAdvance(shown) > room)
                cut << cutLine(QStringLiteral("%1 at %2 px").arg(label->objectName()).arg(width), shown, label->text());
        }
        return cut;
    };
    for (int width : {1452, 1350}) {
        form->resize(width, form->height());
        QStringList cut;
        // The bar lays its fields out on a later turn of the event loop.
        WaitFor([&] { return form->width() == width && (cut = cutAt(width)).isEmpty(); }, 2000);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
    }
}

// A register longer than a fit samples, with its longest name far down: scrolled to, the name
// shows whole, and so does a longer one that the register gets later.
TEST_F(WindowTextsTest, ThePlaceGridShowsANameFarDownWholeWhenScrolledTo)
{
    std::vector<QByteArray> places;
    for (int i = 0; i < 3000; ++i) {
        fixture::PlaceSpec p;
        p.lat = 57.0f + float(i) * 0.001f;
        p.lon = 12.0f;
        p.name = i == 2500 ? QStringLiteral("Långgatan 12, lastkajen vid Västra hamnen") : QStringLiteral("Plats %1").arg(i);
        places.push_back(fixture::placeBytes(p));
    }
    ASSERT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + kPlacesFileName,
                                   fixture::zipOf({{QStringLiteral("Places.bin"),
                                                    fixture::placesEntry(5248, std::uint32_t(places.size()), places)}})));
    auto form = Window();
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    QTableView* grid = form->StringGrid2;
    FirstTick(*form);  // a tick fills the place grid once the register is loaded
    form->Timer1->stop();
    ASSERT_EQ(grid->model()->rowCount(), 3000);
    form->PageControl1->setCurrentWidget(form->PlacesSheet);
    Quiet(*form);

    // Whatever fit of the columns the fill started is over (one column per turn of the event
    // loop) before the user scrolls.
    for (int turn = 0; turn < 3 * grid->model()->columnCount(); ++turn)
        QCoreApplication::processEvents();

    QStringList cut;
    for (int row : {2500, 2999}) {
        grid->scrollTo(grid->model()->index(row, 4), QAbstractItemView::PositionAtCenter);
        WaitFor([&] { return (cut = CutGridTexts(*grid)).isEmpty(); }, 2000);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
    }

    // A longer name typed into a place while the view shows the end of the list: the grid is
    // filled again from the register.
    const QString longer = QStringLiteral("Industrivägen 140, port 7, lastkajen bakom lagret");
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(10, 4), longer, Qt::EditRole));
    ASSERT_TRUE(WaitFor([&] { return grid->model()->index(10, 4).data().toString() == longer; }, 5000));
    grid->scrollTo(grid->model()->index(10, 4), QAbstractItemView::PositionAtCenter);
    WaitFor([&] { return (cut = CutGridTexts(*grid)).isEmpty(); }, 2000);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
}

// The type column's width came from a fit to trips none of which is a commute: a trip the user
// then makes one shows "Arbetsresa" whole.
TEST_F(WindowTextsTest, ATripMadeACommuteShowsItsTypeWholeInAColumnFittedWithoutOne)
{
    WritePlaces();
    auto form = Window();
    CloseStatusErrors close(*form);
    WriteFullJournal(false);
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    form->Journal.ActiveUnit = kId;
    ASSERT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
    QTableView* trips = form->StringGrid1;
    ASSERT_GE(trips->model()->rowCount(), 2);
    for (int r = 0; r < trips->model()->rowCount(); ++r)
        ASSERT_NE(trips->model()->index(r, 0).data().toString(), QStringLiteral("Arbetsresa")) << r;

    trips->setFocus();
    trips->selectRow(1);
    QTest::keyClick(trips, Qt::Key_D);  // the commute key
    ASSERT_EQ(trips->model()->index(1, 0).data().toString(), QStringLiteral("Arbetsresa"));
    Quiet(*form);
    QStringList cut;
    WaitFor([&] { return (cut = CutGridTexts(*trips)).isEmpty(); }, 5000);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
}

// Column widths stored by an earlier run, each grid's design widths, take the place of the fit:
// the commute trip, the place's long name and its country still show whole.
TEST_F(WindowTextsTest, StoredColumnWidthsShowTheTextsWhole)
{
    {
        platform::SettingsStore store(data.path() + QStringLiteral("/Resbok.conf"));
        for (auto [grid, key] : {std::pair {StoredGrid::Resbok, "MainForm/ResbokGrid/Col%1"},
                                 {StoredGrid::Place, "MainForm/PlaceGrid/Col%1"}}) {
            const std::vector<int>& widths = DefaultColumnWidths(grid);
            for (std::size_t c = 0; c < widths.size(); ++c)
                store.setValue(QString::fromLatin1(key).arg(c), widths[c]);
        }
    }
    WritePlaces();
    auto form = Window();
    CloseStatusErrors close(*form);
    WriteFullJournal();
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    form->Journal.ActiveUnit = kId;
    ASSERT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
    Quiet(*form);

    QStringList cut;
    WaitFor([&] { return (cut = CutGridTexts(*form->StringGrid1)).isEmpty(); }, 5000);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
    form->PageControl1->setCurrentWidget(form->PlacesSheet);
    WaitFor([&] { return (cut = CutGridTexts(*form->StringGrid2)).isEmpty(); }, 5000);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
}

} // namespace

} // namespace window_texts_test
