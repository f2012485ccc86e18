// The compilation dialog over the journals of the data folder: its figures against each
// journal's own period totals in the main window, and its two .xls exports read back.

#include "../form_fixture.h"
#include "dialogs/compilation_dialog.h"
#include "journal/records/duration_text.h"
#include "journal/records/number_text.h"
#include "support/export/xls_reader.h"
#include "support/journal_fixture/byte_put.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/window/window_fakes.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using namespace resbok;
using namespace resbok::test;

namespace {

// The fixture writes journals into the data folder, opens the main window on it and triggers the
// Statistics action, while a scripted modal step plays the user inside the dialog. Expected
// distances come from loading the same journals in the main window, so the dialog's sums are held
// against a second route to the figures.
class CompilationWindowTest : public FormTest {
protected:
    // Trips of fixed travel types (set by hand, so opening the journal keeps them) in March 2024,
    // each longer than the straight line between its ends, so validation keeps its distance.
    void WriteJournal(quint64 id, const QString& name, const std::vector<std::pair<float, t_type>>& trips)
    {
        // The last read-out lies after the March trips but before the fixture's today, 2 May. A
        // period within March is therefore covered by the read-out, while one running up to today
        // is not.
        fixture::HeaderSpec h;
        h.id = id;
        h.name = name;
        h.lastReadout = fixture::days(2024, 4, 1);
        h.numRecords = std::uint32_t(trips.size());
        QByteArray bytes = fixture::headerBytes(h);
        for (std::size_t i = 0; i < trips.size(); ++i) {
            // Trip i starts at 8 on day 1 + i of March and lasts 30 minutes, so the trips of one
            // journal never overlap. The last argument is the distance in metres.
            fixture::TripSpec t = fixture::tripAt(fixture::days(2024, 3, 1 + int(i), 8), 30, trips[i].first);
            t.travelType = trips[i].second;
            QByteArray record = fixture::tripBytes(t);
            // The source of the travel type is patched into the finished record at the struct's
            // own offset, before the record is appended to the journal.
            fixture::put(record, offsetof(ResbokStruct, travel_type_source), std::uint32_t(t_manual));
            bytes += record;
        }
        // The file name has to come from the id, since the window looks a journal up by its unit.
        // A failed assertion here leaves this helper but not the calling test.
        ASSERT_TRUE(fixture::writeFile(data.path() + QLatin1Char('/') + JournalFileName(id),
                                       fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
    }

    // The open journal's period totals in metres: business, private, commute.
    static std::array<double, 3> OwnTotals(TForm1& form, quint64 id)
    {
        // The unit must be chosen before the load, which reads the active one. The journal stays
        // open afterwards, so the last call decides which journal the dialog finds open. The
        // totals are copied out because the next load replaces them.
        form.Journal.ActiveUnit = id;
        EXPECT_EQ(form.LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        return {form.Grids->distance_t, form.Grids->distance_p, form.Grids->distance_w};
    }

    static QString Value(TForm32& dialog, int row)
    {
        // Column 1 of the grid holds the figures. The row must be filled, since the table returns
        // null for a cell that has no item.
        return dialog.findChild<QTableWidget*>(QStringLiteral("Grid1"))->item(row, 1)->text();
    }

    // The dialog's controls by their object names.
    struct Controls {
        explicit Controls(QDialog& d) : dialog(d) {}
        // The lookup matches both class and object name and gives null if either differs, so a
        // renamed control shows up as a null pointer here.
        template <class W> W* get(const char* name) const { return dialog.findChild<W*>(QString::fromLatin1(name)); }
        // Members are initialised in declaration order, so this reference has to stand above the
        // pointers, whose initialisers search through it.
        QDialog& dialog;
        QRadioButton* RadioButton1 = get<QRadioButton>("RadioButton1");
        QRadioButton* RadioButton2 = get<QRadioButton>("RadioButton2");
        QComboBox* ComboBox1 = get<QComboBox>("ComboBox1");
        QComboBox* ComboBox2 = get<QComboBox>("ComboBox2");
        QComboBox* ComboBox3 = get<QComboBox>("ComboBox3");
        QDateEdit* DatePicker1 = get<QDateEdit>("DatePicker1");
        QDateEdit* DatePicker2 = get<QDateEdit>("DatePicker2");
        QPushButton* Button1 = get<QPushButton>("Button1");
        QPushButton* Button2 = get<QPushButton>("Button2");
        QPushButton* Button4 = get<QPushButton>("Button4");
    };
};

// Every expected sum adds the two journals' own totals in metres and then divides by 1000. With
// the distances kept as written, the private trips give 2000 + 3800 = 5800 m, shown as 5,80 km.
TEST_F(CompilationWindowTest, AllJournalsSumToTheirOwnTotalsAndExportAsXls)
{
    WriteJournal(1, QStringLiteral("Volvo"), {{12345, t_buisness}, {2000, t_private}, {7000, t_tax}});
    WriteJournal(2, QStringLiteral("Saab"), {{5000, t_buisness}, {4500, t_buisness}, {3800, t_private}});
    auto form = Started();
    ASSERT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
    const auto volvo = OwnTotals(*form, 1);
    // Saab is loaded last on purpose: it is then the open journal, which the dialog is expected to
    // preselect.
    const auto saab = OwnTotals(*form, 2);
    // Guards the comparisons below, which would also agree if both sides were zero.
    ASSERT_GT(volvo[0], 0);

    RecordingDesktopOpener desktop;
    ScriptedFileChooser files;
    QTemporaryDir out;
    // The answers are used in order, so the per-journal table comes first and the summary second,
    // as the buttons are clicked below. The first name lacks an extension, and the file is later
    // read back as per_bil.xls.
    files.answers = {out.filePath(QStringLiteral("per_bil")), out.filePath(QStringLiteral("summa.xls"))};
    ScriptedModalRunner modal;
    std::vector<QStringList> perJournal;
    // The step is queued here and runs when the action below opens the dialog. It captures locals
    // by reference, so they must outlive that call.
    modal.then([&](QDialog& d) {
        // Casting to a reference throws if some other dialog was opened, instead of going on with
        // a null pointer.
        auto& dialog = dynamic_cast<TForm32&>(d);
        const Controls ui {dialog};
        EXPECT_EQ(ui.ComboBox3->currentText(), QStringLiteral("Saab")) << "the open journal is preselected";
        // There is nothing to export until a compilation has been run.
        EXPECT_FALSE(ui.Button2->isEnabled());
        EXPECT_FALSE(ui.ComboBox1->isEnabled());
        // Choosing a single journal unlocks the journal list, and going back to all journals locks
        // it again.
        ui.RadioButton2->setChecked(true);
        EXPECT_TRUE(ui.ComboBox3->isEnabled());
        ui.RadioButton1->setChecked(true);
        EXPECT_FALSE(ui.ComboBox3->isEnabled());
        ui.DatePicker1->setDate(QDate(2024, 3, 1));
        ui.DatePicker2->setDate(QDate(2024, 3, 31));
        ui.Button1->click();

        EXPECT_EQ(Value(dialog, 0), "2");
        EXPECT_EQ(Value(dialog, 1), fixedText((volvo[0] + saab[0]) / 1000, 2) + QStringLiteral(" km"));
        EXPECT_EQ(Value(dialog, 2).toStdString(), QString(fixedText((volvo[1] + saab[1]) / 1000, 2) + QStringLiteral(" km")).toStdString());
        EXPECT_EQ(Value(dialog, 3).toStdString(), QString(fixedText((volvo[2] + saab[2]) / 1000, 2) + QStringLiteral(" km")).toStdString());
        // Three trips in each journal make 6, and their driving time is 6 * 30 * 60 = 10800
        // seconds.
        EXPECT_EQ(Value(dialog, 12), "6");
        EXPECT_EQ(Value(dialog, 11), TimeToString(6 * 30 * 60));
        EXPECT_TRUE(ui.Button2->isEnabled());
        EXPECT_TRUE(ui.Button4->isEnabled());
        // The rows are copied while the dialog is open, for comparison with the exported file
        // after it has closed.
        perJournal = dialog.JournalRows();
        ui.Button4->click();
        ui.Button2->click();
        return int(mr::Close);
    });
    form->action("Statistics")->trigger();
    ASSERT_EQ(modal.shown, QStringList {QStringLiteral("TForm32")});
    EXPECT_TRUE(form->MainLayout->isEnabled());

    // One header row and one row for each of the two journals.
    ASSERT_EQ(perJournal.size(), 3u);
    ASSERT_EQ(desktop.opened.size(), 2u);
    const XlsReadBook table = ReadXls(out.filePath(QStringLiteral("per_bil.xls")));
    ASSERT_TRUE(table.ok) << table.error.toStdString();
    EXPECT_EQ(table.sheets[0].name, QStringLiteral("Sammanställning"));
    ASSERT_EQ(table.sheets[0].rows.size(), 3u);
    EXPECT_EQ(table.sheets[0].rows[0][3].text, QStringLiteral("Körsträcka Tjänst (km)"));
    EXPECT_EQ(table.sheets[0].rows[1][0].text, perJournal[1][0]);
    EXPECT_TRUE(table.sheets[0].rows[1][3].number);
    bool ok = false;
    // The exported number must equal the one parsed from the dialog's text, so the file carries
    // the rounded figure that was shown. The flag is checked apart, since a text that cannot be
    // parsed has no meaningful value.
    EXPECT_DOUBLE_EQ(table.sheets[0].rows[1][3].value, NumberOfCellText(perJournal[1][3], &ok));
    EXPECT_TRUE(ok);

    const XlsReadBook summary = ReadXls(out.filePath(QStringLiteral("summa.xls")));
    ASSERT_TRUE(summary.ok) << summary.error.toStdString();
    ASSERT_EQ(summary.sheets[0].rows.size(), 22u);
    EXPECT_EQ(summary.sheets[0].rows[0][0].text, QStringLiteral("Antal sammanställda körjournaler"));
    // The summary has no header row: label and figure share a row from the first one on. Its
    // figures are texts with their unit, unlike the numeric cells of the per-journal table.
    EXPECT_EQ(summary.sheets[0].rows[1][1].text, fixedText((volvo[0] + saab[0]) / 1000, 2) + QStringLiteral(" km"));
}

TEST_F(CompilationWindowTest, OneJournalLeavesThePerJournalExportOff)
{
    WriteJournal(1, QStringLiteral("Volvo"), {{12345, t_buisness}});
    WriteJournal(2, QStringLiteral("Saab"), {{5000, t_buisness}});
    auto form = Started();
    ScriptedModalRunner modal;
    modal.then([&](QDialog& d) {
        auto& dialog = dynamic_cast<TForm32&>(d);
        const Controls ui {dialog};
        ui.RadioButton2->setChecked(true);
        // The journal is found by its name, so the order of the list does not matter.
        ui.ComboBox3->setCurrentIndex(ui.ComboBox3->findText(QStringLiteral("Volvo")));
        ui.ComboBox2->setCurrentIndex(1);  // "Allt tillgängligt"
        dialog.ComboBox2Change();
        EXPECT_FALSE(ui.DatePicker1->isEnabled());
        // The period runs up to today, past the journal's last read-out: it is compiled with a
        // warning, and the status window stays open for it.
        ui.Button1->click();
        EXPECT_TRUE(form->StatusWindow->Memo1->toPlainText().contains(
            QStringLiteral("Varning: Körjournal Volvo har inte lästs ut för önskad period, senast utläst: 2024-04-01")))
            << form->StatusWindow->Memo1->toPlainText().toStdString();
        // The dates are filled in although their fields are locked. The end is the fixture's fixed
        // today.
        EXPECT_EQ(ui.DatePicker1->date(), QDate(2007, 1, 1));
        EXPECT_EQ(ui.DatePicker2->date(), QDate(2024, 5, 2));
        EXPECT_EQ(Value(dialog, 0), "1");
        // 12345 m is rounded to two decimals. Had Saab's 5000 m been included, the sum would be
        // 17345 m.
        EXPECT_EQ(Value(dialog, 1), "12,35 km");
        EXPECT_TRUE(ui.Button2->isEnabled());
        // A table per journal needs more than one journal, so that export stays off while the
        // summary is available.
        EXPECT_FALSE(ui.Button4->isEnabled());
        return int(mr::Close);
    });
    // Must exist before the trigger, because the whole dialog step, including the warning, runs
    // inside that call.
    const CloseStatusErrors closer(*form);
    form->action("Statistics")->trigger();
    EXPECT_EQ(modal.shown.size(), 1);
}

} // namespace
