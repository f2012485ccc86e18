// Every dialog and window of the program as a Swedish user first meets it: shown at its default
// size, no label, check box, radio button or push button shows less than its text; and the
// framework's own file dialog and message box speak Swedish.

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
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace resbok;

namespace {

struct NoCompilation : CompilationActions {
    void Compilation() override {}
    std::pair<QDate, QDate> PeriodDays(int) override { return {}; }
    void SaveSummaryXls() override {}
    void SaveJournalsXls() override {}
};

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
    auto report = [&](const QWidget* w, const QString& text) {
        cut << QStringLiteral("%1 \"%2\" (%3 of %4 px)")
                   .arg(w->objectName(), text)
                   .arg(w->width())
                   .arg(w->sizeHint().width());
    };
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect shown = label->contentsRect();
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
        if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QCheckBox*>(button)
            && !qobject_cast<QRadioButton*>(button))
            continue;
        if (button->sizeHint().width() > button->width() + 1)
            report(button, button->text());
    }
    return cut;
}

struct Window {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

template <class W, class... Args>
Window Make(const char* name, Args... args)
{
    return {name, [=] { return std::unique_ptr<QWidget>(new W(args...)); }};
}

TEST(DialogLayout, EveryWindowShowsItsWholeTextsAtItsDefaultSize)
{
    static NoCompilation compilation;
    static NoGroups groups;
    AboutInfo about;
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
        FitToTexts(*window);  // as ExecModal does before every dialog
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << w.name;
        const QStringList cut = CutTexts(*window);
        EXPECT_TRUE(cut.isEmpty()) << w.name << " " << window->width() << "x" << window->height() << ":\n  "
                                   << cut.join(QStringLiteral("\n  ")).toStdString();
        window->hide();
    }
}

TEST(DialogLayout, TheFrameworksOwnDialogsSpeakSwedish)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Resbok"), QStringLiteral("Text"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Avbryt"));
    EXPECT_EQ(box.button(QMessageBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Spara"));

    QFileDialog files(nullptr, QStringLiteral("Spara som xls-fil"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.show();
    QStringList texts;
    for (QLabel* label : files.findChildren<QLabel*>())
        texts << label->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Leta i:"))) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Filnamn:"))) << texts.join(QStringLiteral(" | ")).toStdString();
    files.hide();
}

} // namespace
