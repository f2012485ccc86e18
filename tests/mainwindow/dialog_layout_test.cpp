// Every dialog and window of the program as a Swedish user first meets it: shown at its default
// size, no title, label, check box, radio button, push button or choice shows less than its
// text; and the framework's own dialogs (message box, file dialog, print and page settings) and
// the entry fields' context menus speak Swedish.

#include "dialogs/add_place_dialog.h"
#include "dialogs/compilation_dialog.h"
#include "dialogs/csv_import_dialog.h"
#include "dialogs/date_repair_dialog.h"
#include "dialogs/device_dialogs.h"
#include "dialogs/fit_to_texts.h"
#include "dialogs/group_dialogs.h"
#include "dialogs/insert_trip_dialog.h"
#include "dialogs/journal_data_dialogs.h"
#include "dialogs/journal_dialogs.h"
#include "dialogs/journal_viewer_dialog.h"
#include "dialogs/journal_viewers.h"
#include "dialogs/maintenance_dialogs.h"
#include "dialogs/password_dialogs.h"
#include "dialogs/place_dialogs.h"
#include "dialogs/price_test_dialog.h"
#include "dialogs/program_windows.h"
#include "dialogs/quick_purpose_dialog.h"
#include "dialogs/support_window.h"
#include "dialogs/trip_edit_dialogs.h"
#include "dialogs/work_days_dialog.h"
#include "mainwindow/device/own_positions_window.h"
#include "mainwindow/status_window.h"
#include "mainwindow/support/gap_map_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace resbok;

namespace {

// Stands in for the program behind TForm32, which takes its actions by constructor; the layout
// test shows the window but triggers nothing.
struct NoCompilation : CompilationActions {
    void Compilation() override {}
    // Gives two null dates, so there is no period to show.
    std::pair<QDate, QDate> PeriodDays(int) override { return {}; }
    void SaveSummaryXls() override {}
    void SaveJournalsXls() override {}
};

// The same for TForm30. One group name gives the window an entry to show, and the changing calls
// report failure, so nothing is taken as done.
struct NoGroups : GroupActions {
    QStringList GroupNames() override { return {QStringLiteral("Firman")}; }
    QStringList JournalLines() override { return {}; }
    bool AddCategory(const QString&) override { return false; }
    bool DeleteCategory(const QString&) override { return false; }
    void SaveCategory() override {}
    bool MoveLoggToCategory(int, int, const QString&) override { return false; }
    QString ClipboardList() override { return {}; }
    void ShowErrorDialog(const QString&) override {}
    void ShowInfoDialog(const QString&) override {}
};

// The widgets whose text does not fit, as "Name \"text\"" lines.
QStringList CutTexts(QWidget& window)
{
    QStringList cut;
    // Prints widths only, so a label that is cut in height can be listed with a width that looks
    // sufficient.
    auto report = [&](const QWidget* w, const QString& text) {
        cut << QStringLiteral("%1 \"%2\" (%3 of %4 px)")
                   .arg(w->objectName(), text)
                   .arg(w->width())
                   .arg(w->sizeHint().width());
    };
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // Visibility is asked relative to the window: widgets on a hidden tab page or in a closed
        // part are skipped, and have to be measured again once they are opened. Labels showing a
        // picture have no text to cut.
        if (!label->isVisibleTo(&window) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect shown = label->contentsRect();
        // A wrapping label may be narrower than its text, so its width says nothing; what counts
        // is whether the lines it needs at its present width fit its height. One pixel of slack
        // allows for rounding: a need of 41 in 40 px passes, 42 is reported.
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height() + 1)
                report(label, label->text());
        } else if (label->sizeHint().width() > label->width() + 1 || label->sizeHint().height() > shown.height() + label->frameWidth() * 2 + 1) {
            report(label, label->text());
        }
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty())
            continue;
        // Other kinds, such as tool buttons, may show an icon instead of their text and are left
        // out.
        if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QCheckBox*>(button)
            && !qobject_cast<QRadioButton*>(button))
            continue;
        if (button->sizeHint().width() > button->width() + 1)
            report(button, button->text());
    }
    // A choice has room for its longest entry: those that sit in a grid's cells get their width
    // from the grid's columns, not from a layout.
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
        // An editable box is skipped, since its text can be scrolled like that of an entry field.
        if (!box->isVisibleTo(&window) || box->isEditable() || box->count() == 0)
            continue;
        // The hint is made for the entries as a whole, so the current text in the report need not
        // be the one that is too long.
        if (box->sizeHint().width() > box->width() + 1)
            report(box, box->currentText());
    }
    return cut;
}

// The least width a window manager's caption needs to show a title whole: the title in a bold
// face a size above the program's own, beside the window's icon and its three buttons (about
// 24 px each, with 8 px at either end).
int CaptionWidth(const QString& title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    // A font set in pixels reports a point size of -1, and adding to that would give no valid
    // size, so the pixel size is raised instead.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 1);
    else
        font.setPixelSize(font.pixelSize() + 1);
    // The fixed part comes to 112 px, so a title 200 px wide needs a window of 312.
    return QFontMetrics(font).horizontalAdvance(title) + 4 * 24 + 2 * 8;
}

struct Window {
    const char* name;
    // A factory instead of a finished widget: each window is built when its turn comes and
    // destroyed before the next, so they do not stand open together.
    std::function<std::unique_ptr<QWidget>()> make;
};

// Captures the arguments by value, so the factory can run after this call has returned. The table
// below uses it for windows built without arguments; those with arguments have their own lambdas.
template <class W, class... Args>
Window Make(const char* name, Args... args)
{
    return {name, [=] { return std::unique_ptr<QWidget>(new W(args...)); }};
}

TEST(DialogLayout, EveryWindowShowsItsWholeTextsAtItsDefaultSize)
{
    // Static for two reasons: the lambdas below can name them without a capture, and they outlive
    // the windows that refer to them.
    static NoCompilation compilation;
    static NoGroups groups;
    AboutInfo about;
    // Long but plausible values, since the about window has to fit what it is given and not just
    // its fixed labels.
    about.versionLine = AboutVersionLine(QStringLiteral("Resbok, Version 7.0.24 261111 BETA"));
    about.notice = QStringLiteral("Brastavik AB");
    about.dataFolder = QStringLiteral("/home/anna/.local/share/Brastavik AB/Resbok/");
    about.largestStretch = about.smallestStretch = QStringLiteral("– (kräver minst två låsta mätarställningar)");
    UpdateOffer offer;
    const std::vector<Window> windows = {
        Make<TForm2>("TForm2"),
        {"TForm3", [offer] { return std::unique_ptr<QWidget>(new TForm3(offer, {}, {})); }},
        {"TForm4", [] { return std::unique_ptr<QWidget>(new TForm4); }},
        {"TForm5", [about] { return std::unique_ptr<QWidget>(new TForm5(about)); }},
        Make<TForm6>("TForm6"),
        Make<TForm7>("TForm7"),
        Make<TForm8>("TForm8"),
        Make<TForm9>("TForm9"),
        Make<TForm10>("TForm10"),
        Make<TForm11>("TForm11"),
        Make<TForm12>("TForm12"),
        {"TForm13", [] { return std::unique_ptr<QWidget>(new TForm13(QStringLiteral("Brastavik AB"))); }},
        Make<TForm15>("TForm15"),
        Make<TForm16>("TForm16"),
        Make<TForm17>("TForm17"),
        Make<TForm18>("TForm18"),
        Make<TForm19>("TForm19"),
        Make<TForm20>("TForm20"),
        Make<TForm21>("TForm21"),
        Make<TForm22>("TForm22"),
        Make<TForm23>("TForm23"),
        Make<TForm24>("TForm24"),
        Make<TForm25>("TForm25"),
        Make<TForm26>("TForm26"),
        Make<TForm27>("TForm27"),
        Make<TForm28>("TForm28"),
        Make<TForm29>("TForm29"),
        {"TForm30", [] { return std::unique_ptr<QWidget>(new TForm30(groups)); }},
        Make<TForm31>("TForm31"),
        {"TForm32", [] { return std::unique_ptr<QWidget>(new TForm32(compilation)); }},
        Make<TForm36>("TForm36"),
        Make<TForm37>("TForm37"),
        Make<TForm38>("TForm38"),
        Make<TForm39>("TForm39"),
        Make<TForm40>("TForm40"),
        Make<TForm41>("TForm41"),
        Make<TForm42>("TForm42"),
        Make<TForm43>("TForm43"),
        Make<TForm44>("TForm44"),
        Make<TForm45>("TForm45"),
        {"TForm46", [] {
             // A fixed time keeps the shown texts, and so their widths, the same on each run.
             return std::unique_ptr<QWidget>(new TForm46({}, {}, QDateTime(QDate(2026, 5, 2), QTime(12, 0))));
         }},
        Make<TForm47>("TForm47"),
        Make<TForm48>("TForm48"),
        Make<TForm49>("TForm49"),
        Make<TForm50>("TForm50"),
        Make<TForm51>("TForm51"),
        {"TForm52", [] { return std::unique_ptr<QWidget>(new TForm52(QString(), server::HttpOptions {})); }},
    };
    for (const Window& w : windows) {
        std::unique_ptr<QWidget> window = w.make();
        // Has to come before show(), otherwise the sizes measured would not be those the user
        // meets.
        FitToTexts(*window);  // as ExecModal does before every dialog
        window->show();
        // Ends the whole test, not just this window: an unexposed window has no dependable layout
        // to measure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << w.name;
        // Widgets in a grid's cells take their columns' widths on a later turn of the event loop.
        QStringList cut;
        (void)QTest::qWaitFor([&] { return (cut = CutTexts(*window)).isEmpty(); }, 2000);
        // The window manager shows the title beside its buttons, cut when the window is narrower.
        const int titleNeed = std::min(CaptionWidth(window->windowTitle()), window->screen()->availableGeometry().width());
        if (window->width() < titleNeed)
            cut << QStringLiteral("title \"%1\" (%2 of %3 px)").arg(window->windowTitle()).arg(window->width()).arg(titleNeed);
        // Does not stop the loop, so one run lists the faults of all windows that have any.
        EXPECT_TRUE(cut.isEmpty()) << w.name << " " << window->width() << "x" << window->height() << ":\n  "
                                   << cut.join(QStringLiteral("\n  ")).toStdString();
        window->hide();
    }
}

// English words the framework's dialogs, menus and columns show when its Swedish texts are missing
// (month names only where the Swedish abbreviation differs).
const QStringList kEnglish = {
    QStringLiteral("Name"), QStringLiteral("Properties"), QStringLiteral("Location"), QStringLiteral("Type"),
    QStringLiteral("Output"), QStringLiteral("file"), QStringLiteral("Options"), QStringLiteral("Print"),
    QStringLiteral("Copies"), QStringLiteral("Reverse"), QStringLiteral("Pages"), QStringLiteral("Page"),
    QStringLiteral("Set"), QStringLiteral("All"), QStringLiteral("Settings"), QStringLiteral("Printer"),
    QStringLiteral("Preview"), QStringLiteral("Local"), QStringLiteral("Write"), QStringLiteral("Collate"),
    QStringLiteral("Color"), QStringLiteral("Grayscale"), QStringLiteral("Mode"), QStringLiteral("Double"),
    QStringLiteral("Sided"), QStringLiteral("Printing"), QStringLiteral("Off"), QStringLiteral("Long"),
    QStringLiteral("Short"), QStringLiteral("side"), QStringLiteral("binding"), QStringLiteral("Current"),
    QStringLiteral("Selection"), QStringLiteral("range"), QStringLiteral("from"), QStringLiteral("to"),
    QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Paper"), QStringLiteral("size"),
    QStringLiteral("Width"), QStringLiteral("Height"), QStringLiteral("source"), QStringLiteral("Orientation"),
    QStringLiteral("Portrait"), QStringLiteral("Landscape"), QStringLiteral("Margins"), QStringLiteral("Layout"),
    QStringLiteral("order"), QStringLiteral("sheet"), QStringLiteral("Custom"),
    QStringLiteral("Cancel"), QStringLiteral("Folder"), QStringLiteral("Look"),
    QStringLiteral("Size"), QStringLiteral("Date"), QStringLiteral("Modified"), QStringLiteral("Back"),
    QStringLiteral("Forward"), QStringLiteral("Parent"), QStringLiteral("Directory"), QStringLiteral("Create"),
    QStringLiteral("New"), QStringLiteral("List"), QStringLiteral("View"), QStringLiteral("Detail"),
    QStringLiteral("Files"), QStringLiteral("of"), QStringLiteral("Save"), QStringLiteral("Open"),
    QStringLiteral("Computer"), QStringLiteral("bytes"), QStringLiteral("Undo"), QStringLiteral("Redo"),
    QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"),
    QStringLiteral("Select"), QStringLiteral("Step"), QStringLiteral("up"), QStringLiteral("down"),
    QStringLiteral("Link"), QStringLiteral("May"), QStringLiteral("Oct"), QStringLiteral("AM"), QStringLiteral("PM"),
};

// The texts among texts that hold an English word, as "text [word]".
QStringList English(const QStringList& texts)
{
    QStringList found;
    // Matches ASCII letters only, so a Swedish letter splits a word: "från" is looked up as "fr"
    // and "n". Whole pieces are compared, so a short entry in the list does not match inside a
    // longer word.
    static const QRegularExpression words(QStringLiteral("[A-Za-z]+"));
    for (const QString& text : texts) {
        // The mnemonic mark can stand inside a word: "P&rint" would otherwise fall into "P" and
        // "rint" and slip past the list.
        const QString shown = QString(text).remove(QLatin1Char('&'));
        for (auto it = words.globalMatch(shown); it.hasNext();) {
            const QString word = it.next().captured();
            if (kEnglish.contains(word, Qt::CaseInsensitive)) {
                found << QStringLiteral("%1 [%2]").arg(shown, word);
                // One hit is enough to report the text; going on would list the same text again
                // for each further word.
                break;
            }
        }
    }
    return found;
}

// Every text a window shows or can show: labels, buttons, group titles, tabs, combo entries,
// the title, tool tips of tool buttons, and the actions of its menus.
QStringList Texts(QWidget& window)
{
    // Visibility is not asked here, unlike in CutTexts, so texts on closed tabs and in folded
    // parts are covered without opening them.
    QStringList texts {window.windowTitle()};
    for (QLabel* w : window.findChildren<QLabel*>())
        texts << w->text();
    for (QAbstractButton* w : window.findChildren<QAbstractButton*>())
        texts << w->text() << w->toolTip();
    for (QGroupBox* w : window.findChildren<QGroupBox*>())
        texts << w->title();
    for (QTabWidget* w : window.findChildren<QTabWidget*>())
        for (int i = 0; i < w->count(); ++i)
            texts << w->tabText(i);
    for (QComboBox* w : window.findChildren<QComboBox*>())
        for (int i = 0; i < w->count(); ++i)
            texts << w->itemText(i);
    for (QAction* a : window.findChildren<QAction*>())
        texts << a->text();
    // Icon buttons, separators and missing tool tips leave empty strings, which would only clutter
    // the failure messages.
    texts.removeAll(QString());
    return texts;
}

std::string Lines(const QStringList& list)
{
    return list.join(QStringLiteral("\n  ")).toStdString();
}

TEST(DialogLayout, TheFrameworksOwnDialogsSpeakSwedish)
{
    // Never shown: the buttons exist with their texts as soon as the box is built.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Resbok"), QStringLiteral("Text"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Avbryt"));
    // The mnemonic mark is dropped before this comparison, whereas the text of Cancel has to match
    // as it is.
    EXPECT_EQ(box.button(QMessageBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Spara"));
    EXPECT_TRUE(English(Texts(box)).isEmpty()) << Lines(English(Texts(box)));

    // The file dialog, in its detail view of a folder holding a folder and a file.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("mapp")));
    {
        // The inner scope closes the file, so its byte is on disk before a dialog lists the
        // folder.
        QFile file(folder.filePath(QStringLiteral("resor.xls")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Opening and saving label their buttons differently, so both modes are checked.
    for (QFileDialog::AcceptMode mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
        QFileDialog files(nullptr, QStringLiteral("Spara som xls-fil"), folder.path(), QStringLiteral("Excel-filer (*.xls)"));
        // A native dialog would have no Qt child widgets, and the searches below would find
        // nothing to check.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(mode);
        files.setViewMode(QFileDialog::Detail);
        files.show();
        QStringList texts = Texts(files);
        // Finding known Swedish texts shows that the dialog was really read; the search for
        // English words alone would also pass on an empty list.
        EXPECT_TRUE(texts.contains(QStringLiteral("Leta i:"))) << Lines(texts);
        EXPECT_TRUE(texts.contains(QStringLiteral("Fil&namn:"))) << Lines(texts);
        // The name is the one Qt gives the detail view inside its own dialog. The check for null
        // comes before the first use, in case the view cannot be found.
        auto* view = files.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        QAbstractItemModel* model = view->model();
        // The file model reads the folder in the background and starts out empty. Both rows, the
        // folder and the file, must be there before the cells are read below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) == 2; }, 10000));
        // Headers and cells belong to the model and not to any widget, so Texts() cannot see them.
        for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
            texts << model->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < 2; ++r)
                texts << model->index(r, c, view->rootIndex()).data().toString();
        }
        EXPECT_TRUE(texts.contains(QStringLiteral("Mapp"))) << Lines(texts);  // the folder's type
        EXPECT_TRUE(English(texts).isEmpty()) << Lines(English(texts));
        files.hide();
    }

    // The context menus of the entry fields.
    QLineEdit line(QStringLiteral("Kontoret"));
    QPlainTextEdit memo(QStringLiteral("Kontoret"));
    // The caller owns the menu this returns. Declared after the fields, the menus are destroyed
    // first, so a field that is also the parent does not delete them a second time.
    std::unique_ptr<QMenu> lineMenu(line.createStandardContextMenu());
    std::unique_ptr<QMenu> memoMenu(memo.createStandardContextMenu());
    QStringList menuTexts;
    for (QMenu* menu : {lineMenu.get(), memoMenu.get()})
        for (QAction* a : menu->actions())
            menuTexts << a->text().section(QLatin1Char('\t'), 0, 0);  // without the shortcut
    EXPECT_TRUE(menuTexts.contains(QStringLiteral("&Kopiera"))) << Lines(menuTexts);
    EXPECT_TRUE(English(menuTexts).isEmpty()) << Lines(English(menuTexts));
    // Asks for the translation directly, by context and source text, without building a spin box
    // and its menu.
    EXPECT_EQ(QCoreApplication::translate("QAbstractSpinBox", "&Step up"), QStringLiteral("Stega &upp"));
}

// The print dialog as the print commands make it: every text Swedish and whole at the size it
// is shown at, its options open or not; and the page settings of its printer properties.
TEST(DialogLayout, ThePrintDialogSpeaksSwedishAndShowsItsTextsWhole)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    // The two fittings run in this order and before show(), so the dialog is measured at the size
    // the print commands give it.
    FitFrameworkDialog(dialog);  // as the print commands do
    FitToTexts(dialog);     // as ExecModal does
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Takes in the options while they are still folded away, so the language needs one check only,
    // whereas the widths are checked both before and after opening.
    const QStringList texts = Texts(dialog);
    EXPECT_TRUE(English(texts).isEmpty()) << Lines(English(texts));
    EXPECT_TRUE(texts.contains(QStringLiteral("Skriv till fil (PDF)"))) << Lines(texts);
    EXPECT_TRUE(texts.contains(QStringLiteral("Skriv &ut"))) << Lines(texts);
    QStringList cut = CutTexts(dialog);
    // Covers the editable boxes too, which CutTexts passes over; a fixed box that is too narrow is
    // therefore listed twice.
    for (QComboBox* combo : dialog.findChildren<QComboBox*>())
        if (combo->isVisibleTo(&dialog) && combo->sizeHint().width() > combo->width() + 1)
            cut << QStringLiteral("%1 \"%2\" (%3 of %4 px)").arg(combo->objectName(), combo->currentText()).arg(combo->width()).arg(combo->sizeHint().width());
    EXPECT_TRUE(cut.isEmpty()) << Lines(cut);

    // "Alternativ >>" opens the options: they fit as well.
    QPushButton* options = nullptr;
    // Searched by the start of its text, because the arrows at the end change when the options
    // open.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text().startsWith(QStringLiteral("&Alternativ")))
            options = b;
    // The click below needs the button; the texts found are printed to show what it is called
    // instead.
    ASSERT_NE(options, nullptr) << Lines(texts);
    QTest::mouseClick(options, Qt::LeftButton);
    // The changed arrows tell that the options are open. The events run after that let the layout
    // give the newly shown widgets their places before they are measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return options->text() == QStringLiteral("&Alternativ <<"); }, 5000));
    QApplication::processEvents();
    const QStringList open = CutTexts(dialog);
    EXPECT_TRUE(open.isEmpty()) << Lines(open);
    dialog.hide();

    // Set before the page settings dialog is built, since that takes the printer in its
    // constructor.
    printer.setOutputFormat(QPrinter::PdfFormat);
    QPageSetupDialog page(&printer);
    page.show();
    const QStringList pageTexts = Texts(page);
    EXPECT_TRUE(English(pageTexts).isEmpty()) << Lines(English(pageTexts));
    // Proves that the orientation choices were among the texts searched, so the check above did
    // not pass for lack of any.
    EXPECT_TRUE(pageTexts.contains(QStringLiteral("Liggande"))) << Lines(pageTexts);
    page.hide();
}

} // namespace
