/*
 * Shows a week of working times in seven rows and reads them back as a changed copy of the week
 * last put in. Widgets are found by object names computed from the row number, so code and form
 * must agree on the numbering. setWorkDays must run before workDays, because it stores the week
 * that the rows are later merged into. Choosing a day type enables or disables that row's two time
 * edits.
 */
#include "dialogs/work_days_dialog.h"

#include "dialogs/modal_result.h"
#include "journal/rules/work_days_form.h"
#include "ui_work_days_dialog.h"

#include <QLocale>

namespace resbok {

namespace {

QComboBox* dayBox(const QDialog& d, int row) { return d.findChild<QComboBox*>(QStringLiteral("ComboBox%1").arg(row + 1)); }
QTimeEdit* timeEdit(const QDialog& d, int row, bool end)
{
    // Row 0 uses DateTimePicker1 for the start and 2 for the end; row 6 uses 13 and 14.
    return d.findChild<QTimeEdit*>(QStringLiteral("DateTimePicker%1").arg(2 * row + (end ? 2 : 1)));
}

QTime shownQTime(double stored)
{
    const ShownTime t = ShownTimeOf(stored);
    return QTime(t.hour, t.minute);
}

ShownTime fromEdit(const QTimeEdit* edit) { return {edit->time().hour(), edit->time().minute()}; }

} // namespace

TForm2::TForm2(QWidget* parent) : ResbokDialog(parent), ui(std::make_unique<Ui::TForm2>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Hours and minutes with the regional time separator.
    const QString sep = QLocale().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('.')) ? QStringLiteral(".")
                                                                                               : QStringLiteral(":");
    for (int row = 0; row < 7; ++row) {
        for (bool end : {false, true})
            timeEdit(*this, row, end)->setDisplayFormat(QStringLiteral("HH") + sep + QStringLiteral("mm"));
        connect(dayBox(*this, row), &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    }
    connect(ui->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { done(mr::Abort); });
    connect(ui->Button3, &QPushButton::clicked, this, [this] {
        // The replacement hours refill the rows, while the check box's current state is passed
        // back in and so survives.
        if (onDefaults)
            setWorkDays(onDefaults(), ui->CheckBox1->isEnabled(), ui->CheckBox1->isChecked());
    });
}

TForm2::~TForm2() = default;

void TForm2::setWorkDays(const WorkDaysStruct& workDays, bool journalLoaded, bool ownSet)
{
    shown_ = workDays;
    for (int row = 0; row < 7; ++row) {
        const WorkDayEntry& e = workDays.Workday[std::size_t(WorkDayEntryOfRow(row))];
        dayBox(*this, row)->setCurrentIndex(int(WorkDayChoiceOf(e)));
        timeEdit(*this, row, false)->setTime(shownQTime(e.start));
        timeEdit(*this, row, true)->setTime(shownQTime(e.end));
    }
    ui->CheckBox1->setEnabled(journalLoaded);
    ui->CheckBox1->setChecked(journalLoaded && ownSet);
    // currentIndexChanged stays silent when a row's choice is unchanged, so the edits are brought
    // in line here as well.
    UpdateEnabled();
    ui->Button1->setFocus();
}

WorkDaysStruct TForm2::workDays() const
{
    WorkDaysStruct w = shown_;
    for (int row = 0; row < 7; ++row) {
        const auto entry = std::size_t(WorkDayEntryOfRow(row));
        // A box without a selection has index -1, which is read as choice 0.
        const auto choice = static_cast<WorkDayChoice>(std::max(0, dayBox(*this, row)->currentIndex()));
        // The edits hold only hours and minutes, so the stored entry goes along to let an
        // untouched time keep its exact value.
        w.Workday[entry] = WorkDayFromRow(shown_.Workday[entry], choice, fromEdit(timeEdit(*this, row, false)),
                                          fromEdit(timeEdit(*this, row, true)));
    }
    return w;
}

bool TForm2::ownSet() const
{
    return ui->CheckBox1->isEnabled() && ui->CheckBox1->isChecked();
}

void TForm2::UpdateEnabled()
{
    for (int row = 0; row < 7; ++row) {
        const bool hours = dayBox(*this, row)->currentIndex() == int(WorkDayChoice::Hours);
        timeEdit(*this, row, false)->setEnabled(hours);
        timeEdit(*this, row, true)->setEnabled(hours);
    }
}

} // namespace resbok
