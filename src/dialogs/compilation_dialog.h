#pragma once
// TForm32 "Sammanställning": which journals (all, one, one group), which travel types and which
// period to compile, the 22-row summary, and the two .xls exports. The main window does the
// work through CompilationActions; the dialog only shows choices and results.

#include "dialogs/resbok_dialog.h"

#include <QDate>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace Ui {
class TForm32;
}

namespace resbok {

class CompilationActions {
public:
    virtual ~CompilationActions() = default;
    virtual void Compilation() = 0;      // "Skapa sammanställning"
    // First and last day of a period item that names a fixed span (index into PeriodTexts, not
    // "Datum nedan" or "Allt tillgängligt"), reckoned from today.
    virtual std::pair<QDate, QDate> PeriodDays(int item) = 0;
    virtual void SaveSummaryXls() = 0;   // Button2
    virtual void SaveJournalsXls() = 0;  // Button4
};

// What the dialog opens with.
struct CompilationSetup {
    QStringList journals;          // journal-list names, in list order
    int currentJournal = -1;       // the open journal's entry, or none
    QStringList groups;            // groups in use, in group order (item 0 is added by the dialog)
    bool business = true, privateTrips = true, commute = true;
    QDate from, to;
    QDate today;
};

// What the user chose.
struct CompilationForm {
    enum Selection { All, One, Group } selection = All;
    int journal = -1;     // row of the journal list
    int groupRow = 0;     // 0 the standard group
    QString groupName;
    bool business = true, privateTrips = true, commute = true;
    int period = 0;       // index into PeriodTexts
    QDate from, to;
};

class TForm32 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm32(CompilationActions& actions, QWidget* parent = nullptr);
    ~TForm32() override;

    // "Datum nedan", "Allt tillgängligt", then the fixed spans.
    static QStringList PeriodTexts();
    static QStringList SummaryTitles();

    void Prepare(const CompilationSetup& setup);
    CompilationForm Form() const;
    void ShowSummary(const QStringList& values);  // column 1 of Grid1; empty list clears it
    void ShowJournalTable(const std::vector<QStringList>& table);
    void SetExportsEnabled(bool summary, bool journals);
    // The days the compilation used ("Allt tillgängligt" widens them over the journals).
    void ShowPeriod(const QDate& from, const QDate& to);
    // Grid1 or Grid2 as rows of texts, first row first.
    std::vector<QStringList> SummaryRows() const;
    std::vector<QStringList> JournalRows() const;

    void RadioButtonChange();
    void ComboBox2Change();
    void DatePicker1DateSelected(const QDate& date);
    void DatePicker2DateSelected(const QDate& date);

    Ui::TForm32* ui() const { return ui_.get(); }

private:
    CompilationActions& actions_;
    std::unique_ptr<Ui::TForm32> ui_;
    QDate today_;
};

} // namespace resbok
