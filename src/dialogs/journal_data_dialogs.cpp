/*
 * Runs seven small modal dialogs that ask the user before a journal is erased, archived, copied,
 * merged, read again or restored. Each constructor ties the buttons to done() with a result code,
 * and Prepare then loads the data for one showing. Except in TForm50, Prepare also leaves the
 * focus on the button that stops. After closing, the dialog object still holds the choice, which
 * is read through a getter or a public field. A changed text can change the height needed, so the
 * height is fitted again after the texts are set.
 */
#include "dialogs/journal_data_dialogs.h"

#include "dialogs/modal_result.h"
#include "journal/records/date_time.h"
#include "ui_archive_dialog.h"
#include "ui_archive_exists_dialog.h"
#include "ui_archive_other_id_dialog.h"
#include "ui_copy_scope_dialog.h"
#include "ui_erase_trips_dialog.h"
#include "ui_load_error_dialog.h"
#include "ui_restore_backup_dialog.h"

#include <QLocale>

namespace resbok {

QString ShortDateText(double dateTime)
{
    return QLocale().toString(toQDateTime(dateTime).date(), QLocale::ShortFormat);
}

QString DateTimeText(double dateTime)
{
    return QLocale().toString(toQDateTime(dateTime), QLocale::ShortFormat);
}

namespace {

// Pads to 16 digits so that two ids shown together line up digit by digit: 2748 gives
// 0000000000000ABC. The conversion yields lower-case letters, hence toUpper.
QString hexId(quint64 id)
{
    return QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper();
}

// Fixed border, no border icons.
template <class Form>
void setUp(ResbokDialog* dialog, Form& ui)
{
    ui.setupUi(dialog);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Must follow setupUi, which gives the dialog the width that is frozen here. fitHeight relies
    // on this width staying put.
    dialog->setFixedWidth(dialog->width());  // the layout's width
}

// The height the texts need at the dialog's width; after every change of a text.
void fitHeight(QDialog* dialog)
{
    QLayout* layout = dialog->layout();
    // A new text only marks the layout as outdated until the event loop runs. Activating it now
    // makes the height below count the new text.
    layout->activate();
    const int width = dialog->width();
    // Word-wrapped labels make the height depend on the width; a layout without them has no
    // height-for-width and its size hint is enough.
    dialog->setFixedHeight(layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height());
}

void setDateRange(QDateEdit* picker, double first, double last)
{
    // Changing the range or the date would emit dateChanged and run TForm7's handler in the middle
    // of its Prepare, which sets the label and button itself. The range goes first because a date
    // outside the current range would not be taken as given.
    const QSignalBlocker quiet(picker);
    picker->setDateRange(toQDateTime(first).date(), toQDateTime(last).date());
    picker->setDate(toQDateTime(first).date());
}

} // namespace

// --- TForm7 ----------------------------------------------------------------------------------

TForm7::TForm7(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm7>())
{
    setUp(this, *ui_);
    connect(ui_->DatePicker1, &QDateEdit::dateChanged, this, [this] { DatePicker1DateSelected(); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Continue); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Abort); });
}

TForm7::~TForm7() = default;

void TForm7::Prepare(std::size_t count, double firstStart, double lastEnd,
                     std::function<std::size_t(const QDate&)> countBefore)
{
    countBefore_ = std::move(countBefore);
    ui_->Label3->setText(QStringLiteral("Den valda körjournalen innehåller %1 resor mellan datumen %2 och %3")
                             .arg(count)
                             .arg(ShortDateText(firstStart), ShortDateText(lastEnd)));
    // The chosen day itself is not erased, so the range runs one day past the last trip. With a
    // last trip ending on 14 March, 15 March can be picked, and that choice covers the trips of
    // the 14th too.
    setDateRange(ui_->DatePicker1, firstStart, lastEnd + 1.0);
    ui_->Label4->clear();
    // The picker starts on the day of the first trip, before which no trip starts, so there is
    // nothing to erase until another day is picked.
    ui_->Button1->setEnabled(false);
    ui_->Button2->setFocus();
    fitHeight(this);
}

QDate TForm7::chosenDay() const
{
    return ui_->DatePicker1->date();
}

// Runs on each date change after Prepare and asks the callback how many trips start before the
// day. Zero trips, or no callback, keeps the erase button disabled.
void TForm7::DatePicker1DateSelected()
{
    const std::size_t n = countBefore_ ? countBefore_(chosenDay()) : 0;
    ui_->Button1->setEnabled(n > 0);
    ui_->Label4->setText(n == 0 ? QStringLiteral("Inga resor kommer att raderas med valt datum")
                                : QString::number(n) + QStringLiteral(" resor kommer att raderas"));
    fitHeight(this);
}

// --- TForm10 ---------------------------------------------------------------------------------

TForm10::TForm10(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm10>())
{
    setUp(this, *ui_);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Abort); });
}

TForm10::~TForm10() = default;

void TForm10::Prepare(double firstStart, double lastEnd)
{
    // No extra day here, unlike TForm7: the chosen day is itself archived, so the last trip's day
    // already covers everything.
    setDateRange(ui_->DatePicker1, firstStart, lastEnd);
    ui_->Button2->setFocus();
    fitHeight(this);
}

QDate TForm10::chosenDay() const
{
    return ui_->DatePicker1->date();
}

// --- TForm11 ---------------------------------------------------------------------------------

TForm11::TForm11(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm11>())
{
    setUp(this, *ui_);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] {
        // The flags are set before done(), so they are in place when the caller gets control back.
        Replace = true;
        Append = false;
        done(mr::OK);
    });
    connect(ui_->Button3, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm11::~TForm11() = default;

void TForm11::Prepare()
{
    // Clears what an earlier showing of the same object may have left; otherwise a Cancel could
    // still be read as Replace.
    Append = false;
    Replace = false;
    ui_->Button3->setFocus();
    fitHeight(this);
}

// --- TForm18 ---------------------------------------------------------------------------------

TForm18::TForm18(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm18>())
{
    setUp(this, *ui_);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm18::~TForm18() = default;

void TForm18::Prepare()
{
    ui_->Button2->setFocus();
    fitHeight(this);
}

// Meaningful after an OK. Prepare does not touch the radio buttons, so a reused dialog opens with
// the previous choice.
bool TForm18::periodOnly() const
{
    return ui_->RadioButton2->isChecked();
}

// --- TForm23 ---------------------------------------------------------------------------------

TForm23::TForm23(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm23>())
{
    setUp(this, *ui_);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Continue); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Yes); });
    connect(ui_->Button3, &QPushButton::clicked, this, [this] { done(mr::Abort); });
}

TForm23::~TForm23() = default;

void TForm23::Prepare(quint64 archiveId, quint64 activeId, bool recorderConnected)
{
    ui_->Label4->setText(hexId(archiveId));
    ui_->Label5->setText(hexId(activeId));
    ui_->Button2->setEnabled(!recorderConnected);
    ui_->Button3->setFocus();
    fitHeight(this);
}

// --- TForm36 ---------------------------------------------------------------------------------

TForm36::TForm36(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm36>())
{
    setUp(this, *ui_);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Retry); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Abort); });
}

TForm36::~TForm36() = default;

void TForm36::Prepare(const QString& file, const QString& reason)
{
    FileName = file;
    ui_->Label1->setText(QStringLiteral("Filnamn: ") + file);
    ui_->Label2->setText(QStringLiteral("Orsak: ") + reason);
    ui_->Button2->setFocus();
    fitHeight(this);
}

// --- TForm50 ---------------------------------------------------------------------------------

namespace {
// Item data role for a backup's index in the list from backupsOf. The index travels with the item
// when the grid is sorted, which a row number would not.
constexpr int kBackupIndexRole = Qt::UserRole + 1;
}

TForm50::TForm50(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm50>())
{
    setUp(this, *ui_);
    connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(ui_->Grid1, &QTableWidget::currentCellChanged, this, [this](int row) { Grid1SelectCell(row); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Abort); });
}

TForm50::~TForm50() = default;

void TForm50::Prepare(RestoreData data, quint64 openId)
{
    data_ = std::move(data);
    // Clearing and filling the combo box emits currentIndexChanged several times; the flag makes
    // ComboBox1Change ignore these until the data is complete.
    Updating = true;
    ui_->ComboBox1->clear();
    // A single journal is selected at once, otherwise none, unless one has the open journal's ID.
    // An openId of 0 matches nothing.
    int selected = data_.ids.size() == 1 ? 0 : -1;
    for (std::size_t k = 0; k < data_.ids.size(); ++k) {
        ui_->ComboBox1->addItem(RestoreComboText(data_.ids[k]));
        if (openId != 0 && data_.ids[k].ID == openId)
            selected = static_cast<int>(k);
    }
    // Needed even for -1, since adding the first line to an empty combo box makes that line
    // current.
    ui_->ComboBox1->setCurrentIndex(selected);
    ui_->Label3->clear();
    Updating = false;
    // Called by hand once the flag is down, because the signals above were ignored. It fills the
    // label and the grid.
    ComboBox1Change();
    fitHeight(this);
}

// Line k of the combo box stands for data_.ids[k], so the lines must keep that order. The pointer
// leads into data_ and is void after the next Prepare; null means no journal is chosen.
const IDStruct* TForm50::chosenJournal() const
{
    const int index = ui_->ComboBox1->currentIndex();
    return index < 0 || index >= static_cast<int>(data_.ids.size()) ? nullptr : &data_.ids[static_cast<std::size_t>(index)];
}

void TForm50::ComboBox1Change()
{
    if (Updating)
        return;
    const IDStruct* id = chosenJournal();
    if (!id)
        ui_->Label3->clear();
    else if (!id->Existing)
        ui_->Label3->setText(QStringLiteral("Originaldata till vald körjournal backup saknas eller är korrupt"));
    else
        ui_->Label3->setText(QStringLiteral("Antal resor: %1 Första tidpunkt %2 Sista tidpunkt %3")
                                 .arg(id->CurrentNumLogs)
                                 .arg(DateTimeText(id->CurrentFirstDate), DateTimeText(id->CurrentLastDate)));
    // Runs in all three cases: without a journal it empties the grid, and with a missing original
    // the backups are still listed.
    UpdateGrid();
}

void TForm50::UpdateGrid()
{
    // Keeps the caller's value and restores it at the end, so a call made while Updating is
    // already set does not clear it early.
    const bool wasUpdating = std::exchange(Updating, true);
    QTableWidget* grid = ui_->Grid1;
    // With sorting on, a row could move as soon as its sort column is filled, and the remaining
    // cells of r would land in another row.
    grid->setSortingEnabled(false);
    grid->clear();
    grid->setColumnCount(5);
    grid->setHorizontalHeaderLabels({QStringLiteral("Tidpunkt första resa"), QStringLiteral("Tidpunkt sista resa"),
                                     QStringLiteral("Antal resor"), QStringLiteral("Tidpunkt för backup"),
                                     QStringLiteral("Filnamn")});
    const int widths[] = {150, 150, 75, 150, 300};
    for (int c = 0; c < 5; ++c)
        grid->setColumnWidth(c, widths[c]);
    const IDStruct* id = chosenJournal();
    const std::vector<RestoreStruct> rows = id ? data_.backupsOf(id->ID) : std::vector<RestoreStruct> {};
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const RestoreStruct& b = rows[static_cast<std::size_t>(r)];
        auto* first = new QTableWidgetItem(DateTimeText(b.FirstDate));
        first->setData(kBackupIndexRole, r);
        grid->setItem(r, 0, first);
        grid->setItem(r, 1, new QTableWidgetItem(DateTimeText(b.LastDate)));
        auto* count = new QTableWidgetItem;
        // Stored as a number so that the column sorts by value; as text, 10 would come before 9.
        count->setData(Qt::DisplayRole, static_cast<qlonglong>(b.NumLogs));
        grid->setItem(r, 2, count);
        grid->setItem(r, 3, new QTableWidgetItem(DateTimeText(b.BackupDate)));
        grid->setItem(r, 4, new QTableWidgetItem(b.Filename));
    }
    grid->setSortingEnabled(true);
    // Grid1SelectCell ignores this change while Updating is set, so the selection and the OK
    // button are reset by hand below.
    grid->setCurrentCell(-1, -1);
    SelectedRow = -1;
    ui_->Button2->setEnabled(false);
    Updating = wasUpdating;
}

// Translates the row on screen into the index in the backup list. If sorting puts backup 2 at the
// top, choosing row 0 sets SelectedRow to 2.
void TForm50::Grid1SelectCell(int row)
{
    if (Updating)
        return;
    const QTableWidgetItem* item = row >= 0 ? ui_->Grid1->item(row, 0) : nullptr;
    SelectedRow = item ? item->data(kBackupIndexRole).toInt() : -1;
    ui_->Button2->setEnabled(SelectedRow >= 0);
}

std::optional<RestoreStruct> TForm50::selectedBackup() const
{
    const IDStruct* id = chosenJournal();
    if (!id || SelectedRow < 0)
        return std::nullopt;
    // Fetches the list anew and relies on backupsOf giving the same order as when UpdateGrid
    // stored the indexes.
    const std::vector<RestoreStruct> rows = data_.backupsOf(id->ID);
    if (SelectedRow >= static_cast<int>(rows.size()))
        return std::nullopt;
    return rows[static_cast<std::size_t>(SelectedRow)];
}

} // namespace resbok
